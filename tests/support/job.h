// Running programs from the system tests: an exact argument vector (empty
// arguments included, no shell), a working directory chosen by the test,
// the console captured in files, standard input from a text or /dev/null,
// settings added to the environment, a hard time limit, and the processes
// of a job observable while it runs.
//
// Borrows POSIX process control and coreutils' timeout; the launcher's
// settings come from the build (MPI_ENVIRONMENT), applied to the test
// program once by system_main.cpp, so that every job inherits them.
#ifndef PELVARO_TESTS_JOB_H_
#define PELVARO_TESTS_JOB_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace testsupport {

// Splits "a b c" into words; a job's arguments are given as a vector
// wherever one of them may be empty or hold a blank.
inline std::vector<std::string> Words(const std::string& Text) {
  std::vector<std::string> Result;
  std::stringstream In(Text);
  for (std::string Word; In >> Word;) Result.push_back(Word);
  return Result;
}

inline std::vector<std::string> Join(std::vector<std::string> Base,
                                     const std::vector<std::string>& More) {
  Base.insert(Base.end(), More.begin(), More.end());
  return Base;
}

// One started program: the command runs in Dir with its standard output and
// error in OutPath and ErrPath, in a process group of its own.
class TJob {
 public:
  // Starts Command (program first) in Dir, with Env ("NAME=value") added to
  // its environment and InPath on its standard input. The job is killed
  // after LimitSeconds by timeout(1), which ends with status 124 then.
  TJob(const std::vector<std::string>& Command, const std::string& Dir,
       const std::string& OutPath, const std::string& ErrPath, int LimitSeconds,
       const std::vector<std::string>& Env = {},
       const std::string& InPath = "/dev/null") {
    std::vector<std::string> Full = {"timeout", "-k", "5",
                                     std::to_string(LimitSeconds)};
    Full.insert(Full.end(), Command.begin(), Command.end());
    Pid = fork();
    if (Pid == 0) {
      setpgid(0, 0);
      if (chdir(Dir.c_str()) != 0) _exit(126);
      const int Out = open(OutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int Err = open(ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int In = open(InPath.c_str(), O_RDONLY);
      if (Out < 0 || Err < 0 || In < 0) _exit(126);
      dup2(Out, 1);
      dup2(Err, 2);
      dup2(In, 0);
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
  // The pid of timeout(1), whose only child is the command.
  pid_t GetPid() const { return Pid; }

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

struct TJobResult {
  int Status = -1;  // -1: the job could not be started
  std::string Out, Err;
};

// What a job to its end needs besides its command and working directory.
struct TJobOptions {
  // Where stdout.txt and stderr.txt (and stdin.txt) go; "" for the
  // working directory.
  std::string OutDir;
  int LimitSeconds = 120;
  std::vector<std::string> Env;  // "NAME=value", added to the environment
  std::string Input;             // standard input; empty: /dev/null
};

// Runs Command to its end in Dir.
inline TJobResult RunToEnd(const std::vector<std::string>& Command,
                           const std::string& Dir,
                           const TJobOptions& Options = {}) {
  TJobResult Result;
  const std::string OutDir = Options.OutDir.empty() ? Dir : Options.OutDir;
  const std::string Out = OutDir + "/stdout.txt", Err = OutDir + "/stderr.txt";
  std::string In = "/dev/null";
  if (!Options.Input.empty()) {
    In = OutDir + "/stdin.txt";
    WriteFile(In, Options.Input);
  }
  TJob Job(Command, Dir, Out, Err, Options.LimitSeconds, Options.Env, In);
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
  return Join({MPIEXEC, "-n", std::to_string(Processes), Program}, Args);
}

// The pids of the children of Pid (none when it has ended).
inline std::vector<pid_t> ChildPids(pid_t Pid) {
  const std::string P = std::to_string(Pid);
  std::vector<pid_t> Children;
  std::stringstream In(ReadFile("/proc/" + P + "/task/" + P + "/children"));
  for (long Child; In >> Child;) Children.push_back(static_cast<pid_t>(Child));
  return Children;
}

// Whether the process Pid still runs a program whose command line holds
// ProgramName (a zombie, or a pid taken over by another program, does not
// count).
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

}  // namespace testsupport

#endif  // PELVARO_TESTS_JOB_H_
