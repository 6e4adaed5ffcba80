// Loading of a plug-in library and the checks of what it exports.
#include "objectives/plugin_loader.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "exception.h"
#include "samples/problem.h"

namespace {

// The address of an exported function, or nullptr when the library has no
// such name. dlsym returns an object pointer; POSIX guarantees it converts
// to the function's type.
template <typename TFunction>
TFunction FindFunction(void* Handle, const char* Name) {
  dlerror();
  void* Address = dlsym(Handle, Name);
  if (dlerror() != nullptr) return nullptr;
  return reinterpret_cast<TFunction>(Address);
}

}  // namespace

TPluginProblem::TPluginProblem(const std::string& Path, int N)
    : Path(Path), N(N), Handle(nullptr), Objective(nullptr), OwnBounds(false) {
  const char* const Function = "TPluginProblem::TPluginProblem";
  // With a slash in the name dlopen takes it as a path and searches nothing.
  const std::string File =
      Path.find('/') == std::string::npos ? "./" + Path : Path;
  // dlopen would wait forever on a FIFO and read a device without end.
  struct stat Status;
  if (::stat(File.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode)) {
    const std::string Message =
        "Plugin cannot be loaded: " + Path + " is not a regular file";
    PELVARO_THROW(Function, Message.c_str());
  }
  Handle = dlopen(File.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (Handle == nullptr) {
    const char* Reason = dlerror();
    const std::string Message = "Plugin cannot be loaded: " +
                                std::string(Reason ? Reason : File.c_str());
    PELVARO_THROW(Function, Message.c_str());
  }
  try {
    Objective = FindFunction<TaskFunction>(Handle, "objective");
    if (Objective == nullptr) {
      const std::string Message =
          "Plugin " + Path + " has no function objective";
      PELVARO_THROW(Function, Message.c_str());
    }

    typedef int (*TDimension)();
    if (const TDimension Dimension =
            FindFunction<TDimension>(Handle, "dimension")) {
      const int d = Dimension();
      if (d < 1 || d > MaxDimension) {
        const std::string Message =
            "Plugin dimension " + std::to_string(d) + " is out of range";
        PELVARO_THROW(Function, Message.c_str());
      }
      if (this->N == 0) this->N = d;
      if (d != this->N) {
        const std::string Message =
            "Plugin needs Dimension " + std::to_string(d);
        PELVARO_THROW(Function, Message.c_str());
      }
    }
    if (this->N == 0) this->N = 4;

    initBounds(Lower, Upper, MaxDimension);
    typedef void (*TBounds)(double*, double*);
    if (const TBounds Bounds = FindFunction<TBounds>(Handle, "bounds")) {
      OwnBounds = true;
      // Entries the plug-in leaves unset stay NaN and are refused below.
      const double Unset = std::numeric_limits<double>::quiet_NaN();
      for (int i = 0; i < MaxDimension; i++) Lower[i] = Upper[i] = Unset;
      Bounds(Lower, Upper);
      for (int i = 0; i < this->N; i++) {
        if (std::isfinite(Lower[i]) && std::isfinite(Upper[i]) &&
            Lower[i] < Upper[i])
          continue;
        char Message[160];
        std::snprintf(Message, sizeof Message,
                      "Plugin box is not finite with A < B in coordinate "
                      "%d: [%.17g, %.17g]",
                      i, Lower[i], Upper[i]);
        PELVARO_THROW(Function, Message);
      }
      // A width that overflows would make every coordinate infinite.
      for (int i = 0; i < this->N; i++) {
        if (std::isfinite(Upper[i] - Lower[i])) continue;
        char Message[160];
        std::snprintf(Message, sizeof Message,
                      "Plugin box is too wide in coordinate %d: B - A is not "
                      "finite for [%.17g, %.17g]",
                      i, Lower[i], Upper[i]);
        PELVARO_THROW(Function, Message);
      }
      // Past the dimension the box is never read; keep it well defined.
      for (int i = this->N; i < MaxDimension; i++) {
        Lower[i] = -2.2;
        Upper[i] = 1.8;
      }
    }

    // Constraints come as a pair: the count alone, or the function alone,
    // would search a problem other than the one the library describes.
    typedef int (*TCount)();
    const TCount Count = FindFunction<TCount>(Handle, "constraints");
    Constraint = FindFunction<TConstraint>(Handle, "constraint");
    if (Count != nullptr && Constraint == nullptr) {
      const std::string Message =
          "Plugin " + Path + " has no function constraint";
      PELVARO_THROW(Function, Message.c_str());
    }
    if (Count == nullptr && Constraint != nullptr) {
      const std::string Message =
          "Plugin " + Path + " has no function constraints";
      PELVARO_THROW(Function, Message.c_str());
    }
    if (Count != nullptr) {
      NumOfConstraints = Count();
      if (NumOfConstraints < 0 || NumOfConstraints > MaxNumOfFunc - 1) {
        const std::string Message =
            "Plugin constraints " + std::to_string(NumOfConstraints) +
            " is out of range (0 to " + std::to_string(MaxNumOfFunc - 1) + ")";
        PELVARO_THROW(Function, Message.c_str());
      }
    }
  } catch (...) {
    dlclose(Handle);
    throw;
  }
}

TPluginProblem::~TPluginProblem() { dlclose(Handle); }

double TPluginProblem::EvaluateConstraint(int j, const double* y) const {
  if (j < 0 || j >= NumOfConstraints)
    PELVARO_THROW("TPluginProblem::EvaluateConstraint",
                  "Constraint is out of range");
  return Constraint(j, y);
}

void TPluginProblem::GetBounds(double* A, double* B) const {
  for (int i = 0; i < N; i++) {
    A[i] = Lower[i];
    B[i] = Upper[i];
  }
}
