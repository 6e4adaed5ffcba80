// The check of the method's variants.
#include "method_options.h"

// Tests the fields in order and stops at the first refusal, so later faults go unreported. The
// messages are string literals that the caller must not free.
const char* TMethodOptions::Check() const {
  if (AlternateQ < -1) return "AlternateQ is out of range";
  // Negated so that NaN, which is not greater than 2, is refused.
  if (!(AlternateR > 2)) return "AlternateR is out of range";
  if (LocalEvery < 0) return "LocalEvery is out of range";
  if (LocalSearch < 0) return "LocalSearch is out of range";
  if (!(LocalStep > 0 && LocalStep <= 0.5)) return "LocalStep is out of range";
  if (LocalDelay < 0) return "LocalDelay is out of range";
  if (LocalStop < 0) return "LocalStop is out of range";
  if (LocalRestarts < 0) return "LocalRestarts is out of range";
  if (LocalTuning != 0 && LocalTuning != 1)
    return "LocalTuning is out of range";
  if (!(Reserve >= 0 && Reserve <= 0.01)) return "Reserve is out of range";
  return nullptr;
}
