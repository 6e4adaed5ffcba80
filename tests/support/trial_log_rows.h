// Rows of trial logs compared as the exact values written: every column,
// the reals bit for bit (a NaN value equals the same NaN). Borrows the
// trial log's reader (outputs/trial_log.h).
#ifndef PELVARO_TESTS_TRIAL_LOG_ROWS_H_
#define PELVARO_TESTS_TRIAL_LOG_ROWS_H_

#include "outputs/trial_log.h"
#include "support/test_support.h"

namespace testsupport {

// Whether two rows of logs of N coordinates hold the same values.
inline bool SameRow(const TTrialLogRow& a, const TTrialLogRow& b, int N) {
  bool Same = a.Trial == b.Trial && a.Iteration == b.Iteration &&
              a.Evaluations == b.Evaluations && SameBits(a.x, b.x) &&
              SameBits(a.Value, b.Value);
  for (int j = 0; j < N; j++) Same = Same && SameBits(a.y[j], b.y[j]);
  return Same;
}

}  // namespace testsupport

#endif  // PELVARO_TESTS_TRIAL_LOG_ROWS_H_
