// TException: the one error type of the engine and the driver.
//
// Every failed check anywhere in pelvaro throws a TException by value. It
// records where the failure was detected (source file, line and the literal
// qualified function name, e.g. "TTask::SetFixed") and a literal description,
// each as an owned heap copy, so the texts outlive the raising frame and every
// copy made while the exception travels up to main owns buffers of its own.
// Raise it only through PELVARO_THROW so the location is always filled in.
#ifndef PELVARO_SRC_EXCEPTION_H_
#define PELVARO_SRC_EXCEPTION_H_

class TException {
 public:
  // Copies the three texts (file, function, description, in this order) into
  // new buffers and stores the line. The texts must be non-null NUL-terminated
  // strings; an empty description is kept as an empty text. A failed copy
  // throws std::bad_alloc instead of this exception.
  TException(const char* File, int Line, const char* Function,
             const char* Description);
  // Deep copy: the source stays valid and unchanged.
  TException(const TException& Other);
  // Deep-copying assignment, so an assigned exception never shares buffers.
  TException& operator=(const TException& Other);
  ~TException();

  // Source file that raised the error, as the build recorded its path.
  const char* GetFile() const { return File; }
  // Line of the raise in that file.
  int GetLine() const { return Line; }
  // Literal qualified name of the raising function ("TTask::SetFixed";
  // the bare name for free functions such as "parseArguments").
  const char* GetFunction() const { return Function; }
  // The message exactly as raised, trailing line break included if any.
  const char* GetDescription() const { return Description; }

 private:
  char* File;
  int Line;
  char* Function;
  char* Description;
};

// Throws a TException carrying this file and line. FUNCTION must be the
// literal qualified name of the raising function; __func__ would lose the
// class name.
#define PELVARO_THROW(FUNCTION, DESCRIPTION) \
  throw TException(__FILE__, __LINE__, (FUNCTION), (DESCRIPTION))

#endif  // PELVARO_SRC_EXCEPTION_H_
