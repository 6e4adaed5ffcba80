// Interval records and TSearchData: the AVL tree, its iterative walk and the
// queue traffic. The queue itself lives in queue.cpp.
#include "data.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "exception.h"

namespace {

// Above this many intervals a push must not displace larger keys from a
// full queue. The construction capacity, deliberately not the current one:
// the rule does not follow ResizeQueue.
constexpr int PriorityPushThreshold = 1048575;

// The queue capacity a new search data starts with (2^20 - 1).
constexpr int InitialQueueSize = 1048575;

// Deepest tree of 2^31 intervals is under 46 levels: one reservation covers
// every walk.
constexpr std::size_t StackReserve = 64;

// A value array of the copy's own, or null for none. izl + 1 <= 0 with an
// array present gives an empty array rather than a refused size.
double* CopyLeftValues(const TSearchInterval& Source) {
  if (Source.pLeftValues == nullptr) return nullptr;
  const int Length = Source.izl + 1 > 0 ? Source.izl + 1 : 0;
  double* Values = new double[Length];
  for (int i = 0; i < Length; i++) Values[i] = Source.pLeftValues[i];
  return Values;
}

}  // namespace

TSearchInterval::TSearchInterval()
    : xl(0),
      xr(0),
      delta(0),
      zl(0),
      izl(0),
      zr(0),
      izr(0),
      Iteration(0),
      NumOfTrials(0),
      R(0),
      locR(0),
      pLeftValues(nullptr) {}

TSearchInterval::TSearchInterval(const TSearchInterval& Other)
    : xl(Other.xl),
      xr(Other.xr),
      delta(Other.delta),
      zl(Other.zl),
      izl(Other.izl),
      zr(Other.zr),
      izr(Other.izr),
      Iteration(Other.Iteration),
      NumOfTrials(Other.NumOfTrials),
      R(Other.R),
      locR(Other.locR),
      pLeftValues(CopyLeftValues(Other)) {}

TSearchInterval& TSearchInterval::operator=(const TSearchInterval& Other) {
  if (this == &Other) return *this;
  double* Values = CopyLeftValues(Other);  // may throw: nothing changed yet
  delete[] pLeftValues;
  xl = Other.xl;
  xr = Other.xr;
  delta = Other.delta;
  zl = Other.zl;
  izl = Other.izl;
  zr = Other.zr;
  izr = Other.izr;
  Iteration = Other.Iteration;
  NumOfTrials = Other.NumOfTrials;
  R = Other.R;
  locR = Other.locR;
  pLeftValues = Values;
  return *this;
}

TSearchInterval::~TSearchInterval() { delete[] pLeftValues; }

// A node holds its interval record itself; rotations relink nodes, so the
// records never move. The links come first: with the key xl right behind
// them, one cache line serves each step of a descent. The node's own number
// lets a record handed out find its node (InsertIntervalAfter), the parent
// link the way back up from there.
struct TSearchData::TTreeNode {
  TTreeNode(const TSearchInterval& interval, TNodeId Self)
      : pLeft(0), pRight(0), pParent(0), Self(Self), Interval(interval) {}
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  // Subtrees of smaller and of larger xl, and the node above; 0 for none.
  TNodeId pLeft;
  TNodeId pRight;
  TNodeId pParent;
  TNodeId Self;
  TSearchInterval Interval;
};

namespace {

// Nodes per pool block: 416 KiB of nodes and 4 KiB of heights, mapped by the
// allocator on demand, so pages that no search reaches cost nothing.
constexpr int BlockShift = 12;
constexpr std::size_t BlockNodes = std::size_t{1} << BlockShift;
constexpr std::size_t BlockMask = BlockNodes - 1;

}  // namespace

inline TSearchData::TTreeNode* TSearchData::Node(TNodeId Id) const {
  return reinterpret_cast<TTreeNode*>(Blocks[Id >> BlockShift]) +
         (Id & BlockMask);
}

inline std::uint8_t& TSearchData::Height(TNodeId Id) const {
  return Blocks[Id >> BlockShift]
               [BlockNodes * sizeof(TTreeNode) + (Id & BlockMask)];
}

TSearchData::TNodeId TSearchData::NewNode(const TSearchInterval& interval) {
  // Node numbers are 32-bit, 0 meaning none; past that the pool is full,
  // which counts as running out of memory.
  if (UsedNodes > UINT32_MAX) throw std::bad_alloc();
  if ((UsedNodes >> BlockShift) == Blocks.size()) {
    Blocks.reserve(Blocks.size() + 1);  // may throw: nothing taken yet
    Blocks.push_back(static_cast<unsigned char*>(
        ::operator new(BlockNodes*(sizeof(TTreeNode) + 1))));
  }
  const TNodeId Id = static_cast<TNodeId>(UsedNodes);
  // The record's copy may throw (its value array); the slot stays free.
  new (Node(Id)) TTreeNode(interval, Id);
  Height(Id) = 1;
  UsedNodes++;
  return Id;
}

void TSearchData::ReleaseNodes() {
  for (std::size_t Id = 1; Id < UsedNodes; Id++)
    Node(static_cast<TNodeId>(Id))->~TTreeNode();
  UsedNodes = 1;
}

TSearchData::TSearchData(int NumOfFunc, int MaxSize)
    : M(),
      Z(),
      NumOfFunc(0),
      MaxSize(0),
      Count(0),
      CurIndex(0),
      pRoot(0),
      pLastNode(0),
      pCurNode(0),
      Stack(),
      Order(),
      Inserted(),
      OrderKept(true),
      WalkLive(false),
      pQueue(nullptr),
      Blocks(),
      UsedNodes(1) {
  Stack.reserve(StackReserve);
  if (MaxSize <= 0)
    PELVARO_THROW("TSearchData::TSearchData",
                  "MaxSize of SearchData is out of range");
  this->MaxSize = MaxSize;
  pQueue = new TPriorityQueue(InitialQueueSize);
  // Checked only after the queue exists; the queue must then go with the
  // half-made object, since no destructor runs for it.
  if (NumOfFunc <= 0 || NumOfFunc > MaxNumOfFunc) {
    delete pQueue;
    pQueue = nullptr;
    PELVARO_THROW("TSearchData::TSearchData", "NumOfFunc is out of range");
  }
  this->NumOfFunc = NumOfFunc;
  for (int i = 0; i < NumOfFunc; i++) {
    M[i] = 1.0;
    Z[i] = NoValue;
  }
}

TSearchData::~TSearchData() {
  if (!Blocks.empty()) ReleaseNodes();
  for (unsigned char* Block : Blocks) ::operator delete(Block);
  delete pQueue;
}

void TSearchData::Clear() {
  // The blocks stay for the next search: a process below the top clears
  // before every one of its many searches.
  if (!Blocks.empty()) ReleaseNodes();
  pRoot = 0;
  pLastNode = 0;
  Count = 0;
  // The walk would otherwise keep pointers into the deleted tree and, with
  // CurIndex != 0, not even report its end.
  CurIndex = 0;
  pCurNode = 0;
  Stack.clear();
  // The empty tree's order is the empty one.
  Order.clear();
  Inserted.clear();
  OrderKept = true;
  WalkLive = false;
  pQueue->Clear();
  for (int i = 0; i < NumOfFunc; i++) {
    M[i] = 1.0;
    Z[i] = NoValue;
  }
}

int TSearchData::GetHeight(TNodeId Id) const {
  return Id != 0 ? Height(Id) : 0;
}

int TSearchData::BalanceFactor(TNodeId Id) const {
  const TTreeNode* p = Node(Id);
  return GetHeight(p->pRight) - GetHeight(p->pLeft);
}

void TSearchData::FixHeight(TNodeId Id) {
  const TTreeNode* p = Node(Id);
  const int Left = GetHeight(p->pLeft);
  const int Right = GetHeight(p->pRight);
  Height(Id) = static_cast<std::uint8_t>(1 + (Left > Right ? Left : Right));
}

TSearchData::TNodeId TSearchData::RotateRight(TNodeId p) {
  TTreeNode* P = Node(p);
  const TNodeId q = P->pLeft;
  TTreeNode* Q = Node(q);
  P->pLeft = Q->pRight;
  if (Q->pRight != 0) Node(Q->pRight)->pParent = p;
  Q->pRight = p;
  Q->pParent = P->pParent;
  P->pParent = q;
  FixHeight(p);
  FixHeight(q);
  return q;
}

TSearchData::TNodeId TSearchData::RotateLeft(TNodeId q) {
  TTreeNode* Q = Node(q);
  const TNodeId p = Q->pRight;
  TTreeNode* P = Node(p);
  Q->pRight = P->pLeft;
  if (P->pLeft != 0) Node(P->pLeft)->pParent = q;
  P->pLeft = q;
  P->pParent = Q->pParent;
  Q->pParent = p;
  FixHeight(q);
  FixHeight(p);
  return p;
}

TSearchData::TNodeId TSearchData::Balance(TNodeId p) {
  FixHeight(p);
  if (BalanceFactor(p) == 2) {
    TTreeNode* n = Node(p);
    if (BalanceFactor(n->pRight) < 0) n->pRight = RotateRight(n->pRight);
    return RotateLeft(p);
  }
  if (BalanceFactor(p) == -2) {
    TTreeNode* n = Node(p);
    if (BalanceFactor(n->pLeft) > 0) n->pLeft = RotateLeft(n->pLeft);
    return RotateRight(p);
  }
  return p;
}

TSearchInterval* TSearchData::Attach(TNodeId Parent, bool Right,
                                     const TSearchInterval& interval) {
  const TNodeId Child = NewNode(interval);  // may throw: nothing changed yet
  pLastNode = Child;
  Count++;
  WalkLive = false;
  Node(Child)->pParent = Parent;
  if (Parent == 0) {
    pRoot = Child;
    return &Node(Child)->Interval;
  }
  if (Right)
    Node(Parent)->pRight = Child;
  else
    Node(Parent)->pLeft = Child;
  // The recursive insertion's balancing on its way back up: every node of
  // the path in turn, up to the first subtree that kept its root and its
  // height, above which balancing would change nothing.
  for (TNodeId p = Parent; p != 0;) {
    const TNodeId Up = Node(p)->pParent;
    const int OldHeight = Height(p);
    const TNodeId Top = Balance(p);
    if (Top == p && Height(p) == OldHeight) break;
    if (Top != p) {
      if (Up == 0)
        pRoot = Top;
      else if (Node(Up)->pLeft == p)
        Node(Up)->pLeft = Top;
      else
        Node(Up)->pRight = Top;
    }
    p = Up;
  }
  return &Node(Child)->Interval;
}

TSearchInterval* TSearchData::InsertInterval(const TSearchInterval& interval) {
  // Down to the free place; the duplicate is found on the way, before any
  // link or height changes, so a refused (or failed) insertion leaves the
  // tree as it was.
  const double x = interval.xl;
  TNodeId Parent = 0;
  bool Right = false;
  for (TNodeId Id = pRoot; Id != 0;) {
    const TTreeNode* n = Node(Id);
    if (n->Interval.xl == x)
      PELVARO_THROW("TSearchData::Insert", "Interval already exists!");
    Parent = Id;
    Right = !(n->Interval.xl > x);
    Id = Right ? n->pRight : n->pLeft;
  }
  TSearchInterval* p = Attach(Parent, Right, interval);
  // Where the new node stands in the order is not known here, but in an
  // empty tree.
  if (OrderKept && Count == 1) {
    Order.assign(1, pLastNode);
    Inserted.clear();
  } else {
    ForgetOrder();
  }
  return p;
}

void TSearchData::ForgetOrder() {
  OrderKept = false;
  Order.clear();
  Inserted.clear();
}

TSearchInterval* TSearchData::InsertIntervalAfter(
    const TSearchInterval* pPredecessor, const TSearchInterval& interval) {
  // The free place of a key just above its predecessor's: the predecessor's
  // empty right link, or else the empty left link of the leftmost node of
  // its right subtree, which is then the key's successor. Where the
  // descent from the root would end as well, so the tree comes out the
  // same. The predecessor's xr stands for its successor's key (the stored
  // intervals partition [0, 1]); the leftmost node, where it is read
  // anyway, is checked too.
  const double x = interval.xl;
  if (pPredecessor == nullptr ||
      !(pPredecessor->xl < x && x < pPredecessor->xr))
    return InsertInterval(interval);
  const TNodeId h = reinterpret_cast<const TTreeNode*>(
                        reinterpret_cast<const char*>(pPredecessor) -
                        offsetof(TTreeNode, Interval))
                        ->Self;
  TNodeId s = Node(h)->pRight;
  TSearchInterval* p;
  if (s == 0) {
    p = Attach(h, true, interval);
  } else {
    while (Node(s)->pLeft != 0) s = Node(s)->pLeft;
    if (!(x < Node(s)->Interval.xl)) return InsertInterval(interval);
    p = Attach(s, false, interval);
  }
  if (OrderKept) {
    // A log longer than a quarter of the tree costs more than the descent
    // it saves; past that the next walk takes the order from the tree.
    if (Inserted.size() < static_cast<std::size_t>(Count / 4) + 64) {
      // The number (not 0) may throw: the log is then dropped as a whole.
      try {
        Inserted.emplace_back(h, pLastNode);
      } catch (const std::bad_alloc&) {
        ForgetOrder();
      }
    } else {
      ForgetOrder();
    }
  }
  return p;
}

TSearchData::TNodeId TSearchData::Find(double x) const {
  TNodeId Id = pRoot;
  while (Id != 0) {
    const TTreeNode* n = Node(Id);
    if (n->Interval.xl > x)
      Id = n->pLeft;
    else if (n->Interval.xl < x)
      Id = n->pRight;
    else
      break;
  }
  return Id;
}

TSearchInterval* TSearchData::FindInterval(double x) {
  pLastNode = Find(x);
  return pLastNode != 0 ? &Node(pLastNode)->Interval : nullptr;
}

TSearchInterval* TSearchData::FindIntervalHolding(double x) const {
  // The node of the largest xl below x; one equal to x holds it on no side.
  TNodeId Id = pRoot, Below = 0;
  while (Id != 0) {
    const TTreeNode* n = Node(Id);
    if (n->Interval.xl < x) {
      Below = Id;
      Id = n->pRight;
    } else if (n->Interval.xl > x) {
      Id = n->pLeft;
    } else {
      return nullptr;
    }
  }
  if (Below == 0) return nullptr;
  TSearchInterval* p = &Node(Below)->Interval;
  return x < p->xr ? p : nullptr;
}

std::uint32_t TSearchData::GetNumber(const TSearchInterval* p) const {
  return reinterpret_cast<const TTreeNode*>(reinterpret_cast<const char*>(p) -
                                            offsetof(TTreeNode, Interval))
      ->Self;
}

TSearchInterval* TSearchData::GetNeighbour(const TSearchInterval* p,
                                           bool Right) const {
  const TNodeId Id =
      reinterpret_cast<const TTreeNode*>(reinterpret_cast<const char*>(p) -
                                         offsetof(TTreeNode, Interval))
          ->Self;
  // The nearest key on that side: the far end of the subtree on that side,
  // or else the first node above reached from the other side.
  TNodeId Down = Right ? Node(Id)->pRight : Node(Id)->pLeft;
  if (Down != 0) {
    for (;;) {
      const TNodeId Next = Right ? Node(Down)->pLeft : Node(Down)->pRight;
      if (Next == 0) return &Node(Down)->Interval;
      Down = Next;
    }
  }
  TNodeId Child = Id;
  TNodeId Parent = Node(Id)->pParent;
  while (Parent != 0 &&
         (Right ? Node(Parent)->pRight : Node(Parent)->pLeft) == Child) {
    Child = Parent;
    Parent = Node(Parent)->pParent;
  }
  return Parent != 0 ? &Node(Parent)->Interval : nullptr;
}

void TSearchData::UpdateInterval(const TSearchInterval& interval) {
  pLastNode = Find(interval.xl);
  if (pLastNode != 0) Node(pLastNode)->Interval = interval;
}

void TSearchData::OrderFromTree() {
  Order.clear();
  Inserted.clear();
  Order.reserve(static_cast<std::size_t>(Count));
  Stack.clear();
  for (TNodeId Id = pRoot; Id != 0 || !Stack.empty();) {
    // Down the left links, then the node, then its right subtree.
    for (; Id != 0; Id = Node(Id)->pLeft) Stack.push_back(Id);
    const TNodeId Visited = Stack.back();
    Stack.pop_back();
    Order.push_back(Visited);
    Id = Node(Visited)->pRight;
    if (Id != 0) __builtin_prefetch(Node(Id));
  }
  OrderKept = true;
}

void TSearchData::RefreshOrder() {
  if (!OrderKept ||
      Order.size() + Inserted.size() != static_cast<std::size_t>(Count)) {
    OrderFromTree();
    return;
  }
  if (Inserted.empty()) return;
  try {
    MergeInserted();
  } catch (const std::bad_alloc&) {
    // Half merged: the next walk takes the order from the tree.
    HasInserted.assign(HasInserted.size(), false);
    ForgetOrder();
    throw;
  }
}

void TSearchData::MergeInserted() {
  // Each new node came right after its predecessor: of the nodes put after
  // one node, the later made stands nearer to it, and each is followed by
  // what was put after itself in turn. By predecessor, each one's in the
  // order made.
  std::stable_sort(
      Inserted.begin(), Inserted.end(),
      [](const std::pair<TNodeId, TNodeId>& a,
         const std::pair<TNodeId, TNodeId>& b) { return a.first < b.first; });
  if (HasInserted.size() < UsedNodes) HasInserted.resize(UsedNodes);
  for (const std::pair<TNodeId, TNodeId>& e : Inserted)
    HasInserted[e.first] = true;
  auto After = [this](TNodeId Id) {
    return std::equal_range(
        Inserted.begin(), Inserted.end(), std::make_pair(Id, TNodeId{0}),
        [](const std::pair<TNodeId, TNodeId>& a,
           const std::pair<TNodeId, TNodeId>& b) { return a.first < b.first; });
  };
  // In place from the back: the old nodes before the one being expanded
  // are still unread below the place written.
  const std::size_t Old = Order.size();
  Order.resize(Old + Inserted.size());
  std::size_t w = Order.size();
  for (std::size_t i = Old; i-- > 0;) {
    const TNodeId Id = Order[i];
    if (!HasInserted[Id]) {
      Order[--w] = Id;
      continue;
    }
    // Id and what follows it, in key order, depth first.
    Expansion.assign(1, Id);
    Pending.clear();
    for (TNodeId Next = Id;;) {
      if (HasInserted[Next]) {
        const auto Range = After(Next);
        for (auto e = Range.first; e != Range.second; ++e)
          Pending.push_back(e->second);
      }
      if (Pending.empty()) break;
      Next = Pending.back();
      Pending.pop_back();
      Expansion.push_back(Next);
    }
    for (std::size_t j = Expansion.size(); j-- > 0;) Order[--w] = Expansion[j];
  }
  for (const std::pair<TNodeId, TNodeId>& e : Inserted)
    HasInserted[e.first] = false;
  Inserted.clear();
}

TSearchInterval* TSearchData::GetFirst() {
  RefreshOrder();
  CurIndex = 0;
  WalkLive = true;
  pCurNode = Order.empty() ? 0 : Order[0];
  return pCurNode != 0 ? &Node(pCurNode)->Interval : nullptr;
}

TSearchInterval* TSearchData::GetNext() {
  if (IsEnd()) return nullptr;
  // No walk to continue since the last insertion: the order may be old.
  if (!WalkLive) return nullptr;
  CurIndex++;
  if (CurIndex == Count) {
    pCurNode = 0;
    return nullptr;
  }
  // The records a few steps on are fetched while the caller works on this
  // one: a record spans two cache lines.
  constexpr int Ahead = 16;
  if (CurIndex + Ahead < Count) {
    const TTreeNode* Later = Node(Order[CurIndex + Ahead]);
    __builtin_prefetch(&Later->Interval.xl);
    __builtin_prefetch(&Later->Interval.pLeftValues);
  }
  pCurNode = Order[CurIndex];
  return &Node(pCurNode)->Interval;
}

void TSearchData::PushToQueue(TSearchInterval* pInterval) {
  if (pInterval == nullptr)
    PELVARO_THROW("TSearchData::PushToQueue",
                  "Cannot push NULL pointer to queue.");
  if (Count > PriorityPushThreshold)
    pQueue->PushWithPriority(pInterval->R, pInterval);
  else
    pQueue->Push(pInterval->R, pInterval);
}

void TSearchData::RefillQueue(TSearchInterval* const* Except, int NumExcept) {
  pQueue->Clear();
  // The plain Push whatever Count is: from an empty queue it keeps the
  // capacity's worth of largest R, which PushWithPriority would not.
  TSearchInterval* const* ExceptEnd = Except + NumExcept;
  for (TSearchInterval* p = GetFirst(); !IsEnd(); p = GetNext())
    if (NumExcept == 0 || std::find(Except, ExceptEnd, p) == ExceptEnd)
      pQueue->Push(p->R, p);
}

TSearchInterval* TSearchData::PopQueue() {
  double Key;
  TSearchInterval* pInterval = nullptr;
  pQueue->Pop(&Key, &pInterval);
  return pInterval;
}

TSearchInterval* TSearchData::GetIntervalWithMaxR() {
  if (pQueue->IsEmpty() || pQueue->GetSize() == 1) RefillQueue();
  return PopQueue();
}

void TSearchData::GetBestIntervals(TSearchInterval** pIntervals, int n) {
  for (int i = 0; i < n; i++)
    pIntervals[i] = GetBestIntervalExcept(pIntervals, i);
}

TSearchInterval* TSearchData::GetBestIntervalExcept(
    TSearchInterval* const* Taken, int n) {
  TSearchInterval* const* TakenEnd = Taken + n;
  for (bool PassedOver = false;; PassedOver = true) {
    // As GetIntervalWithMaxR; after a taken interval came back, a refill
    // that queued them all again could give them back for ever when the
    // capacity is small.
    if (pQueue->IsEmpty() || pQueue->GetSize() == 1)
      RefillQueue(PassedOver ? Taken : nullptr, PassedOver ? n : 0);
    TSearchInterval* p = PopQueue();
    // A taken interval's entry here is the one from before its split;
    // the split queues it anew. Dropped, it changes nothing else.
    if (std::find(Taken, TakenEnd, p) == TakenEnd) return p;
  }
}

const TSearchInterval* TSearchData::GetRootInterval() const {
  return pRoot != 0 ? &Node(pRoot)->Interval : nullptr;
}

int TSearchData::GetTreeHeight() const { return GetHeight(pRoot); }

void TSearchData::GetPreorder(std::vector<double>* Keys,
                              std::vector<int>* Heights) const {
  Keys->clear();
  Heights->clear();
  std::vector<TNodeId> Pending;
  if (pRoot != 0) Pending.push_back(pRoot);
  while (!Pending.empty()) {
    const TNodeId Id = Pending.back();
    Pending.pop_back();
    Keys->push_back(Node(Id)->Interval.xl);
    Heights->push_back(Height(Id));
    if (Node(Id)->pRight != 0) Pending.push_back(Node(Id)->pRight);
    if (Node(Id)->pLeft != 0) Pending.push_back(Node(Id)->pLeft);
  }
}

bool TSearchData::CheckLinks() const {
  if (pRoot != 0 && Node(pRoot)->pParent != 0) return false;
  // In order: the keys must come out strictly increasing.
  int Seen = 0;
  bool HasKey = false;
  double LastKey = 0;
  std::vector<TNodeId> Pending;
  for (TNodeId Id = pRoot; Id != 0 || !Pending.empty();) {
    for (; Id != 0; Id = Node(Id)->pLeft) Pending.push_back(Id);
    Id = Pending.back();
    Pending.pop_back();
    const TTreeNode* n = Node(Id);
    if (n->Self != Id) return false;
    if (HasKey && !(LastKey < n->Interval.xl)) return false;
    HasKey = true;
    LastKey = n->Interval.xl;
    if (Height(Id) != 1 + std::max(GetHeight(n->pLeft), GetHeight(n->pRight)))
      return false;
    const int Factor = BalanceFactor(Id);
    if (Factor < -1 || Factor > 1) return false;
    for (const TNodeId Child : {n->pLeft, n->pRight})
      if (Child != 0 && Node(Child)->pParent != Id) return false;
    Seen++;
    Id = n->pRight;
  }
  return Seen == Count;
}
