// The options of pelvaro: one table of rows (option_table.h) over a
// TRunConfig (run_config.h), one parse over it, then the ordered cross-checks.
//
// The parse needs no MPI: the size of the job, for the process-count check,
// comes in as a function that is asked at that check's turn. Every process
// of a job parses the same arguments and so reaches the same verdict. The
// help text, the words of the fuzz dictionary and the documented messages
// all come from the table.
#ifndef PELVARO_SAMPLES_OPTIONS_H_
#define PELVARO_SAMPLES_OPTIONS_H_

#include <functional>
#include <string>
#include <vector>

#include "run_config.h"
#include "samples/option_table.h"

// The groups of options, as bits; a parse reads the groups it is given and
// skips the names of the others like unknown ones.
enum TOptionGroup : unsigned {
  // -Dimension, -NumOfTaskLevels, -r, -m and the four lists.
  SearchOptions = 1u << 0,
  // -Problem, -Plugin, -DataDir.
  ObjectiveOptions = 1u << 1,
  // -Result, -TrialLog.
  OutputOptions = 1u << 2,
  // -help, --help (no value; see isHelpRequested).
  HelpOptions = 1u << 3,
  // -Strict, -Progress, -ProgressLines, -StatePeriod, -KeepStateOpen,
  // -MaxEvaluations.
  ControlOptions = 1u << 4,
  // -Workers: worker ranks of the last level. A group of its own, so that a
  // parse that builds no workers (parseArguments) skips the name as before.
  WorkerOptions = 1u << 5,
  AllOptions = SearchOptions | ObjectiveOptions | OutputOptions | HelpOptions |
               ControlOptions | WorkerOptions
};

// The two passes: the scalars (each checked as it is read), then the lists
// (so that they may stand before or after -NumOfTaskLevels).
enum TOptionPass : int { ScalarPass = 1, ListPass = 2 };

using TRunOption = TOptionRow<TRunConfig>;

// Every option of pelvaro, in the order the help text shows them.
const std::vector<TRunOption>& runOptions();

// The size of the job, asked for by the process-count check; it may throw
// (the program's raises "Error in MPI_Comm_size call").
using TJobSize = std::function<int()>;

// The dimension a chosen plug-in has of its own (its dimension(), else 4),
// asked for only when -Plugin is given without -Dimension; it may throw
// (the program's loads the plug-in, and keeps it for the run). Empty: the
// dimension stays as given or defaulted.
using TObjectiveDimension = std::function<int(const TObjectiveChoice&)>;

// Reads argv into Config. Config is not reset: the search's scalars
// (Dimension 4, r 2.3, m 10, NumOfTaskLevels 1) are written first, the
// other values keep what the caller put there unless given. Then:
//   1. the first pass: the scalars of Groups, each checked as it is read;
//   2. with ControlOptions and -Strict yes: "Option <name> is unknown"
//      for the first name no row of Groups knows;
//      with OutputOptions: "Result and TrialLog name the same file";
//      with ObjectiveOptions: "Problem and Plugin exclude each other",
//      then, with -Problem or -Plugin and without -Dimension, the dimension
//      of a problem that has one (a class's, a plug-in's through
//      PluginDimension) and, on one level, the level's coordinates; then
//      "Problem needs Dimension <n>";
//   3. the second pass: the lists, each against NumOfTaskLevels;
//   4. the final checks: the levels' coordinates ("DimInTaskLevel is out of
//      range", "wrong NumOfTaskLevels"), the children ("ChildInProcLevel is
//      out of range"), the job against the tree ("Wrong number of
//      process\n", JobSize asked here; with -Workers above 0 "Wrong number
//      of processes: the tree needs %d, its workers %d, %d in all; the job
//      has %d"), the budgets ("MaxNumOfPoints is out of range").
// Throws TException from "parseArguments" with the rows' and the checks'
// messages (or "Wrong format!\n" from "parseInteger"/"parseDouble"), and
// the plain std::string "NumOfTaskLevels is out of range\n" for fewer than
// one level. On a failure Config holds the values as far as they were
// written.
void parseRunConfig(int argc, char** argv, unsigned Groups, TRunConfig* Config,
                    const TJobSize& JobSize,
                    const TObjectiveDimension& PluginDimension = nullptr);

// Every message a parse of Groups may throw from "parseArguments", "%d"
// standing for a number and "%s" for a text: the rows' own, "Value of <name> is
// missing" for each of their names, and the cross-checks'.
std::vector<std::string> runOptionMessages(unsigned Groups);

// True when "-help" or "--help" stands in an option name's place (an odd
// position). Unlike every other option it takes no value: the run then only
// prints helpText and ends, so nothing else on the line is read or checked.
bool isHelpRequested(int argc, char** argv);

// The options with their syntax and defaults, ending in a line break.
const char* helpText();

// The first Count values as a list text ("4_"), as a list is written.
std::string ListText(const int* Values, int Count);

// The first of the levels (from 0) whose coordinates cannot take the run's
// m (TEvolvent::MaxDensity), -1 when every level can: the check behind
// "m is out of range for a level's coordinates".
int firstLevelPastDensity(const TSearchConfig& Search);

// Whole text as a base-10 integer (strtol: leading blanks and a sign
// accepted, nothing may follow). An empty text is 0; values beyond the
// 32-bit range are clamped to its limits. Throws TException "Wrong
// format!\n" from "parseInteger" when anything is left over.
int parseInteger(const char* text);

// Whole text as a real (strtod), same rule; throws TException "Wrong
// format!\n" from "parseDouble".
double parseDouble(const char* text);

#endif  // PELVARO_SAMPLES_OPTIONS_H_
