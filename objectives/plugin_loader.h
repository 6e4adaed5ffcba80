// User objectives from a shared library loaded at run time (-Plugin PATH).
//
// The library exports the names of pelvaro_plugin.h: objective
// (required), dimension, bounds and the pair constraints / constraint
// (optional). Loading runs the library's
// code in this process: that is the purpose of the option, so the path is
// used exactly as given and no search path is consulted (see
// TPluginProblem). The problem interface is problem_interface.h's.
#ifndef PELVARO_OBJECTIVES_PLUGIN_LOADER_H_
#define PELVARO_OBJECTIVES_PLUGIN_LOADER_H_

#include <string>

#include "objectives/problem_interface.h"

class TPluginProblem : public TProblem {
 public:
  // Loads Path with dlopen(RTLD_NOW | RTLD_LOCAL). A path without a slash
  // is taken as a file of the working directory ("./" is put before it), so
  // that dlopen never searches the system's library path for it. N is the
  // run's dimension (1 to 20), or 0 to take the plug-in's own dimension (4
  // when it exports none). Throws TException from
  // "TPluginProblem::TPluginProblem", in this order:
  //   "Plugin cannot be loaded: <reason>" (missing file, not a library,
  //     unresolved symbols; the reason is the loader's),
  //   "Plugin <path> has no function objective",
  //   "Plugin dimension <d> is out of range" (dimension() not 1 to 20),
  //   "Plugin needs Dimension <d>" (dimension() differs from N),
  //   "Plugin box is not finite with A < B in coordinate <i>: [<a>, <b>]"
  //     (bounds() left an entry unset, non-finite, or not A < B),
  //   "Plugin <path> has no function constraint" (constraints without
  //     constraint), "Plugin <path> has no function constraints" (the
  //     other way round),
  //   "Plugin constraints <k> is out of range (0 to 4)".
  // The library is closed again on every failure.
  TPluginProblem(const std::string& Path, int N);
  ~TPluginProblem() override;
  TPluginProblem(const TPluginProblem&) = delete;
  TPluginProblem& operator=(const TPluginProblem&) = delete;

  // "plugin <path>", the path as given.
  std::string GetName() const override { return "plugin " + Path; }
  // The path as given.
  const std::string& GetPath() const { return Path; }
  int GetN() const override { return N; }
  // The plug-in's box, or the sample box when it exports no bounds.
  void GetBounds(double* A, double* B) const override;
  // True when the plug-in exports bounds (its box is its own).
  bool HasOwnBounds() const { return OwnBounds; }
  // The plug-in's objective at y.
  double Evaluate(const double* y) const override { return Objective(y); }
  // The plug-in's objective itself, to hand to the task without a detour.
  TaskFunction GetObjective() const { return Objective; }
  // What the plug-in's constraints() answered; 0 without it.
  int GetNumOfConstraints() const override { return NumOfConstraints; }
  // The plug-in's constraint(j, y); throws TException "Constraint is out of
  // range" from "TPluginProblem::EvaluateConstraint" for j outside
  // 0 .. GetNumOfConstraints() - 1.
  double EvaluateConstraint(int j, const double* y) const override;

 private:
  typedef double (*TConstraint)(int, const double*);
  std::string Path;
  int N;
  void* Handle;
  TaskFunction Objective;
  TConstraint Constraint = nullptr;
  int NumOfConstraints = 0;
  bool OwnBounds;
  double Lower[MaxDimension], Upper[MaxDimension];
};

#endif  // PELVARO_OBJECTIVES_PLUGIN_LOADER_H_
