// TMethod: the choice of an iteration's intervals other than the queue's
// best NumPoints. The mixed choice by the local characteristic (its own
// queue), the choice by R past the queue's stale entries, the virtual
// choice of several points on the last level (one point at a time, each
// chosen interval split as if tried at an estimated value) and the queueing
// of the intervals an iteration cut once all its points are stored.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "exception.h"
#include "method.h"
#include "method_internal.h"

void TMethod::PushLocal(TSearchInterval* p) {
  LocalHeap.push_back({p->locR, p->xl, p});
  std::push_heap(LocalHeap.begin(), LocalHeap.end(), LaterLocal);
}

void TMethod::ChooseByLocalR() {
  // A second queue rather than a scan: with a scan of all intervals every
  // fourth iteration a 4-D search of 150,000 trials took 29 s, not 0.64 s.
  int Chosen = 0;
  while (Chosen < NumPoints && !LocalHeap.empty()) {
    std::pop_heap(LocalHeap.begin(), LocalHeap.end(), LaterLocal);
    const TLocalEntry e = LocalHeap.back();
    LocalHeap.pop_back();
    if (e.Key != e.p->locR) continue;  // renewed since
    bool Twice = false;
    for (int j = 0; j < Chosen; j++) Twice = Twice || pCurIntervals[j] == e.p;
    if (!Twice) pCurIntervals[Chosen++] = e.p;
  }
  // From the second iteration on there are NumPoints + 1 intervals or more,
  // each with a live entry, so every point has its interval. The chosen
  // intervals stay in the queue of R under their R of now; a rebuilt queue
  // instead would cost a pass over all intervals.
  for (int i = 0; i < NumPoints; i++)
    Stale[pCurIntervals[i]].push_back(pCurIntervals[i]->R);
  GlobalChoice = false;
}

TSearchInterval* TMethod::NextByRSkippingStale(int i) {
  for (;;) {
    // The search data refills a queue of one entry or none from its
    // intervals, with their current R: no entry is stale then.
    if (pData->GetQueue()->GetSize() <= 1) Stale.clear();
    TSearchInterval* p = pData->GetIntervalWithMaxR();
    auto Entry = Stale.find(p);
    if (Entry != Stale.end()) {
      // The queue hands out the largest key first: when a stale key of p
      // exceeds its current R, this was that stale entry. Equal keys are
      // alike, but p must not be chosen twice in one iteration.
      std::vector<double>& Keys = Entry->second;
      auto Largest = std::max_element(Keys.begin(), Keys.end());
      bool Twice = false;
      for (int j = 0; j < i; j++) Twice = Twice || pCurIntervals[j] == p;
      if (*Largest > p->R || Twice) {
        Keys.erase(Largest);
        if (Keys.empty()) Stale.erase(Entry);
        continue;
      }
    }
    return p;
  }
}

void TMethod::ChooseByRSkippingStale() {
  for (int i = 0; i < NumPoints; i++)
    pCurIntervals[i] = NextByRSkippingStale(i);
}

namespace {

// The part [xl, xr] of an interval, its ends' values and indices given.
TSearchInterval MakePart(double xl, double zl, int izl, double xr, double zr,
                         int izr, double InvFreeN) {
  TSearchInterval Part;
  Part.xl = xl;
  Part.zl = zl;
  Part.izl = izl;
  Part.xr = xr;
  Part.zr = zr;
  Part.izr = izr;
  Part.delta = std::pow(xr - xl, InvFreeN);
  return Part;
}

}  // namespace

void TMethod::ChooseVirtual() {
  Parts.clear();
  PartOwners.clear();
  // Taken from the queue and not yet given a point.
  TSearchInterval* Next = nullptr;
  for (int i = 0; i < NumPoints; i++) {
    if (Next == nullptr)
      Next = IsPhased() ? PopPhased()
             : Stale.empty()
                 ? pData->GetBestIntervalExcept(pCurIntervals.get(), i)
                 : NextByRSkippingStale(i);
    // The first of the best parts; a tie goes to the stored interval.
    std::size_t Best = Parts.size();
    for (std::size_t j = 0; j < Parts.size(); j++)
      if (Parts[j].R > (Best < Parts.size() ? Parts[Best].R : Next->R))
        Best = j;
    if (Best < Parts.size()) {
      Pieces[i] = Parts[Best];
      pCurIntervals[i] = PartOwners[Best];
      Parts.erase(Parts.begin() + Best);
      PartOwners.erase(PartOwners.begin() + Best);
    } else {
      const TSearchInterval* p = Next;
      Pieces[i] =
          MakePart(p->xl, p->zl, p->izl, p->xr, p->zr, p->izr, InvFreeN);
      Pieces[i].R = p->R;
      pCurIntervals[i] = Next;
      Next = nullptr;
    }
    const TSearchInterval& Piece = Pieces[i];
    // With local tuning the parts take the constant of the stored interval
    // they lie in: they have no neighbours in the search data.
    const bool Tuned = Options.LocalTuning != 0;
    const double OwnerM = Tuned ? IntervalConstant(pCurIntervals[i]) : 0;
    const double x =
        Tuned ? NewPoint(&Piece, OwnerM) : CalculateNewPoint(&Piece);
    // A part that cannot be cut is left to the point loop's verdict.
    if (!(Piece.xl < x && x < Piece.xr)) continue;
    // The value the point is taken to have: on the straight line between
    // its ends' values, or the one value there is. Each part is then no
    // steeper than the whole in the Hölder metric, so M still bounds its
    // slope and the next point lands inside it; a pessimistic guess such as
    // the larger end's value can be steeper than M and miss the part.
    double z = NoValue;
    int iz = NoIndex;
    if (Piece.izl == Piece.izr && Piece.izl >= 0) {
      iz = Piece.izl;
      z = Piece.zl +
          (Piece.zr - Piece.zl) * ((x - Piece.xl) / (Piece.xr - Piece.xl));
    } else if (Piece.izl >= 0 || Piece.izr >= 0) {
      const bool Left = Piece.izl > Piece.izr;
      iz = Left ? Piece.izl : Piece.izr;
      z = Left ? Piece.zl : Piece.zr;
    }
    for (int Side = 0; Side < 2; Side++) {
      TSearchInterval Part =
          Side == 0
              ? MakePart(Piece.xl, Piece.zl, Piece.izl, x, z, iz, InvFreeN)
              : MakePart(x, z, iz, Piece.xr, Piece.zr, Piece.izr, InvFreeN);
      Part.R = Tuned ? GlobalR(&Part, OwnerM) : CalculateGlobalR(&Part);
      Parts.push_back(Part);
      PartOwners.push_back(pCurIntervals[i]);
    }
  }
  // Back with its R, which it still has.
  if (Next != nullptr) {
    if (IsPhased())
      PushBackPhased(Next);
    else
      pData->PushToQueue(Next);
  }
}

void TMethod::QueueTouched() {
  for (TSearchInterval* p : Touched) {
    if (IsPhased()) {
      RenewPhased(p);
      continue;
    }
    p->R = CalculateGlobalR(p);
    pData->PushToQueue(p);
    if (Options.LocalEvery > 0) {
      p->locR = CalculateLocalR(p);
      PushLocal(p);
    }
  }
}

// ------------------------------------------------ the alternation's queues

void TMethod::CoverNumbers() {
  const std::size_t Bound = pData->GetNumberBound();
  if (Versions.size() < Bound) {
    Versions.resize(Bound, 0);
    PhaseKeys.resize(Bound);
  }
}

void TMethod::ForgetPhaseQueues() {
  for (int k = 0; k < 2; k++) {
    PhaseFresh[k] = false;
    PhaseQueue[k].Clear();
    PhaseLocal[k].Clear();
  }
}

void TMethod::RebuildPhase(int k) {
  CoverNumbers();
  const bool Local = Options.LocalEvery > 0;
  const bool Tuned = Options.LocalTuning != 0;
  const double rk = PhaseR(k);
  PhaseQueue[k].Clear();
  PhaseLocal[k].Clear();
  // The constants of IntervalConstant, with the neighbours at hand.
  TSearchInterval* Left = nullptr;
  for (TSearchInterval* p = pData->GetFirst(); p != nullptr;) {
    TSearchInterval* Right = pData->GetNext();
    const int v = IntervalIndex(p);
    const double Mv = v < 0 ? 0
                      : !Tuned || p->izl != p->izr
                          ? pData->M[v]
                          : TunedConstant(Left, p, Right);
    const std::uint32_t Id = pData->GetNumber(p);
    const double R = GlobalRWith(p, Mv, rk);
    PhaseKeys[Id].R[k] = R;
    p->R = R;
    PhaseQueue[k].Append(
        {TOrderedQueue::OrderKey(R), -p->xl, p, Id, Versions[Id]});
    if (Local) {
      p->locR = LocalRWith(p, R);
      PhaseLocal[k].Append(
          {TOrderedQueue::OrderKey(p->locR), p->xl, p, Id, Versions[Id]});
    }
    Left = p;
    p = Right;
  }
  PhaseQueue[k].Build();
  PhaseLocal[k].Build();
  PhaseFresh[k] = true;
}

void TMethod::RenewPhased(TSearchInterval* p) {
  CoverNumbers();
  const bool Local = Options.LocalEvery > 0;
  const std::uint32_t Id = pData->GetNumber(p);
  const std::uint32_t Version = ++Versions[Id];
  const double Mv = IntervalConstant(p);
  const std::size_t Live = static_cast<std::size_t>(pData->GetCount());
  for (int k = 0; k < 2; k++) {
    if (!PhaseFresh[k]) continue;
    const double R = GlobalRWith(p, Mv, PhaseR(k));
    PhaseKeys[Id].R[k] = R;
    PhaseQueue[k].Push({TOrderedQueue::OrderKey(R), -p->xl, p, Id, Version});
    PhaseQueue[k].Compact(Versions, Live);
    const double locR = Local ? LocalRWith(p, R) : 0;
    if (Local) {
      PhaseLocal[k].Push(
          {TOrderedQueue::OrderKey(locR), p->xl, p, Id, Version});
      PhaseLocal[k].Compact(Versions, Live);
    }
    if (k == Phase) {
      p->R = R;
      if (Local) p->locR = locR;
    }
  }
}

namespace {
// The first live entry of Q; an empty queue fails as the choice's own
// queue does.
TOrderedQueue::TEntry PopLiveEntry(TOrderedQueue& Q,
                                   const std::vector<std::uint32_t>& Versions) {
  TOrderedQueue::TEntry e;
  if (!Q.PopLive(Versions, &e))
    PELVARO_THROW("TPriorityQueue::Pop", "Cannot pop element from empty queue");
  return e;
}
}  // namespace

TSearchInterval* TMethod::PopPhased() {
  const TOrderedQueue::TEntry e = PopLiveEntry(PhaseQueue[Phase], Versions);
  e.p->R = PhaseKeys[e.Number].R[Phase];
  return e.p;
}

void TMethod::PushBackPhased(TSearchInterval* p) {
  const std::uint32_t Id = pData->GetNumber(p);
  PhaseQueue[Phase].Push({TOrderedQueue::OrderKey(PhaseKeys[Id].R[Phase]),
                          -p->xl, p, Id, Versions[Id]});
}

void TMethod::ChooseByLocalRPhased() {
  // Each interval has one entry of its latest version, so the chosen ones
  // are distinct; their entries of R go stale when they are cut.
  for (int i = 0; i < NumPoints; i++)
    pCurIntervals[i] = PopLiveEntry(PhaseLocal[Phase], Versions).p;
  GlobalChoice = false;
}

double TMethod::GetCharacteristic(const TSearchInterval* p) const {
  if (!IsPhased()) return p->R;
  const std::uint32_t Id = pData->GetNumber(p);
  return Id < PhaseKeys.size() ? PhaseKeys[Id].R[Phase] : p->R;
}
