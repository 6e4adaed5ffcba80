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
// Borrows the job runner, the program and the fault driver (for a process
// that writes the results file).
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

#include "support/console.h"
#include "support/job.h"

namespace {

using namespace testsupport;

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

const std::vector<std::string> kOneLevel = {"-MaxNumOfPoints", "1000_"};
const std::vector<std::string> kTreeOfFour = {
    "-NumOfTaskLevels",  "2",    "-DimInTaskLevel", "2_2_",
    "-ChildInProcLevel", "3_0_", "-MaxNumOfPoints", "40_200_"};

// The console goes to Place.Base, the job runs in Place.Work. PrintFile:
// the fault driver with the results file switched on, else the program.
TJobResult RunIn(const TPlace& Place, int Processes,
                 const std::vector<std::string>& Args, bool PrintFile = false,
                 int LimitSeconds = 90) {
  TJobOptions Options;
  Options.OutDir = Place.Base;
  Options.LimitSeconds = LimitSeconds;
  if (PrintFile) Options.Env = {"PELVARO_PRINT_FILE=1"};
  return RunToEnd(
      MpiCommand(Processes, PrintFile ? FAULT_DRIVER : PELVARO_BINARY, Args),
      Place.Work, Options);
}

// -------------------------------------------------------------------------
// A hostile working directory, state file or results file.

struct TTreeCase {
  const char* Name;
  int Processes;
  std::vector<std::string> Args;
};

void PrintTo(const TTreeCase& c, std::ostream* os) { *os << c.Name; }

const TTreeCase kTrees[] = {
    {"OneProcess", 1, kOneLevel},
    {"TreeOfFour", 4, kTreeOfFour},
    {"OneProcessKeepingTheStateOpen", 1,
     testsupport::Join(kOneLevel, {"-KeepStateOpen", "yes"})}};

const char* const kKept = "kept\n";

// Makes Path (in Place.Work) hostile; sets Skip to the reason when that
// cannot be done here.
using TPrepare = void (*)(const TPlace& Place, const std::string& Path,
                          TMount* Mount, std::string* Skip);
// What must hold of Path after the run.
using TCheck = void (*)(const TPlace& Place, const std::string& Path);

struct THostileCase {
  const char* Name;
  const char* File;  // in the working directory; "" for the directory
  bool PrintFile;    // a process that writes the results file
  int LimitSeconds;  // a job that waits on its file fails by the limit
  TPrepare Prepare;
  TCheck Check;
};

void PrintTo(const THostileCase& c, std::ostream* os) { *os << c.Name; }

// A directory in the file's place, with something inside.
void MakeDirectory(const TPlace&, const std::string& Path, TMount*,
                   std::string*) {
  ASSERT_EQ(mkdir(Path.c_str(), 0755), 0);
  WriteFile(Path + "/inside", kKept);
}

// ... is left alone, contents and all.
void DirectoryKept(const TPlace&, const std::string& Path) {
  EXPECT_TRUE(IsDirectory(Path));
  EXPECT_EQ(ListDir(Path), std::vector<std::string>{"inside"});
  EXPECT_EQ(ReadFile(Path + "/inside"), kKept);
}

// A file that cannot be written: running as root, permission bits stop
// nothing, so it is bound read-only onto itself.
void MakeReadOnly(const TPlace&, const std::string& Path, TMount* Mount,
                  std::string* Skip) {
  WriteFile(Path, kKept);
  if (IsRoot())
    *Skip = Mount->ReadOnlyBind(Path);
  else
    chmod(Path.c_str(), 0444);
  if (Skip->empty() && CanOpenForWriting(Path))
    *Skip = "the file could not be made read-only";
}

// ... keeps what it held.
void ContentKept(const TPlace&, const std::string& Path) {
  EXPECT_EQ(ReadFile(Path), kKept);
}

// A named pipe that nobody reads: opening it for writing would wait for a
// reader for ever. It is not a file to write.
void MakePipe(const TPlace&, const std::string& Path, TMount*, std::string*) {
  ASSERT_EQ(mkfifo(Path.c_str(), 0644), 0);
}

void NothingMore(const TPlace&, const std::string&) {}

const THostileCase kHostileCases[] = {
    // Nothing can be written where the job runs: every process fails to
    // empty the state file, rank 0 fails to append to it.
    {"UnwritableWorkingDirectory", "", false, 90,
     [](const TPlace& Place, const std::string&, TMount* Mount,
        std::string* Skip) {
       if (IsRoot())
         *Skip = Mount->Tmpfs(Place.Work, true);
       else
         chmod(Place.Work.c_str(), 0555);
       if (Skip->empty() && CanCreateIn(Place.Work))
         *Skip = "the directory could not be made unwritable";
     },
     [](const TPlace& Place, const std::string&) {
       EXPECT_TRUE(ListDir(Place.Work).empty());
     }},
    {"StateFileIsADirectory", "current_state.dat", false, 90, MakeDirectory,
     DirectoryKept},
    {"StateFileIsReadOnly", "current_state.dat", false, 90, MakeReadOnly,
     ContentKept},
    {"StateFileIsANamedPipe", "current_state.dat", false, 30, MakePipe,
     NothingMore},
    {"ResultsFileIsADirectory", "optim.dat", true, 90, MakeDirectory,
     DirectoryKept},
    {"ResultsFileIsReadOnly", "optim.dat", true, 90, MakeReadOnly, ContentKept},
    {"ResultsFileIsANamedPipe", "optim.dat", true, 30, MakePipe, NothingMore},
};

using THostileParam = std::tuple<THostileCase, TTreeCase>;
class HostileFileTest : public ::testing::TestWithParam<THostileParam> {};

// The search runs to its report, neither crashing nor hanging, and leaves
// the hostile file as it found it (a file it cannot write is skipped).
TEST_P(HostileFileTest, SearchReportsAndTheFileStays) {
  const THostileCase& c = std::get<0>(GetParam());
  const TTreeCase& Tree = std::get<1>(GetParam());
  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  const std::string Path =
      c.File[0] == '\0' ? Place.Work : Place.Work + "/" + c.File;
  TMount Mount;
  std::string Skip;
  c.Prepare(Place, Path, &Mount, &Skip);
  if (HasFatalFailure()) return;
  if (!Skip.empty()) GTEST_SKIP() << Skip;

  const TJobResult Result =
      RunIn(Place, Tree.Processes, Tree.Args, c.PrintFile, c.LimitSeconds);
  ASSERT_NE(Result.Status, 124) << "the job hung";
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  c.Check(Place, Path);
}

INSTANTIATE_TEST_SUITE_P(
    Places, HostileFileTest,
    ::testing::Combine(::testing::ValuesIn(kHostileCases),
                       ::testing::ValuesIn(kTrees)),
    [](const ::testing::TestParamInfo<THostileParam>& Info) {
      return std::string(std::get<0>(Info.param).Name) + "_" +
             std::get<1>(Info.param).Name;
    });

// The disk fills up while rank 0 appends its state: the search goes on to
// its report, and what reached the disk is the start of what a run with
// room writes, whole blocks in order up to where the space ran out.
TEST(FullDiskTest, StateFileStopsGrowingAndTheSearchReports) {
  if (!IsRoot()) GTEST_SKIP() << "a small tmpfs needs root to mount";
  const std::vector<std::string> Args = {"-MaxNumOfPoints", "3000_"};
  const TPlace Roomy;
  ASSERT_FALSE(Roomy.Base.empty());
  const TJobResult Reference = RunIn(Roomy, 1, Args);
  ASSERT_EQ(Reference.Status, 0);
  const std::string Whole = ReadFile(Roomy.Work + "/current_state.dat");
  ASSERT_GT(Whole.size(), 64u * 1024) << "the state would fit on the disk";

  const TPlace Place;
  ASSERT_FALSE(Place.Base.empty());
  TMount Mount;
  const std::string Refused = Mount.Tmpfs(Place.Work, false);
  if (!Refused.empty()) GTEST_SKIP() << Refused;

  const TJobResult Result = RunIn(Place, 1, Args);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_EQ(WithoutTime(Result.Out), WithoutTime(Reference.Out));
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
    const TJobResult Result = RunIn(Place, c.Processes, c.Args, true);
    ASSERT_EQ(Result.Status, 0) << Result.Out << Result.Err;
    ASSERT_TRUE(HasReport(Result.Out)) << Result.Out;
    Reported = ReportedResult(Result.Out);
    const std::string After = ReadFile(Optim);
    ASSERT_EQ(After.compare(0, Before.size(), Before), 0)
        << "earlier content was changed";
    Added.push_back(After.substr(Before.size()));
  }
  EXPECT_EQ(ReadFile(Optim).rfind(Earlier, 0), 0u);
  EXPECT_EQ(WithoutTime(Added[0]), WithoutTime(Added[1]));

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

INSTANTIATE_TEST_SUITE_P(Trees, ResultsFileTest, ::testing::ValuesIn(kTrees),
                         testsupport::ByName());

// The results file on a disk that is already full: the earlier text stays,
// and whatever could still be added is the start of the run's records.
TEST(FullDiskTest, ResultsFileKeepsItsHeadAndAddsOnlyWholeText) {
  if (!IsRoot()) GTEST_SKIP() << "a small tmpfs needs root to mount";
  const std::string Earlier = "records of an earlier run\n";
  const TPlace Roomy;
  ASSERT_FALSE(Roomy.Base.empty());
  ASSERT_EQ(RunIn(Roomy, 1, kOneLevel, true).Status, 0);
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

  const TJobResult Result = RunIn(Place, 1, kOneLevel, true);
  EXPECT_EQ(Result.Status, 0) << Result.Out << Result.Err;
  EXPECT_TRUE(HasReport(Result.Out)) << Result.Out;
  EXPECT_FALSE(HasSanitizerFinding(Result.Err)) << Result.Err;
  const std::string Text = ReadFile(Optim);
  ASSERT_EQ(Text.rfind(Earlier, 0), 0u) << "the earlier text was lost";
  const std::string Added = WithoutTime(Text.substr(Earlier.size()));
  EXPECT_LT(Added.size(), Records.size());
  EXPECT_EQ(WithoutTime(Records).compare(0, Added.size(), Added), 0)
      << "what reached the full disk is not the start of the records";
}

}  // namespace
