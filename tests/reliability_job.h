// Running pelvaro jobs for the reliability tests: an exact argument vector
// (empty arguments included, no shell), a working directory of its own,
// console output captured in files outside it, a hard time limit, and the
// processes of the job observable while it runs.
//
// Borrows POSIX process control and coreutils' timeout; the launcher's
// environment comes from the build (MPI_ENVIRONMENT) through
// SetMpiEnvironment.
#ifndef PELVARO_TESTS_RELIABILITY_JOB_H_
#define PELVARO_TESTS_RELIABILITY_JOB_H_

#include <fcntl.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/test_support.h"

namespace reliability {

using testsupport::ReadFile;
using testsupport::SetMpiEnvironment;

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

inline bool Exists(const std::string& Path) {
  struct stat Info;
  return lstat(Path.c_str(), &Info) == 0;
}

inline bool IsDirectory(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

using testsupport::TScratch;

// Splits "a b c" into words; a job's arguments are given as a vector
// wherever one of them may be empty.
inline std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Result;
  std::stringstream In(Text);
  for (std::string Word; In >> Word;) Result.push_back(Word);
  return Result;
}

// One started job: the command runs in Dir with its standard output and
// error in OutPath and ErrPath, in a process group of its own.
class TJob {
 public:
  // Starts Command (program first) in Dir, with Env ("NAME=value") added to
  // its environment. The job is killed after LimitSeconds by timeout(1),
  // which ends with status 124 then.
  TJob(const std::vector<std::string>& Command, const std::string& Dir,
       const std::string& OutPath, const std::string& ErrPath, int LimitSeconds,
       const std::vector<std::string>& Env = {}) {
    std::vector<std::string> Full = {"timeout", "-k", "5",
                                     std::to_string(LimitSeconds)};
    Full.insert(Full.end(), Command.begin(), Command.end());
    Pid = fork();
    if (Pid == 0) {
      setpgid(0, 0);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (Out < 0 || Err < 0) _exit(126);
      dup2(Out, 1);
      dup2(Err, 2);
      const int In = open("/dev/null", O_RDONLY);
      if (In >= 0) dup2(In, 0);
      for (const std::string& Setting : Env) putenv(strdup(Setting.c_str()));
      std::vector<char*> argv;
      for (std::string& Word : Full) argv.push_back(&Word[0]);
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    if (Pid > 0) setpgid(Pid, Pid);
  }
  ~TJob() {
    if (Pid > 0 && !Done) {
      killpg(Pid, SIGKILL);
      Wait();
    }
  }
  TJob(const TJob&) = delete;
  TJob& operator=(const TJob&) = delete;

  bool Started() const { return Pid > 0; }

  // Whether the job has ended; collects its status when it has.
  bool Finished() {
    if (Done || Pid <= 0) return true;
    int Raw = 0;
    if (waitpid(Pid, &Raw, WNOHANG) == Pid) Collect(Raw);
    return Done;
  }

  // Waits for the end; returns the exit status (128 + signal when killed).
  int Wait() {
    if (!Done && Pid > 0) {
      int Raw = 0;
      if (waitpid(Pid, &Raw, 0) == Pid) Collect(Raw);
    }
    return Status;
  }

  // Polls for the end for at most Seconds; true when it ended in time.
  bool WaitFor(double Seconds) {
    const auto Deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration<double>(Seconds);
    while (!Finished()) {
      if (std::chrono::steady_clock::now() > Deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  int GetStatus() const { return Status; }

 private:
  void Collect(int Raw) {
    Done = true;
    Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : 128 + WTERMSIG(Raw);
  }

  pid_t Pid = -1;
  bool Done = false;
  int Status = -1;
};

struct TRunResult {
  int Status = -1;
  std::string Out, Err;
};

// Runs Command to its end in Dir; the console goes to files in OutDir.
inline TRunResult RunToEnd(const std::vector<std::string>& Command,
                           const std::string& Dir, const std::string& OutDir,
                           int LimitSeconds = 120,
                           const std::vector<std::string>& Env = {}) {
  TRunResult Result;
  const std::string Out = OutDir + "/stdout.txt", Err = OutDir + "/stderr.txt";
  TJob Job(Command, Dir, Out, Err, LimitSeconds, Env);
  if (!Job.Started()) return Result;
  Result.Status = Job.Wait();
  Result.Out = ReadFile(Out);
  Result.Err = ReadFile(Err);
  return Result;
}

// The launcher's command for Processes ranks of Program with Args.
inline std::vector<std::string> MpiCommand(
    int Processes, const std::string& Program,
    const std::vector<std::string>& Args) {
  std::vector<std::string> Command = {MPIEXEC, "-n", std::to_string(Processes),
                                      Program};
  Command.insert(Command.end(), Args.begin(), Args.end());
  return Command;
}

// Whether the process Pid still runs this test's program (a zombie, or a
// pid taken over by another program, does not count).
inline bool IsAlive(pid_t Pid, const std::string& ProgramName) {
  std::ifstream Stat("/proc/" + std::to_string(Pid) + "/stat");
  std::string Line;
  if (!std::getline(Stat, Line)) return false;
  const auto Close = Line.rfind(')');
  if (Close == std::string::npos || Close + 2 >= Line.size()) return false;
  if (Line[Close + 2] == 'Z' || Line[Close + 2] == 'X') return false;
  return ReadFile("/proc/" + std::to_string(Pid) + "/cmdline")
             .find(ProgramName) != std::string::npos;
}

// The final console report of a search, anywhere in Text.
inline bool HasReport(const std::string& Text) {
  static const std::regex Report(
      "ProcLevel = 0\nIteration = [0-9]+ \nPoint = [0-9]+ \nmin = [-0-9.]+ \n"
      "(x\\[[0-9]\\] = [-0-9.]+ \n)+\nNumberOfTrials = [0-9]+\n\n"
      "Solve time = [0-9.]+\n\n\n$");
  return std::regex_search(Text, Report);
}

// Text with every character that a regular expression would read as an
// operator escaped.
inline std::string Literal(const std::string& Text) {
  static const std::regex Special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(Text, Special, "\\$&");
}

// How many processes' reports Text holds, when it holds nothing else: under
// the launcher every process writes its console a line at a time, so the
// reports of several processes interleave line by line. A report is the
// pieces Pieces (regular expressions, each matching one write, taken in
// this order) and a line break of its own before them; Other matches whole
// lines that may stand between them (a progress line). Returns -1 when the
// pieces are not all there the same number of times or anything else is
// left over.
inline int CountReports(std::string Text,
                        const std::vector<std::string>& Pieces,
                        const std::string& Other = "") {
  int Copies = -1;
  auto RemoveAll = [&Text](const std::regex& Pattern) {
    const auto n =
        std::distance(std::sregex_iterator(Text.begin(), Text.end(), Pattern),
                      std::sregex_iterator());
    Text = std::regex_replace(Text, Pattern, "");
    return static_cast<int>(n);
  };
  for (const std::string& Piece : Pieces) {
    const int n = RemoveAll(std::regex(Piece));
    if (Copies >= 0 && n != Copies) return -1;
    Copies = n;
  }
  if (Pieces.empty()) Copies = 0;
  if (!Other.empty()) RemoveAll(std::regex(Other));
  const int Breaks = RemoveAll(std::regex("\n"));
  if (!Text.empty() || Breaks != Copies) return -1;
  return Copies;
}

// The pieces of main's report of a TException raised in a file whose name
// ends in FileName (file and line as the build made them).
inline std::vector<std::string> ExceptionReport(
    const std::string& FileName, const std::string& Function,
    const std::string& Description) {
  return {"EXCEPTION in file: [^\n]*" + Literal(FileName) +
              ", line [0-9]+, function: " + Literal(Function) + "\n",
          "DESCRIPTION: " + Literal(Description)};
}

// The pieces of main's report of anything else thrown.
inline std::vector<std::string> UnknownReport() {
  return {Literal("UNKNOWN EXCEPTION !!!")};
}

// Findings of the sanitizers in a job's error output.
inline bool HasSanitizerFinding(const std::string& Err) {
  return Err.find("runtime error:") != std::string::npos ||
         Err.find("ERROR: AddressSanitizer") != std::string::npos ||
         Err.find("ERROR: LeakSanitizer") != std::string::npos;
}

}  // namespace reliability

#endif  // PELVARO_TESTS_RELIABILITY_JOB_H_
