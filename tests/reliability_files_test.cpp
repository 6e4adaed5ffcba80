// pelvaro against hostile files: a working directory it cannot write, a
// state file "current_state.dat" or results file "optim.dat" that is a
// directory, read-only or a named pipe, a full disk, and a console that
// cannot be written. The search must still run to its report (a state or
// results file it cannot write is skipped), never crash or hang, never
// write anything but whole records in order, and "optim.dat" is only ever
// appended to.
//
// Running as root, permission bits stop nothing, so read-only places are
// made with mounts: a read-only tmpfs for a directory, a read-only bind
// mount of a file onto itself for a file, and a tmpfs of 64 KiB for a full
// disk. Without root, permission bits serve for the first two and the full
// disk is skipped; where mounting is refused the test says so and skips.
//
// Borrows the job runner of reliability_job.h, the program and the results
// file driver.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "reliability_job.h"

namespace reliability {
namespace {

bool IsRoot() { return geteuid() == 0; }

// A mount that is undone when the object goes.
class TMount {
 public:
  TMount() = default;
  ~TMount() {
    if (!Target.empty()) umount2(Target.c_str(), MNT_DETACH);
  }
  TMount(const TMount&) = delete;
  TMount& operator=(const TMount&) = delete;

  // A tmpfs of 64 KiB on Dir, read-only when asked. Returns the reason of a
  // refusal, empty text on success.
  std::string Tmpfs(const std::string& Dir, bool ReadOnly) {
    if (mount("tmpfs", Dir.c_str(), "tmpfs", ReadOnly ? MS_RDONLY : 0,
              "size=64k") != 0)
      return std::string("mounting a tmpfs is not permitted here: ") +
             std::strerror(errno);
    Target = Dir;
    return "";
  }

  // Path bound onto itself, then made read-only.
  std::string ReadOnlyBind(const std::string& Path) {
    if (mount(Path.c_str(), Path.c_str(), nullptr, MS_BIND, nullptr) != 0)
      return std::string("bind mounts are not permitted here: ") +
             std::strerror(errno);
    Target = Path;
    if (mount(nullptr, Path.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
              nullptr) != 0)
      return std::string("read-only remounts are not permitted here: ") +
             std::strerror(errno);
    return "";
  }

 private:
  std::string Target;
};

// A place for one test: the console files in Base, the run in Base/work.
// Removed at the end of a test that passed.
class TPlace {
 public:
  TPlace() : Scratch("files"), Base(Scratch.Path), Work(Base + "/work") {
    if (!Base.empty()) mkdir(Work.c_str(), 0755);
  }

 private:
  const TScratch Scratch;

 public:
  const std::string Base, Work;
};

// Whether a file can be created in Dir (it is removed again).
bool CanCreateIn(const std::string& Dir) {
  const std::string Probe = Dir + "/probe";
  const int Fd = open(Probe.c_str(), O_WRONLY | O_CREAT, 0644);
  if (Fd < 0) return false;
  close(Fd);
  unlink(Probe.c_str());
  return true;
}

bool CanOpenForWriting(const std::string& Path) {
  const int Fd = open(Path.c_str(), O_WRONLY | O_APPEND);
  if (Fd < 0) return false;
  close(Fd);
  return true;
}

// Names in Dir, "." and ".." left out.
std::vector<std::string> Entries(const std::string& Dir) {
  std::vector<std::string> Names;
  if (DIR* d = opendir(Dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        Names.push_back(e->d_name);
    closedir(d);
  }
  return Names;
}

// The solve time is the one figure that differs between runs.
std::string WithoutTimes(const std::string& Text) {
  return std::regex_replace(Text, std::regex("Solve time = [0-9.]+"),
                            "Solve time = T");
}

const std::vector<std::string> kOneLevel = {"-MaxNumOfPoints", "1000_"};
const std::vector<std::string> kTreeOfFour = {
    "-NumOfTaskLevels",  "2",    "-DimInTaskLevel", "2_2_",
    "-ChildInProcLevel", "3_0_", "-MaxNumOfPoints", "40_200_"};

TRunResult RunIn(const TPlace& Place, int Processes, const std::string& Program,
                 const std::vector<std::string>& Args) {
  return RunToEnd(MpiCommand(Processes, Program, Args), Place.Work, Place.Base,
                  90);
}

// -------------------------------------------------------------------------
// The working directory and the state file.

struct TTreeCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
};

void PrintTo(const TTreeCase& c, std::ostream* os) { *os << c.Name; }

class HostileStateTest : public ::testing::TestWithParam<TTreeCase> {};

// Nothing can be written where the job runs: every process fails to empty
// the state file, rank 0 fails to append to it, the search reports anyway.
TEST_P(HostileStateTest, UnwritableWorkingDirectory) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  TMount Mount;
  if (IsRoot()) {
    const std::string Refused = Mount.Tmpfs(Place.Work, true);
    if (!Refused.empty()) GTEST_SKIP() << Refused;
  } else {
    chmod(Place.Work.c_str(), 0555);
  }
  if (CanCreateIn(Place.Work))
    GTEST_SKIP() << "the directory could not be made unwritable";

  const TRunResult Result = RunIn(Place, c.Processes, PELVARO_BINARY, c.Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  EXPECT_TRUE(Entries(Place.Work).empty());
}

// A directory in the state file's place is left alone, contents and all.
TEST_P(HostileStateTest, StateFileIsADirectory) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string State = Place.Work + "/current_state.dat";
  ASSERT_EQ(mkdir(State.c_str(), 0755), 0);
  WriteFile(State + "/inside", "kept\n");

  const TRunResult Result = RunIn(Place, c.Processes, PELVARO_BINARY, c.Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  EXPECT_TRUE(IsDirectory(State));
  EXPECT_EQ(Entries(State), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadFile(State + "/inside"), "kept\n");
}

// A state file that cannot be written keeps what it held.
TEST_P(HostileStateTest, StateFileIsReadOnly) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string State = Place.Work + "/current_state.dat";
  WriteFile(State, "IterationCount = 12345\n");
  TMount Mount;
  if (IsRoot()) {
    const std::string Refused = Mount.ReadOnlyBind(State);
    if (!Refused.empty()) GTEST_SKIP() << Refused;
  } else {
    chmod(State.c_str(), 0444);
  }
  if (CanOpenForWriting(State))
    GTEST_SKIP() << "the file could not be made read-only";

  const TRunResult Result = RunIn(Place, c.Processes, PELVARO_BINARY, c.Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_EQ(ReadFile(State), "IterationCount = 12345\n");
}

// A named pipe that nobody reads: opening it for writing would wait for a
// reader for ever. The job must not hang on it; it is not a file to write.
TEST_P(HostileStateTest, StateFileIsANamedPipe) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string State = Place.Work + "/current_state.dat";
  ASSERT_EQ(mkfifo(State.c_str(), 0644), 0);

  const TRunResult Result =
      RunToEnd(MpiCommand(c.Processes, PELVARO_BINARY, c.Args), Place.Work,
               Place.Base, 30);
  EXPECT_NE(Result.Status, 124) << "the job hung on the named pipe";
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, HostileStateTest,
    ::testing::Values(TTreeCase{"OneProcess", 1, kOneLevel},
                      TTreeCase{"TreeOfFour", 4, kTreeOfFour}),
    [](const ::testing::TestParamInfo<TTreeCase>& Info) {
      return std::string(Info.param.Name);
    });

// The disk fills up while rank 0 appends its state: the search goes on to
// its report, and what reached the disk is the start of what a run with
// room writes, whole blocks in order up to where the space ran out.
TEST(FullDiskTest, StateFileStopsGrowingAndTheSearchReports) {
  if (!IsRoot()) GTEST_SKIP() << "a small tmpfs needs root to mount";
  const std::vector<std::string> Args = {"-MaxNumOfPoints", "3000_"};
  const TPlace Roomy;
  ASSERT_FALSE(Roomy.Base.empty());
  const TRunResult Reference = RunIn(Roomy, 1, PELVARO_BINARY, Args);
  ASSERT_EQ(Reference.Status, 0);
  const std::string Whole = ReadFile(Roomy.Work + "/current_state.dat");
  ASSERT_GT(Whole.size(), 64u * 1024) << "the state would fit on the disk";

  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  TMount Mount;
  const std::string Refused = Mount.Tmpfs(Place.Work, false);
  if (!Refused.empty()) GTEST_SKIP() << Refused;

  const TRunResult Result = RunIn(Place, 1, PELVARO_BINARY, Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_EQ(WithoutTimes(Result.Out), WithoutTimes(Reference.Out));
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  const std::string Cut = ReadFile(Place.Work + "/current_state.dat");
  EXPECT_GT(Cut.size(), 0u);
  EXPECT_LT(Cut.size(), Whole.size());
  EXPECT_EQ(Whole.compare(0, Cut.size(), Cut), 0)
      << "the state on the full disk is not the start of the whole state";
}

// A console that cannot take the report (standard output on /dev/full):
// no crash and no hang; the run still ends by itself.
TEST(FullDiskTest, UnwritableConsoleEndsTheRunQuietly) {
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  TJob Job(MpiCommand(1, PELVARO_BINARY, kOneLevel), Place.Work, "/dev/full",
           Place.Base + "/stderr.txt", 60);
  ASSERT_TRUE(Job.Started());
  const int Status = Job.Wait();
  EXPECT_NE(Status, 124) << "the run hung";
  EXPECT_LT(Status, 128) << "the run died by a signal";
  EXPECT_FALSE(HasSanitizerFinding(ReadFile(Place.Base + "/stderr.txt")));
}

// -------------------------------------------------------------------------
// The results file, written by a process built with IsPrintFile.

// One record: iteration, value, point, the estimate M, trials, time.
const char* const kRecord =
    "Iteration = ([0-9]+)\nmin = ([-0-9.]+) \n((?:x\\[[0-9]\\] = [-0-9.]+ \n)+)"
    "\nM\\[0\\] = [-0-9.]+ \nNumberOfTrials = [0-9]+\nSolve time = [0-9.]+ "
    "\n\n\n";

struct TRecord {
  int Iteration;
  double Min;
  std::string Point;  // the coordinate lines as written
};

// The records of Text; false when anything else stands in it.
bool ParseRecords(const std::string& Text, std::vector<TRecord>* Records) {
  static const std::regex Record(kRecord);
  Records->clear();
  auto At = Text.cbegin();
  std::smatch Match;
  while (At != Text.cend()) {
    if (!std::regex_search(At, Text.cend(), Match, Record,
                           std::regex_constants::match_continuous))
      return false;
    Records->push_back(
        {std::stoi(Match[1]), std::stod(Match[2]), Match[3].str()});
    At = Match[0].second;
  }
  return true;
}

// The value and point lines of the console report, in the file's layout.
TRecord ReportedResult(const std::string& Out) {
  static const std::regex Report(
      "min = ([-0-9.]+) \n((?:x\\[[0-9]\\] = [-0-9.]+ \n)+)\nNumberOfTrials");
  std::smatch Match;
  if (!std::regex_search(Out, Match, Report)) return {-1, 0, ""};
  return {0, std::stod(Match[1]), Match[2].str()};
}

class ResultsFileTest : public ::testing::TestWithParam<TTreeCase> {};

// Two runs after an earlier file: the old text stays at the head, each run
// adds its records after it. Within a run the value falls from record to
// record, and the last record repeats the value and point of the report.
TEST_P(ResultsFileTest, OnlyAppends) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string Optim = Place.Work + "/optim.dat";
  const std::string Earlier = "records of an earlier run\n";
  WriteFile(Optim, Earlier);

  std::vector<std::string> Added;
  TRecord Reported;
  for (int RunNumber = 0; RunNumber < 2; RunNumber++) {
    const std::string Before = ReadFile(Optim);
    const TRunResult Result =
        RunIn(Place, c.Processes, PRINTFILE_DRIVER, c.Args);
    ASSERT_EQ(Result.Status, 0) << Result.Out << Result.Err;
    ASSERT_TRUE(HasReport(Result.Out)) << Result.Out;
    Reported = ReportedResult(Result.Out);
    const std::string After = ReadFile(Optim);
    ASSERT_EQ(After.compare(0, Before.size(), Before), 0)
        << "earlier content was changed";
    Added.push_back(After.substr(Before.size()));
  }
  EXPECT_EQ(ReadFile(Optim).rfind(Earlier, 0), 0u);
  EXPECT_EQ(WithoutTimes(Added[0]), WithoutTimes(Added[1]));

  std::vector<TRecord> Records;
  ASSERT_TRUE(ParseRecords(Added[1], &Records)) << Added[1];
  ASSERT_GE(Records.size(), 2u);
  for (std::size_t i = 1; i + 1 < Records.size(); i++) {
    EXPECT_LT(Records[i].Min, Records[i - 1].Min) << "record " << i;
    EXPECT_GE(Records[i].Iteration, Records[i - 1].Iteration);
  }
  const TRecord& Last = Records.back();
  const TRecord& BeforeLast = Records[Records.size() - 2];
  EXPECT_EQ(Last.Min, BeforeLast.Min);
  EXPECT_EQ(Last.Point, BeforeLast.Point);
  EXPECT_EQ(Last.Min, Reported.Min);
  EXPECT_EQ(Last.Point, Reported.Point);
}

// A directory in the results file's place is left alone.
TEST_P(ResultsFileTest, ResultsFileIsADirectory) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string Optim = Place.Work + "/optim.dat";
  ASSERT_EQ(mkdir(Optim.c_str(), 0755), 0);
  WriteFile(Optim + "/inside", "kept\n");

  const TRunResult Result = RunIn(Place, c.Processes, PRINTFILE_DRIVER, c.Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  EXPECT_EQ(Entries(Optim), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadFile(Optim + "/inside"), "kept\n");
}

// A read-only results file keeps what it held.
TEST_P(ResultsFileTest, ResultsFileIsReadOnly) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string Optim = Place.Work + "/optim.dat";
  WriteFile(Optim, "kept\n");
  TMount Mount;
  if (IsRoot()) {
    const std::string Refused = Mount.ReadOnlyBind(Optim);
    if (!Refused.empty()) GTEST_SKIP() << Refused;
  } else {
    chmod(Optim.c_str(), 0444);
  }
  if (CanOpenForWriting(Optim))
    GTEST_SKIP() << "the file could not be made read-only";

  const TRunResult Result = RunIn(Place, c.Processes, PRINTFILE_DRIVER, c.Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_EQ(ReadFile(Optim), "kept\n");
}

// A named pipe in the results file's place must not stop the top process.
TEST_P(ResultsFileTest, ResultsFileIsANamedPipe) {
  const TTreeCase& c = GetParam();
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  ASSERT_EQ(mkfifo((Place.Work + "/optim.dat").c_str(), 0644), 0);

  const TRunResult Result =
      RunToEnd(MpiCommand(c.Processes, PRINTFILE_DRIVER, c.Args), Place.Work,
               Place.Base, 30);
  EXPECT_NE(Result.Status, 124) << "the job hung on the named pipe";
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
}

INSTANTIATE_TEST_SUITE_P(
    Trees, ResultsFileTest,
    ::testing::Values(TTreeCase{"OneProcess", 1, kOneLevel},
                      TTreeCase{"TreeOfFour", 4, kTreeOfFour}),
    [](const ::testing::TestParamInfo<TTreeCase>& Info) {
      return std::string(Info.param.Name);
    });

// The results file on a disk that is already full: the earlier text stays,
// and whatever could still be added is the start of the run's records.
TEST(FullDiskTest, ResultsFileKeepsItsHeadAndAddsOnlyWholeText) {
  if (!IsRoot()) GTEST_SKIP() << "a small tmpfs needs root to mount";
  const std::string Earlier = "records of an earlier run\n";
  const TPlace Roomy;
  ASSERT_FALSE(Roomy.Base.empty());
  ASSERT_EQ(RunIn(Roomy, 1, PRINTFILE_DRIVER, kOneLevel).Status, 0);
  const std::string Records = ReadFile(Roomy.Work + "/optim.dat");

  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  TMount Mount;
  const std::string Refused = Mount.Tmpfs(Place.Work, false);
  if (!Refused.empty()) GTEST_SKIP() << Refused;
  const std::string Optim = Place.Work + "/optim.dat";
  WriteFile(Optim, Earlier);
  // Fill every free block.
  {
    const int Fd =
        open((Place.Work + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(Fd, 0);
    const std::string Block(4096, 'f');
    while (write(Fd, Block.data(), Block.size()) > 0) {
    }
    close(Fd);
  }

  const TRunResult Result = RunIn(Place, 1, PRINTFILE_DRIVER, kOneLevel);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  const std::string Text = ReadFile(Optim);
  ASSERT_EQ(Text.rfind(Earlier, 0), 0u) << "the earlier text was lost";
  const std::string Added = WithoutTimes(Text.substr(Earlier.size()));
  EXPECT_LT(Added.size(), Records.size());
  EXPECT_EQ(WithoutTimes(Records).compare(0, Added.size(), Added), 0)
      << "what reached the full disk is not the start of the records";
}

}  // namespace
}  // namespace reliability

int main(int argc, char** argv) {
  reliability::SetMpiEnvironment(MPI_ENVIRONMENT);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
