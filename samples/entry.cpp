// One process of a pelvaro job: defaults, command line, process tree,
// error report.
#include "samples/entry.h"

#include <mpi.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "exception.h"
#include "objectives/catalogue.h"
#include "objectives/plugin_loader.h"
#include "outputs/atomic_file.h"
#include "outputs/output_files.h"
#include "outputs/run_outputs.h"
#include "samples/cmdline.h"
#include "samples/diagnostics.h"
#include "samples/driver_process.h"
#include "samples/problem.h"
#include "samples/progress.h"
#include "samples/resume.h"
#include "samples/signals.h"
#include "stop_reason.h"

namespace {

// Ends every process of the job. Output still buffered when the abort kills
// this process would be lost (stdout is a pipe under the launcher), so it is
// flushed first.
int AbortJob() {
  std::fflush(stdout);
  MPI_Abort(MPI_COMM_WORLD, 1);
  MPI_Finalize();
  return 1;
}

// Prints a process's error report with a single write, after what stdout
// still buffers: printed piecewise, a report could be cut after its first
// line break by another process's abort.
void PrintReport(const std::string& Text) {
  std::fflush(stdout);
  writeAll(STDOUT_FILENO, Text.data(), Text.size());
}

// A line for the person at the terminal, on standard error, written whole
// with one write so that lines of several processes do not mix.
void PrintNote(const std::string& Line) {
  const std::string Text = Line + "\n";
  writeAll(STDERR_FILENO, Text.data(), Text.size());
}

// The text of the exception being handled that is not a TException: the
// plain strings some checks raise, a standard exception's what(). Shown
// tells whether the console report adds it: only for a standard exception
// (an objective's own error, whose text says why); the checks' plain
// strings and a failed allocation keep the fixed one-line report.
std::string UnknownText(bool* Shown, bool* OutOfMemory) {
  *Shown = false;
  *OutOfMemory = false;
  try {
    throw;
  } catch (const std::string& Text) {
    return Text;
  } catch (const std::bad_alloc& e) {
    *OutOfMemory = true;
    return e.what();
  } catch (const std::exception& e) {
    *Shown = true;
    return e.what();
  } catch (...) {
    return "UNKNOWN EXCEPTION";
  }
}

// Standard output fully buffered on a terminal too (under the launcher it
// usually is one): a write per progress line would cost more than the
// search between two of them. The process flushes its progress lines at a
// bounded interval and its report at the end; the error paths flush before
// they report. A pipe or a file is fully buffered already, and keeps what
// stdbuf(1) may have asked for. Called before anything is written to it.
void BufferStandardOutput() {
  if (::isatty(STDOUT_FILENO) == 1)
    std::setvbuf(stdout, nullptr, _IOFBF, std::size_t{1} << 16);
}

// The result document of the whole iterations made, written when a stop
// comes while the top process waits for an answer that may never come (a
// machine lost: the launcher then ends the job before the search returns),
// so that the document outlives the job. Unsynced, to be done before the
// launcher's second signal; the one written after the search replaces it.
// A document that cannot be written here is left to that one.
class TEarlyResultObserver : public TSearchObserver {
 public:
  TEarlyResultObserver(TRunOutputs* Outputs, const TRunConfig* Run,
                       const TProblem* Problem)
      : pOutputs(Outputs), pRun(Run), pProblem(Problem) {}
  void OnIteration(const TTrial*, int, int) override {}
  void OnStopWhileWaiting(const TSearchOutcome& Outcome) noexcept override {
    try {
      pOutputs->WriteResult(*pRun, pProblem, Outcome, false);
    } catch (...) {
    }
  }

 private:
  TRunOutputs* pOutputs;
  const TRunConfig* pRun;
  const TProblem* pProblem;
};

// One process's run of a pelvaro job, step by step in the order runProcess
// takes them; what a step sets up is kept here for the later steps and for
// the error report. Nothing is destroyed on the error paths before the
// report: the abort ends the process.
class TProcessRun {
 public:
  TProcessRun(int argc, char** argv, TaskFunction Objective, bool IsPrintFile)
      : argc(argc), argv(argv), Objective(Objective), IsPrintFile(IsPrintFile) {
    initBounds(A, B, MaxDimension);
  }

  // The job's size and this process's rank. A failing query is reported
  // like any other error, so the job still ends with the report and status
  // 1.
  void LocateInJob() {
    if (MPI_Comm_size(MPI_COMM_WORLD, &ProcNum) != MPI_SUCCESS)
      PELVARO_THROW("main", "Error in MPI_Comm_size call");
    if (MPI_Comm_rank(MPI_COMM_WORLD, &ProcRank) != MPI_SUCCESS)
      PELVARO_THROW("main", "Error in MPI_Comm_rank call");
  }

  // Help ends the run before anything is checked, so that it works on a job
  // of any size; the top process alone prints it. True when it was asked
  // for (and printed).
  bool PrintHelpIfAsked() const {
    if (!isHelpRequested(argc, argv)) return false;
    if (ProcRank == 0) std::fputs(helpText(), stdout);
    std::fflush(stdout);
    return true;
  }

  // The configuration from the command line. Unknown names are skipped;
  // the top process says so, after the parse (which refuses them instead
  // under -Strict yes), on either outcome. A plug-in asked for its
  // dimension is loaded once, here, and kept for SelectObjective.
  void ReadConfig() {
    auto PluginDimension = [&](const TObjectiveChoice& Choice) {
      Loaded = makeProblem(Choice, 0);
      return Loaded->GetN();
    };
    try {
      parseRunConfig(argc, argv, AllOptions, &Config, mpiJobSize,
                     PluginDimension);
    } catch (...) {
      WarnUnknownOptions();
      throw;
    }
    WarnUnknownOptions();
  }

  // Any objective but the sample stands behind the process-wide selection,
  // made here once, before the tree is built, with its box and its
  // functions. The sample keeps the given function and box untouched.
  void SelectObjective() {
    if (Config.Objective.IsSample()) return;
    std::unique_ptr<TProblem> Problem =
        Loaded ? std::move(Loaded)
               : makeProblem(Config.Objective, Config.Search.Dimension);
    Problem->GetBounds(A, B);
    const TPluginProblem* Plugin =
        dynamic_cast<const TPluginProblem*>(Problem.get());
    if (Plugin != nullptr && !Plugin->HasOwnBounds() && ProcRank == 0)
      PrintNote("pelvaro: warning: plug-in " + Config.Objective.Plugin +
                " exports no bounds; it is searched on the sample box "
                "[-2.2, 1.8] in every coordinate");
    selectProblem(std::move(Problem));
    NumOfFunc = selectedFunctions(F);
  }

  // The files are checked and taken on the top process before any process
  // is built (each empties the state file): what the outputs' names lead
  // to, the state file's lock, the log to resume from, the trial log's
  // lock. The other processes wait for it, so that a refusal ends the job
  // with every file as it was.
  void ClaimFiles() {
    Claiming = true;
    if (ProcRank == 0) {
      const TFileRefusal Refusal = checkOutputFiles(Config.Outputs);
      if (!Refusal.Message.empty()) {
        FileDetail = Refusal.Detail;
        PELVARO_THROW("checkOutputFiles", Refusal.Message.c_str());
      }
      StateLock = lockStateFile(&StateCreated);
    }
    PlanResume();
    StartOutputs();
    MPI_Barrier(MPI_COMM_WORLD);
    Claiming = false;
  }

  // A log to resume from is checked on the top process (ClaimFiles).
  void PlanResume() {
    if (Config.Outputs.Resume.empty()) return;
    if (ProcRank == 0)
      Resume.reset(new TResumePlan(planResume(Config, selectedProblem())));
  }

  // The output files of the top process: set up only when one is asked
  // for, so that a run without them is the plain program.
  void StartOutputs() {
    if (!Config.Outputs.Any()) return;
    if (Config.Objective.IsSample()) {
      Sample.reset(new TSampleProblem(Config.Search.Dimension, Objective));
      KnownProblem = Sample.get();
    } else {
      KnownProblem = selectedProblem();
    }
    RunOutputs.reset(new TRunOutputs(Config.Outputs, ProcRank == 0));
    RunOutputs->Start(Config.Search.Dimension, Resume ? &Resume->Kept : nullptr,
                      NumOfFunc);
  }

  // This process's share of the search, with the observers the outputs and
  // the live status ask for, then the outputs finished. Returns the exit
  // status: a stopped run ends as a shell reports a signal, 128 + its
  // number.
  int Search(const volatile std::sig_atomic_t* StopRequest) {
    // Called through the guard, which counts the calls for the crash line.
    F[NumOfFunc - 1] = guardObjective(F[NumOfFunc - 1]);
    // Not destroyed on the error paths: the abort ends the process.
    TDriverProcess* Process =
        new TDriverProcess(Config, A, B, NumOfFunc, F, IsPrintFile, false,
                           StopRequest, Resume.get());
    if (RunOutputs && RunOutputs->GetTrialLog() != nullptr) {
      LogObserver.reset(
          new TTrialLogObserver(RunOutputs->GetTrialLog(), Resume.get()));
      Process->AddObserver(LogObserver.get());
    }
    if (RunOutputs && !Config.Outputs.ResultFile.empty()) {
      EarlyResult.reset(
          new TEarlyResultObserver(RunOutputs.get(), &Config, KnownProblem));
      Process->AddObserver(EarlyResult.get());
    }
    // Every process empties the state file when it is built, which a
    // search that asks its children from its first iteration on always
    // follows; a replay asks them nothing for a while, so it waits.
    if (!Config.Outputs.Resume.empty()) MPI_Barrier(MPI_COMM_WORLD);
    if (Config.Control.Progress && ProcRank == 0) {
      Progress.reset(new TProgressObserver(Process->GetMethod(), STDERR_FILENO,
                                           ::isatty(STDERR_FILENO) == 1,
                                           Config.Control.MaxEvaluations));
      Process->AddObserver(Progress.get());
    }
    Process->Solve();
    if (Progress) Progress->Finish(Process->GetOutcome());
    if (RunOutputs)
      RunOutputs->Finish(Config, KnownProblem, Process->GetOutcome());
    const int Signal = Process->GetInterruptSignal();
    if (Signal != 0 && ProcRank == 0)
      PrintNote("pelvaro: stopped by " + signalName(Signal) +
                "; the report is of the whole iterations made");
    delete Process;
    return Signal != 0 ? 128 + Signal : 0;
  }

  // The report of an error of the run; the command line's messages are
  // fixed, and the top process adds what they leave out on a line after
  // them. Then the outputs tell of it, but a refused resume leaves the log
  // and the result file as they were.
  void ReportError(const TException& e) {
    PrintReport(std::string("\nEXCEPTION in file: ") + e.GetFile() + ", line " +
                std::to_string(e.GetLine()) + ", function: " + e.GetFunction() +
                "\nDESCRIPTION: " + e.GetDescription());
    // The command line's messages are fixed; the top process adds what
    // they leave out (also which value a number's "Wrong format!" is of).
    const std::string Function = e.GetFunction();
    if (ProcRank == 0 &&
        (Function == "parseArguments" || Function == "parseInteger" ||
         Function == "parseDouble")) {
      const std::string Detail =
          refusalDetail(argc, argv, Config, e.GetDescription(), ProcNum);
      if (!Detail.empty()) PrintNote("pelvaro: " + Detail);
    }
    if (ProcRank == 0 && !FileDetail.empty())
      PrintNote("pelvaro: " + FileDetail);
    if (Claiming) {
      LeaveFilesAsTheyWere();
      return;
    }
    if (std::string(e.GetFunction()) != "resumeRun")
      FailOutputs(e.GetFile(), e.GetLine(), e.GetFunction(),
                  e.GetDescription());
  }

  // The report of the exception being handled that is not a TException,
  // then the outputs tell of it.
  void ReportUnknownError() {
    bool Shown = false;
    bool OutOfMemory = false;
    const std::string Text = UnknownText(&Shown, &OutOfMemory);
    PrintReport(Shown && !Text.empty()
                    ? "\nUNKNOWN EXCEPTION !!!\nDESCRIPTION: " + Text
                    : std::string("\nUNKNOWN EXCEPTION !!!"));
    // The fixed line says nothing of the reason; this process says it.
    if (OutOfMemory)
      PrintNote("pelvaro: process " + std::to_string(ProcRank) +
                " ran out of memory (" + Text + ")");
    // A check's plain string ("NumOfTaskLevels is out of range\n" for
    // fewer than one level) gets its detail as a report's message does.
    if (ProcRank == 0 && !Shown) {
      const std::string Detail =
          refusalDetail(argc, argv, Config, Text, ProcNum);
      if (!Detail.empty()) PrintNote("pelvaro: " + Detail);
    }
    if (Claiming) {
      LeaveFilesAsTheyWere();
      return;
    }
    FailOutputs("", 0, "", Text.c_str());
  }

 private:
  void WarnUnknownOptions() {
    if (ProcRank != 0 || Config.Control.Strict || strictRequested(argc, argv))
      return;
    for (const TUnknownOption& Option : unknownOptions(argc, argv, AllOptions))
      PrintNote(unknownOptionWarning(Option));
  }

  // A refusal of the files leaves them as they were: no document, and no
  // state file where there was none.
  void LeaveFilesAsTheyWere() {
    if (ProcRank == 0 && StateCreated) ::unlink(StateFileName);
  }

  // On the error path, after the report: what the trial log holds is
  // written out and the result file tells of the error, before the abort
  // ends this process.
  void FailOutputs(const char* File, int Line, const char* Function,
                   const char* Description) {
    if (!Config.Outputs.Any() || ProcRank != 0) return;
    if (!RunOutputs) RunOutputs.reset(new TRunOutputs(Config.Outputs, true));
    RunOutputs->Fail(Config, KnownProblem, File, Line, Function, Description);
  }

  int argc;
  char** argv;
  TaskFunction Objective;
  bool IsPrintFile;
  double A[MaxDimension], B[MaxDimension];
  // The constraints of the problem, if any, then the objective.
  TaskFunction F[MaxNumOfFunc] = {Objective};
  int NumOfFunc = 1;
  TRunConfig Config;
  int ProcNum = 0;
  int ProcRank = 0;
  std::unique_ptr<TProblem> Loaded;
  std::unique_ptr<TResumePlan> Resume;
  std::unique_ptr<TRunOutputs> RunOutputs;
  std::unique_ptr<TTrialLogObserver> LogObserver;
  std::unique_ptr<TEarlyResultObserver> EarlyResult;
  std::unique_ptr<TProgressObserver> Progress;
  std::unique_ptr<TProblem> Sample;
  const TProblem* KnownProblem = nullptr;
  // Set while ClaimFiles runs; FileDetail: the line after a refusal of the
  // files. The state file's lock is held by StateLock for the process's
  // life; StateCreated: this run created the file.
  bool Claiming = false;
  std::string FileDetail;
  int StateLock = -1;
  bool StateCreated = false;
};

}  // namespace

int runProcess(int argc, char** argv, TaskFunction Objective,
               bool IsPrintFile) {
  BufferStandardOutput();
  // A crash gets its line before MPI starts, so that the library keeps the
  // handlers; from MPI's start on, SIGINT and SIGTERM only ask the search
  // to stop at its next iteration boundary.
  installCrashHandlers();
  MPI_Init(&argc, &argv);
  const volatile std::sig_atomic_t* StopRequest = installStopHandlers();
  TProcessRun Run(argc, argv, Objective, IsPrintFile);
  try {
    Run.LocateInJob();
    if (Run.PrintHelpIfAsked()) {
      MPI_Finalize();
      return 0;
    }
    Run.ReadConfig();
    Run.SelectObjective();
    Run.ClaimFiles();
    const int Status = Run.Search(StopRequest);
    MPI_Finalize();
    return Status;
  } catch (const TException& e) {
    Run.ReportError(e);
    return AbortJob();
  } catch (...) {
    Run.ReportUnknownError();
    return AbortJob();
  }
}
