// TTask: the optimisation problem as one process of the tree sees it.
//
// Owns copies of the box, of the function table and of the coordinates fixed
// by the levels above; borrows nothing. It computes nothing itself: the
// method reads it to build trial points and evaluate them, the process sets
// the fixed coordinates before every sub-search.
//
// Point layout: coordinates 0 .. FixedN-1 are fixed from above, the next
// FreeN are this level's own, the rest belong to the levels below. A level
// is the last one when FixedN + FreeN == N.
#ifndef PELVARO_SRC_TASK_H_
#define PELVARO_SRC_TASK_H_

#include "common.h"

class TTask {
 public:
  // N: dimension of the whole problem (1..MaxDimension); FreeN: coordinates of
  // this level (1..N); NumOfFunc: 1 to MaxNumOfFunc, the constraints and then
  // the objective; A, B: lower and upper bounds (first N entries copied, no
  // relation between them checked); Funcs: NumOfFunc function pointers
  // (copied; the functions themselves are not owned).
  // Throws TException from "TTask::TTask", first failure wins, in the order
  // "N is out of range", "FreeN is out of range", "NumOfFunc is out of
  // range", "Pointer A is NULL", "Pointer B is NULL", "Not enough memory to
  // store Funcs", "Pointer Funcs is NULL". FixedN starts at 0.
  TTask(int N, int FreeN, int NumOfFunc, const double* A, const double* B,
        const TaskFunction* Funcs);
  ~TTask();
  TTask(const TTask&) = delete;
  TTask& operator=(const TTask&) = delete;

  // Replaces the fixed leading coordinates: stores FixedN and copies that
  // many values. Throws TException from "TTask::SetFixed": "Pointer FixedY
  // is NULL" for a null FixedY (even with a count of 0), then "FixedN is out
  // of range" for a count below 0 or above N - FreeN, which would run past
  // the point's coordinates.
  void SetFixed(int FixedN, const double* FixedY);

  int GetN() const { return N; }
  // Lower bounds, N entries.
  const double* GetA() const { return A; }
  // Upper bounds, N entries.
  const double* GetB() const { return B; }
  int GetNumOfFunc() const { return NumOfFunc; }
  // The function table, NumOfFunc entries; the last is the objective.
  const TaskFunction* GetFuncs() const { return Funcs; }
  int GetFreeN() const { return FreeN; }
  int GetFixedN() const { return FixedN; }
  // Values of the fixed coordinates; entries 0 .. FixedN-1 are meaningful.
  const double* GetFixedY() const { return FixedY; }

 private:
  int N;
  double A[MaxDimension];
  double B[MaxDimension];
  int NumOfFunc;
  TaskFunction* Funcs;
  int FreeN;
  int FixedN;
  double FixedY[MaxDimension];
};

#endif  // PELVARO_SRC_TASK_H_
