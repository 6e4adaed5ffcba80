// TTask: validation and copies of the problem of one level.
#include "task.h"

#include <new>

#include "exception.h"

// Parameters and members share names, so a plain N is the argument and this->N the field. Each
// scalar is checked before it is used as a loop bound or array size.
TTask::TTask(int N, int FreeN, int NumOfFunc, const double* A, const double* B,
             const TaskFunction* Funcs)
    : N(0),
      A(),
      B(),
      NumOfFunc(0),
      Funcs(nullptr),
      FreeN(0),
      FixedN(0),
      FixedY() {
  if (N < 1 || N > MaxDimension)
    PELVARO_THROW("TTask::TTask", "N is out of range");
  this->N = N;
  if (FreeN < 1 || FreeN > N)
    PELVARO_THROW("TTask::TTask", "FreeN is out of range");
  this->FreeN = FreeN;
  if (NumOfFunc < 1 || NumOfFunc > MaxNumOfFunc)
    PELVARO_THROW("TTask::TTask", "NumOfFunc is out of range");
  this->NumOfFunc = NumOfFunc;
  if (A == nullptr) PELVARO_THROW("TTask::TTask", "Pointer A is NULL");
  for (int i = 0; i < N; i++) this->A[i] = A[i];
  if (B == nullptr) PELVARO_THROW("TTask::TTask", "Pointer B is NULL");
  for (int i = 0; i < N; i++) this->B[i] = B[i];
  // The nothrow form yields a null pointer on failure, so that case is reported as a TException
  // and not as std::bad_alloc.
  this->Funcs = new (std::nothrow) TaskFunction[NumOfFunc];
  if (this->Funcs == nullptr)
    PELVARO_THROW("TTask::TTask", "Not enough memory to store Funcs");
  // The new table must be released here, because the destructor does not run for an object whose
  // constructor throws.
  if (Funcs == nullptr) {
    delete[] this->Funcs;
    this->Funcs = nullptr;
    PELVARO_THROW("TTask::TTask", "Pointer Funcs is NULL");
  }
  for (int i = 0; i < NumOfFunc; i++) this->Funcs[i] = Funcs[i];
  FixedN = 0;
}

TTask::~TTask() { delete[] Funcs; }

void TTask::SetFixed(int FixedN, const double* FixedY) {
  if (FixedY == nullptr)
    PELVARO_THROW("TTask::SetFixed", "Pointer FixedY is NULL");
  // With N = 5 and FreeN = 2, counts 0 to 3 pass. Both checks precede the writes, so a refused
  // call keeps the earlier coordinates.
  if (FixedN < 0 || FixedN > N - FreeN)
    PELVARO_THROW("TTask::SetFixed", "FixedN is out of range");
  this->FixedN = FixedN;
  for (int i = 0; i < FixedN; i++) this->FixedY[i] = FixedY[i];
}
