// TMethod: local tuning of the Hölder constant. The constant of each
// interval from its neighbours' slopes, the global estimate scaled by its
// length and a floor; the longest interval of each index kept between
// recalculations; the full recalculation with these constants, and after
// each iteration the new characteristics of the cut intervals and their
// neighbours.
#include <algorithm>
#include <cmath>

#include "method.h"
#include "method_internal.h"

double TMethod::TunedConstant(const TSearchInterval* Left,
                              const TSearchInterval* p,
                              const TSearchInterval* Right) const {
  const int v = p->izl;
  // lambda: the steepest of p and its neighbours of its index. Each
  // neighbour shares an end with p, so its other end decides.
  double Lambda = std::fabs(p->zr - p->zl) / p->delta;
  if (Left != nullptr && Left->izl == v)
    Lambda = std::max(Lambda, std::fabs(Left->zr - Left->zl) / Left->delta);
  if (Right != nullptr && Right->izr == v)
    Lambda = std::max(Lambda, std::fabs(Right->zr - Right->zl) / Right->delta);
  // gamma: the global estimate, scaled down with the interval's length, so
  // that long intervals keep a global view. The longest interval is known
  // from the last recalculation on, and is at least as long as p.
  const double Gamma =
      DeltaMax[v] > 0 ? pData->M[v] * p->delta / DeltaMax[v] : pData->M[v];
  return std::max(std::max(Lambda, Gamma), LocalTuningFloor);
}

void TMethod::EnterDeltaMax(const TSearchInterval* p) {
  if (p->izl != p->izr || p->izl < 0) return;
  const int v = p->izl;
  if (p->delta > DeltaMax[v]) {
    DeltaMax[v] = p->delta;
    AtDeltaMax[v] = 1;
    recalc = true;
  } else if (p->delta == DeltaMax[v]) {
    AtDeltaMax[v]++;
  }
}

void TMethod::LeaveDeltaMax(const TSearchInterval* p) {
  if (p->izl != p->izr || p->izl < 0) return;
  const int v = p->izl;
  // The last one that long: the next longest is found by the next pass.
  if (p->delta == DeltaMax[v] && --AtDeltaMax[v] == 0) recalc = true;
}

void TMethod::ResetDeltaMax() {
  const int NumOfFunc = pData->GetNumOfFunc();
  for (int v = 0; v < NumOfFunc; v++) {
    DeltaMax[v] = 0;
    AtDeltaMax[v] = 0;
  }
  for (TSearchInterval* p = pData->GetFirst(); !pData->IsEnd();
       p = pData->GetNext())
    EnterDeltaMax(p);
}

void TMethod::RecalculateTuned(bool Local) {
  ResetDeltaMax();
  TSearchInterval* Left = nullptr;
  for (TSearchInterval* p = pData->GetFirst(); p != nullptr;) {
    TSearchInterval* Right = pData->GetNext();
    const int v = IntervalIndex(p);
    const double Mv = v < 0              ? 0
                      : p->izl != p->izr ? pData->M[v]
                                         : TunedConstant(Left, p, Right);
    p->R = GlobalR(p, Mv);
    p->locR = CalculateLocalR(p);
    pData->PushToQueue(p);
    if (Local) LocalHeap.push_back({p->locR, p->xl, p});
    Left = p;
    p = Right;
  }
}

void TMethod::RenewTuned() {
  const bool Local = Options.LocalEvery > 0;
  Neighbours.clear();
  for (TSearchInterval* p : Touched)
    for (int Side = 0; Side < 2; Side++) {
      TSearchInterval* q = pData->GetNeighbour(p, Side == 1);
      if (q != nullptr &&
          std::find(Touched.begin(), Touched.end(), q) == Touched.end() &&
          std::find(Neighbours.begin(), Neighbours.end(), q) ==
              Neighbours.end())
        Neighbours.push_back(q);
    }
  QueueTouched();
  for (TSearchInterval* q : Neighbours) {
    if (IsPhased()) {
      RenewPhased(q);
      continue;
    }
    const double R = CalculateGlobalR(q);
    if (R == q->R) continue;
    Stale[q].push_back(q->R);
    q->R = R;
    pData->PushToQueue(q);
    if (Local) {
      q->locR = CalculateLocalR(q);
      PushLocal(q);
    }
  }
}
