// Small helpers shared by the test programs: reading and writing a whole
// file, splitting a line into fields, the names in a directory, scratch
// directories that go away with a passing test (and one to run in), and
// applying the launcher settings of the build to the jobs a test starts.
// The standard library, POSIX and GoogleTest only.
#ifndef PELVARO_TESTS_TEST_SUPPORT_H_
#define PELVARO_TESTS_TEST_SUPPORT_H_

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The bytes of the file at Path; empty text when it cannot be read.
inline std::string ReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Text;
  Text << In.rdbuf();
  return Text.str();
}

inline void WriteFile(const std::string& Path, const std::string& Text) {
  std::ofstream Out(Path, std::ios::binary);
  Out << Text;
}

// Whether anything, a dangling link included, stands at Path.
inline bool Exists(const std::string& Path) {
  struct stat Info;
  return lstat(Path.c_str(), &Info) == 0;
}

inline bool IsDirectory(const std::string& Path) {
  struct stat Info;
  return stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

// Names in Dir, "." and ".." left out, in the directory's order.
inline std::vector<std::string> ListDir(const std::string& Dir) {
  std::vector<std::string> Names;
  if (DIR* d = opendir(Dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        Names.push_back(e->d_name);
    closedir(d);
  }
  return Names;
}

// Text cut at every Separator; an empty text gives one empty field.
inline std::vector<std::string> Split(const std::string& Text, char Separator) {
  std::vector<std::string> Parts;
  std::string::size_type Start = 0;
  for (;;) {
    const std::string::size_type End = Text.find(Separator, Start);
    Parts.push_back(Text.substr(Start, End - Start));
    if (End == std::string::npos) return Parts;
    Start = End + 1;
  }
}

// Two doubles with the same bits (a NaN equals itself, -0 differs from 0).
inline bool SameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A CSV file read back (a trial log, a table of runs): the lines before the
// header that start with "#" (a trial log's header lines), the header line
// and every further line split into fields; a last empty line is left out.
struct TCsvFile {
  std::vector<std::string> Comments;
  std::string Header;
  std::vector<std::vector<std::string>> Rows;
};

inline TCsvFile ReadCsvFile(const std::string& Path) {
  TCsvFile File;
  std::vector<std::string> Lines = Split(ReadFile(Path), '\n');
  if (!Lines.empty() && Lines.back().empty()) Lines.pop_back();
  std::size_t First = 0;
  while (First < Lines.size() && Lines[First].rfind("#", 0) == 0)
    File.Comments.push_back(Lines[First++]);
  if (First == Lines.size()) return File;
  File.Header = Lines[First];
  for (std::size_t i = First + 1; i < Lines.size(); i++)
    File.Rows.push_back(Split(Lines[i], ','));
  return File;
}

// A fresh directory under /tmp; empty text when none could be made.
inline std::string MakeTempDir(const char* Tag) {
  std::string Template = std::string("/tmp/pelvaro-") + Tag + "-XXXXXX";
  const char* Dir = mkdtemp(&Template[0]);
  return Dir != nullptr ? Dir : "";
}

// Removes Path and everything below it, without following links.
inline void RemoveTree(const std::string& Path) {
  nftw(
      Path.c_str(),
      [](const char* Name, const struct stat*, int, struct FTW*) {
        return std::remove(Name);
      },
      16, FTW_DEPTH | FTW_PHYS);
}

// A fresh directory for one test, removed at its end unless the test
// failed (then it is kept for a look). Declare it before anything mounted
// inside it, so that the mount is undone first.
class TScratch {
 public:
  explicit TScratch(const char* Tag) : Path(MakeTempDir(Tag)) {}
  ~TScratch() {
    if (!Path.empty() && !::testing::Test::HasFailure()) RemoveTree(Path);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  const std::string Path;
};

// A scratch directory Dir for every test of a fixture that derives from
// this; a test fails at once when none could be made.
class TScratchDir {
 protected:
  TScratchDir() { EXPECT_FALSE(Dir.empty()) << "no scratch directory"; }
  const TScratch Scratch{"test"};
  const std::string Dir{Scratch.Path};
};

class TScratchTest : public ::testing::Test, protected TScratchDir {};

template <typename TRow>
class TScratchParamTest : public ::testing::TestWithParam<TRow>,
                          protected TScratchDir {};

// A scratch directory that is the working directory while the object
// lives, for code that writes files where it runs (every TProcess empties
// "current_state.dat"). The directory it came from is restored first.
class TWorkingDirectory {
 public:
  explicit TWorkingDirectory(const char* Tag)
      : Scratch(Tag), Old(getcwd(nullptr, 0)) {
    EXPECT_FALSE(Scratch.Path.empty());
    EXPECT_EQ(chdir(Scratch.Path.c_str()), 0) << Scratch.Path;
  }
  ~TWorkingDirectory() {
    EXPECT_EQ(chdir(Old), 0);
    std::free(Old);
  }
  TWorkingDirectory(const TWorkingDirectory&) = delete;
  TWorkingDirectory& operator=(const TWorkingDirectory&) = delete;

  const std::string& Path() const { return Scratch.Path; }

 private:
  const TScratch Scratch;
  char* const Old;
};

// The rows of a parameter table that carry a Name: the cases are named by
// it (INSTANTIATE_TEST_SUITE_P(..., ByName())).
struct ByName {
  template <typename TRow>
  std::string operator()(const ::testing::TestParamInfo<TRow>& Info) const {
    return std::string(Info.param.Name);
  }
};

// Applies the build's launcher settings ("NAME=value NAME=value ...") to
// this process, so that every job started from it inherits them. Settings
// already made win.
inline void SetMpiEnvironment(const std::string& Settings) {
  std::stringstream List(Settings);
  for (std::string Item; List >> Item;) {
    const auto Equals = Item.find('=');
    if (Equals != std::string::npos)
      setenv(Item.substr(0, Equals).c_str(), Item.substr(Equals + 1).c_str(),
             0);
  }
}

}  // namespace testsupport

#endif  // PELVARO_TESTS_TEST_SUPPORT_H_
