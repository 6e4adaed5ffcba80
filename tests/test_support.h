// Small helpers shared by the test programs: reading a whole file, splitting
// a line into fields, and applying the launcher settings of the build to the
// jobs a test starts. Standard library only.
#ifndef PELVARO_TESTS_TEST_SUPPORT_H_
#define PELVARO_TESTS_TEST_SUPPORT_H_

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
