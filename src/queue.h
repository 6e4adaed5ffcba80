// TPriorityQueue: the bounded max-heap of intervals keyed by characteristic.
//
// Owns one array of elements that grows with the elements held (doubling,
// up to the capacity), so that a queue whose capacity a large budget sets
// costs only what it holds; no pop allocates, and a push allocates only
// when it needs a place the array does not have yet. Borrows the intervals: it
// stores their pointers next to the key they had when pushed and never
// dereferences them; the search data's tree owns them. When full it keeps
// the largest keys and lets the others fall out.
//
// Every step (scan order, strict or non-strict comparisons, the direction of
// each sift) is fixed, because the order of equal keys decides which
// interval is split next and the search must repeat its trajectory exactly.
//
// The smallest leaf, which a push into a full queue and every push with
// priority must find, comes from an index beside the heap: a tournament
// tree over the positions whose winner is the smallest key on the leaf half
// (lowest position among equal keys), kept in step with every write and
// every change of the leaf half. It is built on the first search for the
// smallest leaf after Clear or Resize, so a queue that never needs one
// never pays for it; from then on each operation costs O(log n).
#ifndef PELVARO_SRC_QUEUE_H_
#define PELVARO_SRC_QUEUE_H_

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// Defined with the search data; the queue only passes the pointers along.
class TSearchInterval;

// One heap element: the key at the time of the push and the interval.
struct TQueueElement {
  // The interval's characteristic R when it was pushed.
  double Key;
  // The interval; not owned, never dereferenced here.
  TSearchInterval* pValue;
};

// Heap layout: position 0 is the root, the children of i are 2i+1 and 2i+2,
// every key is at least each of its children's. The leaves are positions
// CurSize/2 .. CurSize-1, so the smallest key is always on one of them.
class TPriorityQueue {
 public:
  // MaxSize: capacity in elements; MaxSize + 1 must be a power of two (1, 3,
  // 7, ...) so a full queue is a complete tree. 0 passes this rule too and
  // gives a queue that is always full and empty. Throws TException from
  // "TPriorityQueue::TPriorityQueue": "Max size of queue not divisible by
  // power of two" first, then "Memory for queue is not allocated." when the
  // array cannot be had (a negative or unrepresentable byte count included).
  explicit TPriorityQueue(int MaxSize);
  ~TPriorityQueue();
  // Owns its array: a copy would free it twice.
  TPriorityQueue(const TPriorityQueue&) = delete;
  TPriorityQueue& operator=(const TPriorityQueue&) = delete;

  // True when no element is held.
  bool IsEmpty() const { return CurSize == 0; }
  // Number of elements held, 0 .. MaxSize.
  int GetSize() const { return CurSize; }
  // True when CurSize reaches the capacity (always for capacity 0).
  bool IsFull() const { return CurSize == MaxSize; }
  // Capacity in elements.
  int GetMaxSize() const { return MaxSize; }
  // Drops every element; the array and the capacity stay.
  void Clear();

  // Inserts (Key, pValue). When full, the smallest element (lowest leaf
  // position among equals) is replaced only if Key is strictly larger;
  // otherwise the new element is dropped. Throws TException from
  // "TPriorityQueue::Push", "Memory for queue is not allocated.", when the
  // array must grow and cannot (the queue is then as it was).
  void Push(double Key, TSearchInterval* pValue);
  // Inserts (Key, pValue) into an empty queue at once; otherwise only if Key
  // is not below the smallest key held (equal is taken), evicting the
  // smallest first when full. Nothing is reported when the element is
  // dropped. Throws like Push.
  void PushWithPriority(double Key, TSearchInterval* pValue);
  // Removes the element with the largest key; its key and pointer go to
  // *Key and *pValue (either may be null to discard it). Throws TException
  // from "TPriorityQueue::Pop", "Cannot pop element from empty queue", when
  // nothing is held.
  void Pop(double* Key, TSearchInterval** pValue);
  // Drops every element, releases the array and sets the capacity to
  // MaxSize, allocating a first part of it; any MaxSize is taken, the
  // power-of-two rule does not apply.
  // On failure (std::bad_alloc, std::bad_array_new_length for a negative
  // size) the queue is left empty with capacity 0 and no array: still safe
  // to use and to destroy.
  void Resize(int MaxSize);

  // The heap array, GetSize() meaningful entries; for inspection in tests.
  const TQueueElement* GetElements() const { return pMem; }
  // The position of the smallest key on the leaf half (lowest position
  // among equal keys), the element a push into a full queue would replace;
  // -1 when no leaf key is below 1.7e308 or nothing is held. For tests:
  // it may build the index, which changes nothing the queue reports.
  int GetMinPosition() { return FindMin(); }

 private:
  // Position of the smallest key among the leaves, or -1 when none is below
  // 1.7e308 (NaN keys included) or nothing is held. Builds the index when
  // it is not in step.
  int FindMin();
  // The same by the plain scan of the leaf half, ascending and strict.
  int ScanMin() const;
  // Removes the smallest element (position FindMin()).
  void DeleteMin();
  // Removes the element at leaf position j (-1: nothing); shared by
  // DeleteMin and a full Push so the search for it runs once per push.
  void DeleteAt(int j);
  // Pos == 0: sifts the root down; Pos > 0: sifts the element at Pos up.
  // Only called when CurSize > 1.
  void Adjust(int Pos);

  // Sets the array to Elements (its elements kept, up to Elements) and
  // the index to cover them; false, with nothing changed, when it cannot
  // be had.
  bool Allocate(int Elements);
  // Allocate of twice the elements, at most MaxSize; throws like Push.
  void Grow();

  // The index: node k (1 .. IndexWidth - 1) holds the winner of its two
  // children (nodes 2k, 2k + 1, or positions 2k - IndexWidth and the next
  // one at the bottom): its position (-1 for none) and key. A position takes
  // part while it lies on the leaf half and its key is below 1.7e308.
  // IndexWidth is the least power of two, at least 2, covering the
  // elements allocated.
  void AllocateIndex();
  void ReleaseIndex();
  // The winner of node k from its two children: *Pos (-1 for none), *Key.
  void NodeWinner(long long k, int* Pos, double* Key) const;
  // Recomputes every node from the heap.
  void BuildIndex();
  // Brings the nodes above position p in step after its key or its part
  // changed; stops at the first node whose winner stays as it was.
  void UpdateIndex(int p);
  // After a write at position p, while the index is in step.
  void Wrote(int p) {
    if (IndexValid && p >= CurSize / 2 && p < CurSize) UpdateIndex(p);
  }
  // CurSize = NewSize, and the index told of the positions that join or
  // leave the leaf half by it.
  void SetSize(int NewSize);

  int MaxSize;
  int CurSize;
  TQueueElement* pMem;
  // Elements of pMem, CurSize .. MaxSize.
  int Allocated;
  long long IndexWidth;
  int* pIndexPos;
  double* pIndexKey;
  bool IndexValid;
};

// TOrderedQueue: the intervals by a key in one total order, larger key
// first, then smaller tie value (the owner's: an interval's xl, or -xl for
// the larger xl first), then the later entry; a NaN key counts as -inf. So
// the element handed out depends only on the entries held, never on the
// heap's layout, and a queue kept up to date by pushes gives what one made
// anew from the same entries would. Each entry carries the version of its
// interval at the push; the owner keeps each interval's current version
// (Versions, by the interval's number) and an entry of an older one is
// stale: passed over when it comes out, dropped when the queue is
// compacted. No capacity: every interval has its entry.
class TOrderedQueue {
 public:
  struct TEntry {
    double Key;
    double Tie;
    TSearchInterval* p;
    std::uint32_t Number;
    std::uint32_t Version;
  };

  bool IsEmpty() const { return Heap.empty(); }
  // Entries held, stale ones included.
  std::size_t GetSize() const { return Heap.size(); }
  void Clear() { Heap.clear(); }
  // Adds an entry. Throws std::bad_alloc.
  void Push(const TEntry& e);
  // Adds an entry without ordering; Build orders them all at once.
  void Append(const TEntry& e) { Heap.push_back(e); }
  // Orders the entries appended since the last Clear or Build.
  void Build();
  // Takes out the first entry whose version is its interval's current one
  // (Versions[Number]), passing over and dropping stale ones; false, with
  // the queue empty, when none is left.
  bool PopLive(const std::vector<std::uint32_t>& Versions, TEntry* e);
  // Drops the stale entries once they are as many as the live ones (and a
  // few more), so the queue stays within twice the intervals.
  void Compact(const std::vector<std::uint32_t>& Versions, std::size_t Live);
  // The entries in heap order; for inspection in tests.
  const std::vector<TEntry>& GetEntries() const { return Heap; }

  // The order's "less": a comes out after b. A NaN key is stored as -inf
  // (OrderKey), so the order is total on the entries of distinct intervals.
  struct TLater {
    bool operator()(const TEntry& a, const TEntry& b) const {
      if (a.Key != b.Key) return a.Key < b.Key;
      if (a.Tie != b.Tie) return a.Tie > b.Tie;
      return a.Version < b.Version;
    }
  };
  // The key under which a characteristic R is queued.
  static double OrderKey(double R) { return R == R ? R : -HUGE_VAL; }

 private:
  // Moving into the hole at i, and down past every child that comes first.
  void SiftDown(std::size_t i, const TEntry& Moving);
  std::vector<TEntry> Heap;
};

// Capacity of the priority queue for a level whose iteration budget is M:
// 2^trunc(log2(M) - 2) - 1, and never below 2^20 - 1. M must be at least 1
// (the log of 0 has no integer part).
int QueueSizeForBudget(int M);

#endif  // PELVARO_SRC_QUEUE_H_
