// The command line of pelvaro: run parameters as option/value pairs.
//
// The options that choose the objective (-Problem, -Plugin, -DataDir) are
// read only by the overload that returns them; the first overload skips
// them as unknown names.
//
// Every process parses the same arguments and so reaches the same verdict.
// The parser also checks that the MPI job has exactly the number of
// processes of the tree the parameters describe, so it needs MPI initialised.
// Per-level lists are written with an underscore after every value: 2_3_.
#ifndef PELVARO_SAMPLES_CMDLINE_H_
#define PELVARO_SAMPLES_CMDLINE_H_

#include "problems.h"
#include "results.h"

// Reads the options into the caller's variables. First writes the scalar
// defaults (dimension 4, r 2.3, m 10, NumOfTaskLevels 1); the list arrays
// (5 entries each) keep what the caller put there unless given. Names are
// read in the odd positions 1, 3, 5, ...; an unknown name is skipped with
// its value. Scalars are read in a first pass, lists in a second, then the
// final consistency checks run, including the process count against
// MPI_COMM_WORLD.
// Throws TException from "parseArguments" (or "Wrong format!\n" from
// "parseInteger"/"parseDouble") on the first failed check, and a plain
// std::string "NumOfTaskLevels is out of range\n" for NumOfTaskLevels < 1.
// A known option in the last position has no value: TException "Value of
// <option> is missing". NumOfTaskLevels above 5 (the per-level arrays hold
// five entries): TException "NumOfTaskLevels is out of range\n".
void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints);

// The same parse, which also reads the options that choose the objective
// into Options (first reset to TRunOptions' defaults). They are read in the
// first pass with the scalars, each checked as it is read:
//   -Problem NAME   "rastrigin", "grishagin:K" or "gkls-<N>d-<simple|hard>:K";
//                   TException "Problem is unknown", "Problem number is
//                   missing" or "Problem number is out of range" (K not 1 to
//                   100);
//   -Plugin PATH    TException "Value of -Plugin is empty" for "";
//   -DataDir PATH   TException "Value of -DataDir is empty" for "".
// Right after the first pass, when -Dimension is known: "Problem and Plugin
// exclude each other" when both are given, then "Problem needs Dimension
// <n>" when the problem cannot serve the dimension. The lists and the final
// checks follow as above. Nothing is loaded here: the data and the plug-in
// are read by makeProblem (problems.h).
void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints,
                    TRunOptions* Options);

// The same parse, which also reads the output options into Outputs (first
// reset to TOutputOptions' defaults), in the first pass, each checked as it
// is read:
//   -Result FILE    TException "Value of -Result is empty" for "";
//   -TrialLog FILE  TException "Value of -TrialLog is empty" for "".
// Right after the first pass: "Result and TrialLog name the same file" when
// both are given the same text. Whether the files can be written is found
// out by the top process when the run starts (results.h).
void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints,
                    TRunOptions* Options, TOutputOptions* Outputs);

// True when "-help" or "--help" stands in an option name's place (an odd
// position). Unlike every other option it takes no value: the run then only
// prints helpText and ends, so nothing else on the line is read or checked.
bool isHelpRequested(int argc, char** argv);

// The options with their syntax and defaults, ending in a line break.
const char* helpText();

// Whole text as a base-10 integer (strtol: leading blanks and a sign
// accepted, nothing may follow). An empty text is 0; values beyond the
// 32-bit range are clamped to its limits. Throws TException "Wrong
// format!\n" from "parseInteger" when anything is left over.
int parseInteger(const char* text);

// Whole text as a real (strtod), same rule; throws TException "Wrong
// format!\n" from "parseDouble".
double parseDouble(const char* text);

#endif  // PELVARO_SAMPLES_CMDLINE_H_
