// TException keeps independent copies of its location and message.
#include "exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the caught exception by value, so the first test reads texts whose source string is
// gone; the later tests build exceptions directly, then change, delete or assign them.
TException RaiseAndCatch(const std::string& Message) {
  std::string Local = Message;  // dies with this frame
  try {
    PELVARO_THROW("TTest::Raise", Local.c_str());
  } catch (TException e) {
    return e;
  }
  return TException("", 0, "", "");
}

TEST(ExceptionTest, KeepsTextsExactlyAndOutlivesTheRaisingFrame) {
  const TException e = RaiseAndCatch("Wrong format!\n");
  EXPECT_STREQ(e.GetDescription(), "Wrong format!\n");
  EXPECT_STREQ(e.GetFunction(), "TTest::Raise");
  // The path before the file name depends on the build, so only the name is matched.
  EXPECT_NE(std::string(e.GetFile()).find("exception_test.cpp"),
            std::string::npos);
  EXPECT_GT(e.GetLine(), 0);
}

TEST(ExceptionTest, EmptyDescriptionIsKept) {
  const TException e("f", 7, "g", "");
  EXPECT_STREQ(e.GetDescription(), "");
  EXPECT_EQ(e.GetLine(), 7);
}

TEST(ExceptionTest, CopiesOwnTheirBuffers) {
  std::string File = "a.cpp", Function = "TA::B", Text = "x is out of range";
  TException* Source =
      new TException(File.c_str(), 3, Function.c_str(), Text.c_str());
  // The length stays 5, so a kept pointer would typically read "#####" instead of "a.cpp".
  File.assign(File.size(), '#');  // the caller's texts may change or vanish
  TException* Copy = new TException(*Source);
  // Compares addresses, not characters.
  EXPECT_NE(Copy->GetDescription(), Source->GetDescription());
  delete Copy;
  EXPECT_STREQ(Source->GetFile(), "a.cpp");
  EXPECT_STREQ(Source->GetDescription(), "x is out of range");
  TException Second(*Source);
  // The reverse order: here the copy must outlive its source.
  delete Source;
  EXPECT_STREQ(Second.GetFunction(), "TA::B");
  EXPECT_EQ(Second.GetLine(), 3);

  TException Assigned("other", 1, "other", "other");
  Assigned = Second;
  EXPECT_STREQ(Assigned.GetDescription(), "x is out of range");
  EXPECT_NE(Assigned.GetDescription(), Second.GetDescription());
}

}  // namespace
