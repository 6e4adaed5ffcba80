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
// The same vector also goes through parseRunConfig with every group of
// options (the objective's and the outputs' too), where an accepted problem
// name must be a known one and the two output files must differ, and
// where every refusal but the one that names its counts itself gets a line
// of detail (refusalDetail, samples/diagnostics.h).
//
// The option names and the documented messages come from the option table
// (samples/options.h); TreeSize is the tree shape's (src/tree_shape).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "evolvent.h"
#include "exception.h"
#include "fuzz_common.h"
#include "objectives/catalogue.h"
#include "samples/cmdline.h"
#include "samples/diagnostics.h"
#include "tree_shape.h"

namespace {

constexpr std::size_t MaxArgs = 24;
constexpr int Levels = CommandLineLevels;

// Whether Text is Pattern with each "%d" standing for a run of digits and
// one "%s" for any text of at least one character (matched against the
// rest of the pattern as a suffix).
bool Matches(const std::string& Pattern, const std::string& Text) {
  std::size_t p = 0, t = 0;
  while (p < Pattern.size()) {
    if (Pattern.compare(p, 2, "%s") == 0 && p + 2 == Pattern.size())
      return t < Text.size();
    if (Pattern.compare(p, 2, "%s") == 0) {
      // Any text up to the rest of the pattern.
      const std::string Rest = Pattern.substr(p + 2);
      return Text.size() > t + Rest.size() &&
             Text.compare(Text.size() - Rest.size(), Rest.size(), Rest) == 0;
    }
    if (Pattern.compare(p, 2, "%d") == 0) {
      const std::size_t Start = t;
      while (t < Text.size() && Text[t] >= '0' && Text[t] <= '9') t++;
      if (t == Start) return false;
      p += 2;
    } else {
      if (t >= Text.size() || Text[t] != Pattern[p]) return false;
      p++;
      t++;
    }
  }
  return t == Text.size();
}

bool IsDocumented(const std::string& Function, const std::string& Text,
                  unsigned Groups) {
  if (Function == "parseInteger" || Function == "parseDouble")
    return Text == "Wrong format!\n";
  if (Function != "parseArguments") return false;
  for (const std::string& Message : runOptionMessages(Groups))
    if (Matches(Message, Text)) return true;
  return false;
}

// One heap block of exactly the text's size plus its NUL.
std::unique_ptr<char[]> Copy(const std::string& Text) {
  std::unique_ptr<char[]> Block(new char[Text.size() + 1]);
  std::memcpy(Block.get(), Text.c_str(), Text.size() + 1);
  return Block;
}

// MaxLevels: the entries of the arrays the parse wrote.
void CheckAccepted(int dimension, double r, int m, int L, const double* Eps,
                   const int* Dim, const int* Child, const int* Points,
                   int MaxLevels) {
  if (dimension < 1 || dimension > MaxDimension)
    Broken("dimension accepted out of range");
  if (!(r > 2)) Broken("r accepted out of range");
  if (m < 2 || m > 15) Broken("m accepted out of range");
  if (L < 1 || L > MaxLevels) Broken("NumOfTaskLevels accepted out of range");
  int Sum = 0;
  for (int i = 0; i < L; i++) {
    if (Dim[i] < 1 || Dim[i] > MaxDimension) Broken("DimInTaskLevel accepted");
    if (m > TEvolvent::MaxDensity(Dim[i]))
      Broken("m accepted past a level's precision");
    Sum += Dim[i];
    if (!(Eps[i] > 0)) Broken("Eps accepted out of range");
    if (Points[i] < 1) Broken("MaxNumOfPoints accepted out of range");
  }
  if (Sum != dimension) Broken("level sizes accepted that miss the dimension");
  if (Child[L - 1] != 0) Broken("last level accepted with children");
  if (TreeSize(L, Child) != 1) Broken("tree accepted that is not one process");
}

// One parse of the vector as main would make it, from the run's defaults:
// through parseArguments (the search's options alone) when Groups is
// SearchOptions, else through parseRunConfig with those groups.
void ParseOnce(int argc, char** argv, unsigned Groups) {
  TRunConfig Run;
  // The detail the program prints after a refusal of the whole line.
  auto ExpectDetail = [&](const std::string& Description) {
    if (Groups != AllOptions ||
        Description.rfind("Wrong number of processes:", 0) == 0)
      return;
    if (refusalDetail(argc, argv, Run, Description, 1).empty())
      Broken("refusal without detail:", Description.c_str());
  };
  int dimension = -1, m = -1, L = -1;
  double r = -1;
  std::unique_ptr<double[]> Eps(new double[Levels]);
  std::unique_ptr<int[]> Dim(new int[Levels]);
  std::unique_ptr<int[]> Child(new int[Levels]);
  std::unique_ptr<int[]> Points(new int[Levels]);
  const TSearchConfig Defaults;
  for (int i = 0; i < Levels; i++) {
    Eps[i] = Defaults.Eps[i];
    Dim[i] = Defaults.DimInTaskLevel[i];
    Child[i] = Defaults.ChildInProcLevel[i];
    Points[i] = Defaults.MaxNumOfPoints[i];
  }

  try {
    if (Groups == SearchOptions) {
      parseArguments(argc, argv, &dimension, &r, &m, &L, Eps.get(), Dim.get(),
                     Child.get(), Points.get());
      CheckAccepted(dimension, r, m, L, Eps.get(), Dim.get(), Child.get(),
                    Points.get(), Levels);
    } else {
      parseRunConfig(argc, argv, Groups, &Run, [] { return 1; });
      const TSearchConfig& s = Run.Search;
      CheckAccepted(s.Dimension, s.r, s.m, s.NumOfTaskLevels, s.Eps,
                    s.DimInTaskLevel, s.ChildInProcLevel, s.MaxNumOfPoints,
                    MaxDimension);
      TProblemName Name;
      if (!readProblemName(Run.Objective.Problem, &Name).empty())
        Broken("unknown problem accepted:", Run.Objective.Problem.c_str());
      if (!Run.Outputs.ResultFile.empty() &&
          Run.Outputs.ResultFile == Run.Outputs.TrialLog)
        Broken("one file accepted for result and trial log");
    }
  } catch (const TException& e) {
    if (!IsDocumented(e.GetFunction(), e.GetDescription(), Groups))
      Broken("undocumented failure:", e.GetDescription());
    ExpectDetail(e.GetDescription());
  } catch (const std::string& s) {
    if (s != "NumOfTaskLevels is out of range\n")
      Broken("undocumented plain string:", s.c_str());
    ExpectDetail(s);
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

  ParseOnce(argc, argv.get(), SearchOptions);
  ParseOnce(argc, argv.get(), AllOptions);

  for (std::size_t i = 0; i < Texts.size(); i++)
    if (Texts[i] != argv[i]) Broken("argument text changed");
  return 0;
}
