// TPriorityQueue: the heap steps, each in the one fixed order that keeps ties
// reproducible, and the index of the smallest leaf that follows them.
#include "queue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "common.h"
#include "exception.h"

namespace {

// Whether the element at p takes part in the leaf minimum: on the leaf half
// and with a key that the plain scan could choose (below 1.7e308, not NaN).
inline bool TakesPart(const TQueueElement* pMem, int CurSize, long long p) {
  return p >= CurSize / 2 && p < CurSize && pMem[p].Key < NoValue;
}

// Elements allocated at first: the array grows with the elements held, so
// a queue whose capacity is set by a large budget costs what it holds.
inline int InitialElements(int MaxSize) {
  constexpr int First = 4095;
  return MaxSize < First ? MaxSize : First;
}

}  // namespace

TPriorityQueue::TPriorityQueue(int MaxSize)
    : MaxSize(0),
      CurSize(0),
      pMem(nullptr),
      Allocated(0),
      IndexWidth(0),
      pIndexPos(nullptr),
      pIndexKey(nullptr),
      IndexValid(false) {
  // In 64 bits, so MaxSize + 1 cannot overflow for the largest int; -1 passes
  // here as it does in 32 bits and is refused by the size check below.
  const long long Size = MaxSize;
  if ((Size & (Size + 1)) != 0)
    PELVARO_THROW("TPriorityQueue::TPriorityQueue",
                  "Max size of queue not divisible by power of two");
  // A byte count that cannot be represented counts as a failed allocation.
  if (MaxSize < 0 ||
      static_cast<std::size_t>(MaxSize) > SIZE_MAX / sizeof(TQueueElement))
    PELVARO_THROW("TPriorityQueue::TPriorityQueue",
                  "Memory for queue is not allocated.");
  if (!Allocate(InitialElements(MaxSize)))
    PELVARO_THROW("TPriorityQueue::TPriorityQueue",
                  "Memory for queue is not allocated.");
  this->MaxSize = MaxSize;
}

TPriorityQueue::~TPriorityQueue() {
  ReleaseIndex();
  std::free(pMem);
}

bool TPriorityQueue::Allocate(int Elements) {
  if (Elements == 0) {
    std::free(pMem);
    pMem = nullptr;
  } else {
    void* Grown = std::realloc(
        pMem, static_cast<std::size_t>(Elements) * sizeof(TQueueElement));
    if (Grown == nullptr) return false;
    pMem = static_cast<TQueueElement*>(Grown);
  }
  Allocated = Elements;
  // The index covers the elements allocated; it is built again when next
  // needed (its winners do not depend on its width). Without one the scan
  // finds the same element.
  ReleaseIndex();
  try {
    AllocateIndex();
  } catch (const std::bad_alloc&) {
    ReleaseIndex();
  }
  return true;
}

void TPriorityQueue::Grow() {
  // Doubling: n pushes copy fewer than 2n elements in all.
  const long long Twice = 2LL * Allocated + 1;
  const int Elements = static_cast<int>(
      Twice < MaxSize ? Twice : static_cast<long long>(MaxSize));
  if (!Allocate(Elements))
    PELVARO_THROW("TPriorityQueue::Push", "Memory for queue is not allocated.");
}

void TPriorityQueue::AllocateIndex() {
  long long Width = 2;
  while (Width < Allocated) Width *= 2;
  pIndexPos = new int[Width];
  try {
    pIndexKey = new double[Width];
  } catch (...) {
    delete[] pIndexPos;
    pIndexPos = nullptr;
    throw;
  }
  IndexWidth = Width;
  IndexValid = false;
}

void TPriorityQueue::ReleaseIndex() {
  delete[] pIndexPos;
  delete[] pIndexKey;
  pIndexPos = nullptr;
  pIndexKey = nullptr;
  IndexWidth = 0;
  IndexValid = false;
}

inline void TPriorityQueue::NodeWinner(long long k, int* Pos,
                                       double* Key) const {
  const long long Width = IndexWidth;
  int LeftPos, RightPos;
  double LeftKey, RightKey;
  if (2 * k >= Width) {
    const long long a = 2 * k - Width;
    LeftPos = TakesPart(pMem, CurSize, a) ? static_cast<int>(a) : -1;
    RightPos = TakesPart(pMem, CurSize, a + 1) ? static_cast<int>(a + 1) : -1;
    LeftKey = LeftPos >= 0 ? pMem[LeftPos].Key : 0;
    RightKey = RightPos >= 0 ? pMem[RightPos].Key : 0;
  } else {
    LeftPos = pIndexPos[2 * k];
    RightPos = pIndexPos[2 * k + 1];
    LeftKey = pIndexKey[2 * k];
    RightKey = pIndexKey[2 * k + 1];
  }
  // The right side holds the higher positions: it wins only when strictly
  // smaller, as in the ascending strict scan.
  const bool Right = RightPos >= 0 && (LeftPos < 0 || RightKey < LeftKey);
  *Pos = Right ? RightPos : LeftPos;
  *Key = Right ? RightKey : LeftKey;
}

void TPriorityQueue::BuildIndex() {
  for (long long k = IndexWidth - 1; k >= 1; k--)
    NodeWinner(k, &pIndexPos[k], &pIndexKey[k]);
  IndexValid = true;
}

void TPriorityQueue::UpdateIndex(int p) {
  for (long long k = (p + IndexWidth) / 2; k >= 1; k /= 2) {
    int Pos;
    double Key;
    NodeWinner(k, &Pos, &Key);
    // Same winner with the same key: every node above is in step already.
    if (Pos == pIndexPos[k] && (Pos < 0 || Key == pIndexKey[k])) return;
    pIndexPos[k] = Pos;
    pIndexKey[k] = Key;
  }
}

void TPriorityQueue::SetSize(int NewSize) {
  const int OldSize = CurSize;
  CurSize = NewSize;
  if (!IndexValid) return;
  // A change by one moves each end of the leaf half by at most one place.
  const int OldFirst = OldSize / 2, NewFirst = NewSize / 2;
  for (int p = OldFirst < NewFirst ? OldFirst : NewFirst;
       p < (OldFirst < NewFirst ? NewFirst : OldFirst); p++)
    UpdateIndex(p);
  for (int p = OldSize < NewSize ? OldSize : NewSize;
       p < (OldSize < NewSize ? NewSize : OldSize); p++)
    UpdateIndex(p);
}

int TPriorityQueue::ScanMin() const {
  // Leaves only, ascending, strict: the lowest position wins among equal
  // keys. Nothing at or above 1.7e308 (nor NaN) is ever chosen, so -1 comes
  // back when no leaf holds a smaller key; callers then touch nothing.
  double Best = NoValue;
  int Result = -1;
  for (int i = CurSize / 2; i < CurSize; i++) {
    if (pMem[i].Key < Best) {
      Best = pMem[i].Key;
      Result = i;
    }
  }
  return Result;
}

int TPriorityQueue::FindMin() {
  // Without an index (a failed Resize left no array either) the scan is as
  // good and as cheap.
  if (pIndexPos == nullptr) return ScanMin();
  if (!IndexValid) BuildIndex();
  return pIndexPos[1];
}

void TPriorityQueue::DeleteMin() { DeleteAt(FindMin()); }

void TPriorityQueue::DeleteAt(int j) {
  // No position found: remove nothing rather than read before the array.
  if (j < 0) return;
  if (j == CurSize - 1) {
    SetSize(CurSize - 1);
    return;
  }
  // j is a leaf, so the moved element can only need to rise.
  pMem[j] = pMem[CurSize - 1];
  Wrote(j);
  SetSize(CurSize - 1);
  if (CurSize > 1) Adjust(j);
}

void TPriorityQueue::Adjust(int Pos) {
  // Both directions move the one element through a hole instead of
  // swapping at every step; the array ends exactly as the swaps leave it.
  const TQueueElement Moving = pMem[Pos];
  if (Pos == 0) {
    // Positions in 64 bits: 2 * cur + 2 would overflow an int near the
    // largest capacities.
    long long Cur = 0;
    long long Child = 1;
    if (2 < CurSize && pMem[2].Key > pMem[1].Key) Child = 2;
    for (;;) {
      // Not "Key[child] > Key[cur]": with NaN keys the two differ.
      if (pMem[Child].Key <= Moving.Key) break;
      pMem[Cur] = pMem[Child];
      Wrote(static_cast<int>(Cur));
      Cur = Child;
      if (2 * Cur + 1 > CurSize - 1) break;
      // Ask for the four grandchildren (64 bytes, over two cache lines at
      // most) while this level is compared.
      if (4 * Cur + 6 < CurSize) {
        __builtin_prefetch(&pMem[4 * Cur + 3]);
        __builtin_prefetch(&pMem[4 * Cur + 6]);
      }
      Child = 2 * Cur + 1;
      // The right child only when strictly larger: equal children give left.
      if (2 * Cur + 2 < CurSize &&
          pMem[2 * Cur + 2].Key > pMem[2 * Cur + 1].Key)
        Child = 2 * Cur + 2;
    }
    pMem[Cur] = Moving;
    Wrote(static_cast<int>(Cur));
  } else {
    // An element equal to its parent moves above it: the later push of two
    // equal keys comes out first.
    const int Start = Pos;
    while (Pos > 0) {
      const int Parent = (Pos - 1) / 2;
      if (Moving.Key < pMem[Parent].Key) break;
      pMem[Pos] = pMem[Parent];
      Wrote(Pos);
      Pos = Parent;
    }
    if (Pos != Start) {
      pMem[Pos] = Moving;
      Wrote(Pos);
    }
  }
}

void TPriorityQueue::Push(double Key, TSearchInterval* pValue) {
  if (IsFull()) {
    const int j = FindMin();
    // No smallest element to replace (capacity 0, or every leaf at 1.7e308
    // or NaN): the new element is dropped.
    if (j < 0) return;
    if (pMem[j].Key < Key)
      DeleteAt(j);  // the same position DeleteMin would search for
    else
      return;
  }
  if (CurSize == Allocated) Grow();
  pMem[CurSize].Key = Key;
  pMem[CurSize].pValue = pValue;
  SetSize(CurSize + 1);
  if (CurSize > 1) Adjust(CurSize - 1);
}

void TPriorityQueue::PushWithPriority(double Key, TSearchInterval* pValue) {
  if (CurSize == 0) {
    // Capacity 0 is full while empty: there is no position 0 to store at.
    if (IsFull()) return;
    pMem[0].Key = Key;
    pMem[0].pValue = pValue;
    SetSize(1);
    return;
  }
  const int j = FindMin();
  // Strictly below the smallest held: dropped. An equal key is taken.
  if (j >= 0 && pMem[j].Key > Key) return;
  if (IsFull()) {
    // No smallest element found: nothing can be evicted, so the new element
    // is dropped. With room left it is taken without a comparison.
    if (j < 0) return;
    DeleteAt(j);  // the same position DeleteMin would search for
  }
  if (CurSize == Allocated) Grow();
  pMem[CurSize].Key = Key;
  pMem[CurSize].pValue = pValue;
  SetSize(CurSize + 1);
  if (CurSize > 1) Adjust(CurSize - 1);
}

void TPriorityQueue::Pop(double* Key, TSearchInterval** pValue) {
  if (CurSize == 0)
    PELVARO_THROW("TPriorityQueue::Pop", "Cannot pop element from empty queue");
  if (Key != nullptr) *Key = pMem[0].Key;
  if (pValue != nullptr) *pValue = pMem[0].pValue;
  pMem[0] = pMem[CurSize - 1];
  Wrote(0);
  SetSize(CurSize - 1);
  if (CurSize > 1) Adjust(0);
  // The interval the next pop is likely to hand out: its record is read at
  // once by the caller, so ask for it now.
  if (CurSize > 0) __builtin_prefetch(pMem[0].pValue);
}

void TPriorityQueue::Clear() {
  CurSize = 0;
  // Rebuilt when next needed: cheaper than telling it of every position.
  IndexValid = false;
}

void TPriorityQueue::Resize(int MaxSize) {
  // Emptied and without arrays before the allocation, so a failure leaves a
  // queue of capacity 0 that every operation and the destructor accept.
  CurSize = 0;
  ReleaseIndex();
  std::free(pMem);
  pMem = nullptr;
  Allocated = 0;
  this->MaxSize = 0;
  if (MaxSize < 0) throw std::bad_array_new_length();
  if (!Allocate(InitialElements(MaxSize))) throw std::bad_alloc();
  this->MaxSize = MaxSize;
}

int QueueSizeForBudget(int M) {
  const int MinQueueSize = 1048575;  // 2^20 - 1
  const int Exponent = static_cast<int>(std::log(M) / std::log(2.0) - 2.0);
  double Power = 1.0;
  if (Exponent >= 0)
    for (int i = 0; i < Exponent; i++) Power *= 2.0;
  else
    for (int i = 0; i < -Exponent; i++) Power /= 2.0;
  const long long q = static_cast<long long>(Power) - 1;
  return q > MinQueueSize ? static_cast<int>(q) : MinQueueSize;
}

// A four-way heap: half the levels of a binary one, and the four children of
// a node in two cache lines, which a pop from a queue of millions waits for
// at every level. Which entry comes out depends only on the order, not on
// the heap's shape.
void TOrderedQueue::SiftDown(std::size_t i, const TEntry& Moving) {
  const std::size_t n = Heap.size();
  const TLater Later;
  for (;;) {
    const std::size_t First = 4 * i + 1;
    if (First >= n) break;
    const std::size_t End = First + 4 < n ? First + 4 : n;
    std::size_t Best = First;
    for (std::size_t c = First + 1; c < End; c++)
      if (Later(Heap[Best], Heap[c])) Best = c;
    if (!Later(Moving, Heap[Best])) break;
    Heap[i] = Heap[Best];
    i = Best;
  }
  Heap[i] = Moving;
}

void TOrderedQueue::Push(const TEntry& e) {
  const TLater Later;
  std::size_t i = Heap.size();
  Heap.push_back(e);
  while (i > 0) {
    const std::size_t Parent = (i - 1) / 4;
    if (!Later(Heap[Parent], e)) break;
    Heap[i] = Heap[Parent];
    i = Parent;
  }
  Heap[i] = e;
}

void TOrderedQueue::Build() {
  const std::size_t n = Heap.size();
  if (n < 2) return;
  for (std::size_t i = (n - 2) / 4 + 1; i-- > 0;) SiftDown(i, TEntry(Heap[i]));
}

bool TOrderedQueue::PopLive(const std::vector<std::uint32_t>& Versions,
                            TEntry* e) {
  while (!Heap.empty()) {
    *e = Heap[0];
    const TEntry Last = Heap.back();
    Heap.pop_back();
    if (!Heap.empty()) SiftDown(0, Last);
    if (Versions[e->Number] == e->Version) return true;
  }
  return false;
}

void TOrderedQueue::Compact(const std::vector<std::uint32_t>& Versions,
                            std::size_t Live) {
  if (Heap.size() <= 2 * Live + 1024) return;
  Heap.erase(std::remove_if(Heap.begin(), Heap.end(),
                            [&Versions](const TEntry& e) {
                              return Versions[e.Number] != e.Version;
                            }),
             Heap.end());
  Build();
}
