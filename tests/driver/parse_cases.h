// What the command-line tests share: an argument list as argc/argv, the
// outcome of a parse as one text, and the refusals of the search's and the
// objective's options with their exact messages. The same tables are read
// by parseArguments under MPI (command_line_test.cpp) and by parseRunConfig
// without it (run_config_test.cpp), which also checks that every message
// they expect is one that runOptionMessages documents.
#ifndef PELVARO_TESTS_DRIVER_PARSE_CASES_H_
#define PELVARO_TESTS_DRIVER_PARSE_CASES_H_

#include <functional>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "exception.h"

// Args with the program's name put first, as argc and a null-ended argv.
class TArgv {
 public:
  explicit TArgv(const std::vector<std::string>& Args) : Words(Args) {
    Words.insert(Words.begin(), "pelvaro");
    for (std::string& Word : Words) Pointers.push_back(&Word[0]);
    Pointers.push_back(nullptr);
  }
  TArgv(const TArgv&) = delete;
  TArgv& operator=(const TArgv&) = delete;

  int argc() const { return static_cast<int>(Words.size()); }
  char** argv() { return Pointers.data(); }

 private:
  std::vector<std::string> Words;
  std::vector<char*> Pointers;
};

// Runs Parse on Args. Returns "" on success, "<function>: <description>"
// for a TException ("parseArguments: wrong epsilon") or "string: <text>"
// for a plain string.
inline std::string ParseOutcome(
    const std::vector<std::string>& Args,
    const std::function<void(int argc, char** argv)>& Parse) {
  TArgv Line(Args);
  try {
    Parse(Line.argc(), Line.argv());
  } catch (const TException& e) {
    return std::string(e.GetFunction()) + ": " + e.GetDescription();
  } catch (const std::string& s) {
    return "string: " + s;
  }
  return "";
}

struct TRefusalCase {
  std::vector<std::string> Args;
  std::string Expected;  // as ParseOutcome gives it
};

// A line as a shell would take it: the arguments between blanks, an empty
// one as ''.
inline std::string ShowLine(const std::vector<std::string>& Args) {
  std::string Text;
  for (const std::string& a : Args)
    Text += (Text.empty() ? "" : " ") + (a.empty() ? std::string("''") : a);
  return Text;
}

inline void PrintTo(const TRefusalCase& c, std::ostream* os) {
  *os << ShowLine(c.Args);
}

inline std::vector<std::string> TwoLevels(
    const std::vector<std::string>& More) {
  std::vector<std::string> Args = {"-NumOfTaskLevels", "2", "-DimInTaskLevel",
                                   "2_2_"};
  Args.insert(Args.end(), More.begin(), More.end());
  return Args;
}

// The search's options on a one-process job: every check in its order.
inline const std::vector<TRefusalCase>& SearchRefusals() {
  static const std::vector<TRefusalCase> Cases = {
      // The scalars, checked as they are read.
      {{"-Dimension", "0"}, "parseArguments: Dimension is out of range\n"},
      {{"-Dimension", "21"}, "parseArguments: Dimension is out of range\n"},
      {{"-Dimension", ""}, "parseArguments: Dimension is out of range\n"},
      {{"-Dimension", "4x"}, "parseInteger: Wrong format!\n"},
      {{"-Dimension", "4 "}, "parseInteger: Wrong format!\n"},
      {{"-NumOfTaskLevels", "0"}, "string: NumOfTaskLevels is out of range\n"},
      {{"-NumOfTaskLevels", "21"},
       "parseArguments: NumOfTaskLevels is out of range\n"},
      {{"-r", "2"}, "parseArguments: r is out of range\n"},
      {{"-r", "nan"}, "parseArguments: r is out of range\n"},
      {{"-r", "2.5.1"}, "parseDouble: Wrong format!\n"},
      {{"-m", "1"}, "parseArguments: m is out of range\n"},
      {{"-m", "16"}, "parseArguments: m is out of range\n"},
      // A level of more than five coordinates takes m up to 52 / N only;
      // at five or fewer every m stands.
      {{"-Dimension", "6", "-DimInTaskLevel", "6_", "-m", "9"},
       "parseArguments: m is out of range for a level's coordinates"},
      {{"-Dimension", "20", "-DimInTaskLevel", "20_", "-m", "3"},
       "parseArguments: m is out of range for a level's coordinates"},
      {TwoLevels({"-Dimension", "15", "-DimInTaskLevel", "5_10_", "-m", "6"}),
       "parseArguments: m is out of range for a level's coordinates"},
      // First failure wins, in the order of the arguments.
      {{"-m", "16", "-Dimension", "9"}, "parseArguments: m is out of range\n"},
      // Scalars are all checked before any list.
      {{"-Eps", "0_", "-r", "1"}, "parseArguments: r is out of range\n"},
      // A known option with no value after it.
      {{"-r"}, "parseArguments: Value of -r is missing"},
      {{"-Dimension", "4", "-Eps"}, "parseArguments: Value of -Eps is missing"},
      // Lists.
      {{"-NumOfTaskLevels", "2"},
       "parseArguments: DimInTaskLevel is out of range"},
      {{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "2_2"},
       "parseArguments: wrong DimInTaskLevel"},
      {{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "3_2_"},
       "parseArguments: wrong NumOfTaskLevels"},
      {{"-NumOfTaskLevels", "2", "-DimInTaskLevel", "4__"},
       "parseArguments: DimInTaskLevel is out of range"},
      {{"-DimInTaskLevel", "4_4_4_4_4_4_4_"},
       "parseArguments: wrong DimInTaskLevel"},
      {TwoLevels({"-Eps", "0.01_0_"}),
       "parseArguments: Epsilon is out of range"},
      {TwoLevels({"-Eps", "0.01_"}), "parseArguments: wrong epsilon"},
      {TwoLevels({"-Eps", "0.01__"}),
       "parseArguments: Epsilon is out of range"},
      {TwoLevels({"-Eps", "x_"}), "parseDouble: Wrong format!\n"},
      {TwoLevels({"-ChildInProcLevel", "3_"}),
       "parseArguments: wrong ChildInProcLevel"},
      {TwoLevels({"-ChildInProcLevel", "0_0_"}),
       "parseArguments: ChildInProcLevel is out of range"},
      {TwoLevels({"-ChildInProcLevel", "_0_"}),
       "parseArguments: ChildInProcLevel is out of range"},
      {TwoLevels({"-ChildInProcLevel", "3_1_"}),
       "parseArguments: ChildInProcLevel is out of range"},
      // Valid tree of four processes; this job has one.
      {TwoLevels({"-ChildInProcLevel", "3_0_"}),
       "parseArguments: Wrong number of process\n"},
      {{"-ChildInProcLevel", "3_"},
       "parseArguments: ChildInProcLevel is out of range"},
      {{"-MaxNumOfPoints", "5_5_"}, "parseArguments: wrong MaxNumOfPoints"},
      {{"-MaxNumOfPoints", "0_"},
       "parseArguments: MaxNumOfPoints is out of range"},
      {{"-MaxNumOfPoints", "_"},
       "parseArguments: MaxNumOfPoints is out of range"},
      // Dimension and levels disagree.
      {{"-Dimension", "3"}, "parseArguments: wrong NumOfTaskLevels"},
      // Huge child counts must not overflow the process count.
      {{"-Dimension", "3", "-NumOfTaskLevels", "3", "-DimInTaskLevel", "1_1_1_",
        "-ChildInProcLevel", "2147483647_2147483647_0_"},
       "parseArguments: Wrong number of process\n"},
  };
  return Cases;
}

// The options that choose the objective, read together with the search's
// (SearchOptions | ObjectiveOptions) on a one-process job.
inline const std::vector<TRefusalCase>& ObjectiveRefusals() {
  static const std::vector<TRefusalCase> Cases = {
      // The name, checked as it is read.
      {{"-Problem", "sphere"}, "parseArguments: Problem is unknown"},
      {{"-Problem", ""}, "parseArguments: Problem is unknown"},
      {{"-Problem", "gkls-7d-hard:1"}, "parseArguments: Problem is unknown"},
      {{"-Problem", "gkls-06d-hard:1"}, "parseArguments: Problem is unknown"},
      {{"-Problem", "grishagin"}, "parseArguments: Problem number is missing"},
      {{"-Problem", "gkls-10d-hard"},
       "parseArguments: Problem number is missing"},
      {{"-Problem", "gkls-8d-simple:101"},
       "parseArguments: Problem number is out of range"},
      {{"-Problem", "gkls-2d-hard:0"},
       "parseArguments: Problem number is out of range"},
      {{"-Problem", "grishagin:101"},
       "parseArguments: Problem number is out of range"},
      {{"-Problem"}, "parseArguments: Value of -Problem is missing"},
      {{"-Plugin", ""}, "parseArguments: Value of -Plugin is empty"},
      {{"-Dimension", "3", "-Plugin"},
       "parseArguments: Value of -Plugin is missing"},
      {{"-DataDir", ""}, "parseArguments: Value of -DataDir is empty"},
      // In the order of the arguments, with the other scalars.
      {{"-Problem", "sphere", "-m", "16"},
       "parseArguments: Problem is unknown"},
      {{"-m", "16", "-Problem", "sphere"},
       "parseArguments: m is out of range\n"},
      {{"-Problem", "grishagin:1", "-Dimension", "21"},
       "parseArguments: Dimension is out of range\n"},
      // Against the dimension, once the first pass is done.
      {{"-Problem", "gkls-4d-hard:2", "-Dimension", "5"},
       "parseArguments: Problem needs Dimension 4"},
      {{"-Problem", "gkls-5d-simple:3", "-Dimension", "4"},
       "parseArguments: Problem needs Dimension 5"},
      {{"-Dimension", "3", "-Problem", "gkls-2d-simple:3"},
       "parseArguments: Problem needs Dimension 2"},
      {{"-Problem", "gkls-6d-hard:1", "-Dimension", "5"},
       "parseArguments: Problem needs Dimension 6"},
      {{"-Dimension", "2", "-Problem", "gkls-10d-simple:100"},
       "parseArguments: Problem needs Dimension 10"},
      // Before any list.
      {{"-Eps", "0_", "-Problem", "grishagin:1", "-Dimension", "3"},
       "parseArguments: Problem needs Dimension 2"},
      {{"-Problem", "grishagin:1", "-Plugin", "./f.so"},
       "parseArguments: Problem and Plugin exclude each other"},
      {{"-Plugin", "./f.so", "-Problem", "rastrigin"},
       "parseArguments: Problem and Plugin exclude each other"},
      // A problem that fits still needs levels that sum to its dimension:
      // only one level is filled in from it.
      {{"-Problem", "grishagin:1", "-NumOfTaskLevels", "2", "-DimInTaskLevel",
        "1_2_", "-ChildInProcLevel", "1_0_"},
       "parseArguments: wrong NumOfTaskLevels"},
      {{"-Problem", "grishagin:1", "-DimInTaskLevel", "1_"},
       "parseArguments: wrong NumOfTaskLevels"},
      {{"-Problem", "gkls-3d-hard:1", "-Dimension", "3", "-DimInTaskLevel",
        "3_", "-ChildInProcLevel", "2_"},
       "parseArguments: ChildInProcLevel is out of range"},
  };
  return Cases;
}

#endif  // PELVARO_TESTS_DRIVER_PARSE_CASES_H_
