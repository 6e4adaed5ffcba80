// The catalogue of the objectives pelvaro can search, chosen at run time.
//
// Owns what the choice of the objective (TObjectiveChoice of run_config.h:
// -Problem, -Plugin, -DataDir) means: the names of the built-in problems
// ("rastrigin", "grishagin:K", "gkls-<N>d-<simple|hard>:K"), the lookup of
// the test-class data directory, makeProblem, and the process-wide
// selection that lets a problem object stand behind the plain TaskFunction
// the task calls. The problem interface is problem_interface.h's, the test
// classes are testclasses.h's, user plug-ins plugin_loader.h's.
#ifndef PELVARO_OBJECTIVES_CATALOGUE_H_
#define PELVARO_OBJECTIVES_CATALOGUE_H_

#include <memory>
#include <string>
#include <vector>

#include "common.h"
#include "objectives/problem_interface.h"
#include "run_config.h"  // TObjectiveChoice

// What a problem name says, before any data is read.
struct TProblemName {
  enum TKind { Sample, Grishagin, Gkls, Constrained };
  TKind Kind = Sample;
  // Dimension the problem needs; 0 when any of 1 to MaxDimension will do.
  int N = 0;
  // GKLS: the hard class of the dimension rather than the simple one.
  bool Hard = false;
  // Function number within the class, 1 to NumOfClassFunctions; for a
  // constrained problem its row in constrainedProblems(), from 0.
  int Number = 0;
};

// Functions per test class.
constexpr int NumOfClassFunctions = 100;

// Reads a problem name into Name: one of the forms above (N of a GKLS class
// 2, 3, 4, 5, 6, 8 or 10, written without leading zeros) or the name of a
// constrained problem (constrained.h). Returns "" when the name is known, else
// the message to raise: "Problem is unknown" (not one of the forms above),
// "Problem number is missing" (a class name without ":K") or "Problem
// number is out of range" (K not an integer from 1 to 100). Throws nothing.
std::string readProblemName(const std::string& Text, TProblemName* Name);

// The names readProblemName knows, as a sentence's end: "rastrigin,
// grishagin:K and gkls-<N>d-<simple|hard>:K with N 2, 3, 4, 5, 6, 8 or 10
// and K from 1 to 100, and the constrained problems rosenbrock-disk, ...
// and vessel"
// (those of constrainedProblems(), in its order).
std::string problemNamesText();

// The message to raise when a problem of this name cannot serve Dimension:
// "Problem needs Dimension 2"; "" when it can.
std::string checkProblemDimension(const TProblemName& Name, int Dimension);

// The places searched for the test-class data when -DataDir is not given,
// in order: the install layout beside the running program
// (<bin>/../share/pelvaro, found from ExecutablePath; skipped when that is
// empty), the data directory of the source tree the program was built from,
// and the data directory of the configured install prefix.
std::vector<std::string> dataDirCandidates(const std::string& ExecutablePath);

// Given, when it is not empty (used as it is: a missing file in it is
// reported when read); else the first existing directory among
// dataDirCandidates of this program (/proc/self/exe). Throws TException
// "Data directory is not found (tried ...); give -DataDir" from
// "findDataDir" when none exists.
std::string findDataDir(const std::string& Given);

// Function Number of the GKLS class of N coordinates (simple or hard): for
// N = 2 to 5 read from the class data in DataDir, the reference there; for
// N >= 6 generated (gkls_generator.h: 10 minimizers, |T - x*| = 2/3, rho*
// 0.3 simple and 0.2 hard, [-1, 1]^N), solved within infinity-norm 0.02 of
// x*, with no Delta-box test. The one place a class name's N becomes a
// problem. Throws the readers' and generateGklsFunction's TExceptions.
std::unique_ptr<TProblem> makeGklsClassProblem(const std::string& DataDir,
                                               int N, bool Hard, int Number);

// Builds the problem the options choose, for Dimension coordinates, 0 to
// MaxDimension (Dimension 0: the problem's own, 4 for those that take any;
// a GKLS class's own may exceed MaxDimension, for the tools that evaluate
// it, while a run is refused it). Sample
// stands for the sample objective (rastrigin for the program). Reads the
// test-class data or loads the plug-in. Throws TException from
// "makeProblem" with the messages of readProblemName and
// checkProblemDimension, and the data readers' and the plug-in loader's
// own TExceptions (testclasses.h, plugin.h).
std::unique_ptr<TProblem> makeProblem(const TObjectiveChoice& Options,
                                      int Dimension,
                                      TaskFunction Sample = nullptr);

// The process-wide selection behind selectedObjective. It is set once per
// process, before the process tree is built, from the single thread of the
// process; it is never changed or cleared afterwards, so the objective may
// be called from then on without locks. Throws TException "Problem is
// already selected" or "Pointer Problem is NULL" from "selectProblem".
void selectProblem(std::unique_ptr<TProblem> Problem);
// The selected problem; nullptr before selectProblem.
const TProblem* selectedProblem();
// The TaskFunction of the selected problem: its Evaluate at y. Throws
// TException "No problem is selected" from "selectedObjective" before
// selectProblem.
double selectedObjective(const double* y);
// Fills Funcs with the task's function table of the selected problem: its
// constraints in order, then selectedObjective; returns their number, 1 to
// MaxNumOfFunc (Funcs must hold MaxNumOfFunc entries). Throws TException
// "No problem is selected" or "NumOfFunc is out of range" (too many
// constraints) from "selectedFunctions".
int selectedFunctions(TaskFunction* Funcs);

#endif  // PELVARO_OBJECTIVES_CATALOGUE_H_
