// Plug-ins for the tests, one per build variant of this file:
//   PLUGIN_SAMPLE        the sample objective, no dimension, no bounds (the
//                        program must then search exactly as with its own);
//   PLUGIN_NO_OBJECTIVE  exports dimension and bounds but no objective;
//   PLUGIN_BAD_BOX       a box whose second coordinate has A > B;
//   PLUGIN_WIDE_BOX      a box whose second coordinate is finite at both ends
//                        but wider than a double holds;
//   PLUGIN_SHORT_BOX     a box of one coordinate only (the rest unset);
//   PLUGIN_BAD_DIMENSION a dimension no run can have;
//   PLUGIN_HELD          a slow objective (2 ms a call) that, at its 300th
//                        call, waits until a file "release" appears in the
//                        working directory (at most 60 s): a run held in the
//                        middle of its search, for tests that look at what
//                        it has written so far; at its first call it writes
//                        its process id to "held.pid" there;
//   PLUGIN_THROWS        a paraboloid of two variables on [-1, 1]^2 whose
//                        20th call throws what PELVARO_PLUGIN_THROW names:
//                        "error" std::runtime_error("model diverged"),
//                        "empty" std::runtime_error(""), "string" the
//                        std::string "model diverged", "alloc"
//                        std::bad_alloc, "other" an int;
//   PLUGIN_FORKS         the same paraboloid, 1 ms a call, whose 20th call
//                        forks and returns in both processes;
//   PLUGIN_CRASHES       the same paraboloid, 1 ms a call, whose 50th call
//                        (the call PELVARO_PLUGIN_CRASH_AT names, when set;
//                        0: none, the cause fixed) writes to a page without
//                        access (SIGSEGV);
//   PLUGIN_HOLES         a 2-D objective that is NaN or infinite on parts
//                        of its box: trials without a value amid valued
//                        ones;
//   PLUGIN_CONSTRAINED   y0^2 + y1^2 on [-1, 1]^2 under g0 = 1 - y0 - y1
//                        and g1 = y0 - 0.9 (minimum 0.5 at (0.5, 0.5),
//                        the unconstrained (0, 0) infeasible), and a third
//                        g2 = 0.25 + y0^2 that is never met; constraints()
//                        answers PELVARO_PLUGIN_CONSTRAINTS when set (3: no
//                        feasible point; out of range for the loader's
//                        check), else 2;
//   PLUGIN_NO_CONSTRAINT constraints() without constraint;
//   PLUGIN_CONSTRAINT_ONLY constraint without constraints();
//   PLUGIN_SHIFTED_BRANIN10, PLUGIN_SHIFTED_BRANIN20 a sum of N/2 Branin
//                        functions, pair k on (y[2k] - 0.3k, y[2k+1] + 0.2k)
//                        over the Branin box shifted alike, N = 10 or 20:
//                        minimum N/2 * 0.397887357729738 (three minimizers
//                        a pair).
#ifdef PLUGIN_SAMPLE
#include "samples/problem.h"
#endif
#ifdef PLUGIN_HELD
#include <unistd.h>

#include <cstdio>
#endif
#ifdef PLUGIN_FORKS
#include <unistd.h>
#endif
#ifdef PLUGIN_CRASHES
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#endif
#ifdef PLUGIN_CONSTRAINED
#include <cstdlib>
#endif
#if defined(PLUGIN_SHIFTED_BRANIN10) || defined(PLUGIN_SHIFTED_BRANIN20)
#include <cmath>
#endif
#ifdef PLUGIN_THROWS
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#endif

extern "C" {

#if defined(PLUGIN_CONSTRAINED) || defined(PLUGIN_NO_CONSTRAINT) || \
    defined(PLUGIN_CONSTRAINT_ONLY)
double objective(const double* y) { return y[0] * y[0] + y[1] * y[1]; }
int dimension(void) { return 2; }
void bounds(double* A, double* B) {
  A[0] = A[1] = -1;
  B[0] = B[1] = 1;
}
#endif
#if defined(PLUGIN_CONSTRAINED) || defined(PLUGIN_NO_CONSTRAINT)
int constraints(void) {
#ifdef PLUGIN_CONSTRAINED
  if (const char* Count = std::getenv("PELVARO_PLUGIN_CONSTRAINTS"))
    return std::atoi(Count);
#endif
  return 2;
}
#endif
#if defined(PLUGIN_CONSTRAINED) || defined(PLUGIN_CONSTRAINT_ONLY)
double constraint(int j, const double* y) {
  if (j == 0) return 1 - y[0] - y[1];
  if (j == 1) return y[0] - 0.9;
  return 0.25 + y[0] * y[0];
}
#endif

#ifdef PLUGIN_SAMPLE
double objective(const double* y) { return rastrigin(y); }
#endif

#ifdef PLUGIN_NO_OBJECTIVE
double objectives(const double* y) { return y[0]; }
int dimension(void) { return 2; }
void bounds(double* A, double* B) {
  A[0] = A[1] = 0;
  B[0] = B[1] = 1;
}
#endif

#ifdef PLUGIN_BAD_BOX
double objective(const double* y) { return y[0] * y[0]; }
void bounds(double* A, double* B) {
  A[0] = 0;
  B[0] = 1;
  A[1] = 1;
  B[1] = 0.5;
}
#endif

#ifdef PLUGIN_WIDE_BOX
double objective(const double* y) { return y[0] + y[1]; }
int dimension(void) { return 2; }
void bounds(double* A, double* B) {
  A[0] = 0;
  B[0] = 1;
  A[1] = -1e308;
  B[1] = 1e308;
}
#endif

#ifdef PLUGIN_SHORT_BOX
double objective(const double* y) { return y[0] * y[0]; }
void bounds(double* A, double* B) {
  A[0] = -1;
  B[0] = 1;
}
#endif

#if defined(PLUGIN_SHIFTED_BRANIN10) || defined(PLUGIN_SHIFTED_BRANIN20)
#ifdef PLUGIN_SHIFTED_BRANIN10
#define SHIFTED_BRANIN_N 10
#else
#define SHIFTED_BRANIN_N 20
#endif
double objective(const double* y) {
  const double Pi = 3.14159265358979323846;
  double Sum = 0;
  for (int k = 0; k < SHIFTED_BRANIN_N / 2; k++) {
    const double a = y[2 * k] - 0.3 * k, b = y[2 * k + 1] + 0.2 * k;
    const double q = b - 5.1 / (4 * Pi * Pi) * a * a + 5 / Pi * a - 6;
    Sum += q * q + 10 * (1 - 1 / (8 * Pi)) * std::cos(a) + 10;
  }
  return Sum;
}
int dimension(void) { return SHIFTED_BRANIN_N; }
void bounds(double* A, double* B) {
  for (int k = 0; k < SHIFTED_BRANIN_N / 2; k++) {
    A[2 * k] = -5 + 0.3 * k;
    B[2 * k] = 10 + 0.3 * k;
    A[2 * k + 1] = 0 - 0.2 * k;
    B[2 * k + 1] = 15 - 0.2 * k;
  }
}
#endif

#ifdef PLUGIN_BAD_DIMENSION
double objective(const double* y) { return y[0]; }
int dimension(void) { return 21; }
#endif

#if defined(PLUGIN_HELD) || defined(PLUGIN_HOLES)
// Both 2-D fixtures: a bowl around (0.3, 0.6) on the unit square.
static double Bowl(const double* y) {
  return (y[0] - 0.3) * (y[0] - 0.3) + (y[1] - 0.6) * (y[1] - 0.6);
}
int dimension(void) { return 2; }
void bounds(double* A, double* B) {
  A[0] = A[1] = 0;
  B[0] = B[1] = 1;
}
#endif

#ifdef PLUGIN_HELD
double objective(const double* y) {
  static int Calls = 0;
  if (Calls == 0)
    if (std::FILE* Pid = std::fopen("held.pid", "w")) {
      std::fprintf(Pid, "%d\n", static_cast<int>(::getpid()));
      std::fclose(Pid);
    }
  ::usleep(2000);
  if (++Calls == 300)
    for (int Wait = 0; Wait < 6000 && ::access("release", F_OK) != 0; Wait++)
      ::usleep(10000);
  return Bowl(y);
}
#endif

#ifdef PLUGIN_HOLES
double objective(const double* y) {
  if (y[0] > 0.7 && y[1] < 0.4) return __builtin_nan("");
  if (y[0] < 0.2 && y[1] > 0.8) return -__builtin_inf();
  return Bowl(y);
}
#endif

#if defined(PLUGIN_THROWS) || defined(PLUGIN_CRASHES) || defined(PLUGIN_FORKS)
int dimension(void) { return 2; }
void bounds(double* A, double* B) {
  A[0] = A[1] = -1;
  B[0] = B[1] = 1;
}
static double paraboloid(const double* y) {
  return (y[0] - 0.3) * (y[0] - 0.3) + y[1] * y[1];
}
#endif

#ifdef PLUGIN_THROWS
double objective(const double* y) {
  static int Calls = 0;
  if (++Calls == 20) {
    const char* Kind = std::getenv("PELVARO_PLUGIN_THROW");
    const std::string What = Kind != nullptr ? Kind : "";
    if (What == "error") throw std::runtime_error("model diverged");
    if (What == "empty") throw std::runtime_error("");
    if (What == "string") throw std::string("model diverged");
    if (What == "alloc") throw std::bad_alloc();
    if (What == "other") throw 42;
  }
  return paraboloid(y);
}
#endif

#ifdef PLUGIN_FORKS
double objective(const double* y) {
  static int Calls = 0;
  ::usleep(1000);
  if (++Calls == 20) ::fork();
  return paraboloid(y);
}
#endif

#ifdef PLUGIN_CRASHES
double objective(const double* y) {
  static int Calls = 0;
  static const char* const At = std::getenv("PELVARO_PLUGIN_CRASH_AT");
  static const int Crash = At != nullptr ? std::atoi(At) : 50;
  ::usleep(1000);
  if (++Calls == Crash) {
    void* Page =
        ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile double*>(Page) = y[0];
  }
  return paraboloid(y);
}
#endif

}  // extern "C"
