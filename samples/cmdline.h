// The command line of pelvaro as the program entry reads it: parseArguments
// over the search's variables, through the option table (options.h).
//
// Every process parses the same arguments and so reaches the same verdict.
// This parse also checks that the MPI job has exactly the number of
// processes of the tree the parameters describe, so it needs MPI
// initialised; parseRunConfig is the same parse without MPI.
// Per-level lists are written with an underscore after every value: 2_3_.
#ifndef PELVARO_SAMPLES_CMDLINE_H_
#define PELVARO_SAMPLES_CMDLINE_H_

#include "samples/options.h"

// Entries of each list array of parseArguments: the variables of a run of
// up to five levels (parseRunConfig takes up to MaxDimension).
constexpr int CommandLineLevels = 5;

// Reads the search's options into the caller's variables. First writes the
// scalar defaults (dimension 4, r 2.3, m 10, NumOfTaskLevels 1); the list
// arrays (CommandLineLevels entries each) keep what the caller put there
// unless given.
// Names are read in the odd positions 1, 3, 5, ...; an unknown name (the
// objective's and the outputs' options included) is skipped with its
// value. Scalars are read in a first pass, lists in a second, then the
// final consistency checks run, including the process count against
// MPI_COMM_WORLD.
// Throws TException from "parseArguments" (or "Wrong format!\n" from
// "parseInteger"/"parseDouble") on the first failed check, and a plain
// std::string "NumOfTaskLevels is out of range\n" for NumOfTaskLevels < 1;
// the variables then hold what was written up to the failure.
// A known option in the last position has no value: TException "Value of
// <option> is missing". NumOfTaskLevels above CommandLineLevels (the
// per-level arrays hold that many entries): TException "NumOfTaskLevels is
// out of range\n", after the checks of the line that fail first.
void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints);

// The size of MPI_COMM_WORLD; throws TException "Error in MPI_Comm_size
// call" from "parseArguments" when MPI cannot tell it.
int mpiJobSize();

#endif  // PELVARO_SAMPLES_CMDLINE_H_
