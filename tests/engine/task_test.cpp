// TTask: the checks of its construction and of SetFixed, and its copies.
#include "task.h"

#include <gtest/gtest.h>

#include <string>

#include "exception.h"

namespace {

double Zero(const double*) { return 0; }
double One(const double*) { return 1; }

struct TTaskCase {
  int N, FreeN, NumOfFunc;
  bool NullA, NullB, NullFuncs;
  const char* Message;  // nullptr: construction succeeds
};

void PrintTo(const TTaskCase& c, std::ostream* os) {
  *os << "N=" << c.N << " FreeN=" << c.FreeN << " NumOfFunc=" << c.NumOfFunc;
  if (c.NullA) *os << " A=null";
  if (c.NullB) *os << " B=null";
  if (c.NullFuncs) *os << " Funcs=null";
}

class TaskConstructionTest : public ::testing::TestWithParam<TTaskCase> {};

TEST_P(TaskConstructionTest, ChecksInOrder) {
  const TTaskCase& c = GetParam();
  const double A[5] = {0, 0, 0, 0, 0}, B[5] = {1, 1, 1, 1, 1};
  const TaskFunction F[MaxNumOfFunc] = {Zero, One, Zero, One, Zero};
  auto Build = [&] {
    TTask Task(c.N, c.FreeN, c.NumOfFunc, c.NullA ? nullptr : A,
               c.NullB ? nullptr : B, c.NullFuncs ? nullptr : F);
    EXPECT_EQ(Task.GetFixedN(), 0);
  };
  if (c.Message == nullptr) {
    EXPECT_NO_THROW(Build());
    return;
  }
  try {
    Build();
    FAIL() << "no exception";
  } catch (const TException& e) {
    EXPECT_STREQ(e.GetFunction(), "TTask::TTask");
    EXPECT_STREQ(e.GetDescription(), c.Message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TaskConstructionTest,
    ::testing::Values(
        TTaskCase{5, 5, 1, false, false, false, nullptr},
        TTaskCase{1, 1, 1, false, false, false, nullptr},
        TTaskCase{21, 1, 1, false, false, false, "N is out of range"},
        TTaskCase{0, 0, 1, false, false, false, "N is out of range"},
        TTaskCase{4, 4, 1, false, false, false, nullptr},
        TTaskCase{4, 5, 1, false, false, false, "FreeN is out of range"},
        TTaskCase{4, 0, 1, false, false, false, "FreeN is out of range"},
        TTaskCase{4, 2, MaxNumOfFunc, false, false, false, nullptr},
        TTaskCase{4, 2, MaxNumOfFunc + 1, false, false, false,
                  "NumOfFunc is out of range"},
        TTaskCase{4, 2, 0, true, false, false, "NumOfFunc is out of range"},
        TTaskCase{4, 2, 1, true, true, false, "Pointer A is NULL"},
        TTaskCase{4, 2, 1, false, true, true, "Pointer B is NULL"},
        TTaskCase{4, 2, 1, false, false, true, "Pointer Funcs is NULL"}));

TEST(TaskTest, CopiesItsInputs) {
  double A[5] = {-1, -2, -3, -4, -5}, B[5] = {1, 2, 3, 4, 5};
  TaskFunction F[1] = {Zero};
  TTask Task(4, 2, 1, A, B, F);
  A[0] = 100;
  B[3] = 100;
  F[0] = One;
  EXPECT_EQ(Task.GetA()[0], -1);
  EXPECT_EQ(Task.GetB()[3], 4);
  EXPECT_EQ(Task.GetFuncs()[0], &Zero);
  EXPECT_EQ(Task.GetN(), 4);
  EXPECT_EQ(Task.GetFreeN(), 2);
  EXPECT_EQ(Task.GetNumOfFunc(), 1);

  double Fixed[2] = {0.25, 0.5};
  Task.SetFixed(2, Fixed);
  Fixed[0] = 9;
  EXPECT_EQ(Task.GetFixedN(), 2);
  EXPECT_EQ(Task.GetFixedY()[0], 0.25);
  EXPECT_EQ(Task.GetFixedY()[1], 0.5);
  Task.SetFixed(0, Fixed);
  EXPECT_EQ(Task.GetFixedN(), 0);
  EXPECT_EQ(Task.GetFixedY()[0], 0.25);  // a count of 0 copies nothing
}

TEST(TaskTest, SetFixedRefusesNullAndCountsOutsideTheLevelsAbove) {
  const double A[5] = {0}, B[5] = {1, 1, 1, 1, 1}, Fixed[5] = {0};
  const TaskFunction F[1] = {Zero};
  TTask Task(4, 2, 1, A, B, F);
  struct {
    int Count;
    const double* Values;
    const char* Message;
  } Cases[] = {{0, nullptr, "Pointer FixedY is NULL"},
               {-1, Fixed, "FixedN is out of range"},
               {3, Fixed, "FixedN is out of range"},
               {3, nullptr, "Pointer FixedY is NULL"}};
  for (const auto& c : Cases) {
    try {
      Task.SetFixed(c.Count, c.Values);
      ADD_FAILURE() << "no exception for " << c.Count;
    } catch (const TException& e) {
      EXPECT_STREQ(e.GetFunction(), "TTask::SetFixed");
      EXPECT_STREQ(e.GetDescription(), c.Message);
    }
  }
  EXPECT_EQ(Task.GetFixedN(), 0);
  EXPECT_NO_THROW(Task.SetFixed(2, Fixed));
}

}  // namespace
