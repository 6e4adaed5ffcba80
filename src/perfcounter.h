// A monotonic high-resolution counter and its rate, for timing searches.
//
// The solve time is measured as a difference of two counter readings divided
// by the counter's frequency; this small layer supplies both over
// std::chrono::steady_clock, which never jumps with the wall clock.
#ifndef PELVARO_SRC_PERFCOUNTER_H_
#define PELVARO_SRC_PERFCOUNTER_H_

#include <chrono>
#include <cstdint>

// Current counter value in ticks; always succeeds and returns true.
inline bool QueryPerformanceCounter(std::int64_t* Count) {
  *Count = static_cast<std::int64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count());
  return true;
}

// Ticks per second of the counter; always succeeds and returns true.
inline bool QueryPerformanceFrequency(std::int64_t* Frequency) {
  using Period = std::chrono::steady_clock::period;
  *Frequency = static_cast<std::int64_t>(Period::den / Period::num);
  return true;
}

#endif  // PELVARO_SRC_PERFCOUNTER_H_
