// Problem names, the data directory, makeProblem and the selection.
#include "objectives/catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/constrained.h"
#include "objectives/gkls_generator.h"
#include "objectives/plugin_loader.h"
#include "objectives/testclasses.h"
#include "samples/problem.h"

// Where the build and the install put the data; set by the build.
#ifndef PELVARO_SOURCE_DATA_DIR
#define PELVARO_SOURCE_DATA_DIR ""
#endif
#ifndef PELVARO_INSTALL_DATA_DIR
#define PELVARO_INSTALL_DATA_DIR ""
#endif
// The install's data directory relative to its program directory.
#ifndef PELVARO_BIN_TO_DATA_DIR
#define PELVARO_BIN_TO_DATA_DIR "../share/pelvaro"
#endif

namespace {

std::unique_ptr<TProblem> Selected;

// The dimensions of the GKLS class names, as they are written in a name:
// the data's classes of 2 to 5 coordinates and the generated ones beyond.
const char* const GklsClassDimensions[] = {"2", "3", "4", "5", "6", "8", "10"};

// "gkls-<N>d-simple" or "gkls-<N>d-hard" with N written as in
// GklsClassDimensions (so no sign and no leading zero): sets N and Hard.
bool ReadGklsClass(const std::string& Base, TProblemName* Name) {
  if (Base.compare(0, 5, "gkls-") != 0) return false;
  for (const char* Dimension : GklsClassDimensions) {
    const std::string Prefix = std::string("gkls-") + Dimension + "d-";
    if (Base.compare(0, Prefix.size(), Prefix) != 0) continue;
    const std::string Kind = Base.substr(Prefix.size());
    if (Kind != "simple" && Kind != "hard") return false;
    Name->N = std::stoi(Dimension);
    Name->Hard = Kind == "hard";
    return true;
  }
  return false;
}

bool IsDirectory(const std::string& Path) {
  struct stat Info;
  return !Path.empty() && stat(Path.c_str(), &Info) == 0 &&
         S_ISDIR(Info.st_mode);
}

}  // namespace

// --------------------------------------------------------------------- names

std::string problemNamesText() {
  std::string Text =
      "rastrigin, grishagin:K and gkls-<N>d-<simple|hard>:K with N 2, 3, 4, "
      "5, 6, 8 or 10 and K from 1 to " +
      std::to_string(NumOfClassFunctions) + ", and the constrained problems ";
  const std::vector<TConstrainedDefinition>& Set = constrainedProblems();
  for (std::size_t i = 0; i < Set.size(); i++)
    Text += std::string(i == 0                ? ""
                        : i + 1 == Set.size() ? " and "
                                              : ", ") +
            Set[i].Name;
  return Text;
}

std::string readProblemName(const std::string& Text, TProblemName* Name) {
  const std::string::size_type Colon = Text.find(':');
  const std::string Base = Text.substr(0, Colon);
  TProblemName Result;
  const std::vector<TConstrainedDefinition>& Set = constrainedProblems();
  for (std::size_t i = 0; i < Set.size(); i++)
    if (Text == Set[i].Name) {
      Result.Kind = TProblemName::Constrained;
      Result.N = Set[i].N;
      Result.Number = static_cast<int>(i);
      *Name = Result;
      return "";
    }
  if (Base == "rastrigin") {
    if (Colon != std::string::npos) return "Problem is unknown";
    *Name = Result;
    return "";
  }
  if (Base == "grishagin") {
    Result.Kind = TProblemName::Grishagin;
    Result.N = 2;
  } else if (ReadGklsClass(Base, &Result)) {
    Result.Kind = TProblemName::Gkls;
  } else {
    return "Problem is unknown";
  }
  if (Colon == std::string::npos || Colon + 1 == Text.size())
    return "Problem number is missing";
  const std::string Digits = Text.substr(Colon + 1);
  if (Digits.size() > 3 ||
      Digits.find_first_not_of("0123456789") != std::string::npos)
    return "Problem number is out of range";
  Result.Number = std::stoi(Digits);
  if (Result.Number < 1 || Result.Number > NumOfClassFunctions)
    return "Problem number is out of range";
  *Name = Result;
  return "";
}

std::string checkProblemDimension(const TProblemName& Name, int Dimension) {
  if (Name.N != 0 && Name.N != Dimension)
    return "Problem needs Dimension " + std::to_string(Name.N);
  return "";
}

// -------------------------------------------------------------------- data

std::vector<std::string> dataDirCandidates(const std::string& ExecutablePath) {
  std::vector<std::string> Candidates;
  const std::string::size_type Slash = ExecutablePath.rfind('/');
  if (Slash != std::string::npos)
    Candidates.push_back(ExecutablePath.substr(0, Slash + 1) +
                         PELVARO_BIN_TO_DATA_DIR);
  for (const char* Dir : {PELVARO_SOURCE_DATA_DIR, PELVARO_INSTALL_DATA_DIR})
    if (Dir[0] != '\0') Candidates.push_back(Dir);
  return Candidates;
}

std::string findDataDir(const std::string& Given) {
  if (!Given.empty()) return Given;
  char Executable[4096];
  const ssize_t Length =
      readlink("/proc/self/exe", Executable, sizeof Executable - 1);
  const std::string Self =
      Length > 0 ? std::string(Executable, static_cast<std::size_t>(Length))
                 : std::string();
  std::string Tried;
  for (const std::string& Dir : dataDirCandidates(Self)) {
    if (IsDirectory(Dir)) return Dir;
    Tried += (Tried.empty() ? "" : ", ") + Dir;
  }
  const std::string Message =
      "Data directory is not found (tried " + Tried + "); give -DataDir";
  PELVARO_THROW("findDataDir", Message.c_str());
}

// ------------------------------------------------------------------ choice

std::unique_ptr<TProblem> makeGklsClassProblem(const std::string& DataDir,
                                               int N, bool Hard, int Number) {
  if (N <= 5)
    return std::unique_ptr<TProblem>(
        new TGklsProblem(DataDir, N, Hard, Number));
  return std::unique_ptr<TProblem>(new TGklsProblem(
      generateGklsFunction(gklsClassParameters(N, Hard), Number), Hard, Number,
      0));
}

std::unique_ptr<TProblem> makeProblem(const TObjectiveChoice& Options,
                                      int Dimension, TaskFunction Sample) {
  const char* const Function = "makeProblem";
  if (Dimension < 0 || Dimension > MaxDimension)
    PELVARO_THROW(Function, "Dimension is out of range\n");
  if (!Options.Plugin.empty()) {
    if (Options.Problem != "rastrigin")
      PELVARO_THROW(Function, "Problem and Plugin exclude each other");
    return std::unique_ptr<TProblem>(
        new TPluginProblem(Options.Plugin, Dimension));
  }
  TProblemName Name;
  std::string Message = readProblemName(Options.Problem, &Name);
  if (!Message.empty()) PELVARO_THROW(Function, Message.c_str());
  if (Dimension == 0) Dimension = Name.N != 0 ? Name.N : 4;
  Message = checkProblemDimension(Name, Dimension);
  if (!Message.empty()) PELVARO_THROW(Function, Message.c_str());
  switch (Name.Kind) {
    case TProblemName::Grishagin:
      return std::unique_ptr<TProblem>(
          new TGrishaginProblem(findDataDir(Options.DataDir), Name.Number));
    case TProblemName::Gkls:
      return makeGklsClassProblem(findDataDir(Options.DataDir), Name.N,
                                  Name.Hard, Name.Number);
    case TProblemName::Constrained:
      return std::unique_ptr<TProblem>(
          new TConstrainedProblem(constrainedProblems()[Name.Number]));
    case TProblemName::Sample:
      break;
  }
  return std::unique_ptr<TProblem>(
      new TSampleProblem(Dimension, Sample != nullptr ? Sample : rastrigin));
}

void selectProblem(std::unique_ptr<TProblem> Problem) {
  if (Selected) PELVARO_THROW("selectProblem", "Problem is already selected");
  if (!Problem) PELVARO_THROW("selectProblem", "Pointer Problem is NULL");
  Selected = std::move(Problem);
}

const TProblem* selectedProblem() { return Selected.get(); }

double selectedObjective(const double* y) {
  if (!Selected) PELVARO_THROW("selectedObjective", "No problem is selected");
  return Selected->Evaluate(y);
}

namespace {

// The task calls plain functions: one per constraint number.
template <int J>
double SelectedConstraint(const double* y) {
  return Selected->EvaluateConstraint(J, y);
}
constexpr TaskFunction ConstraintFunctions[] = {
    SelectedConstraint<0>, SelectedConstraint<1>, SelectedConstraint<2>,
    SelectedConstraint<3>};
static_assert(sizeof ConstraintFunctions / sizeof ConstraintFunctions[0] ==
                  MaxNumOfFunc - 1,
              "one function per constraint the task can take");

}  // namespace

int selectedFunctions(TaskFunction* Funcs) {
  if (!Selected) PELVARO_THROW("selectedFunctions", "No problem is selected");
  const int k = Selected->GetNumOfConstraints();
  if (k < 0 || k > MaxNumOfFunc - 1)
    PELVARO_THROW("selectedFunctions", "NumOfFunc is out of range");
  for (int j = 0; j < k; j++) Funcs[j] = ConstraintFunctions[j];
  Funcs[k] = selectedObjective;
  return k + 1;
}
