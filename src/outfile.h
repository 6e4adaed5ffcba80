// Opening the program's output files without ever blocking on them.
//
// A plain fopen of a path that names a FIFO waits for a reader forever,
// which would hang a whole job on a hostile working directory. These open
// the file non-blocking (a FIFO without a reader fails at once with ENXIO),
// then switch the descriptor back to blocking writes: at once, or, for the
// frequent appends of the state file, only once a write would block.
#ifndef PELVARO_SRC_OUTFILE_H_
#define PELVARO_SRC_OUTFILE_H_

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

// Name opened for writing, created if missing (mode 0666 less the umask),
// appended to when Append is set and truncated otherwise, without waiting
// for a FIFO's reader; the descriptor is still non-blocking. -1 when it
// cannot be opened.
inline int OpenNonBlocking(const char* Name, bool Append) {
  return ::open(Name,
                O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC |
                    (Append ? O_APPEND : O_TRUNC),
                0666);
}

// The same, switched to blocking writes at once.
inline int OpenOutputDescriptor(const char* Name, bool Append) {
  const int Fd = OpenNonBlocking(Name, Append);
  if (Fd < 0) return -1;
  const int Flags = ::fcntl(Fd, F_GETFL);
  if (Flags >= 0) ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  return Fd;
}

// Writes Size bytes of Data to a descriptor from OpenNonBlocking; false
// when a write fails. The descriptor stays non-blocking until a write would
// block, which only a FIFO or the like can report; it is then switched to
// blocking writes, so a FIFO with a slow reader still gets every byte.
inline bool WriteSwitchingToBlocking(int Fd, const char* Data,
                                     std::size_t Size) {
  while (Size > 0) {
    const ssize_t Written = ::write(Fd, Data, Size);
    if (Written < 0 && errno == EINTR) continue;
    if (Written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int Flags = ::fcntl(Fd, F_GETFL);
      if (Flags >= 0 && ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) == 0)
        continue;
    }
    if (Written <= 0) return false;
    Data += Written;
    Size -= static_cast<std::size_t>(Written);
  }
  return true;
}

// Appends Size bytes of Data to Name (created if missing) and closes it;
// false when the file cannot be opened or a write fails. A regular file
// costs just the open, the write and the close.
inline bool AppendToFile(const char* Name, const char* Data, std::size_t Size) {
  const int Fd = OpenNonBlocking(Name, true);
  if (Fd < 0) return false;
  bool Ok = WriteSwitchingToBlocking(Fd, Data, Size);
  if (::close(Fd) != 0) Ok = false;
  return Ok;
}

// The same as a stdio stream (fopen's "a" or "w"); null when it cannot be
// opened.
inline std::FILE* OpenOutputFile(const char* Name, bool Append) {
  const int Fd = OpenOutputDescriptor(Name, Append);
  if (Fd < 0) return nullptr;
  std::FILE* File = ::fdopen(Fd, Append ? "a" : "w");
  if (File == nullptr) ::close(Fd);
  return File;
}

#endif  // PELVARO_SRC_OUTFILE_H_
