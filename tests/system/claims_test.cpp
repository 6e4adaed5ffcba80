// pelvaro's claim on its files under the launcher: an output or input name
// that leads to something other than a regular file (a FIFO, a device, a
// directory, a link to one of them), two names of one file, an output that
// is the state file, and files another run holds. Each is refused before
// the search, with the path and what it is on the line after the report,
// and every file is left as it was; none may hang the job.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/job.h"
#include "support/test_support.h"

namespace {

using testsupport::Exists;
using testsupport::MpiCommand;
using testsupport::ReadFile;
using testsupport::RunToEnd;
using testsupport::TJobResult;
using testsupport::Words;
using testsupport::WriteFile;

const char* const kKept = "kept\n";
const std::string Small = "-Problem grishagin:1 -ProgressLines no -Eps 0.001_ ";
const std::string Tree =
    "-Problem grishagin:1 -ProgressLines no -NumOfTaskLevels 2 "
    "-DimInTaskLevel 1_1_ -ChildInProcLevel 2_0_ ";

TJobResult RunJob(const std::string& Dir, int Processes,
                  const std::string& Args) {
  testsupport::TJobOptions Options;
  Options.LimitSeconds = 30;
  return RunToEnd(MpiCommand(Processes, PELVARO_BINARY, Words(Args)), Dir,
                  Options);
}

// What the name is, as stat(1) would say (without following a link).
std::string KindOf(const std::string& Path) {
  struct stat Status;
  if (::lstat(Path.c_str(), &Status) != 0) return "missing";
  if (S_ISREG(Status.st_mode)) return "file";
  if (S_ISFIFO(Status.st_mode)) return "fifo";
  if (S_ISCHR(Status.st_mode)) return "chr";
  if (S_ISDIR(Status.st_mode)) return "dir";
  if (S_ISLNK(Status.st_mode)) return "link";
  return "other";
}

struct TClaimCase {
  const char* Name;
  // Sets the scratch directory up; returns a reason to skip, or "".
  std::string (*Prepare)(const std::string& Dir);
  std::string Args;
  std::string Report;  // in the console report
  std::string Note;    // the line on standard error after it
  // Name in the directory and the kind it must still be, and what a
  // regular file there still holds ("" : not checked).
  const char* Kept;
  const char* KeptKind;
  const char* KeptText;
};

void PrintTo(const TClaimCase& c, std::ostream* os) { *os << c.Name; }

std::string Fifo(const std::string& Path) {
  return ::mkfifo(Path.c_str(), 0644) == 0 ? "" : "mkfifo failed";
}

class ClaimTest : public testsupport::TScratchParamTest<TClaimCase> {};

// Refused with status 1 before the search (no report of it), the line of
// detail naming the path and what it is, and the file as it was.
TEST_P(ClaimTest, RefusedBeforeTheSearchWithTheFileAsItWas) {
  const TClaimCase& c = GetParam();
  const std::string Skip = c.Prepare(Dir);
  if (!Skip.empty()) GTEST_SKIP() << Skip;
  const TJobResult Run = RunJob(Dir, 1, c.Args);
  ASSERT_NE(Run.Status, 124) << "the job hung";
  EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find(c.Report), std::string::npos) << Run.Out;
  EXPECT_EQ(Run.Out.find("NumberOfTrials"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Err.find(c.Note), std::string::npos) << Run.Err;
  EXPECT_EQ(KindOf(Dir + "/" + c.Kept), c.KeptKind);
  if (c.KeptText[0] != '\0') {
    EXPECT_EQ(ReadFile(Dir + "/" + c.Kept), c.KeptText);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, ClaimTest,
    ::testing::Values(
        TClaimCase{"ResultIsAFifo",
                   [](const std::string& Dir) { return Fifo(Dir + "/r"); },
                   Small + "-Result r",
                   "function: checkOutputFiles\nDESCRIPTION: Result is not a "
                   "regular file",
                   "pelvaro: -Result r is a FIFO; the document replaces only "
                   "a regular file or takes a new name\n",
                   "r", "fifo", ""},
        TClaimCase{"ResultIsACharacterDevice",
                   [](const std::string& Dir) -> std::string {
                     if (geteuid() != 0) return "mknod needs root";
                     return ::mknod((Dir + "/n").c_str(), S_IFCHR | 0666,
                                    makedev(1, 3)) == 0
                                ? ""
                                : "mknod failed";
                   },
                   Small + "-Result n",
                   "DESCRIPTION: Result is not a regular file",
                   "pelvaro: -Result n is a character device;", "n", "chr", ""},
        TClaimCase{
            "ResultIsADirectory",
            [](const std::string& Dir) -> std::string {
              return ::mkdir((Dir + "/d").c_str(), 0755) == 0 ? ""
                                                              : "mkdir failed";
            },
            Small + "-Result d", "DESCRIPTION: Result is not a regular file",
            "pelvaro: -Result d is a directory;", "d", "dir", ""},
        TClaimCase{"ResultIsALinkToAFifo",
                   [](const std::string& Dir) {
                     return ::symlink("p", (Dir + "/l").c_str()) == 0
                                ? Fifo(Dir + "/p")
                                : "symlink failed";
                   },
                   Small + "-Result l",
                   "DESCRIPTION: Result is not a regular file",
                   "pelvaro: -Result l is a symbolic link to a FIFO;", "p",
                   "fifo", ""},
        TClaimCase{"ResultIsALinkToNothing",
                   [](const std::string& Dir) -> std::string {
                     return ::symlink("gone", (Dir + "/l").c_str()) == 0
                                ? ""
                                : "symlink failed";
                   },
                   Small + "-Result l",
                   "DESCRIPTION: Result is not a regular file",
                   "pelvaro: -Result l is a symbolic link to nothing;", "gone",
                   "missing", ""},
        // The command line compares names; these are one file by its
        // directory, and by a link to it.
        TClaimCase{"ResultIsTheLogByAnotherName",
                   [](const std::string&) { return std::string(); },
                   Small + "-TrialLog t.csv -Result ./t.csv",
                   "function: checkOutputFiles\nDESCRIPTION: Result and "
                   "TrialLog name the same file",
                   "pelvaro: -Result ./t.csv and -TrialLog t.csv are one "
                   "file\n",
                   "t.csv", "missing", ""},
        TClaimCase{"ResultIsALinkToTheLog",
                   [](const std::string& Dir) -> std::string {
                     WriteFile(Dir + "/t.csv", kKept);
                     return ::symlink("t.csv", (Dir + "/l").c_str()) == 0
                                ? ""
                                : "symlink failed";
                   },
                   Small + "-TrialLog t.csv -Result l",
                   "DESCRIPTION: Result and TrialLog name the same file",
                   "pelvaro: -Result l and -TrialLog t.csv are one file\n",
                   "t.csv", "file", kKept},
        TClaimCase{"TrialLogIsTheStateFile",
                   [](const std::string& Dir) {
                     WriteFile(Dir + "/current_state.dat", kKept);
                     return std::string();
                   },
                   Small + "-TrialLog ./current_state.dat",
                   "function: checkOutputFiles\nDESCRIPTION: TrialLog is the "
                   "state file",
                   "pelvaro: -TrialLog ./current_state.dat is "
                   "current_state.dat, which the processes write\n",
                   "current_state.dat", "file", kKept},
        TClaimCase{"ResultIsTheStateFile",
                   [](const std::string&) { return std::string(); },
                   Small + "-Result current_state.dat",
                   "DESCRIPTION: Result is the state file",
                   "pelvaro: -Result current_state.dat is current_state.dat",
                   "current_state.dat", "missing", ""},
        // A log to resume from that never ends or never opens.
        TClaimCase{"ResumeFromAFifo",
                   [](const std::string& Dir) { return Fifo(Dir + "/f"); },
                   Small + "-Resume f",
                   "DESCRIPTION: Cannot resume from f: Cannot read trial log "
                   "f: it is a FIFO, not a regular file",
                   "", "f", "fifo", ""},
        TClaimCase{"ResumeFromADevice",
                   [](const std::string&) { return std::string(); },
                   Small + "-Resume /dev/zero",
                   "DESCRIPTION: Cannot resume from /dev/zero: Cannot read "
                   "trial log /dev/zero: it is a character device, not a "
                   "regular file",
                   "", "current_state.dat", "missing", ""},
        TClaimCase{"PluginIsAFifo",
                   [](const std::string& Dir) { return Fifo(Dir + "/p.so"); },
                   "-Plugin p.so -Dimension 2",
                   "DESCRIPTION: Plugin cannot be loaded: p.so is not a "
                   "regular file",
                   "", "p.so", "fifo", ""}),
    testsupport::ByName());

// A link to a regular file is followed: the file it leads to gets the
// document, the link stays.
TEST(ClaimLinkTest, ResultThroughALinkReplacesTheFileItLeadsTo) {
  const testsupport::TScratch Scratch("claims");
  const std::string Dir = Scratch.Path;
  WriteFile(Dir + "/target.json", kKept);
  ASSERT_EQ(::symlink("target.json", (Dir + "/r.json").c_str()), 0);
  const TJobResult Run = RunJob(Dir, 1, Small + "-Result r.json");
  EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
  EXPECT_EQ(KindOf(Dir + "/r.json"), "link");
  EXPECT_EQ(ReadFile(Dir + "/target.json").rfind("{\n  \"format\"", 0), 0u)
      << ReadFile(Dir + "/target.json");
}

// Another run holds a file (the test holds its lock as that run's top
// process would): the job of a tree is refused before any of its processes
// touches a file, the state file and the result document included.
struct THeldCase {
  const char* Name;
  const char* Held;
  std::string Report;
};

void PrintTo(const THeldCase& c, std::ostream* os) { *os << c.Name; }

class HeldFileTest : public testsupport::TScratchParamTest<THeldCase> {};

TEST_P(HeldFileTest, RefusedWithEveryFileAsItWas) {
  const THeldCase& c = GetParam();
  WriteFile(Dir + "/current_state.dat", kKept);
  WriteFile(Dir + "/t.csv", kKept);
  WriteFile(Dir + "/r.json", kKept);
  const int Fd = ::open((Dir + "/" + c.Held).c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::flock(Fd, LOCK_EX | LOCK_NB), 0);
  const TJobResult Run =
      RunJob(Dir, 3, Tree + "-TrialLog t.csv -Result r.json");
  ::close(Fd);
  EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
  EXPECT_NE(Run.Out.find(c.Report), std::string::npos) << Run.Out;
  for (const char* Name : {"current_state.dat", "t.csv", "r.json"})
    EXPECT_EQ(ReadFile(Dir + "/" + Name), kKept) << Name;
}

INSTANTIATE_TEST_SUITE_P(
    Files, HeldFileTest,
    ::testing::Values(
        THeldCase{"StateFile", "current_state.dat",
                  "DESCRIPTION: Cannot use state file current_state.dat: "
                  "another run is writing it"},
        THeldCase{"TrialLog", "t.csv",
                  "DESCRIPTION: Cannot use trial log t.csv: another run is "
                  "writing it"}),
    testsupport::ByName());

// Two plain runs in one directory: the second is refused while the first
// writes the state file, and the first's blocks stay whole.
TEST(HeldStateTest, SecondPlainRunInOneDirectoryIsRefused) {
  const testsupport::TScratch Scratch("claims");
  const std::string Dir = Scratch.Path;
  // Long enough for the second run to meet its lock: about 9 s optimised,
  // 50 s under the sanitizers, hence the job's wide bound.
  testsupport::TJob First(
      MpiCommand(1, PELVARO_BINARY, Words("-ProgressLines no -Eps 0.00001_")),
      Dir, Dir + "/first.out", Dir + "/first.err", 240);
  ASSERT_TRUE(First.Started());
  // The first run has its lock once its state file has its first block.
  for (int i = 0; i < 200 && ReadFile(Dir + "/current_state.dat").empty(); i++)
    usleep(50000);
  ASSERT_FALSE(ReadFile(Dir + "/current_state.dat").empty());
  const TJobResult Second = RunJob(Dir, 1, "-ProgressLines no");
  EXPECT_EQ(Second.Status, 1) << Second.Out << Second.Err;
  EXPECT_NE(Second.Out.find("DESCRIPTION: Cannot use state file "
                            "current_state.dat: another run is writing it"),
            std::string::npos)
      << Second.Out;
  EXPECT_EQ(First.Wait(), 0);
  // Blocks start at the file's start and each ends before the next.
  const std::string State = ReadFile(Dir + "/current_state.dat");
  EXPECT_EQ(State.rfind("IterationCount = 10\n", 0), 0u) << State.substr(0, 80);
}

}  // namespace
