// What a run leaves behind for scripts: the result document (JSON) and the
// trial log (CSV) of the top process.
//
// Owns the two writers and the process that feeds the log. The result
// document is written whole to a temporary file beside its destination,
// synced and renamed over it, so a reader sees the old file, no file or the
// complete new one, never a part. The trial log collects its rows in a large
// memory buffer and writes it out only when the buffer is full, at the end
// of the search and on the error path, so the search does not pay a system
// call per trial. Borrows the process tree (process.h), the problem
// interface (problems.h) and the trial record (data.h); the JSON text is
// made with nlohmann-json, which stays inside results.cpp.
//
// Only the top process (rank 0) writes either file.
#ifndef PELVARO_SAMPLES_RESULTS_H_
#define PELVARO_SAMPLES_RESULTS_H_

#include <cstddef>
#include <memory>
#include <string>

#include "common.h"
#include "data.h"
#include "problems.h"
#include "process.h"

// The output options of a run; an empty path means the file is not written.
struct TOutputOptions {
  // -Result FILE: the result document.
  std::string ResultFile;
  // -TrialLog FILE: the trial log.
  std::string TrialLog;
  // True when either file is asked for.
  bool Any() const { return !ResultFile.empty() || !TrialLog.empty(); }
};

// Replaces Path by a file holding exactly Text: a temporary file in the same
// directory is written, synced and renamed over Path (the directory is
// synced too). The new file gets the mode a plain create would give (0666
// less the umask). On failure nothing is left behind and Path is unchanged.
// Throws TException "Cannot write <Path>: <reason>" from
// "writeFileAtomically".
void writeFileAtomically(const std::string& Path, const std::string& Text);

// The trial log: one CSV row per trial of the top process's search, under
// the header
//   trial,iteration,x,y1,...,yN,value,evaluations
// trial: 1, 2, ... in the order of evaluation; iteration: the search
// iteration that made it (from 1); x: its point in [0, 1]; y1..yN: its point
// in the box (above the last level, the best point of the child search that
// valued it); value: the objective there, "nan" when the trial holds no
// value (an objective that returned a non-finite value writes that value);
// evaluations: objective evaluations of the whole run up to and including
// this trial (equal to trial on a one-level run). Numbers are written in
// shortest round-trip form: read back as doubles they are the trial's exact
// values.
class TTrialLog {
 public:
  // Creates Path (emptied when it exists) and writes the header for N
  // coordinates (1 to MaxDimension). The buffer is written out whenever it
  // holds BufferSize bytes. Throws TException from "TTrialLog::TTrialLog":
  // "N is out of range", "Cannot open trial log <Path>: <reason>".
  explicit TTrialLog(const std::string& Path, int N,
                     std::size_t BufferSize = 16 << 20);
  // Writes out what is still buffered and closes the file; a failure here
  // is not reported (use Close to learn of it).
  ~TTrialLog();
  TTrialLog(const TTrialLog&) = delete;
  TTrialLog& operator=(const TTrialLog&) = delete;

  // Appends the Count trials of one iteration (Count >= 0). Throws like
  // Flush when the buffer has to be written out.
  void Append(const TTrial* Trials, int Count, int Iteration);
  // Writes the buffer to the file. Throws TException "Cannot write trial
  // log <Path>: <reason>" from "TTrialLog::Flush"; what could not be
  // written stays in the buffer.
  void Flush();
  // Flush, then closes the file; later calls do nothing. Throws like Flush
  // and "Cannot close trial log <Path>: <reason>" from "TTrialLog::Close".
  void Close();

  // Rows appended so far (the header not counted).
  long long GetNumOfRows() const { return Rows; }
  // Objective evaluations counted so far (the last row's evaluations).
  long long GetEvaluations() const { return Evaluations; }
  const std::string& GetPath() const { return Path; }

 private:
  void AppendNumber(double Value);
  void AppendInteger(long long Value);

  std::string Path;
  int Fd;
  int N;
  std::size_t BufferSize;
  std::string Buffer;
  long long Rows;
  long long Evaluations;
};

// A process whose top process (rank 0) hands every evaluated trial of its
// search to a trial log, through the method's iteration callback. Anywhere
// else, or without a log, it is the plain TProcess.
class TRecordingProcess : public TProcess {
 public:
  // The arguments of TProcess, then the log (borrowed, may be NULL; it must
  // outlive the process). Throws what TProcess throws.
  TRecordingProcess(int N, const double* A, const double* B, int NumOfFunc,
                    const TaskFunction* Funcs, int NumOfTaskLevels,
                    const int* DimInTaskLevel, const int* ChildInProcLevel,
                    const int* MaxNumOfPoints, const double* Eps, double r,
                    int m, bool IsPrintFile, bool IsSilent, TTrialLog* Log);

 private:
  // The method's callback; Arg is the process running the search.
  static void AfterIteration(void* Arg);
  TTrialLog* pLog;
};

// Why a search ended, in the order the method tests it.
enum class TStopReason { Accuracy, Budget, Precision };

// The run as the command line gave it.
struct TRunDescription {
  int Dimension = 4;
  int NumOfTaskLevels = 1;
  int DimInTaskLevel[MaxDimension] = {4, 0, 0, 0, 0};
  int ChildInProcLevel[MaxDimension] = {0, 0, 0, 0, 0};
  int MaxNumOfPoints[MaxDimension] = {7000000, 1000000, 1000000, 1000000,
                                      1000000};
  double Eps[MaxDimension] = {0.01, 0.01, 0.01, 0.01, 0.01};
  double r = 2.3;
  int m = 10;
  // How the objective was chosen (-Problem, -Plugin, -DataDir).
  TRunOptions Objective;
};

// What the top process's search came to.
struct TRunOutcome {
  // The best trial; index -2 when nothing was evaluated.
  TTrial Best;
  int IterationCount = 0;
  int NumPoints = 1;
  int NumberOfTrials = 0;
  double SolveTime = 0;
  TStopReason Stop = TStopReason::Accuracy;
  double AchievedAccuracy = 0;
};

// The outcome of a finished search of the top process.
TRunOutcome outcomeOf(const TProcess& Process);

// The result document of a complete run (JSON text with a final line
// break): status "complete", the best value and point (null without an
// evaluation), iteration, point and trial counts, the solve time and the
// reason of the stop, the run parameters, the process tree level by level
// (coordinates, children per process, ranks), the problem (name, how it was
// chosen, box, known minimizer and value, success criterion) and, where the
// minimizer is known and a value was found, the distance of the best point
// to it and the solved verdict. Problem may be NULL (nothing known about
// it). Throws nothing of its own.
std::string resultDocument(const TRunDescription& Run, const TProblem* Problem,
                           const TRunOutcome& Outcome);

// The document of a run that ended in an error on the top process: status
// "error", the error's file, line, function and description, the run
// parameters and, when given, the problem.
std::string errorDocument(const TRunDescription& Run, const TProblem* Problem,
                          const char* File, int Line, const char* Function,
                          const char* Description);

// The outputs of the top process for one run, in the order of the run:
// Start before the search, Finish after it, Fail on the error path. Every
// other process makes none (IsTop false), and its operations do nothing.
class TRunOutputs {
 public:
  TRunOutputs(const TOutputOptions& Options, bool IsTop);
  ~TRunOutputs();
  TRunOutputs(const TRunOutputs&) = delete;
  TRunOutputs& operator=(const TRunOutputs&) = delete;

  // Before the search: removes an earlier result file (so that after the
  // run the file is this run's or absent), checks that its directory takes
  // a new file, and opens the trial log for N coordinates. Throws
  // TException "Cannot write <path>: <reason>" from "TRunOutputs::Start"
  // and the trial log's TExceptions.
  void Start(int N);
  // The log to hand to the process; NULL when none is written.
  TTrialLog* GetTrialLog() const { return pLog.get(); }
  // After the search: closes the trial log, then writes the result
  // document. Throws the writers' TExceptions.
  void Finish(const TRunDescription& Run, const TProblem* Problem,
              const TProcess& Process);
  // On the error path, before the job is aborted: writes out what the trial
  // log holds and, when a result file is asked for, the error document.
  // Never throws: the error being reported matters more than these files.
  void Fail(const TRunDescription& Run, const TProblem* Problem,
            const char* File, int Line, const char* Function,
            const char* Description) noexcept;

 private:
  TOutputOptions Options;
  bool IsTop;
  std::unique_ptr<TTrialLog> pLog;
};

#endif  // PELVARO_SAMPLES_RESULTS_H_
