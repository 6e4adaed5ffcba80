// Constants and types shared by every subsystem of the engine.
//
// The sizes bound every fixed array of a point or of a function table; the
// two markers stand for "no value" and "no evaluation" throughout the search.
#ifndef PELVARO_SRC_COMMON_H_
#define PELVARO_SRC_COMMON_H_

// Largest number of coordinates of a point; also bounds the number of task
// levels (each level searches at least one coordinate) and every per-level
// array. 20 because a level is one curve search whose parameter is a double:
// a level of N coordinates at m subdivisions has 2^(N*m) cells, exact only
// while N*m <= 52 (CurveBits), so wide problems run as trees of narrow
// levels, and 20 is four levels of five at any m, or one level at m 2; the
// curve's subcube tables grow as 2^N per level (2^20 entries, 9 MB, for a
// level of 20); every trial carries MaxDimension coordinates.
constexpr int MaxDimension = 20;

// Largest number of coordinates of a level that takes every m of 2 to 15:
// m 15 on such a level may pass the double's 52 bits, and the curve then
// keeps the digits of its rules as they are. A wider level takes m up to
// CurveBits / N only (TEvolvent::MaxDensity).
constexpr int MaxDimensionAtAnyDensity = 5;

// Bits of the curve parameter x in [0, 1] that a double holds exactly: the
// cells' ends and midpoints of a level stay exact while N*m <= CurveBits.
constexpr int CurveBits = 52;

// Largest number of functions of a problem: up to four constraints before
// the objective. Only trials carry one value per function (8 bytes each);
// a stored interval keeps just the values at its ends.
constexpr int MaxNumOfFunc = 5;

// Marks the absence of a value: the ends 0 and 1 of [0, 1], values not yet
// computed, starting reference values. This literal, not the largest double.
constexpr double NoValue = 1.7e308;

// Index of a point that holds no evaluation (the ends of [0, 1], a best
// trial that does not exist yet).
constexpr int NoIndex = -2;

// One function of the problem: reads the coordinates of a point, returns the
// value there.
typedef double (*TaskFunction)(const double* y);

#endif  // PELVARO_SRC_COMMON_H_
