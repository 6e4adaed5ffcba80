// The trial log: every trial of the top process's search as one CSV row.
//
// The rows are collected in a large memory buffer and written out only when
// the buffer is full, at Close and on the error path, so the search pays no
// system call per trial. It knows trials (data.h), not the process that
// makes them: the driver hands it each iteration's trials.
#ifndef PELVARO_OUTPUTS_TRIAL_LOG_H_
#define PELVARO_OUTPUTS_TRIAL_LOG_H_

#include <cstddef>
#include <string>

#include "common.h"
#include "data.h"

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

#endif  // PELVARO_OUTPUTS_TRIAL_LOG_H_
