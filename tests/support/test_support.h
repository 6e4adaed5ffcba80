// Small helpers shared by the test programs: reading a whole file, splitting
// a line into fields, scratch directories that go away with a passing test,
// and applying the launcher settings of the build to the jobs a test starts.
// The standard library, POSIX and GoogleTest only.
#ifndef PELVARO_TESTS_TEST_SUPPORT_H_
#define PELVARO_TESTS_TEST_SUPPORT_H_

#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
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
