// The result document, the trial log and the process that feeds the log.
#include "results.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "exception.h"
#include "outfile.h"

namespace {

using json = nlohmann::ordered_json;

std::string Reason(int Error) { return std::strerror(Error); }

// The directory part of Path ("." when it has none) and its last part.
void SplitPath(const std::string& Path, std::string* Dir, std::string* Name) {
  const std::string::size_type Slash = Path.rfind('/');
  if (Slash == std::string::npos) {
    *Dir = ".";
    *Name = Path;
  } else {
    *Dir = Slash == 0 ? "/" : Path.substr(0, Slash);
    *Name = Path.substr(Slash + 1);
  }
}

// Writes all of Size bytes, retrying short writes and interrupted calls.
// Returns the number of bytes written; errno tells why when it is short.
std::size_t WriteAll(int Fd, const char* Data, std::size_t Size) {
  std::size_t Done = 0;
  while (Done < Size) {
    const ssize_t n = ::write(Fd, Data + Done, Size - Done);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    Done += static_cast<std::size_t>(n);
  }
  return Done;
}

// A temporary file beside Path, opened for writing: its name is kept in
// *TempPath. Returns the descriptor, or -1 with errno set.
int CreateTemporary(const std::string& Path, std::string* TempPath) {
  std::string Dir, Name;
  SplitPath(Path, &Dir, &Name);
  std::string Template = Dir + "/." + Name + ".XXXXXX";
  std::vector<char> Buffer(Template.begin(), Template.end());
  Buffer.push_back('\0');
  const int Fd = ::mkstemp(Buffer.data());
  if (Fd >= 0) *TempPath = Buffer.data();
  return Fd;
}

// The mode a plain create would give: 0666 less the umask.
mode_t CreationMode() {
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

[[noreturn]] void WriteFailed(const char* Function, const std::string& Path,
                              int Error) {
  const std::string Message = "Cannot write " + Path + ": " + Reason(Error);
  PELVARO_THROW(Function, Message.c_str());
}

// A double for the document: null where it holds no number (JSON has no
// NaN or infinity).
json Number(double Value) {
  return std::isfinite(Value) ? json(Value) : json(nullptr);
}

json Array(const double* Values, int Count) {
  json a = json::array();
  for (int i = 0; i < Count; i++) a.push_back(Number(Values[i]));
  return a;
}

json Array(const int* Values, int Count) {
  json a = json::array();
  for (int i = 0; i < Count; i++) a.push_back(Values[i]);
  return a;
}

const char* StopName(TStopReason Stop) {
  switch (Stop) {
    case TStopReason::Budget:
      return "budget";
    case TStopReason::Precision:
      return "precision";
    case TStopReason::Accuracy:
    default:
      return "accuracy";
  }
}

json Parameters(const TRunDescription& Run) {
  const int L = std::max(0, std::min(Run.NumOfTaskLevels, MaxDimension));
  return json{{"dimension", Run.Dimension},
              {"levels", Run.NumOfTaskLevels},
              {"dim_in_level", Array(Run.DimInTaskLevel, L)},
              {"child_in_level", Array(Run.ChildInProcLevel, L)},
              {"max_num_of_points", Array(Run.MaxNumOfPoints, L)},
              {"eps", Array(Run.Eps, L)},
              {"r", Run.r},
              {"m", Run.m}};
}

// Levels of the tree: which coordinates each searches, how many children
// each of its processes has, and its block of consecutive ranks. Null when
// the parameters describe no tree (an error document may come from a
// command line that was refused).
json ProcessTree(const TRunDescription& Run) {
  const int L = Run.NumOfTaskLevels;
  if (L < 1 || L > MaxDimension) return nullptr;
  json Levels = json::array();
  long long FirstRank = 0;
  long long Count = 1;
  int FirstCoordinate = 0;
  for (int k = 0; k < L; k++) {
    const int Dims = Run.DimInTaskLevel[k];
    const int Children = k < L - 1 ? Run.ChildInProcLevel[k] : 0;
    if (Dims < 1 || (k < L - 1 && Children < 1) || Count > (1LL << 31))
      return nullptr;
    Levels.push_back(
        json{{"level", k},
             {"dims", Dims},
             {"coordinates",
              json::array({FirstCoordinate, FirstCoordinate + Dims - 1})},
             {"children_per_process", Children},
             {"processes", Count},
             {"ranks", json::array({FirstRank, FirstRank + Count - 1})}});
    FirstCoordinate += Dims;
    FirstRank += Count;
    Count *= Children;
  }
  return json{{"processes", FirstRank}, {"levels", Levels}};
}

json ProblemPart(const TRunDescription& Run, const TProblem* Problem) {
  json p;
  const TRunOptions& o = Run.Objective;
  if (!o.Plugin.empty()) {
    p["option"] = "-Plugin";
    p["value"] = o.Plugin;
  } else {
    p["option"] = "-Problem";
    p["value"] = o.Problem;
  }
  p["data_dir"] = o.DataDir.empty() ? json(nullptr) : json(o.DataDir);
  if (Problem == nullptr) return p;
  const int N = Problem->GetN();
  double A[MaxDimension], B[MaxDimension];
  Problem->GetBounds(A, B);
  p["name"] = Problem->GetName();
  p["dimension"] = N;
  p["lower"] = Array(A, N);
  p["upper"] = Array(B, N);
  if (Problem->HasMinimizer()) {
    double y[MaxDimension];
    Problem->GetMinimizer(y);
    p["minimizer"] = Array(y, N);
    p["minimum"] = Number(Problem->GetMinimum());
    p["criterion"] =
        json{{"norm", "inf"}, {"half_width", Problem->GetSolvedHalfWidth()}};
  } else {
    p["minimizer"] = nullptr;
    p["minimum"] = nullptr;
    p["criterion"] = nullptr;
  }
  return p;
}

json Head(const char* Status) {
  return json{{"format", "pelvaro-result"}, {"version", 1}, {"status", Status}};
}

// The document as text. Texts from the command line or an error may hold
// bytes that are not UTF-8: they are replaced rather than refused.
std::string Text(const json& d) {
  return d.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

// ------------------------------------------------------------ atomic write

void writeFileAtomically(const std::string& Path, const std::string& Text) {
  const char* const Function = "writeFileAtomically";
  std::string Temp;
  const int Fd = CreateTemporary(Path, &Temp);
  if (Fd < 0) WriteFailed(Function, Path, errno);
  int Error = 0;
  errno = 0;
  if (WriteAll(Fd, Text.data(), Text.size()) != Text.size())
    Error = errno != 0 ? errno : EIO;
  if (Error == 0 && ::fchmod(Fd, CreationMode()) != 0) Error = errno;
  if (Error == 0 && ::fsync(Fd) != 0) Error = errno;
  if (::close(Fd) != 0 && Error == 0) Error = errno;
  if (Error == 0 && ::rename(Temp.c_str(), Path.c_str()) != 0) Error = errno;
  if (Error != 0) {
    ::unlink(Temp.c_str());
    WriteFailed(Function, Path, Error);
  }
  // The rename itself is durable only once the directory is synced; a
  // directory that cannot be opened for it still holds the complete file.
  std::string Dir, Name;
  SplitPath(Path, &Dir, &Name);
  const int DirFd = ::open(Dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (DirFd >= 0) {
    ::fsync(DirFd);
    ::close(DirFd);
  }
}

// ---------------------------------------------------------------- TTrialLog

TTrialLog::TTrialLog(const std::string& Path, int N, std::size_t BufferSize)
    : Path(Path),
      Fd(-1),
      N(N),
      BufferSize(std::max<std::size_t>(BufferSize, 1)),
      Rows(0),
      Evaluations(0) {
  if (N < 1 || N > MaxDimension)
    PELVARO_THROW("TTrialLog::TTrialLog", "N is out of range");
  // Non-blocking open: a FIFO without a reader is refused, not waited on.
  Fd = OpenOutputDescriptor(Path.c_str(), false);
  if (Fd < 0) {
    const std::string Message =
        "Cannot open trial log " + Path + ": " + Reason(errno);
    PELVARO_THROW("TTrialLog::TTrialLog", Message.c_str());
  }
  // Room for a full buffer and the rows of one more iteration.
  Buffer.reserve(std::min<std::size_t>(this->BufferSize, 64 << 20) + 4096);
  Buffer += "trial,iteration,x";
  for (int j = 1; j <= N; j++) Buffer += ",y" + std::to_string(j);
  Buffer += ",value,evaluations\n";
}

TTrialLog::~TTrialLog() {
  if (Fd < 0) return;
  WriteAll(Fd, Buffer.data(), Buffer.size());
  ::close(Fd);
}

void TTrialLog::AppendNumber(double Value) {
  if (std::isnan(Value)) {
    Buffer += "nan";
    return;
  }
  if (std::isinf(Value)) {
    Buffer += Value > 0 ? "inf" : "-inf";
    return;
  }
  char Digits[32];
  const std::to_chars_result r =
      std::to_chars(Digits, Digits + sizeof Digits, Value);
  Buffer.append(Digits, r.ptr);
}

void TTrialLog::AppendInteger(long long Value) {
  char Digits[24];
  const std::to_chars_result r =
      std::to_chars(Digits, Digits + sizeof Digits, Value);
  Buffer.append(Digits, r.ptr);
}

void TTrialLog::Append(const TTrial* Trials, int Count, int Iteration) {
  for (int i = 0; i < Count; i++) {
    const TTrial& t = Trials[i];
    Rows++;
    Evaluations += t.NumOfTrials;
    AppendInteger(Rows);
    Buffer += ',';
    AppendInteger(Iteration);
    Buffer += ',';
    AppendNumber(t.x);
    for (int j = 0; j < N; j++) {
      Buffer += ',';
      AppendNumber(t.y[j]);
    }
    Buffer += ',';
    // A trial without an index holds no value; only a non-finite result
    // of the objective itself is worth showing then.
    const double Raw = t.FuncValue[0];
    if (t.index >= 0)
      AppendNumber(t.FuncValue[t.index]);
    else
      AppendNumber(std::isfinite(Raw) ? std::nan("") : Raw);
    Buffer += ',';
    AppendInteger(Evaluations);
    Buffer += '\n';
  }
  if (Buffer.size() >= BufferSize) Flush();
}

void TTrialLog::Flush() {
  if (Fd < 0 || Buffer.empty()) return;
  errno = 0;
  const std::size_t Done = WriteAll(Fd, Buffer.data(), Buffer.size());
  Buffer.erase(0, Done);
  if (!Buffer.empty()) {
    const std::string Message = "Cannot write trial log " + Path + ": " +
                                Reason(errno != 0 ? errno : EIO);
    PELVARO_THROW("TTrialLog::Flush", Message.c_str());
  }
}

void TTrialLog::Close() {
  if (Fd < 0) return;
  Flush();
  const int Closed = ::close(Fd);
  Fd = -1;
  if (Closed != 0) {
    const std::string Message =
        "Cannot close trial log " + Path + ": " + Reason(errno);
    PELVARO_THROW("TTrialLog::Close", Message.c_str());
  }
}

// --------------------------------------------------------- TRecordingProcess

TRecordingProcess::TRecordingProcess(
    int N, const double* A, const double* B, int NumOfFunc,
    const TaskFunction* Funcs, int NumOfTaskLevels, const int* DimInTaskLevel,
    const int* ChildInProcLevel, const int* MaxNumOfPoints, const double* Eps,
    double r, int m, bool IsPrintFile, bool IsSilent, TTrialLog* Log)
    : TProcess(N, A, B, NumOfFunc, Funcs, NumOfTaskLevels, DimInTaskLevel,
               ChildInProcLevel, MaxNumOfPoints, Eps, r, m, IsPrintFile,
               IsSilent),
      pLog(Log) {
  if (pLog != nullptr && ProcLevel == 0) pMethod->SetCallback(AfterIteration);
}

void TRecordingProcess::AfterIteration(void* Arg) {
  // The process passes itself as a TProcess; only this class installs the
  // callback, so the object is one of these.
  TRecordingProcess* Self =
      static_cast<TRecordingProcess*>(static_cast<TProcess*>(Arg));
  const TMethod* Method = Self->pMethod.get();
  // The iteration is counted once its trials are in, so they belong to the
  // one before the current count.
  Self->pLog->Append(Method->GetCurTrials(), Method->GetNumPoints(),
                     Method->GetIterationCount() - 1);
}

// ----------------------------------------------------------------- documents

TRunOutcome outcomeOf(const TProcess& Process) {
  const TMethod* Method = Process.GetMethod();
  TRunOutcome o;
  o.Best = Method->GetOptimEstimation();
  o.IterationCount = Method->GetIterationCount();
  o.NumPoints = Method->GetNumPoints();
  o.NumberOfTrials = Method->GetNumberOfTrials();
  o.SolveTime = Process.GetSolveTime();
  o.AchievedAccuracy = Method->GetAchievedAccuracy();
  // The method's own stop test, taken apart in its order.
  if (Method->GetEpsilon() > Method->GetAchievedAccuracy())
    o.Stop = TStopReason::Accuracy;
  else if (Method->GetIterationCount() >= Method->GetMaxNumOfTrials())
    o.Stop = TStopReason::Budget;
  else
    o.Stop = TStopReason::Precision;
  return o;
}

std::string resultDocument(const TRunDescription& Run, const TProblem* Problem,
                           const TRunOutcome& Outcome) {
  json d = Head("complete");
  const TTrial& t = Outcome.Best;
  const bool HasValue = t.index >= 0;
  const int N = Problem != nullptr ? Problem->GetN() : Run.Dimension;
  d["best"] =
      json{{"value", HasValue ? Number(t.FuncValue[t.index]) : json(nullptr)},
           {"point", HasValue ? Array(t.y, N) : json(nullptr)}};
  d["iterations"] = Outcome.IterationCount;
  d["points"] =
      static_cast<long long>(Outcome.IterationCount) * Outcome.NumPoints;
  d["trials"] = Outcome.NumberOfTrials;
  d["solve_time"] = Number(Outcome.SolveTime);
  d["stop"] = StopName(Outcome.Stop);
  d["achieved_accuracy"] = Number(Outcome.AchievedAccuracy);
  d["parameters"] = Parameters(Run);
  d["process_tree"] = ProcessTree(Run);
  d["problem"] = ProblemPart(Run, Problem);
  if (Problem != nullptr && Problem->HasMinimizer() && HasValue) {
    double Star[MaxDimension];
    Problem->GetMinimizer(Star);
    double Inf = 0, Sum = 0;
    for (int j = 0; j < N; j++) {
      const double Gap = std::fabs(t.y[j] - Star[j]);
      Inf = std::max(Inf, Gap);
      Sum += Gap * Gap;
    }
    d["distance_to_minimizer"] =
        json{{"inf", Number(Inf)}, {"euclidean", Number(std::sqrt(Sum))}};
    d["value_gap"] = Number(t.FuncValue[t.index] - Problem->GetMinimum());
    d["solved"] = Problem->IsSolved(t.y);
    if (Problem->HasBoxCriterion())
      d["solved_box"] = Problem->IsSolvedInBox(t.y);
  } else {
    d["distance_to_minimizer"] = nullptr;
    d["value_gap"] = nullptr;
    d["solved"] = nullptr;
  }
  return Text(d);
}

std::string errorDocument(const TRunDescription& Run, const TProblem* Problem,
                          const char* File, int Line, const char* Function,
                          const char* Description) {
  json d = Head("error");
  d["error"] = json{{"file", File != nullptr ? File : ""},
                    {"line", Line},
                    {"function", Function != nullptr ? Function : ""},
                    {"description", Description != nullptr ? Description : ""}};
  d["parameters"] = Parameters(Run);
  d["process_tree"] = ProcessTree(Run);
  d["problem"] = ProblemPart(Run, Problem);
  return Text(d);
}

// -------------------------------------------------------------- TRunOutputs

TRunOutputs::TRunOutputs(const TOutputOptions& Options, bool IsTop)
    : Options(Options), IsTop(IsTop) {}

TRunOutputs::~TRunOutputs() = default;

void TRunOutputs::Start(int N) {
  if (!IsTop) return;
  if (!Options.ResultFile.empty()) {
    const std::string& Path = Options.ResultFile;
    if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
      WriteFailed("TRunOutputs::Start", Path, errno);
    // A directory that takes no new file fails now, not after the search.
    std::string Temp;
    const int Fd = CreateTemporary(Path, &Temp);
    if (Fd < 0) WriteFailed("TRunOutputs::Start", Path, errno);
    ::close(Fd);
    ::unlink(Temp.c_str());
  }
  if (!Options.TrialLog.empty()) pLog.reset(new TTrialLog(Options.TrialLog, N));
}

void TRunOutputs::Finish(const TRunDescription& Run, const TProblem* Problem,
                         const TProcess& Process) {
  if (!IsTop) return;
  if (pLog) pLog->Close();
  if (!Options.ResultFile.empty())
    writeFileAtomically(Options.ResultFile,
                        resultDocument(Run, Problem, outcomeOf(Process)));
}

void TRunOutputs::Fail(const TRunDescription& Run, const TProblem* Problem,
                       const char* File, int Line, const char* Function,
                       const char* Description) noexcept {
  if (!IsTop) return;
  try {
    if (pLog) pLog->Close();
  } catch (...) {
  }
  try {
    if (!Options.ResultFile.empty())
      writeFileAtomically(
          Options.ResultFile,
          errorDocument(Run, Problem, File, Line, Function, Description));
  } catch (...) {
  }
}
