// The trial log's rows, its buffer and its file.
#include "outputs/trial_log.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "exception.h"
#include "outfile.h"
#include "outputs/atomic_file.h"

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
        "Cannot open trial log " + Path + ": " + std::strerror(errno);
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
  writeAll(Fd, Buffer.data(), Buffer.size());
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
  const std::size_t Done = writeAll(Fd, Buffer.data(), Buffer.size());
  Buffer.erase(0, Done);
  if (!Buffer.empty()) {
    const std::string Message = "Cannot write trial log " + Path + ": " +
                                std::strerror(errno != 0 ? errno : EIO);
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
        "Cannot close trial log " + Path + ": " + std::strerror(errno);
    PELVARO_THROW("TTrialLog::Close", Message.c_str());
  }
}
