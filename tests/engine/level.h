// One level of the method driven without processes: a task of NumOfFunc
// functions on [-1, 1]^N (FreeN of its coordinates free), a search data and
// a method over them. Each test file derives its own fixture from it, with
// the defaults and first steps its cases need.
#ifndef PELVARO_TESTS_ENGINE_LEVEL_H_
#define PELVARO_TESTS_ENGINE_LEVEL_H_

#include "data.h"
#include "method.h"
#include "task.h"

struct TOneLevel {
  // F: NumOfFunc functions, copied by the task; the method's Reserve is
  // 0.01 and it has one evolvent.
  TOneLevel(int N, int FreeN, int NumOfFunc, const TaskFunction* F,
            int MaxNumOfTrials, double Epsilon, double r, int m, int NumPoints)
      : Task(N, FreeN, NumOfFunc, Lower, Upper, F),
        Data(NumOfFunc, 100000),
        Method(MaxNumOfTrials, Epsilon, r, 0.01, m, 1, NumPoints, &Task,
               &Data) {}
  double Lower[5] = {-1, -1, -1, -1, -1};
  double Upper[5] = {1, 1, 1, 1, 1};
  TTask Task;
  TSearchData Data;
  TMethod Method;
};

#endif  // PELVARO_TESTS_ENGINE_LEVEL_H_
