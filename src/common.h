// Constants and types shared by every subsystem of the engine.
//
// The sizes bound every fixed array of a point or of a function table; the
// two markers stand for "no value" and "no evaluation" throughout the search.
#ifndef PELVARO_SRC_COMMON_H_
#define PELVARO_SRC_COMMON_H_

// Largest number of coordinates of a point; also bounds the number of task
// levels and every per-level array.
constexpr int MaxDimension = 5;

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
