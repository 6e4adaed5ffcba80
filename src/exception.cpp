// TException: owned copies of the location and the message of an error.
#include "exception.h"

#include <cstring>
#include <utility>

namespace {

// A buffer of the text's length plus one, filled with the text and its NUL.
char* CopyText(const char* Text) {
  const std::size_t Length = std::strlen(Text);
  char* Copy = new char[Length + 1];
  std::memcpy(Copy, Text, Length + 1);
  return Copy;
}

}  // namespace

TException::TException(const char* File, int Line, const char* Function,
                       const char* Description)
    : File(nullptr), Line(Line), Function(nullptr), Description(nullptr) {
  // Release what was copied so far if a later copy runs out of memory.
  try {
    this->File = CopyText(File);
    this->Function = CopyText(Function);
    this->Description = CopyText(Description);
  } catch (...) {
    delete[] this->File;
    delete[] this->Function;
    throw;
  }
}

TException::TException(const TException& Other)
    : TException(Other.File, Other.Line, Other.Function, Other.Description) {}

TException& TException::operator=(const TException& Other) {
  if (this != &Other) {
    TException Copy(Other);
    std::swap(File, Copy.File);
    std::swap(Line, Copy.Line);
    std::swap(Function, Copy.Function);
    std::swap(Description, Copy.Description);
  }
  return *this;
}

TException::~TException() {
  delete[] File;
  delete[] Function;
  delete[] Description;
}
