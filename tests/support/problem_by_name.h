// A problem of the catalogue by its name, as -Problem and -DataDir choose
// it, for the tests that compare with a problem's own values. The data
// directory defaults to the source tree's (DATA_DIR, defined by the build
// for every program that includes this).
#ifndef PELVARO_TESTS_PROBLEM_BY_NAME_H_
#define PELVARO_TESTS_PROBLEM_BY_NAME_H_

#include <memory>
#include <string>

#include "objectives/catalogue.h"

namespace testsupport {

// Throws what makeProblem throws.
inline std::unique_ptr<TProblem> MakeProblem(
    const std::string& Name, int Dimension,
    const std::string& DataDir = DATA_DIR) {
  TObjectiveChoice Options;
  Options.Problem = Name;
  Options.DataDir = DataDir;
  return makeProblem(Options, Dimension);
}

}  // namespace testsupport

#endif  // PELVARO_TESTS_PROBLEM_BY_NAME_H_
