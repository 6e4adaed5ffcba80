// The writers of results.h without an MPI job: the trial log's rows and
// its error paths, the atomic replacement of a file, and the content of the
// result and error documents.
#include "outputs/atomic_file.h"
#include "outputs/result_document.h"
#include "outputs/trial_log.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "exception.h"
#include "support/expect_exception.h"
#include "samples/problem.h"
#include "objectives/catalogue.h"
#include "support/test_support.h"

namespace {

using testsupport::ReadFile;
using testsupport::Split;

using nlohmann::json;

// Names in a directory, without "." and "..".
std::vector<std::string> ListDir(const std::string& Dir) {
  std::vector<std::string> Names;
  DIR* d = opendir(Dir.c_str());
  // A directory that cannot be opened gives the same empty list as an empty one. The names come in
  // no set order, so callers here expect one name at most.
  if (d == nullptr) return Names;
  while (dirent* e = readdir(d)) {
    const std::string Name = e->d_name;
    if (Name != "." && Name != "..") Names.push_back(Name);
  }
  closedir(d);
  return Names;
}

// Gives each test a new directory under /tmp and removes it with all its contents afterwards, so
// files of one test cannot reach another.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char Template[] = "/tmp/pelvaro-results-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    Dir = Template;
  }
  void TearDown() override {
    // The path goes to the shell unquoted, which works because the template and what mkdtemp fills
    // in hold no blanks or shell operators.
    const std::string Command = "rm -rf " + Dir;
    ASSERT_EQ(std::system(Command.c_str()), 0);
  }
  std::string Dir;
};

// Builds a trial from plain numbers. x and y are stored as given, with no mapping between them, so
// tests can pair any values they like.
TTrial MakeTrial(double x, std::vector<double> y, double Value, int Index,
                 int NumOfTrials) {
  TTrial t;
  t.x = x;
  // Coordinates beyond those given become -99, so a writer that goes past the dimension shows a
  // number that no test expects.
  for (int j = 0; j < MaxDimension; j++)
    t.y[j] = j < static_cast<int>(y.size()) ? y[j] : -99;
  t.FuncValue[0] = Value;
  t.index = Index;
  t.NumOfTrials = NumOfTrials;
  return t;
}

// ------------------------------------------------------------ trial log

// Two iterations of awkward values: digits that need all 17 places, a
// subnormal, a trial without a value, a non-finite objective value.
const std::vector<std::vector<TTrial>> Iterations = {
    {MakeTrial(0.1, {1.0 / 3, -2.5e-310, 7}, -1.0 / 7, 0, 1),
     MakeTrial(0.7, {0.5, 1e300, -0.0}, 1.7e308, NoIndex, 4)},
    {MakeTrial(0.25, {3, 2, 1}, std::numeric_limits<double>::infinity(),
               NoIndex, 1),
     MakeTrial(std::nextafter(1.0, 0.0), {0.1, 0.2, 0.3}, 42, 0, 6)}};

// The header for N = 3; the y columns follow N, so a log with N = 2 has no y3.
const char* const Header = "trial,iteration,x,y1,y2,y3,value,evaluations";

// Joins the scratch directory with a parameter, the buffer size in bytes that the test hands to
// the log.
class TrialLogTest : public ScratchDir,
                     public ::testing::WithParamInterface<std::size_t> {};

// Every field reads back as the exact double it was; the counters run on;
// the file is the same whatever the buffer size (1 byte: written out after
// every iteration).
TEST_P(TrialLogTest, RowsReadBackExactly) {
  const std::string Path = Dir + "/trials.csv";
  {
    // The inner block destroys the log before the file is read, so the checks below see its final
    // state.
    TTrialLog Log(Path, 3, GetParam());
    for (std::size_t k = 0; k < Iterations.size(); k++)
      Log.Append(Iterations[k].data(), static_cast<int>(Iterations[k].size()),
                 static_cast<int>(k) + 1);
    EXPECT_EQ(Log.GetNumOfRows(), 4);
    // The sum of NumOfTrials over the four trials: 1 + 4 + 1 + 6 = 12.
    EXPECT_EQ(Log.GetEvaluations(), 12);
    Log.Close();
  }
  const std::vector<std::string> Lines = Split(ReadFile(Path), '\n');
  ASSERT_EQ(Lines.size(), 6u);  // header, four rows, the empty tail
  EXPECT_EQ(Lines[0], Header);
  EXPECT_EQ(Lines[5], "");
  // The last column is a running total over all iterations, not the trial's own count: 1, 1 + 4 =
  // 5, 5 + 1 = 6, 6 + 6 = 12.
  const long long Cumulative[] = {1, 5, 6, 12};
  int Row = 0;
  for (std::size_t k = 0; k < Iterations.size(); k++)
    for (const TTrial& t : Iterations[k]) {
      const std::vector<std::string> f = Split(Lines[Row + 1], ',');
      ASSERT_EQ(f.size(), 8u) << Lines[Row + 1];
      EXPECT_EQ(f[0], std::to_string(Row + 1));
      EXPECT_EQ(f[1], std::to_string(k + 1));
      // Compared without a tolerance: the log has to print enough digits for strtod to return the
      // same double.
      EXPECT_EQ(std::strtod(f[2].c_str(), nullptr), t.x);
      for (int j = 0; j < 3; j++) {
        const double y = std::strtod(f[3 + j].c_str(), nullptr);
        EXPECT_EQ(y, t.y[j]);
        // -0.0 == 0.0 is true, so the comparison above would miss a lost minus sign on the third
        // coordinate of the second trial.
        EXPECT_EQ(std::signbit(y), std::signbit(t.y[j]));
      }
      // Trials marked NoIndex are left out here, since the text need not match what FuncValue
      // holds; their two rows are checked after the loop.
      if (t.index >= 0) {
        EXPECT_EQ(std::strtod(f[6].c_str(), nullptr), t.FuncValue[0]);
      }
      EXPECT_EQ(f[7], std::to_string(Cumulative[Row]));
      Row++;
    }
  // No value: "nan"; the objective's own infinity is kept.
  EXPECT_EQ(Split(Lines[2], ',')[6], "nan");
  // Both rows carry NoIndex. The first stores the finite 1.7e308 and prints "nan", the second
  // stores infinity and prints "inf", so the index alone does not settle the text.
  EXPECT_EQ(Split(Lines[3], ',')[6], "inf");
}

// From a buffer that the first row overflows to one of 16 MiB (16 << 20 bytes) that holds the
// whole log until it is closed.
INSTANTIATE_TEST_SUITE_P(BufferSizes, TrialLogTest,
                         ::testing::Values(std::size_t{1}, std::size_t{200},
                                           std::size_t{16} << 20));

TEST_F(ScratchDir, TrialLogKeepsRowsUntilTheBufferIsFull) {
  const std::string Path = Dir + "/trials.csv";
  // 1 << 20 is 1 MiB, far more than two rows need, so Append has no cause to write.
  TTrialLog Log(Path, 3, 1 << 20);
  Log.Append(Iterations[0].data(), 2, 1);
  // Nothing written yet: the rows wait in memory.
  EXPECT_EQ(ReadFile(Path), "");
  Log.Flush();
  // Four pieces: the header, two rows and the empty text after the last line break. The header
  // waits in the buffer with the rows.
  EXPECT_EQ(Split(ReadFile(Path), '\n').size(), 4u);
}

TEST_F(ScratchDir, TrialLogIsWrittenOutWhenDestroyed) {
  const std::string Path = Dir + "/trials.csv";
  {
    TTrialLog Log(Path, 3);
    // Neither Flush nor Close is called: the end of the block has to write the rows, here with the
    // default buffer size.
    Log.Append(Iterations[1].data(), 2, 1);
  }
  EXPECT_EQ(Split(ReadFile(Path), '\n').size(), 4u);
}

TEST_F(ScratchDir, TrialLogEmptiesAnEarlierFile) {
  const std::string Path = Dir + "/trials.csv";
  // The temporary stream is closed at the end of this statement, so the old rows are on disk
  // before the log opens the file.
  std::ofstream(Path) << "old rows\nold rows\n";
  // Closing a log that got no rows still writes the header, so an empty search leaves a
  // well-formed table.
  TTrialLog(Path, 2).Close();
  EXPECT_EQ(ReadFile(Path), "trial,iteration,x,y1,y2,value,evaluations\n");
}

TEST(TrialLogErrors, AreReportedWithThePath) {
  ExpectException(
      [] { TTrialLog("/nonexistent-pelvaro-dir/t.csv", 2); },
      "TTrialLog::TTrialLog",
      "Cannot open trial log /nonexistent-pelvaro-dir/t.csv: No such "
      "file or directory");
  // /dev/null can be opened, so the dimension is the one thing left to refuse. The two calls stand
  // just outside the range, at 0 and at MaxDimension + 1.
  ExpectException([] { TTrialLog("/dev/null", 0); }, "TTrialLog::TTrialLog",
                  "N is out of range");
  ExpectException([] { TTrialLog("/dev/null", MaxDimension + 1); },
                  "TTrialLog::TTrialLog", "N is out of range");
  // A full device refuses the rows when the buffer is written out.
  ExpectException(
      [] {
        // With a buffer of one byte Append itself writes, and the error comes from there. The log
        // is then destroyed while the exception is in flight, so its destructor must not throw a
        // second one.
        TTrialLog Log("/dev/full", 3, 1);
        Log.Append(Iterations[0].data(), 2, 1);
      },
      "TTrialLog::Flush",
      "Cannot write trial log /dev/full: No space left on device");
  ExpectException(
      [] {
        // The default buffer takes both rows without writing, so the failure first appears in
        // Close, still reported under the name of Flush.
        TTrialLog Log("/dev/full", 3);
        Log.Append(Iterations[0].data(), 2, 1);
        Log.Close();
      },
      "TTrialLog::Flush",
      "Cannot write trial log /dev/full: No space left on device");
}

// A named pipe without a reader must be refused at once, never waited on.
TEST_F(ScratchDir, TrialLogRefusesAPipeWithoutAReader) {
  const std::string Path = Dir + "/t.csv";
  // Opening a pipe for writing normally blocks until a reader comes. The expected text is that of
  // ENXIO, which a non-blocking open for writing gives instead.
  ASSERT_EQ(mkfifo(Path.c_str(), 0600), 0);
  ExpectException(
      [&] { TTrialLog(Path, 2); }, "TTrialLog::TTrialLog",
      "Cannot open trial log " + Path + ": No such device or address");
}

// ------------------------------------------------------------ atomic write

TEST_F(ScratchDir, AtomicWriteReplacesTheFileAndLeavesNothingElse) {
  const std::string Path = Dir + "/result.json";
  // Longer than the new text, so writing over the old bytes in place without truncation would
  // leave a tail behind.
  std::ofstream(Path) << "an older, longer content of the file\n";
  // The mask belongs to the whole process and decides the mode checked below: 0666 without 022 is
  // 0644. It is fixed for the call and then put back.
  const mode_t Old = umask(022);
  writeFileAtomically(Path, "{\"new\": 1}\n");
  umask(Old);
  EXPECT_EQ(ReadFile(Path), "{\"new\": 1}\n");
  EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"result.json"});
  struct stat Info;
  ASSERT_EQ(stat(Path.c_str(), &Info), 0);
  // A temporary file made by mkstemp has mode 0600; the result must end with the ordinary mode of
  // a new file instead.
  EXPECT_EQ(Info.st_mode & 0777, 0644u);
}

TEST_F(ScratchDir, AtomicWriteInTheWorkingDirectory) {
  char Old[4096];
  ASSERT_NE(getcwd(Old, sizeof Old), nullptr);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  // A bare name has no directory part, so the place for the temporary file cannot be cut from the
  // path.
  writeFileAtomically("plain.json", "text");
  // Back to the old directory before TearDown removes this one, and so that later tests do not run
  // in a deleted directory.
  ASSERT_EQ(chdir(Old), 0);
  EXPECT_EQ(ReadFile(Dir + "/plain.json"), "text");
}

TEST_F(ScratchDir, FailedAtomicWriteLeavesTheDirectoryAsItWas) {
  // The destination is a directory: the rename must fail, and neither the
  // directory nor a temporary file may be left changed or behind.
  const std::string Path = Dir + "/taken";
  ASSERT_EQ(mkdir(Path.c_str(), 0755), 0);
  ExpectException([&] { writeFileAtomically(Path, "x"); },
                  "writeFileAtomically",
                  "Cannot write " + Path + ": Is a directory");
  EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"taken"});
  // Here the parent directory is missing, so the write fails without a destination to rename onto;
  // the message names the requested path, not a temporary one.
  ExpectException(
      [&] { writeFileAtomically(Dir + "/no/such/dir/f.json", "x"); },
      "writeFileAtomically",
      "Cannot write " + Dir + "/no/such/dir/f.json: No such file or directory");
}

// ------------------------------------------------------------- documents

TSearchOutcome Outcome(std::vector<double> y, double Value, int Index = 0) {
  // A finished search with fixed figures; a test varies the point, the value and the index. An
  // Index of NoIndex makes it a search that found no value.
  TSearchOutcome o;
  o.Best = MakeTrial(0.5, y, Value, Index, 1);
  o.IterationCount = 120;
  o.NumPoints = 3;
  o.NumberOfTrials = 5000;
  o.SolveTime = 1.25;
  o.Stop = TStopReason::Budget;
  o.AchievedAccuracy = 0.003;
  return o;
}

TEST(ResultDocument, HoldsTheRunAndTheVerdictOfTheSample) {
  TRunConfig Run;
  Run.Search.Dimension = 2;
  Run.Search.DimInTaskLevel[0] = 2;
  Run.Search.Eps[0] = 0.001;
  const TSampleProblem Sample(2, rastrigin);
  const json d =
      json::parse(resultDocument(Run, &Sample, Outcome({0.01, -0.03}, 0.25)));
  EXPECT_EQ(d["format"], "pelvaro-result");
  EXPECT_EQ(d["status"], "complete");
  EXPECT_EQ(d["best"]["value"], 0.25);
  EXPECT_EQ(d["best"]["point"], json::array({0.01, -0.03}));
  EXPECT_EQ(d["iterations"], 120);
  // Points are iterations times points per iteration: 120 * 3 = 360. They are counted apart from
  // the 5000 trials.
  EXPECT_EQ(d["points"], 360);
  EXPECT_EQ(d["trials"], 5000);
  EXPECT_EQ(d["solve_time"], 1.25);
  EXPECT_EQ(d["stop"], "budget");
  EXPECT_EQ(d["parameters"]["dim_in_level"], json::array({2}));
  EXPECT_EQ(d["parameters"]["eps"], json::array({0.001}));
  // Not set by this test: the document also reports parameters left at their defaults.
  EXPECT_EQ(d["parameters"]["r"], 2.3);
  EXPECT_EQ(d["problem"]["name"], "rastrigin");
  EXPECT_EQ(d["problem"]["option"], "-Problem");
  EXPECT_EQ(d["problem"]["lower"], json::array({-2.2, -2.2}));
  EXPECT_EQ(d["problem"]["upper"], json::array({1.8, 1.8}));
  EXPECT_EQ(d["problem"]["minimizer"], json::array({0.0, 0.0}));
  EXPECT_EQ(d["problem"]["minimum"], 0.0);
  EXPECT_EQ(d["problem"]["criterion"]["half_width"], 0.04);
  // The minimizer is the origin, so the largest coordinate distance is max(0.01, 0.03) = 0.03. The
  // Euclidean one is sqrt(0.0001 + 0.0009) = sqrt(0.001), compared with a small tolerance for
  // rounding.
  EXPECT_EQ(d["distance_to_minimizer"]["inf"], 0.03);
  EXPECT_DOUBLE_EQ(d["distance_to_minimizer"]["euclidean"].get<double>(),
                   std::sqrt(0.001));
  EXPECT_EQ(d["value_gap"], 0.25);
  // Both coordinates lie within the half-width 0.04. Below, 0.0401 in one of them is enough to
  // turn the verdict, although the other is exact.
  EXPECT_EQ(d["solved"], true);
  EXPECT_FALSE(d.contains("solved_box"));
  // Just outside the vicinity in one coordinate.
  const json Far =
      json::parse(resultDocument(Run, &Sample, Outcome({0.0401, 0}, 0.5)));
  EXPECT_EQ(Far["solved"], false);
}

TEST(ResultDocument, WithoutAValueOrAProblemSaysNull) {
  TRunConfig Run;
  const json d =
      json::parse(resultDocument(Run, nullptr, Outcome({1, 2}, 7, NoIndex)));
  // The outcome does hold the point {1, 2} and the value 7, but NoIndex marks them as meaningless,
  // so neither may reach the document.
  EXPECT_TRUE(d["best"]["value"].is_null());
  EXPECT_TRUE(d["best"]["point"].is_null());
  EXPECT_TRUE(d["solved"].is_null());
  EXPECT_TRUE(d["distance_to_minimizer"].is_null());
  // Without a problem object the entry comes from the configuration alone: the default name is
  // there, the minimizer is not.
  EXPECT_EQ(d["problem"]["value"], "rastrigin");
  EXPECT_FALSE(d["problem"].contains("minimizer"));
}

TEST(ResultDocument, DescribesTheProcessTree) {
  TRunConfig Run;
  Run.Search.NumOfTaskLevels = 3;
  const int Dims[] = {2, 1, 1}, Children[] = {2, 3, 0};
  for (int k = 0; k < 3; k++) {
    Run.Search.DimInTaskLevel[k] = Dims[k];
    Run.Search.ChildInProcLevel[k] = Children[k];
  }
  const json t = json::parse(
      resultDocument(Run, nullptr, Outcome({0}, 0)))["process_tree"];
  // Each level has the processes of the level above times their children: 1, then 1 * 2 = 2, then
  // 2 * 3 = 6, together 9.
  EXPECT_EQ(t["processes"], 9);
  ASSERT_EQ(t["levels"].size(), 3u);
  // First and last rank of each level, both included. Ranks are numbered level by level: 0, then 1
  // to 2, then 3 to 8.
  const int Ranks[3][2] = {{0, 0}, {1, 2}, {3, 8}};
  // First and last coordinate of each level, counted from 0: dimensions 2, 1 and 1 take 0 to 1,
  // then 2, then 3.
  const int Coordinates[3][2] = {{0, 1}, {2, 2}, {3, 3}};
  for (int k = 0; k < 3; k++) {
    const json& l = t["levels"][k];
    EXPECT_EQ(l["level"], k);
    EXPECT_EQ(l["dims"], Dims[k]);
    EXPECT_EQ(l["children_per_process"], Children[k]);
    EXPECT_EQ(l["ranks"], json::array({Ranks[k][0], Ranks[k][1]}));
    EXPECT_EQ(l["coordinates"],
              json::array({Coordinates[k][0], Coordinates[k][1]}));
  }
  EXPECT_EQ(t["levels"][1]["processes"], 2);
  EXPECT_EQ(t["levels"][2]["processes"], 6);
}

TEST(ResultDocument, NamesEveryStopReason) {
  const std::pair<TStopReason, const char*> Cases[] = {
      {TStopReason::Accuracy, "accuracy"},
      {TStopReason::Budget, "budget"},
      {TStopReason::Precision, "precision"}};
  for (const auto& c : Cases) {
    TSearchOutcome o = Outcome({0}, 0);
    // Outcome sets Budget, so the reason under test has to replace it.
    o.Stop = c.first;
    EXPECT_EQ(
        json::parse(resultDocument(TRunConfig(), nullptr, o))["stop"],
        c.second);
  }
}

// The test classes' own criteria decide the verdict; GKLS adds its
// Delta-box test.
TEST(ResultDocument, UsesTheCriterionOfTheClass) {
  TRunConfig Run;
  Run.Search.Dimension = 2;
  Run.Objective.Problem = "gkls-2d-simple:1";
  Run.Objective.DataDir = DATA_DIR;
  const std::unique_ptr<TProblem> Gkls = makeProblem(Run.Objective, 2);
  double Star[MaxDimension];
  // The offsets below are taken from the problem's own minimizer, so the test does not depend on
  // where this function has it.
  Gkls->GetMinimizer(Star);
  // An offset of 0.019 passes and 0.021 fails. The second would pass the 0.04 of the Rastrigin
  // sample, so the limit must come from the problem's class.
  const json Near = json::parse(resultDocument(
      Run, Gkls.get(), Outcome({Star[0] + 0.019, Star[1]}, -0.9)));
  EXPECT_EQ(Near["solved"], true);
  EXPECT_EQ(Near["solved_box"], true);
  EXPECT_EQ(Near["problem"]["data_dir"], DATA_DIR);
  EXPECT_EQ(Near["problem"]["minimum"], -1.0);
  const json Far = json::parse(resultDocument(
      Run, Gkls.get(), Outcome({Star[0], Star[1] - 0.021}, -0.9)));
  EXPECT_EQ(Far["solved"], false);
  EXPECT_EQ(Far["solved_box"], false);
}

TEST(ErrorDocument, HoldsTheErrorAndSurvivesBadText) {
  TRunConfig Run;
  Run.Search.NumOfTaskLevels = 7;  // a refused command line: no tree to describe
  // The byte 0xff never occurs in UTF-8, which JSON text must be. The writer has to replace it, or
  // the error report itself would fail.
  Run.Objective.Plugin = "./lib\xff.so";
  const json d =
      json::parse(errorDocument(Run, nullptr, "cmdline.cpp", 42,
                                "parseArguments", "Wrong number of process\n"));
  EXPECT_EQ(d["status"], "error");
  EXPECT_EQ(d["error"]["file"], "cmdline.cpp");
  EXPECT_EQ(d["error"]["line"], 42);
  EXPECT_EQ(d["error"]["function"], "parseArguments");
  EXPECT_EQ(d["error"]["description"], "Wrong number of process\n");
  // The tree is left out as null, yet the refused level count still appears among the parameters,
  // where it helps to explain the error.
  EXPECT_TRUE(d["process_tree"].is_null());
  EXPECT_EQ(d["parameters"]["levels"], 7);
  EXPECT_EQ(d["problem"]["option"], "-Plugin");
  EXPECT_EQ(d["problem"]["value"], "./lib\xEF\xBF\xBD.so");  // U+FFFD
  EXPECT_FALSE(d.contains("best"));
}

// ---------------------------------------------------------- run outputs

TEST_F(ScratchDir, RunOutputsOfOtherProcessesWriteNothing) {
  TOutputConfig Options;
  Options.ResultFile = Dir + "/r.json";
  Options.TrialLog = Dir + "/t.csv";
  // false marks a process that does not write. Start and Fail may still be called on it and must
  // leave both configured files uncreated.
  TRunOutputs Outputs(Options, false);
  Outputs.Start(2);
  EXPECT_EQ(Outputs.GetTrialLog(), nullptr);
  Outputs.Fail(TRunConfig(), nullptr, "f", 1, "g", "h");
  EXPECT_TRUE(ListDir(Dir).empty());
}

TEST_F(ScratchDir, RunOutputsStartRemovesAnEarlierResult) {
  TOutputConfig Options;
  Options.ResultFile = Dir + "/r.json";
  // A leftover of an earlier run that says "complete"; if this run died early, a reader could take
  // it for the new result.
  std::ofstream(Options.ResultFile) << "{\"status\": \"complete\"}\n";
  TRunOutputs Outputs(Options, true);
  Outputs.Start(2);
  // After the start the file is this run's or absent, never the last one's.
  EXPECT_TRUE(ListDir(Dir).empty());
  // Fail writes the error document to the same path as a result, so whoever reads that file learns
  // of the failure there.
  Outputs.Fail(TRunConfig(), nullptr, "f.cpp", 3, "main", "broken");
  EXPECT_EQ(json::parse(ReadFile(Options.ResultFile))["error"]["description"],
            "broken");
}

TEST_F(ScratchDir, RunOutputsRefuseAPlaceThatTakesNoFile) {
  TOutputConfig Options;
  // The parent directory does not exist. Start must report this before the search, not after the
  // computing time is spent.
  Options.ResultFile = Dir + "/missing/r.json";
  TRunOutputs Outputs(Options, true);
  ExpectException(
      [&] { Outputs.Start(2); }, "TRunOutputs::Start",
      "Cannot write " + Options.ResultFile + ": No such file or directory");
}

}  // namespace
