// The search information of one level: trial and interval records and
// TSearchData, the AVL tree of intervals with its priority queue.
//
// TSearchData owns its tree nodes, the interval records in them and its
// queue; it hands out pointers to the records, valid until Clear or
// destruction, and the method reads and writes their fields through them.
// The queue (queue.h) holds those pointers without owning them. TTrial is a
// plain record kept by the method; nothing here stores one.
//
// Storage: every node holds its interval record itself and lives in a pool
// of fixed blocks, so an insertion allocates nothing but a block now and
// then, records never move (rotations relink nodes), and Clear hands every
// node back to the pool for the next search. Links (children, parent, the
// node's own number) are 32-bit node numbers and heights live apart in each
// block's tail: 105 bytes per interval, and 4 to 10 more for the walk's
// kept order (below).
#ifndef PELVARO_SRC_DATA_H_
#define PELVARO_SRC_DATA_H_

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common.h"
#include "queue.h"

// One trial: a point of [0, 1], the box point it stands for and the values
// computed there. Copied whole by plain assignment; no operations.
struct TTrial {
  // The trial point in [0, 1].
  double x;
  // The box point of x: the FixedN coordinates fixed from above, then this
  // level's FreeN; entries past those are not meaningful.
  double y[MaxDimension];
  // Function values at y; 1.7e308 where not computed.
  double FuncValue[MaxNumOfFunc];
  // Number of the last function computed (from 0); -2 while the trial holds
  // no evaluation. The trial's value is FuncValue[index].
  int index;
  // Objective evaluations the trial cost: 1 on the last level, the whole
  // sub-search's count above it (64 bits: a tree's counts multiply).
  long long NumOfTrials;
};

// The stretch of [0, 1] between two neighbouring trials. Stored intervals
// never overlap, partition [0, 1] and have distinct xl.
class TSearchInterval {
 public:
  // Left end: a trial point or 0; the tree's key.
  double xl;
  // Right end: a trial point or 1.
  double xr;
  // (xr - xl)^(1/FreeN): the length in the evolvent's Hölder metric.
  double delta;
  // Value at xl; 1.7e308 when xl is 0.
  double zl;
  // index of the trial at xl; -2 when xl is 0.
  int izl;
  // Value at xr; 1.7e308 when xr is 1.
  double zr;
  // index of the trial at xr; -2 when xr is 1.
  int izr;
  // The method's iteration counter when the interval was made; read by
  // nothing.
  int Iteration;
  // NumOfTrials of the trial at xl; 0 for the interval beginning at 0.
  long long NumOfTrials;
  // Characteristic: the interval's key in the queue; set by the method.
  double R;
  // Second characteristic, set by the method.
  double locR;
  // Owned, optional: izl + 1 values (functions 0 .. izl at xl), allocated
  // with new[]; null unless a user sets it. Released on destruction.
  double* pLeftValues;

  // Every number 0, no value array.
  TSearchInterval();
  // Copies every field; a non-null pLeftValues becomes an array of the
  // copy's own holding the source's izl + 1 values (izl + 1 <= 0 gives an
  // empty array of its own). A null one stays null. Throws std::bad_alloc.
  TSearchInterval(const TSearchInterval& Other);
  // Deep copy like the copy constructor, safe for self-assignment; the old
  // array is released only after the new one is made, so a failed
  // allocation (std::bad_alloc) leaves the target unchanged. The implicit
  // member-wise copy would share the array and free it twice.
  TSearchInterval& operator=(const TSearchInterval& Other);
  // Releases pLeftValues (null allowed).
  ~TSearchInterval();
};

class TSearchData {
 public:
  // NumOfFunc: 1 to MaxNumOfFunc; MaxSize: must be positive, stored,
  // read by nothing (the tree has no limit). Makes an empty tree and a queue
  // of capacity 1048575, M = 1.0 and Z = 1.7e308. Throws TException from
  // "TSearchData::TSearchData", in this order: "MaxSize of SearchData is out
  // of range", then the queue's own construction errors, then "NumOfFunc is
  // out of range".
  TSearchData(int NumOfFunc, int MaxSize);
  // Deletes the tree with its intervals, then the queue.
  ~TSearchData();
  // Owns the tree and the queue: a copy would free them twice.
  TSearchData(const TSearchData&) = delete;
  TSearchData& operator=(const TSearchData&) = delete;

  // Deletes every interval (pointers handed out become invalid), empties the
  // queue keeping its capacity, resets M to 1.0 and Z to 1.7e308. Also ends
  // any walk: IsEnd() is true until the next GetFirst.
  void Clear();

  // Stores a copy of the record (the caller's may be a local) and returns
  // it; the caller may change every field of the copy except xl. Throws
  // TException from "TSearchData::Insert", "Interval already exists!", when
  // a stored interval has exactly this xl, leaving everything unchanged;
  // std::bad_alloc when memory runs out. O(log n). Not during a walk.
  TSearchInterval* InsertInterval(const TSearchInterval& interval);
  // The same for the stored record whose interval holds interval.xl
  // strictly inside (xl < interval.xl < xr), such as the interval a new
  // trial splits, before its xr is moved to the new point: the new node is
  // linked next to it, without the descent from the root, and the tree
  // comes out exactly as InsertInterval would leave it. Relies on the
  // records' xr being the next stored xl, as the method keeps them. A null
  // pPredecessor, or one that does not hold interval.xl, falls back to
  // InsertInterval (so a duplicate xl throws the same); a non-null one must
  // be a record of this search data. O(1) on average.
  TSearchInterval* InsertIntervalAfter(const TSearchInterval* pPredecessor,
                                       const TSearchInterval& interval);
  // Number of stored intervals.
  int GetCount() const { return Count; }

  // In-order walk, one at a time: p = GetFirst(); while (!IsEnd()) { use p;
  // p = GetNext(); } visits every interval once in increasing xl.
  // The walk reads a kept array of the nodes in key order rather than the
  // tree: the nodes lie in memory in the order of their insertion, and a
  // descent of the tree waits for each of them in turn, while the array
  // lets the next records be fetched ahead. The array is brought up to date
  // at GetFirst from the insertions next to a predecessor made since
  // (InsertIntervalAfter), in a pass over it; an insertion from the root
  // (or more of them than a quarter of the tree since the last walk) drops
  // it, and the next GetFirst takes the order from the tree again.
  // Starts the walk; the interval with the smallest xl, null when empty.
  // Throws std::bad_alloc when the order's array cannot grow (the order is
  // then taken from the tree at the next GetFirst).
  TSearchInterval* GetFirst();
  // The next interval in increasing xl, null past the last one. Once IsEnd()
  // holds it returns null and changes nothing; so it does when no walk was
  // started since the last insertion (an insertion ends a walk).
  TSearchInterval* GetNext();
  // Drops the kept order, so that the next walk takes it from the tree;
  // changes nothing a walk reports. For tests, which compare the two.
  void ForgetOrder();
  // True when the walk has taken Count steps (at once for an empty tree).
  bool IsEnd() const { return CurIndex == Count; }

  // Queues the interval with key R: the plain Push while Count <= 1048575,
  // PushWithPriority above (a fixed number, whatever the queue's capacity).
  // Throws TException from "TSearchData::PushToQueue", "Cannot push NULL
  // pointer to queue.", for a null pointer.
  void PushToQueue(TSearchInterval* pInterval);
  // Takes the interval with the largest R out of the queue, first refilling
  // the queue from the tree when it holds one element or none. Throws the
  // queue's "Cannot pop element from empty queue" when the tree is empty.
  // Restarts the walk when it refills.
  TSearchInterval* GetIntervalWithMaxR();
  // pIntervals[0 .. n-1] = n distinct intervals, best first; pIntervals
  // must hold n pointers. They are the successive GetIntervalWithMaxR()
  // results, except that an interval already taken by this call is passed
  // over: a refill in the middle of the call queues the taken intervals
  // again (the queue holds fewer than the tree when the tree has outgrown
  // it), and the same interval twice would get the same new point twice.
  // Once one was passed over, a refill needed for the same place leaves the
  // taken intervals out, so the call ends whatever the capacity. Throws the
  // queue's "Cannot pop element from empty queue" when fewer than n
  // intervals are stored.
  void GetBestIntervals(TSearchInterval** pIntervals, int n);
  // The next interval GetBestIntervals would take after Taken[0 .. n-1]
  // (duplicates allowed there): the largest R not among them, with the
  // same refill rule. Throws as GetBestIntervals.
  TSearchInterval* GetBestIntervalExcept(TSearchInterval* const* Taken, int n);

  // Empties the queue; its capacity stays.
  void ClearQueue() { pQueue->Clear(); }
  // Gives the queue capacity size and empties it; the tree is untouched.
  // Throws as TPriorityQueue::Resize, leaving an empty queue of capacity 0.
  void ResizeQueue(int size) { pQueue->Resize(size); }
  bool IsQueueEmpty() const { return pQueue->IsEmpty(); }
  bool IsQueueFull() const { return pQueue->IsFull(); }

  // The stored interval whose xl equals x exactly, or null.
  TSearchInterval* FindInterval(double x);
  // The stored interval that holds x strictly inside (xl < x < xr), or
  // null when x is a stored xl or lies in no interval. A descent of the
  // tree, O(log n); a walk and the kept order stay as they are.
  TSearchInterval* FindIntervalHolding(double x) const;
  // The stored interval next to p (a record of this search data) on its
  // right (Right true: the one whose xl is p's xr) or on its left; null at
  // either end of [0, 1]. Follows the tree's links from p's node, so a walk
  // and the kept order stay as they are. O(1) on average.
  TSearchInterval* GetNeighbour(const TSearchInterval* p, bool Right) const;
  // The number of p's node (a record of this search data): fixed while p is
  // stored, distinct among the stored intervals, from 1 and below
  // GetNumberBound(); numbers are given again after Clear. For the method's
  // own tables by interval. O(1).
  std::uint32_t GetNumber(const TSearchInterval* p) const;
  std::size_t GetNumberBound() const { return UsedNodes; }
  // Overwrites every field of the stored interval whose xl equals
  // interval.xl with interval's (its value array as a copy of its own); does
  // nothing when there is none. Throws std::bad_alloc when the array copy
  // fails, leaving the stored interval as it was.
  void UpdateInterval(const TSearchInterval& interval);

  // The queue, for inspection.
  const TPriorityQueue* GetQueue() const { return pQueue; }
  // The number of functions given at construction.
  int GetNumOfFunc() const { return NumOfFunc; }
  // The root's interval, null when empty; for inspection of the tree.
  const TSearchInterval* GetRootInterval() const;
  // Height of the tree: 0 when empty, 1 for a single interval.
  int GetTreeHeight() const;
  // The tree in pre-order: each node's xl and height (a binary search
  // tree's pre-order keys determine its shape).
  void GetPreorder(std::vector<double>* Keys, std::vector<int>* Heights) const;
  // Whether the links hold together: keys strictly increasing in order,
  // every height and parent link right, every node balanced, Count nodes.
  bool CheckLinks() const;

  // The method's Hölder estimate of each function; 1.0 when empty. Read and
  // written directly by the method.
  double M[MaxNumOfFunc];
  // The method's reference value of each function; 1.7e308 when empty.
  double Z[MaxNumOfFunc];

 private:
  // One tree node (the interval record and two links); defined with the
  // implementation. Nodes are numbered from 1 in the pool; 0 is no node.
  struct TTreeNode;
  typedef std::uint32_t TNodeId;

  // The node numbered Id (not 0) and its height byte.
  TTreeNode* Node(TNodeId Id) const;
  std::uint8_t& Height(TNodeId Id) const;
  // A fresh node holding a copy of interval, taken from the pool (a new
  // block when the pool is used up). Throws std::bad_alloc, taking nothing.
  TNodeId NewNode(const TSearchInterval& interval);
  // Destroys every node's record and returns all nodes to the pool.
  void ReleaseNodes();

  // The AVL steps, on node numbers; a missing child counts height 0.
  TNodeId Find(double x) const;
  int GetHeight(TNodeId Id) const;
  int BalanceFactor(TNodeId Id) const;
  void FixHeight(TNodeId Id);
  // Links a new node holding interval below Parent (0: as the root of the
  // empty tree), on its right or left, and balances the path above it.
  TSearchInterval* Attach(TNodeId Parent, bool Right,
                          const TSearchInterval& interval);
  TNodeId RotateRight(TNodeId p);
  TNodeId RotateLeft(TNodeId q);
  TNodeId Balance(TNodeId p);
  // Empties the queue and pushes every stored interval with its R, always
  // with the plain Push; the NumExcept intervals of Except (which may be
  // null when there are none) are left out.
  void RefillQueue(TSearchInterval* const* Except = nullptr, int NumExcept = 0);
  // Pops the queue; the key is discarded.
  TSearchInterval* PopQueue();

  int NumOfFunc;
  int MaxSize;
  int Count;
  // Steps taken by the walk since GetFirst.
  int CurIndex;
  TNodeId pRoot;
  // Node made by the last insertion or found by the last look-up.
  TNodeId pLastNode;
  // Current node of the walk.
  TNodeId pCurNode;
  // A tree descent's current node on top, the ancestors still to visit
  // under it (OrderFromTree).
  std::vector<TNodeId> Stack;
  // The walk's order: every node in increasing xl once Inserted is merged
  // in, while OrderKept holds; Inserted holds (predecessor, new node) of
  // each insertion next to its predecessor since, in the order made.
  std::vector<TNodeId> Order;
  std::vector<std::pair<TNodeId, TNodeId>> Inserted;
  bool OrderKept;
  // False from an insertion (or Clear) to the next GetFirst.
  bool WalkLive;
  // Scratch of the merge: the nodes with insertions after them, and a node's
  // own insertions in key order.
  std::vector<bool> HasInserted;
  std::vector<TNodeId> Expansion, Pending;
  // Order = the tree's nodes in key order, by a descent; OrderKept.
  void OrderFromTree();
  // Order brought up to date: Inserted merged in, or OrderFromTree.
  void RefreshOrder();
  // Inserted merged into Order, in one pass from its end.
  void MergeInserted();
  TPriorityQueue* pQueue;
  // The pool: blocks of nodes (each followed by their height bytes), and
  // the number of node slots in use, slot 0 (no node) included.
  std::vector<unsigned char*> Blocks;
  std::size_t UsedNodes;
};

#endif  // PELVARO_SRC_DATA_H_
