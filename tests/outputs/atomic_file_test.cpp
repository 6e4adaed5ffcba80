// Files replaced whole: the new content under the old name with the usual
// mode and nothing left beside it, and a failure that changes nothing.
#include "outputs/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "exception.h"
#include "support/expect_exception.h"
#include "support/test_support.h"

namespace {

using testsupport::ListDir;
using testsupport::ReadFile;

using AtomicWriteTest = testsupport::TScratchTest;

TEST_F(AtomicWriteTest, ReplacesTheFileAndLeavesNothingElse) {
  const std::string Path = Dir + "/result.json";
  std::ofstream(Path) << "an older, longer content of the file\n";
  const mode_t Old = umask(022);
  writeFileAtomically(Path, "{\"new\": 1}\n");
  umask(Old);
  EXPECT_EQ(ReadFile(Path), "{\"new\": 1}\n");
  EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"result.json"});
  struct stat Info;
  ASSERT_EQ(stat(Path.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0644u);
}

TEST_F(AtomicWriteTest, InTheWorkingDirectory) {
  char Old[4096];
  ASSERT_NE(getcwd(Old, sizeof Old), nullptr);
  ASSERT_EQ(chdir(Dir.c_str()), 0);
  writeFileAtomically("plain.json", "text");
  ASSERT_EQ(chdir(Old), 0);
  EXPECT_EQ(ReadFile(Dir + "/plain.json"), "text");
}

TEST_F(AtomicWriteTest, FailedLeavesTheDirectoryAsItWas) {
  // The destination is a directory: the rename must fail, and neither the
  // directory nor a temporary file may be left changed or behind.
  const std::string Path = Dir + "/taken";
  ASSERT_EQ(mkdir(Path.c_str(), 0755), 0);
  ExpectException([&] { writeFileAtomically(Path, "x"); },
                  "writeFileAtomically",
                  "Cannot write " + Path + ": Is a directory");
  EXPECT_EQ(ListDir(Dir), std::vector<std::string>{"taken"});
  ExpectException(
      [&] { writeFileAtomically(Dir + "/no/such/dir/f.json", "x"); },
      "writeFileAtomically",
      "Cannot write " + Dir + "/no/such/dir/f.json: No such file or directory");
}

}  // namespace
