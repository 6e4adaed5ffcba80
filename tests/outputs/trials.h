// Trials made up for the tests of the outputs: any point, value, index
// and count, the coordinates past the given ones set to -99 so that a
// writer that reads too far shows.
#ifndef PELVARO_TESTS_OUTPUTS_TRIALS_H_
#define PELVARO_TESTS_OUTPUTS_TRIALS_H_

#include <vector>

#include "common.h"
#include "data.h"

inline TTrial MakeTrial(double x, std::vector<double> y, double Value,
                        int Index, int NumOfTrials) {
  TTrial t;
  t.x = x;
  for (int j = 0; j < MaxDimension; j++)
    t.y[j] = j < static_cast<int>(y.size()) ? y[j] : -99;
  t.FuncValue[0] = Value;
  t.index = Index;
  t.NumOfTrials = NumOfTrials;
  return t;
}

#endif  // PELVARO_TESTS_OUTPUTS_TRIALS_H_
