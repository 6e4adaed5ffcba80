// The check shared by the unit tests of the engine and the driver: an action
// must raise a TException with exactly this function and description.
// Borrows GoogleTest and the error type.
#ifndef PELVARO_TESTS_EXPECT_EXCEPTION_H_
#define PELVARO_TESTS_EXPECT_EXCEPTION_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "exception.h"

// Runs Action and expects a TException from Function with Description; no
// exception, or any other one, fails the test.
inline void ExpectException(const std::function<void()>& Action,
                            const std::string& Function,
                            const std::string& Description) {
  try {
    Action();
    ADD_FAILURE() << "no exception; expected \"" << Description << "\"";
  } catch (const TException& E) {
    EXPECT_EQ(E.GetFunction(), Function);
    EXPECT_EQ(E.GetDescription(), Description);
  } catch (...) {
    ADD_FAILURE() << "an exception other than TException";
  }
}

#endif  // PELVARO_TESTS_EXPECT_EXCEPTION_H_
