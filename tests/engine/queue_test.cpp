// Tests of TPriorityQueue: capacities, the two pushes on full and non-full
// queues, the fixed order of ties, Resize, the no-minimum corner cases, a
// comparison with a plain multiset model, and a step-by-step comparison with
// the literal heap algorithm (linear scan of the leaves for the smallest),
// which the queue's index of the smallest leaf must reproduce exactly. Pointers
// are identities only: the queue never reads the intervals, the tests store
// each key in R to check that key and pointer travel together.
#include "queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "data.h"
#include "exception.h"
#include "support/expect_exception.h"
#include "support/test_support.h"

namespace {

// Pops one element, expecting this key and this interval.
void ExpectPop(TPriorityQueue& Queue, double Key, TSearchInterval* pValue) {
  double PoppedKey = 0;
  TSearchInterval* pPopped = nullptr;
  Queue.Pop(&PoppedKey, &pPopped);
  EXPECT_EQ(PoppedKey, Key);
  EXPECT_EQ(pPopped, pValue);
}

// The held elements, heap order, as (key, pointer) pairs.
std::vector<std::pair<double, TSearchInterval*>> Held(
    const TPriorityQueue& Queue) {
  std::vector<std::pair<double, TSearchInterval*>> Result;
  for (int i = 0; i < Queue.GetSize(); i++)
    Result.emplace_back(Queue.GetElements()[i].Key,
                        Queue.GetElements()[i].pValue);
  return Result;
}

// Byte image of the held elements: compares NaN keys too.
std::string Image(const TPriorityQueue& Queue) {
  return std::string(reinterpret_cast<const char*>(Queue.GetElements()),
                     sizeof(TQueueElement) * Queue.GetSize());
}

class AcceptedCapacity : public ::testing::TestWithParam<int> {};

TEST_P(AcceptedCapacity, IsEmptyThenFullAfterCapacityPushes) {
  const int Capacity = GetParam();
  TPriorityQueue Queue(Capacity);
  EXPECT_EQ(Queue.GetMaxSize(), Capacity);
  EXPECT_EQ(Queue.GetSize(), 0);
  EXPECT_TRUE(Queue.IsEmpty());
  EXPECT_FALSE(Queue.IsFull());
  TSearchInterval Interval;
  for (int i = 0; i < Capacity; i++) Queue.Push(i, &Interval);
  EXPECT_EQ(Queue.GetSize(), Capacity);
  EXPECT_TRUE(Queue.IsFull());
  EXPECT_FALSE(Queue.IsEmpty());
  Queue.Clear();
  EXPECT_TRUE(Queue.IsEmpty());
  EXPECT_EQ(Queue.GetMaxSize(), Capacity);
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwoLessOne, AcceptedCapacity,
                         ::testing::Values(1, 3, 7, 1048575));

class RefusedCapacity : public ::testing::TestWithParam<int> {};

TEST_P(RefusedCapacity, ThrowsPowerOfTwoMessage) {
  ExpectException([] { TPriorityQueue Queue(GetParam()); },
                  "TPriorityQueue::TPriorityQueue",
                  "Max size of queue not divisible by power of two");
}

INSTANTIATE_TEST_SUITE_P(NotPowersOfTwoLessOne, RefusedCapacity,
                         ::testing::Values(2, 4, 6, 100000, -2));

TEST(PriorityQueue, NegativeCapacityPassingTheRuleIsAFailedAllocation) {
  // -1 AND 0 is 0, so -1 passes the rule; its byte count is not
  // representable.
  ExpectException([] { TPriorityQueue Queue(-1); },
                  "TPriorityQueue::TPriorityQueue",
                  "Memory for queue is not allocated.");
}

TEST(PriorityQueue, CapacityZeroIsFullAndEmptyAndTakesNothing) {
  TPriorityQueue Queue(0);
  EXPECT_TRUE(Queue.IsEmpty());
  EXPECT_TRUE(Queue.IsFull());
  TSearchInterval Interval;
  Queue.Push(1.0, &Interval);
  Queue.PushWithPriority(1.0, &Interval);
  EXPECT_EQ(Queue.GetSize(), 0);
  ExpectException([&] { Queue.Pop(nullptr, nullptr); }, "TPriorityQueue::Pop",
                  "Cannot pop element from empty queue");
}

TEST(PriorityQueue, PushKeepsTheLargestAndPopsInOrder) {
  TPriorityQueue Queue(3);
  TSearchInterval I5, I9, I1, I7;
  Queue.Push(5, &I5);
  Queue.Push(9, &I9);
  Queue.Push(1, &I1);
  Queue.Push(7, &I7);
  EXPECT_EQ(Queue.GetSize(), 3);
  ExpectPop(Queue, 9, &I9);
  ExpectPop(Queue, 7, &I7);
  ExpectPop(Queue, 5, &I5);
  EXPECT_TRUE(Queue.IsEmpty());
  ExpectException([&] { ExpectPop(Queue, 0, nullptr); }, "TPriorityQueue::Pop",
                  "Cannot pop element from empty queue");
}

// A queue of capacity 3 holding 9, 7, 5.
class FullQueue : public ::testing::Test {
 protected:
  FullQueue() : Queue(3) {
    Queue.Push(5, &I5);
    Queue.Push(9, &I9);
    Queue.Push(7, &I7);
  }
  TPriorityQueue Queue;
  TSearchInterval I5, I9, I7, New;
};

TEST_F(FullQueue, PushOfEqualSmallestChangesNothing) {
  const auto Before = Held(Queue);
  Queue.Push(5, &New);
  EXPECT_EQ(Held(Queue), Before);
}

TEST_F(FullQueue, PushWithPriorityOfEqualSmallestReplacesIt) {
  Queue.PushWithPriority(5, &New);
  EXPECT_EQ(Queue.GetSize(), 3);
  ExpectPop(Queue, 9, &I9);
  ExpectPop(Queue, 7, &I7);
  ExpectPop(Queue, 5, &New);
  EXPECT_TRUE(Queue.IsEmpty());
}

TEST_F(FullQueue, PushWithPriorityBelowSmallestChangesNothing) {
  const auto Before = Held(Queue);
  Queue.PushWithPriority(4, &New);
  EXPECT_EQ(Held(Queue), Before);
}

TEST(PriorityQueue, PushWithPriorityDropsBelowSmallestEvenWithRoom) {
  TPriorityQueue Queue(7);
  TSearchInterval I9, I5, I4, I6;
  Queue.Push(9, &I9);
  Queue.Push(5, &I5);
  Queue.PushWithPriority(4, &I4);
  EXPECT_EQ(Queue.GetSize(), 2);
  Queue.PushWithPriority(6, &I6);
  EXPECT_EQ(Queue.GetSize(), 3);
  ExpectPop(Queue, 9, &I9);
  ExpectPop(Queue, 6, &I6);
  ExpectPop(Queue, 5, &I5);
}

class IntoEmpty : public ::testing::TestWithParam<double> {};

TEST_P(IntoEmpty, PushWithPriorityAlwaysTakes) {
  for (int Capacity : {1, 7}) {
    TPriorityQueue Queue(Capacity);
    TSearchInterval Interval;
    Queue.PushWithPriority(GetParam(), &Interval);
    ASSERT_EQ(Queue.GetSize(), 1);
    TSearchInterval* pPopped = nullptr;
    Queue.Pop(nullptr, &pPopped);
    EXPECT_EQ(pPopped, &Interval);
  }
}

INSTANTIATE_TEST_SUITE_P(
    AnyKey, IntoEmpty,
    ::testing::Values(-std::numeric_limits<double>::infinity(), -1e300, 0.0,
                      1.7e308, std::numeric_limits<double>::quiet_NaN()));

// Whether a case uses Push (false) or PushWithPriority (true).
class EqualKeys : public ::testing::TestWithParam<bool> {};

TEST_P(EqualKeys, ComeOutLastPushedFirst) {
  TPriorityQueue Queue(7);
  TSearchInterval First, Second;
  const auto PushOne = [&](TSearchInterval* p) {
    if (GetParam())
      Queue.PushWithPriority(5, p);
    else
      Queue.Push(5, p);
  };
  PushOne(&First);
  PushOne(&Second);
  ExpectPop(Queue, 5, &Second);
  ExpectPop(Queue, 5, &First);
}

INSTANTIATE_TEST_SUITE_P(BothPushes, EqualKeys, ::testing::Bool());

TEST(PriorityQueueTies, SiftDownStopsAtAnEqualChild) {
  // Heap A9 B5 C5; after popping A, C sits at the root over the equal B and
  // must stay there.
  TPriorityQueue Queue(3);
  TSearchInterval A, B, C;
  Queue.Push(9, &A);
  Queue.Push(5, &B);
  Queue.Push(5, &C);
  ExpectPop(Queue, 9, &A);
  ExpectPop(Queue, 5, &C);
  ExpectPop(Queue, 5, &B);
}

TEST(PriorityQueueTies, SiftDownTakesTheLeftOfEqualChildren) {
  // Heap A9 B5 C5 D1; popping A puts D at the root, which must sink towards
  // the left child B.
  TPriorityQueue Queue(7);
  TSearchInterval A, B, C, D;
  Queue.Push(9, &A);
  Queue.Push(5, &B);
  Queue.Push(5, &C);
  Queue.Push(1, &D);
  ExpectPop(Queue, 9, &A);
  ExpectPop(Queue, 5, &B);
  ExpectPop(Queue, 5, &C);
  ExpectPop(Queue, 1, &D);
}

TEST(PriorityQueueTies, DeeperSiftDownAlsoTakesTheLeftOfEqualChildren) {
  // [10 9 8 a5 b5 7 1]: popping 10 sinks the 1 below 9 to the equal pair
  // a5 b5, where the left one must rise. The pop order alone would not tell.
  TPriorityQueue Queue(7);
  TSearchInterval P10, P9, P8, A5, B5, P7, P1;
  Queue.Push(10, &P10);
  Queue.Push(9, &P9);
  Queue.Push(8, &P8);
  Queue.Push(5, &A5);
  Queue.Push(5, &B5);
  Queue.Push(7, &P7);
  Queue.Push(1, &P1);
  ExpectPop(Queue, 10, &P10);
  using Heap = std::vector<std::pair<double, TSearchInterval*>>;
  EXPECT_EQ(Held(Queue),
            (Heap{{9, &P9}, {5, &A5}, {8, &P8}, {1, &P1}, {5, &B5}, {7, &P7}}));
}

TEST(PriorityQueueTies, TheLowestOfEqualSmallestLeavesIsEvicted) {
  // Heap A9 B5 C5: both leaves hold 5; B (position 1) goes, C moves into its
  // place and the new element takes the last position.
  TPriorityQueue Queue(3);
  TSearchInterval A, B, C, E, F;
  Queue.Push(9, &A);
  Queue.Push(5, &B);
  Queue.Push(5, &C);
  Queue.PushWithPriority(5, &E);
  using Heap = std::vector<std::pair<double, TSearchInterval*>>;
  EXPECT_EQ(Held(Queue), (Heap{{9, &A}, {5, &C}, {5, &E}}));
  Queue.Push(6, &F);
  EXPECT_EQ(Held(Queue), (Heap{{9, &A}, {5, &E}, {6, &F}}));
}

TEST(PriorityQueueTies, EvictionMovesTheLastElementIntoTheHoleAndRaisesIt) {
  // Worked by hand from the heap rules: pushes 10 2 9 1 2 8 8 give
  // [10 b2 9 1 a2 a8 b8] (b2 rises over the equal a2). Pushing 5 evicts the
  // 1 at position 3; b8 fills it and rises over b2.
  TPriorityQueue Queue(7);
  TSearchInterval P10, A2, P9, P1, B2, A8, B8, X;
  Queue.Push(10, &P10);
  Queue.Push(2, &A2);
  Queue.Push(9, &P9);
  Queue.Push(1, &P1);
  Queue.Push(2, &B2);
  Queue.Push(8, &A8);
  Queue.Push(8, &B8);
  using Heap = std::vector<std::pair<double, TSearchInterval*>>;
  ASSERT_EQ(Held(Queue), (Heap{{10, &P10},
                               {2, &B2},
                               {9, &P9},
                               {1, &P1},
                               {2, &A2},
                               {8, &A8},
                               {8, &B8}}));
  Queue.Push(5, &X);
  EXPECT_EQ(Held(Queue), (Heap{{10, &P10},
                               {8, &B8},
                               {9, &P9},
                               {2, &B2},
                               {2, &A2},
                               {8, &A8},
                               {5, &X}}));
  // Pop 10: X goes to the root and sinks to the larger child 9, then below
  // A8, its only child there.
  ExpectPop(Queue, 10, &P10);
  EXPECT_EQ(Held(Queue),
            (Heap{{9, &P9}, {8, &B8}, {8, &A8}, {2, &B2}, {2, &A2}, {5, &X}}));
}

TEST(PriorityQueue, ResizeEmptiesEvenAtTheSameCapacity) {
  TPriorityQueue Queue(7);
  TSearchInterval Interval;
  for (int i = 0; i < 3; i++) Queue.Push(i, &Interval);
  Queue.Resize(7);
  EXPECT_TRUE(Queue.IsEmpty());
  EXPECT_EQ(Queue.GetMaxSize(), 7);
  for (int i = 0; i < 7; i++) Queue.Push(10 + i, &Interval);
  EXPECT_TRUE(Queue.IsFull());
}

TEST(PriorityQueue, ResizeTakesAnyCapacity) {
  TPriorityQueue Queue(1);
  TSearchInterval I1, I2, I3;
  Queue.Resize(2);
  EXPECT_EQ(Queue.GetMaxSize(), 2);
  Queue.Push(1, &I1);
  Queue.Push(3, &I3);
  Queue.Push(2, &I2);
  ExpectPop(Queue, 3, &I3);
  ExpectPop(Queue, 2, &I2);
  EXPECT_TRUE(Queue.IsEmpty());
}

TEST(PriorityQueue, FailedResizeLeavesAnEmptyQueueOfCapacityZero) {
  TPriorityQueue Queue(3);
  TSearchInterval Interval;
  Queue.Push(1, &Interval);
  EXPECT_THROW(Queue.Resize(-1), std::bad_alloc);
  EXPECT_EQ(Queue.GetMaxSize(), 0);
  EXPECT_EQ(Queue.GetElements(), nullptr);
  EXPECT_TRUE(Queue.IsEmpty());
  EXPECT_TRUE(Queue.IsFull());
  Queue.Push(2, &Interval);
  Queue.PushWithPriority(2, &Interval);
  EXPECT_EQ(Queue.GetSize(), 0);
  ExpectException([&] { Queue.Pop(nullptr, nullptr); }, "TPriorityQueue::Pop",
                  "Cannot pop element from empty queue");
  Queue.Resize(3);
  Queue.Push(2, &Interval);
  EXPECT_EQ(Queue.GetSize(), 1);
}

// Keys no leaf scan can choose: FindMin finds no position.
class NoMinimum : public ::testing::TestWithParam<double> {};

TEST_P(NoMinimum, FullQueueDropsBothPushes) {
  TPriorityQueue Queue(3);
  TSearchInterval Filler[3], New;
  for (TSearchInterval& F : Filler) Queue.Push(GetParam(), &F);
  ASSERT_TRUE(Queue.IsFull());
  const std::string Before = Image(Queue);
  Queue.Push(5, &New);
  EXPECT_EQ(Image(Queue), Before);
  Queue.PushWithPriority(5, &New);
  EXPECT_EQ(Image(Queue), Before);
}

TEST_P(NoMinimum, PushWithPriorityWithRoomTakes) {
  TPriorityQueue Queue(7);
  TSearchInterval Filler[2], New;
  for (TSearchInterval& F : Filler) Queue.Push(GetParam(), &F);
  Queue.PushWithPriority(5, &New);
  ASSERT_EQ(Queue.GetSize(), 3);
  // Where it ends up depends on how it compares with the filler; that it is
  // held, with its key, is the point.
  bool Found = false;
  for (const auto& Element : Held(Queue))
    Found = Found || (Element.second == &New && Element.first == 5);
  EXPECT_TRUE(Found);
}

INSTANTIATE_TEST_SUITE_P(
    UnscannableKeys, NoMinimum,
    ::testing::Values(1.7e308, std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::quiet_NaN()));

// Random runs against a multiset model of the documented rules: same keys
// held after every step, a valid heap, each pointer next to its own key,
// pops of the largest key.
struct ModelCase {
  int Capacity;
  int KeyRange;  // keys 0 .. KeyRange-1: small ranges make ties common
  unsigned Seed;
};

void PrintTo(const ModelCase& c, std::ostream* os) {
  *os << "Capacity=" << c.Capacity << " KeyRange=" << c.KeyRange
      << " Seed=" << c.Seed;
}

class AgainstModel : public ::testing::TestWithParam<ModelCase> {};

TEST_P(AgainstModel, RandomOperations) {
  const ModelCase Case = GetParam();
  TPriorityQueue Queue(Case.Capacity);
  std::multiset<double> Model;
  std::vector<TSearchInterval> Pool(3000);
  std::mt19937 Random(Case.Seed);
  std::uniform_int_distribution<int> Operation(0, 2), Key(0, Case.KeyRange - 1);
  for (std::size_t Step = 0; Step < Pool.size(); Step++) {
    TSearchInterval* p = &Pool[Step];
    p->R = Key(Random);
    const int Kind = Operation(Random);
    const bool Full = static_cast<int>(Model.size()) == Case.Capacity;
    if (Kind == 0) {
      Queue.Push(p->R, p);
      if (!Full) {
        Model.insert(p->R);
      } else if (*Model.begin() < p->R) {
        Model.erase(Model.begin());
        Model.insert(p->R);
      }
    } else if (Kind == 1) {
      Queue.PushWithPriority(p->R, p);
      if (Model.empty() || !(p->R < *Model.begin())) {
        if (Full) Model.erase(Model.begin());
        Model.insert(p->R);
      }
    } else if (Model.empty()) {
      EXPECT_THROW(Queue.Pop(nullptr, nullptr), TException);
    } else {
      double PoppedKey = -1;
      TSearchInterval* pPopped = nullptr;
      Queue.Pop(&PoppedKey, &pPopped);
      ASSERT_NE(pPopped, nullptr);
      EXPECT_EQ(PoppedKey, *Model.rbegin());
      EXPECT_EQ(pPopped->R, PoppedKey);
      Model.erase(std::prev(Model.end()));
    }
    ASSERT_EQ(Queue.GetSize(), static_cast<int>(Model.size())) << Step;
    std::multiset<double> Keys;
    const TQueueElement* Elements = Queue.GetElements();
    for (int i = 0; i < Queue.GetSize(); i++) {
      Keys.insert(Elements[i].Key);
      ASSERT_EQ(Elements[i].pValue->R, Elements[i].Key) << Step;
      if (i > 0) {
        ASSERT_LE(Elements[i].Key, Elements[(i - 1) / 2].Key) << Step;
      }
    }
    ASSERT_EQ(Keys, Model) << Step;
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, AgainstModel,
                         ::testing::Values(ModelCase{1, 4, 1},
                                           ModelCase{7, 3, 2},
                                           ModelCase{15, 5, 3},
                                           ModelCase{15, 1000000, 4},
                                           ModelCase{63, 8, 5}));

// The heap exactly as its rules give it, with the plain linear scan of the
// leaf half for the smallest key and swaps at every step: the reference the
// queue must follow element for element, whatever it does to be fast.
class TLiteralQueue {
 public:
  explicit TLiteralQueue(int Capacity) : Mem(Capacity), CurSize(0) {}
  int Size() const { return CurSize; }
  const std::vector<TQueueElement>& Elements() const { return Mem; }
  void Clear() { CurSize = 0; }
  void Resize(int Capacity) {
    Mem.assign(Capacity, TQueueElement{});
    CurSize = 0;
  }
  int FindMin() const {
    double Best = 1.7e308;
    int Result = -1;
    for (int i = CurSize / 2; i < CurSize; i++)
      if (Mem[i].Key < Best) {
        Best = Mem[i].Key;
        Result = i;
      }
    return Result;
  }
  void Push(double Key, TSearchInterval* p) {
    if (Full()) {
      const int j = FindMin();
      if (j < 0 || !(Mem[j].Key < Key)) return;
      DeleteAt(j);
    }
    Append(Key, p);
  }
  void PushWithPriority(double Key, TSearchInterval* p) {
    if (CurSize == 0) {
      if (Full()) return;
      Mem[0] = TQueueElement{Key, p};
      CurSize = 1;
      return;
    }
    const int j = FindMin();
    if (j >= 0 && Mem[j].Key > Key) return;
    if (Full()) {
      if (j < 0) return;
      DeleteAt(j);
    }
    Append(Key, p);
  }
  // False when empty.
  bool Pop(double* Key, TSearchInterval** p) {
    if (CurSize == 0) return false;
    *Key = Mem[0].Key;
    *p = Mem[0].pValue;
    Mem[0] = Mem[CurSize - 1];
    CurSize--;
    if (CurSize > 1) Adjust(0);
    return true;
  }

 private:
  bool Full() const { return CurSize == static_cast<int>(Mem.size()); }
  void Append(double Key, TSearchInterval* p) {
    Mem[CurSize] = TQueueElement{Key, p};
    CurSize++;
    if (CurSize > 1) Adjust(CurSize - 1);
  }
  void DeleteAt(int j) {
    if (j == CurSize - 1) {
      CurSize--;
      return;
    }
    Mem[j] = Mem[CurSize - 1];
    CurSize--;
    if (CurSize > 1) Adjust(j);
  }
  void Adjust(int Pos) {
    if (Pos == 0) {
      int Cur = 0, Child = 1;
      if (2 < CurSize && Mem[2].Key > Mem[1].Key) Child = 2;
      for (;;) {
        if (Mem[Child].Key <= Mem[Cur].Key) break;
        std::swap(Mem[Child], Mem[Cur]);
        Cur = Child;
        if (2 * Cur + 1 > CurSize - 1) break;
        Child = 2 * Cur + 1;
        if (2 * Cur + 2 < CurSize &&
            Mem[2 * Cur + 2].Key > Mem[2 * Cur + 1].Key)
          Child = 2 * Cur + 2;
      }
    } else {
      while (Pos > 0) {
        const int Parent = (Pos - 1) / 2;
        if (Mem[Pos].Key < Mem[Parent].Key) break;
        std::swap(Mem[Pos], Mem[Parent]);
        Pos = Parent;
      }
    }
  }

  std::vector<TQueueElement> Mem;
  int CurSize;
};

struct LiteralCase {
  const char* Name;
  int Capacity;
  int KeyRange;     // keys 0 .. KeyRange-1 (small: ties everywhere)
  int PushPercent;  // plain pushes; the rest of the pushes are with priority
  int PopPercent;   // pops among all steps
  bool OddKeys;     // some keys at 1.7e308, infinity or NaN
  int Steps;
  unsigned Seed;
};

void PrintTo(const LiteralCase& c, std::ostream* os) { *os << c.Name; }

class AgainstLiteral : public ::testing::TestWithParam<LiteralCase> {};

// After every step: the same size, the same elements in the same heap
// positions, the same smallest leaf, the same popped element. Now and then
// the queue is cleared or resized (to the same or another capacity, a
// power of two less one or not), as the search data does.
TEST_P(AgainstLiteral, StepByStep) {
  const LiteralCase Case = GetParam();
  TPriorityQueue Queue(Case.Capacity);
  TLiteralQueue Literal(Case.Capacity);
  std::vector<TSearchInterval> Pool(64);
  std::mt19937 Random(Case.Seed);
  std::uniform_int_distribution<int> Percent(0, 99), Key(0, Case.KeyRange - 1);
  std::uniform_int_distribution<int> Which(0,
                                           static_cast<int>(Pool.size()) - 1);
  const double Odd[] = {1.7e308, std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN(), -0.0};
  int Capacity = Case.Capacity;
  for (int Step = 0; Step < Case.Steps; Step++) {
    const int Roll = Percent(Random);
    double NewKey = Key(Random);
    if (Case.OddKeys && Percent(Random) < 5) NewKey = Odd[Percent(Random) % 4];
    TSearchInterval* p = &Pool[Which(Random)];
    if (Step % 997 == 996) {
      Queue.Clear();
      Literal.Clear();
    } else if (Step % 4001 == 4000) {
      // Alternately a capacity that breaks the power-of-two rule and back.
      Capacity =
          Capacity == Case.Capacity ? Case.Capacity / 2 + 3 : Case.Capacity;
      Queue.Resize(Capacity);
      Literal.Resize(Capacity);
    } else if (Roll < Case.PopPercent) {
      double Expected = 0, Got = 0;
      TSearchInterval *pExpected = nullptr, *pGot = nullptr;
      if (Literal.Pop(&Expected, &pExpected)) {
        Queue.Pop(&Got, &pGot);
        ASSERT_EQ(pGot, pExpected) << Step;
        ASSERT_EQ(std::memcmp(&Got, &Expected, sizeof(double)), 0) << Step;
      } else {
        EXPECT_THROW(Queue.Pop(&Got, &pGot), TException);
      }
    } else if (Roll < Case.PopPercent +
                          (100 - Case.PopPercent) * Case.PushPercent / 100) {
      Queue.Push(NewKey, p);
      Literal.Push(NewKey, p);
    } else {
      Queue.PushWithPriority(NewKey, p);
      Literal.PushWithPriority(NewKey, p);
    }
    ASSERT_EQ(Queue.GetSize(), Literal.Size()) << Step;
    ASSERT_EQ(std::memcmp(Queue.GetElements(), Literal.Elements().data(),
                          sizeof(TQueueElement) * Literal.Size()),
              0)
        << Step;
    ASSERT_EQ(Queue.GetMinPosition(), Literal.FindMin()) << Step;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, AgainstLiteral,
    ::testing::Values(
        LiteralCase{"One", 1, 3, 50, 20, false, 3000, 11},
        LiteralCase{"SevenTies", 7, 2, 50, 25, false, 20000, 12},
        LiteralCase{"SmallTies", 63, 3, 60, 20, false, 30000, 13},
        LiteralCase{"SmallDistinct", 63, 1000000, 40, 20, false, 30000, 14},
        LiteralCase{"PriorityOnly", 255, 5, 0, 15, false, 30000, 15},
        LiteralCase{"PlainOnly", 255, 5, 100, 15, false, 30000, 16},
        LiteralCase{"FullAndTied", 1023, 4, 50, 10, false, 40000, 17},
        LiteralCase{"FullAndDistinct", 1023, 1000000, 50, 5, false, 40000, 18},
        LiteralCase{"OddKeys", 127, 6, 50, 20, true, 30000, 19},
        LiteralCase{"DrainsOften", 31, 8, 50, 45, true, 30000, 20}),
    testsupport::ByName());

// A full queue of 2^20 - 1, past which the search data switches to the
// push with priority: every push and every eviction names the smallest leaf
// as the scan would, over all its half a million leaves.
TEST(AgainstLiteralLarge, FullQueueOfTwoToTheTwentyLessOne) {
  constexpr int Capacity = 1048575;
  TPriorityQueue Queue(Capacity);
  TLiteralQueue Literal(Capacity);
  TSearchInterval A, B;
  std::mt19937 Random(21);
  std::uniform_int_distribution<int> Key(0, 1 << 20);
  for (int i = 0; i < Capacity; i++) {
    const double k = Key(Random) / 8.0;
    Queue.Push(k, &A);
    Literal.Push(k, &A);
  }
  for (int Step = 0; Step < 3000; Step++) {
    const double k = Key(Random) / 8.0;
    TSearchInterval* p = Step % 2 == 0 ? &A : &B;
    if (Step % 3 == 0) {
      Queue.Push(k, p);
      Literal.Push(k, p);
    } else if (Step % 3 == 1) {
      Queue.PushWithPriority(k, p);
      Literal.PushWithPriority(k, p);
    } else {
      double Got, Expected;
      TSearchInterval *pGot, *pExpected;
      Queue.Pop(&Got, &pGot);
      Literal.Pop(&Expected, &pExpected);
      ASSERT_EQ(Got, Expected) << Step;
    }
    ASSERT_EQ(Queue.GetMinPosition(), Literal.FindMin()) << Step;
  }
  ASSERT_EQ(Queue.GetSize(), Literal.Size());
  EXPECT_EQ(std::memcmp(Queue.GetElements(), Literal.Elements().data(),
                        sizeof(TQueueElement) * Literal.Size()),
            0);
}

}  // namespace
