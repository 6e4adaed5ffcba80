// TRunConfig: every value of one pelvaro run, as plain structs with their
// defaults.
//
// One value for the whole command line: the search (the values the process
// tree is built from), the choice of the objective and the files the top
// process writes. The option table (samples/options.h) fills it and checks
// it; the driver process (samples/driver_process.h) is built from it; the
// catalogue (objectives/catalogue.h) makes the chosen problem; the trial log
// and the result document (outputs/) report it. A leaf of plain values: it
// includes nothing of the project but the common constants and the method's
// variants, so every part may hold it. A new group of options is one more
// struct here and its rows in the table. Nothing here checks anything: a
// default-constructed TRunConfig is the run of a bare "pelvaro".
#ifndef PELVARO_SRC_RUN_CONFIG_H_
#define PELVARO_SRC_RUN_CONFIG_H_

#include <string>

#include "common.h"
#include "method_options.h"

// The search: dimension, task levels and the method's parameters. Only the
// first NumOfTaskLevels entries of the per-level arrays are used.
struct TSearchConfig {
  // The per-level defaults on every one of the MaxDimension levels.
  TSearchConfig() {
    for (int i = 0; i < MaxDimension; i++) {
      MaxNumOfPoints[i] = i == 0 ? 7000000 : 1000000;
      Eps[i] = 0.01;
    }
  }
  // -Dimension: coordinates N of the problem, 1 to MaxDimension (20).
  int Dimension = 4;
  // -NumOfTaskLevels: task levels L, 1 to MaxDimension.
  int NumOfTaskLevels = 1;
  // -DimInTaskLevel: coordinates of each level, each >= 1, summing to N.
  int DimInTaskLevel[MaxDimension] = {4};
  // -ChildInProcLevel: children of every process of a level, >= 1 above
  // the last level and 0 on it.
  int ChildInProcLevel[MaxDimension] = {};
  // -MaxNumOfPoints: iteration budget of each level, >= 1: 7000000 on the
  // top level, 1000000 below.
  int MaxNumOfPoints[MaxDimension];
  // -Eps: accuracy of each level, > 0: 0.01 on each.
  double Eps[MaxDimension];
  // -r, -m, -Workers, -Method and the variants (-AlternateQ, ...,
  // -Reserve, -PointChoice, on every level): the method's settings, with
  // their defaults and ranges in method_settings.h.
  double r = TMethodSettings().r;
  int m = TMethodSettings().m;
  int Workers = TMethodSettings().Workers;
  std::string Method = TMethodSettings().Method;
  TMethodOptions Variants;
};

// The run options that choose the objective. Every process of a job parses
// the same command line, so every process builds the same problem.
struct TObjectiveChoice {
  // Built-in problem name; "rastrigin" (the sample) unless -Problem is given.
  std::string Problem = "rastrigin";
  // Path of a plug-in library (-Plugin); empty when none is given. A plug-in
  // and -Problem exclude each other.
  std::string Plugin;
  // Directory of the test-class data (-DataDir); empty for the place the
  // build or the install put it (see findDataDir).
  std::string DataDir;

  // True when the run searches the sample objective the driver was given:
  // no plug-in and the problem "rastrigin".
  bool IsSample() const { return Plugin.empty() && Problem == "rastrigin"; }
};

// The files the top process writes for scripts; an empty path: not written.
struct TOutputConfig {
  // -Result FILE: the result document (JSON).
  std::string ResultFile;
  // -TrialLog FILE: every trial of the top level (CSV).
  std::string TrialLog;
  // -Resume LOG: continue the run whose trial log is LOG (which the run
  // goes on writing; -TrialLog, when given, must name the same file).
  std::string Resume;
  // True when either file is asked for.
  bool Any() const { return !ResultFile.empty() || !TrialLog.empty(); }
};

// How the run is watched and bounded beyond the search's own values; none
// of these changes a trial.
struct TControlConfig {
  // -Strict yes: an unknown option name is refused instead of skipped with
  // a warning.
  bool Strict = false;
  // -Progress yes: a live status of the search on standard error.
  bool Progress = false;
  // -ProgressLines no: no "process 0, iteration K" lines on standard
  // output.
  bool ProgressLines = true;
  // -StatePeriod K: a "current_state.dat" block every K iterations of the
  // top process; 0: none.
  int StatePeriod = 10;
  // -KeepStateOpen yes: "current_state.dat" stays open for the whole search
  // (a write per block) instead of being opened and closed per block.
  bool KeepStateOpen = false;
  // -MaxEvaluations N: objective evaluations of the whole run after which
  // the top process stops at its next iteration boundary; 0: no limit.
  long long MaxEvaluations = TMethodSettings().MaxEvaluations;
};

struct TRunConfig {
  TSearchConfig Search;
  // -Problem, -Plugin, -DataDir.
  TObjectiveChoice Objective;
  TOutputConfig Outputs;
  TControlConfig Control;
};

#endif  // PELVARO_SRC_RUN_CONFIG_H_
