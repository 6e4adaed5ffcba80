// The trial log without an MPI job: its rows read back exactly whatever the
// buffer, when the rows reach the file, and its error paths.
#include "outputs/trial_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "exception.h"
#include "outputs/trials.h"
#include "support/expect_exception.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::Split;

using TrialLogFileTest = testsupport::TScratchTest;

// Two iterations of awkward values: digits that need all 17 places, a
// subnormal, a trial without a value, a non-finite objective value.
const std::vector<std::vector<TTrial>> Iterations = {
    {MakeTrial(0.1, {1.0 / 3, -2.5e-310, 7}, -1.0 / 7, 0, 1),
     MakeTrial(0.7, {0.5, 1e300, -0.0}, 1.7e308, NoIndex, 4)},
    {MakeTrial(0.25, {3, 2, 1}, std::numeric_limits<double>::infinity(),
               NoIndex, 1),
     MakeTrial(std::nextafter(1.0, 0.0), {0.1, 0.2, 0.3}, 42, 0, 6)}};

const char* const Header = "trial,iteration,x,y1,y2,y3,value,evaluations";

class TrialLogTest : public testsupport::TScratchTest,
                     public ::testing::WithParamInterface<std::size_t> {};

// Every field reads back as the exact double it was; the counters run on;
// the file is the same whatever the buffer size (1 byte: written out after
// every iteration).
TEST_P(TrialLogTest, RowsReadBackExactly) {
  const std::string Path = Dir + "/trials.csv";
  {
    TTrialLog Log(Path, 3, GetParam());
    for (std::size_t k = 0; k < Iterations.size(); k++)
      Log.Append(Iterations[k].data(), static_cast<int>(Iterations[k].size()),
                 static_cast<int>(k) + 1);
    EXPECT_EQ(Log.GetNumOfRows(), 4);
    EXPECT_EQ(Log.GetEvaluations(), 12);
    Log.Close();
  }
  const std::vector<std::string> Lines = Split(ReadFile(Path), '\n');
  ASSERT_EQ(Lines.size(), 6u);  // header, four rows, the empty tail
  EXPECT_EQ(Lines[0], Header);
  EXPECT_EQ(Lines[5], "");
  const long long Cumulative[] = {1, 5, 6, 12};
  int Row = 0;
  for (std::size_t k = 0; k < Iterations.size(); k++)
    for (const TTrial& t : Iterations[k]) {
      const std::vector<std::string> f = Split(Lines[Row + 1], ',');
      ASSERT_EQ(f.size(), 8u) << Lines[Row + 1];
      EXPECT_EQ(f[0], std::to_string(Row + 1));
      EXPECT_EQ(f[1], std::to_string(k + 1));
      EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), t.x);
      for (int j = 0; j < 3; j++) {
        const double y = std::strtod(f[3 + j].c_str(), nullptr);
        EXPECT_EQ(y, t.y[j]);
        EXPECT_EQ(std::signbit(y), std::signbit(t.y[j]));
      }
      if (t.index >= 0) {
        EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), t.FuncValue[0]);
      }
      EXPECT_EQ(f[7], std::to_string(Cumulative[Row]));
      Row++;
    }
  // No value: "nan"; the objective's own infinity is kept.
  EXPECT_EQ(Split(Lines[2], ',')[6], "nan");
  EXPECT_EQ(Split(Lines[3], ',')[6], "inf");
}

INSTANTIATE_TEST_SUITE_P(BufferSizes, TrialLogTest,
                         ::testing::Values(std::size_t{1}, std::size_t{200},
                                           std::size_t{16} << 20));

TEST_F(TrialLogFileTest, KeepsRowsUntilTheBufferIsFull) {
  const std::string Path = Dir + "/trials.csv";
  TTrialLog Log(Path, 3, 1 << 20);
  Log.Append(Iterations[0].data(), 2, 1);
  // Nothing written yet: the rows wait in memory.
  EXPECT_EQ(ReadFile(Path), "");
  Log.Flush();
  EXPECT_EQ(Split(ReadFile(Path), '\n').size(), 4u);
}

TEST_F(TrialLogFileTest, IsWrittenOutWhenDestroyed) {
  const std::string Path = Dir + "/trials.csv";
  {
    TTrialLog Log(Path, 3);
    Log.Append(Iterations[1].data(), 2, 1);
  }
  EXPECT_EQ(Split(ReadFile(Path), '\n').size(), 4u);
}

TEST_F(TrialLogFileTest, EmptiesAnEarlierFile) {
  const std::string Path = Dir + "/trials.csv";
  std::ofstream(Path) << "old rows\nold rows\n";
  TTrialLog(Path, 2).Close();
  EXPECT_EQ(ReadFile(Path), "trial,iteration,x,y1,y2,value,evaluations\n");
}

TEST(TrialLogErrors, AreReportedWithThePath) {
  ExpectException(
      [] { TTrialLog("/nonexistent-pelvaro-dir/t.csv", 2); },
      "TTrialLog::TTrialLog",
      "Cannot open trial log /nonexistent-pelvaro-dir/t.csv: No such "
      "file or directory");
  ExpectException([] { TTrialLog("/dev/null", 0); }, "TTrialLog::TTrialLog",
                  "N is out of range");
  ExpectException([] { TTrialLog("/dev/null", MaxDimension + 1); },
                  "TTrialLog::TTrialLog", "N is out of range");
  // A full device refuses the rows when the buffer is written out.
  ExpectException(
      [] {
        TTrialLog Log("/dev/full", 3, 1);
        Log.Append(Iterations[0].data(), 2, 1);
      },
      "TTrialLog::Flush",
      "Cannot write trial log /dev/full: No space left on device");
  ExpectException(
      [] {
        TTrialLog Log("/dev/full", 3);
        Log.Append(Iterations[0].data(), 2, 1);
        Log.Close();
      },
      "TTrialLog::Flush",
      "Cannot write trial log /dev/full: No space left on device");
}

// A named pipe without a reader must be refused at once, never waited on.
TEST_F(TrialLogFileTest, RefusesAPipeWithoutAReader) {
  const std::string Path = Dir + "/t.csv";
  ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
  ExpectException(
      [&] { TTrialLog(Path, 2); }, "TTrialLog::TTrialLog",
      "Cannot open trial log " + Path + ": No such device or address");
}

}  // namespace
