// Parsing and checking of the command line.
#include "cmdline.h"

#include <mpi.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "exception.h"
#include "process.h"

namespace {

constexpr int MaxLevels = 5;

bool IsOption(const char* Name, const char* Option) {
  return std::strcmp(Name, Option) == 0;
}

// The value after the name at position i. A name in the last position has
// none: refuse it instead of reading past the argument list.
const char* ValueOf(int argc, char** argv, int i) {
  if (i + 1 >= argc) {
    const std::string Message =
        std::string("Value of ") + argv[i] + " is missing";
    PELVARO_THROW("parseArguments", Message.c_str());
  }
  return argv[i + 1];
}

// Cuts the list text at each underscore in turn and stores the values in
// Target (at most MaxLevels of them; a longer list is refused by the count
// check that follows). Returns how many values the text held.
template <typename T, typename Convert, typename Check>
int ParseList(const char* Text, T* Target, Convert ConvertItem,
              Check CheckItem) {
  std::string arrayValue(Text);
  int Count = 0;
  std::string::size_type Cut;
  while ((Cut = arrayValue.find('_')) != std::string::npos) {
    const T Value = ConvertItem(arrayValue.substr(0, Cut).c_str());
    CheckItem(Value);
    if (Count < MaxLevels) Target[Count] = Value;
    Count++;
    arrayValue.erase(0, Cut + 1);
  }
  return Count;
}

void NoCheck(int) {}

}  // namespace

int parseInteger(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long Value = std::strtol(text, &end, 10);
  if (*end != '\0') PELVARO_THROW("parseInteger", "Wrong format!\n");
  // long is wider than int here: clamp to the int range as a 32-bit strtol
  // would, instead of wrapping.
  if (Value > INT_MAX) return INT_MAX;
  if (Value < INT_MIN) return INT_MIN;
  return static_cast<int>(Value);
}

double parseDouble(const char* text) {
  char* end = nullptr;
  const double Value = std::strtod(text, &end);
  if (*end != '\0') PELVARO_THROW("parseDouble", "Wrong format!\n");
  return Value;
}

namespace {

// The whole parse; Options null: the objective's options are not known
// names (the original command line).
void ParseAll(int argc, char** argv, int* dimension, double* r, int* m,
              int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
              int* ChildInProcLevel, int* MaxNumOfPoints, TRunOptions* Options,
              TOutputOptions* Outputs) {
  *dimension = 4;
  *r = 2.3;
  *m = 10;
  *NumOfTaskLevels = 1;
  bool ProblemGiven = false;
  if (Options != nullptr) *Options = TRunOptions();
  if (Outputs != nullptr) *Outputs = TOutputOptions();

  // First pass: the scalars, each checked as soon as it is read.
  for (int i = 1; i < argc; i += 2) {
    const char* Name = argv[i];
    if (IsOption(Name, "-Dimension")) {
      *dimension = parseInteger(ValueOf(argc, argv, i));
      if (*dimension < 1 || *dimension > 5)
        PELVARO_THROW("parseArguments", "Dimension is out of range\n");
    } else if (IsOption(Name, "-NumOfTaskLevels")) {
      *NumOfTaskLevels = parseInteger(ValueOf(argc, argv, i));
      if (*NumOfTaskLevels < 1)
        throw std::string("NumOfTaskLevels is out of range\n");
      // Every per-level array has five entries; more levels can never make
      // a valid run (each needs a coordinate) and would index past them.
      if (*NumOfTaskLevels > MaxLevels)
        PELVARO_THROW("parseArguments", "NumOfTaskLevels is out of range\n");
    } else if (IsOption(Name, "-r")) {
      *r = parseDouble(ValueOf(argc, argv, i));
      if (!(*r > 2)) PELVARO_THROW("parseArguments", "r is out of range\n");
    } else if (IsOption(Name, "-m")) {
      *m = parseInteger(ValueOf(argc, argv, i));
      if (*m < 2 || *m > 15)
        PELVARO_THROW("parseArguments", "m is out of range\n");
    } else if (Options != nullptr && IsOption(Name, "-Problem")) {
      const char* Value = ValueOf(argc, argv, i);
      TProblemName Problem;
      const std::string Message = readProblemName(Value, &Problem);
      if (!Message.empty()) PELVARO_THROW("parseArguments", Message.c_str());
      Options->Problem = Value;
      ProblemGiven = true;
    } else if (Options != nullptr && IsOption(Name, "-Plugin")) {
      Options->Plugin = ValueOf(argc, argv, i);
      if (Options->Plugin.empty())
        PELVARO_THROW("parseArguments", "Value of -Plugin is empty");
    } else if (Options != nullptr && IsOption(Name, "-DataDir")) {
      Options->DataDir = ValueOf(argc, argv, i);
      if (Options->DataDir.empty())
        PELVARO_THROW("parseArguments", "Value of -DataDir is empty");
    } else if (Outputs != nullptr && IsOption(Name, "-Result")) {
      Outputs->ResultFile = ValueOf(argc, argv, i);
      if (Outputs->ResultFile.empty())
        PELVARO_THROW("parseArguments", "Value of -Result is empty");
    } else if (Outputs != nullptr && IsOption(Name, "-TrialLog")) {
      Outputs->TrialLog = ValueOf(argc, argv, i);
      if (Outputs->TrialLog.empty())
        PELVARO_THROW("parseArguments", "Value of -TrialLog is empty");
    }
  }
  // One file cannot hold both; the later writer would destroy the other.
  if (Outputs != nullptr && !Outputs->ResultFile.empty() &&
      Outputs->ResultFile == Outputs->TrialLog)
    PELVARO_THROW("parseArguments", "Result and TrialLog name the same file");

  // The objective against the dimension, which is known only now.
  if (Options != nullptr) {
    if (ProblemGiven && !Options->Plugin.empty())
      PELVARO_THROW("parseArguments", "Problem and Plugin exclude each other");
    TProblemName Problem;
    readProblemName(Options->Problem, &Problem);
    const std::string Message = checkProblemDimension(Problem, *dimension);
    if (!Message.empty()) PELVARO_THROW("parseArguments", Message.c_str());
  }

  // Second pass: the lists, so that they may stand before or after
  // -NumOfTaskLevels.
  const int L = *NumOfTaskLevels;
  for (int i = 1; i < argc; i += 2) {
    const char* Name = argv[i];
    if (IsOption(Name, "-Eps")) {
      const int Count =
          ParseList(ValueOf(argc, argv, i), Eps, parseDouble, [](double Value) {
            if (!(Value > 0))
              PELVARO_THROW("parseArguments", "Epsilon is out of range");
          });
      if (Count != L) PELVARO_THROW("parseArguments", "wrong epsilon");
    } else if (IsOption(Name, "-DimInTaskLevel")) {
      if (ParseList(ValueOf(argc, argv, i), DimInTaskLevel, parseInteger,
                    NoCheck) != L)
        PELVARO_THROW("parseArguments", "wrong DimInTaskLevel");
    } else if (IsOption(Name, "-ChildInProcLevel")) {
      if (ParseList(ValueOf(argc, argv, i), ChildInProcLevel, parseInteger,
                    NoCheck) != L)
        PELVARO_THROW("parseArguments", "wrong ChildInProcLevel");
    } else if (IsOption(Name, "-MaxNumOfPoints")) {
      if (ParseList(ValueOf(argc, argv, i), MaxNumOfPoints, parseInteger,
                    NoCheck) != L)
        PELVARO_THROW("parseArguments", "wrong MaxNumOfPoints");
    }
  }

  // Final consistency checks.
  int Sum = 0;
  for (int i = 0; i < L; i++) {
    if (DimInTaskLevel[i] < 1)
      PELVARO_THROW("parseArguments", "DimInTaskLevel is out of range");
    // Each entry is at least 1 here; stop adding once past any dimension.
    if (Sum <= MaxLevels)
      Sum += DimInTaskLevel[i] > MaxLevels ? MaxLevels + 1 : DimInTaskLevel[i];
  }
  if (Sum != *dimension)
    PELVARO_THROW("parseArguments", "wrong NumOfTaskLevels");
  for (int i = 0; i < L - 1; i++)
    if (ChildInProcLevel[i] < 1)
      PELVARO_THROW("parseArguments", "ChildInProcLevel is out of range");
  if (ChildInProcLevel[L - 1] != 0)
    PELVARO_THROW("parseArguments", "ChildInProcLevel is out of range");

  int ProcNum = 0;
  if (MPI_Comm_size(MPI_COMM_WORLD, &ProcNum) != MPI_SUCCESS)
    PELVARO_THROW("parseArguments", "Error in MPI_Comm_size call");
  // Saturated, since child counts from the user may multiply past any job.
  const long long Required = TreeSize(L, ChildInProcLevel);
  if (Required != ProcNum)
    PELVARO_THROW("parseArguments", "Wrong number of process\n");

  for (int i = 0; i < L; i++)
    if (MaxNumOfPoints[i] < 1)
      PELVARO_THROW("parseArguments", "MaxNumOfPoints is out of range");
}

}  // namespace

void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints) {
  ParseAll(argc, argv, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
           ChildInProcLevel, MaxNumOfPoints, nullptr, nullptr);
}

void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints,
                    TRunOptions* Options) {
  ParseAll(argc, argv, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
           ChildInProcLevel, MaxNumOfPoints, Options, nullptr);
}

void parseArguments(int argc, char** argv, int* dimension, double* r, int* m,
                    int* NumOfTaskLevels, double* Eps, int* DimInTaskLevel,
                    int* ChildInProcLevel, int* MaxNumOfPoints,
                    TRunOptions* Options, TOutputOptions* Outputs) {
  ParseAll(argc, argv, dimension, r, m, NumOfTaskLevels, Eps, DimInTaskLevel,
           ChildInProcLevel, MaxNumOfPoints, Options, Outputs);
}

bool isHelpRequested(int argc, char** argv) {
  for (int i = 1; i < argc; i += 2)
    if (IsOption(argv[i], "-help") || IsOption(argv[i], "--help")) return true;
  return false;
}

const char* helpText() {
  return "usage: mpiexec -n P pelvaro [option value]...\n"
         "\n"
         "Searches for the global minimum of a function of up to 5 variables\n"
         "over a box. Options are name/value pairs; names stand in the odd\n"
         "places 1, 3, 5, ... and an unknown name is skipped with its value.\n"
         "A list is written with an underscore after every value (2_3_ holds "
         "2\n"
         "and 3), one value per task level. A later option wins over an\n"
         "earlier one. Defaults in brackets.\n"
         "\n"
         "  -Dimension N            coordinates of the problem, 1 to 5 [4]\n"
         "  -NumOfTaskLevels L      task levels, 1 to 5 [1]\n"
         "  -DimInTaskLevel LIST    coordinates of each level, each >= 1,\n"
         "                          summing to N [4_]\n"
         "  -ChildInProcLevel LIST  children of every process of a level, >= "
         "1\n"
         "                          above the last level, 0 on it [0_]\n"
         "  -MaxNumOfPoints LIST    iteration budget of each level, >= 1\n"
         "                          [7000000 on level 0, 1000000 below]\n"
         "  -Eps LIST               accuracy of each level, > 0 [0.01 each]\n"
         "  -r R                    reliability of the method, > 2 [2.3]\n"
         "  -m M                    density of the evolvent, 2 to 15 [10]\n"
         "  -Problem NAME           rastrigin, grishagin:K or\n"
         "                          gkls-<N>d-<simple|hard>:K, K from 1 to "
         "100;\n"
         "                          -Dimension must match [rastrigin]\n"
         "  -Plugin PATH            objective from a shared library instead "
         "of\n"
         "                          -Problem [none]\n"
         "  -DataDir DIR            test-class data [beside the program, else\n"
         "                          the build's source tree]\n"
         "  -Result FILE            write the result as a JSON document at "
         "the\n"
         "                          end, replacing FILE at once [not written]\n"
         "  -TrialLog FILE          write every trial of the top level as CSV\n"
         "                          [not written]\n"
         "  -help, --help           print this text and end; takes no value,\n"
         "                          and nothing else on the line is read\n"
         "\n"
         "The job needs exactly 1 + C0 + C0*C1 + ... processes, C being the\n"
         "ChildInProcLevel list.\n";
}
