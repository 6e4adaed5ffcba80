// libFuzzer target for parseArguments: the input is cut into an argument
// vector (every newline or NUL byte ends an argument, so empty arguments
// occur; at most MaxArgs arguments after the program name), parsed as a
// one-process job would parse it, and the outcome is checked against the
// parser's promises:
// - it never reads or writes out of bounds (every argument and every
//   per-level array is a heap block of its exact size, so AddressSanitizer
//   sees the first byte past it) and never leaves undefined behaviour;
// - it fails only with one of its documented messages, from one of its
//   three functions, or with the plain string for too few levels;
// - when it accepts, the parameters describe a valid tree of this one
//   process, every value within its range;
// - it leaves the argument texts unchanged.
// Where the driver's parser also reads the options that choose the
// objective (PELVARO_FUZZ_RUN_OPTIONS, set by the build when cmdline.h has
// TRunOptions), the same vector goes through that overload too, with its
// own messages, and an accepted problem name must be a known one.
//
// Borrows the driver's parser (samples/cmdline), its problem names
// (samples/problems) and TreeSize of the process tree (src/process).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline.h"
#include "exception.h"
#include "fuzz_common.h"
#include "process.h"

namespace {

constexpr std::size_t MaxArgs = 24;
constexpr int Levels = 5;

const char* const Options[] = {"-Dimension",
                               "-NumOfTaskLevels",
                               "-r",
                               "-m",
                               "-Eps",
                               "-DimInTaskLevel",
                               "-ChildInProcLevel",
                               "-MaxNumOfPoints"};

const char* const Messages[] = {
    "Dimension is out of range\n", "NumOfTaskLevels is out of range\n",
    "r is out of range\n",         "m is out of range\n",
    "Epsilon is out of range",     "wrong epsilon",
    "wrong DimInTaskLevel",        "wrong ChildInProcLevel",
    "wrong MaxNumOfPoints",        "DimInTaskLevel is out of range",
    "wrong NumOfTaskLevels",       "ChildInProcLevel is out of range",
    "Wrong number of process\n",   "MaxNumOfPoints is out of range"};

#ifdef PELVARO_FUZZ_RUN_OPTIONS
const char* const ObjectiveOptions[] = {"-Problem", "-Plugin", "-DataDir"};
const char* const ObjectiveMessages[] = {
    "Problem is unknown",
    "Problem number is missing",
    "Problem number is out of range",
    "Value of -Plugin is empty",
    "Value of -DataDir is empty",
    "Problem and Plugin exclude each other"};
#endif

// WithObjective: the overload that also reads the objective's options.
bool IsDocumented(const std::string& Function, const std::string& Text,
                  bool WithObjective) {
  if (Function == "parseInteger" || Function == "parseDouble")
    return Text == "Wrong format!\n";
  if (Function != "parseArguments") return false;
  for (const char* Message : Messages)
    if (Text == Message) return true;
  for (const char* Option : Options)
    if (Text == std::string("Value of ") + Option + " is missing") return true;
#ifdef PELVARO_FUZZ_RUN_OPTIONS
  if (WithObjective) {
    for (const char* Message : ObjectiveMessages)
      if (Text == Message) return true;
    for (const char* Option : ObjectiveOptions)
      if (Text == std::string("Value of ") + Option + " is missing")
        return true;
    if (Text.rfind("Problem needs Dimension ", 0) == 0) return true;
  }
#else
  (void)WithObjective;
#endif
  return false;
}

// One heap block of exactly the text's size plus its NUL.
std::unique_ptr<char[]> Copy(const std::string& Text) {
  std::unique_ptr<char[]> Block(new char[Text.size() + 1]);
  std::memcpy(Block.get(), Text.c_str(), Text.size() + 1);
  return Block;
}

void CheckAccepted(int dimension, double r, int m, int L, const double* Eps,
                   const int* Dim, const int* Child, const int* Points) {
  if (dimension < 1 || dimension > 5) Broken("dimension accepted out of range");
  if (!(r > 2)) Broken("r accepted out of range");
  if (m < 2 || m > 15) Broken("m accepted out of range");
  if (L < 1 || L > Levels) Broken("NumOfTaskLevels accepted out of range");
  int Sum = 0;
  for (int i = 0; i < L; i++) {
    if (Dim[i] < 1 || Dim[i] > 5) Broken("DimInTaskLevel accepted");
    Sum += Dim[i];
    if (!(Eps[i] > 0)) Broken("Eps accepted out of range");
    if (Points[i] < 1) Broken("MaxNumOfPoints accepted out of range");
  }
  if (Sum != dimension) Broken("level sizes accepted that miss the dimension");
  if (Child[L - 1] != 0) Broken("last level accepted with children");
  if (TreeSize(L, Child) != 1) Broken("tree accepted that is not one process");
}

// One parse of the vector as main would make it, from main's defaults;
// WithObjective: through the overload that also reads the objective.
void ParseOnce(int argc, char** argv, bool WithObjective) {
  int dimension = -1, m = -1, L = -1;
  double r = -1;
  std::unique_ptr<double[]> Eps(new double[Levels]);
  std::unique_ptr<int[]> Dim(new int[Levels]);
  std::unique_ptr<int[]> Child(new int[Levels]);
  std::unique_ptr<int[]> Points(new int[Levels]);
  for (int i = 0; i < Levels; i++) {
    Eps[i] = 0.01;
    Dim[i] = i == 0 ? 4 : 0;
    Child[i] = 0;
    Points[i] = i == 0 ? 7000000 : 1000000;
  }

  try {
#ifdef PELVARO_FUZZ_RUN_OPTIONS
    if (WithObjective) {
      TRunOptions Run;
      parseArguments(argc, argv, &dimension, &r, &m, &L, Eps.get(), Dim.get(),
                     Child.get(), Points.get(), &Run);
      TProblemName Name;
      if (!readProblemName(Run.Problem, &Name).empty())
        Broken("unknown problem accepted:", Run.Problem.c_str());
    } else
#endif
    {
      parseArguments(argc, argv, &dimension, &r, &m, &L, Eps.get(), Dim.get(),
                     Child.get(), Points.get());
    }
    CheckAccepted(dimension, r, m, L, Eps.get(), Dim.get(), Child.get(),
                  Points.get());
  } catch (const TException& e) {
    if (!IsDocumented(e.GetFunction(), e.GetDescription(), WithObjective))
      Broken("undocumented failure:", e.GetDescription());
  } catch (const std::string& s) {
    if (s != "NumOfTaskLevels is out of range\n")
      Broken("undocumented plain string:", s.c_str());
  }
  // Anything else thrown escapes and libFuzzer reports it as a crash.
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  StartSingletonMpi(argc, argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data,
                                      std::size_t Size) {
  std::vector<std::string> Texts{"pelvaro"};
  std::string Current;
  for (std::size_t i = 0; i < Size && Texts.size() <= MaxArgs; i++) {
    const char c = static_cast<char>(Data[i]);
    if (c == '\n' || c == '\0') {
      Texts.push_back(Current);
      Current.clear();
    } else {
      Current += c;
    }
  }
  // Text after the last separator is one more argument; an empty input is
  // the program name alone.
  if (!Current.empty() && Texts.size() <= MaxArgs) Texts.push_back(Current);

  std::vector<std::unique_ptr<char[]>> Blocks;
  // argv as main receives it: argc texts and a closing null pointer.
  std::unique_ptr<char*[]> argv(new char*[Texts.size() + 1]);
  for (std::size_t i = 0; i < Texts.size(); i++) {
    Blocks.push_back(Copy(Texts[i]));
    argv[i] = Blocks.back().get();
  }
  argv[Texts.size()] = nullptr;
  const int argc = static_cast<int>(Texts.size());

  ParseOnce(argc, argv.get(), false);
#ifdef PELVARO_FUZZ_RUN_OPTIONS
  ParseOnce(argc, argv.get(), true);
#endif

  for (std::size_t i = 0; i < Texts.size(); i++)
    if (Texts[i] != argv[i]) Broken("argument text changed");
  return 0;
}
