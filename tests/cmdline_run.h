// One parse of an argument list for the command-line tests: the variables of
// the program with its defaults, and the outcome of parseArguments as text.
// Borrows the driver's command line (cmdline.h) and the error type.
#ifndef PELVARO_TESTS_CMDLINE_RUN_H_
#define PELVARO_TESTS_CMDLINE_RUN_H_

#include <string>
#include <vector>

#include "samples/cmdline.h"
#include "exception.h"

struct TRun {
  int dimension = 0, m = 0, NumOfTaskLevels = 0;
  double r = 0;
  double Eps[5] = {0.01, 0.01, 0.01, 0.01, 0.01};
  int DimInTaskLevel[5] = {4, 0, 0, 0, 0};
  int ChildInProcLevel[5] = {0, 0, 0, 0, 0};
  int MaxNumOfPoints[5] = {7000000, 1000000, 1000000, 1000000, 1000000};
  TObjectiveChoice Options;  // filled by ParseWithOptions only

  // Parses Args (the program's name is put first) with the original
  // overload. Returns "" on success, "<function>: <description>" for a
  // TException ("parseArguments: wrong epsilon") or "string: <text>" for a
  // plain string.
  std::string Parse(const std::vector<std::string>& Args) {
    return Run(Args, false);
  }
  // The same with the overload that also reads the objective's options.
  std::string ParseWithOptions(const std::vector<std::string>& Args) {
    return Run(Args, true);
  }

 private:
  std::string Run(std::vector<std::string> Args, bool WithOptions) {
    Args.insert(Args.begin(), "pelvaro");
    std::vector<char*> argv;
    for (std::string& a : Args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const int argc = static_cast<int>(Args.size());
    try {
      if (WithOptions) {
        TRunConfig Config;
        for (int i = 0; i < 5; i++) {
          Config.Search.Eps[i] = Eps[i];
          Config.Search.DimInTaskLevel[i] = DimInTaskLevel[i];
          Config.Search.ChildInProcLevel[i] = ChildInProcLevel[i];
          Config.Search.MaxNumOfPoints[i] = MaxNumOfPoints[i];
        }
        // The values as far as the parse wrote them, on either outcome.
        auto CopyBack = [&] {
          dimension = Config.Search.Dimension;
          r = Config.Search.r;
          m = Config.Search.m;
          NumOfTaskLevels = Config.Search.NumOfTaskLevels;
          for (int i = 0; i < 5; i++) {
            Eps[i] = Config.Search.Eps[i];
            DimInTaskLevel[i] = Config.Search.DimInTaskLevel[i];
            ChildInProcLevel[i] = Config.Search.ChildInProcLevel[i];
            MaxNumOfPoints[i] = Config.Search.MaxNumOfPoints[i];
          }
          Options = Config.Objective;
        };
        try {
          parseRunConfig(argc, argv.data(), SearchOptions | ObjectiveOptions,
                         &Config, mpiJobSize);
        } catch (...) {
          CopyBack();
          throw;
        }
        CopyBack();
      } else {
        parseArguments(argc, argv.data(), &dimension, &r, &m, &NumOfTaskLevels,
                       Eps, DimInTaskLevel, ChildInProcLevel, MaxNumOfPoints);
      }
    } catch (const TException& e) {
      return std::string(e.GetFunction()) + ": " + e.GetDescription();
    } catch (const std::string& s) {
      return "string: " + s;
    }
    return "";
  }
};

#endif  // PELVARO_TESTS_CMDLINE_RUN_H_
