// The option machinery of option_table.h on a table of its own, for what
// pelvaro's table does not reach: a policy that refuses unknown names, an
// alias, rows of several passes and groups, a row without a value, the
// help of a multi-line row, a label at and past the help column, and a
// policy whose refusal returns.
#include "samples/option_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "driver/parse_cases.h"
#include "support/test_support.h"

namespace {

struct TTarget {
  int Count = 3;
  std::string Name = "none";
  std::string Wide;
};

const char* const CountMessages[] = {"count is out of range", nullptr};
const char* const NoMessages[] = {nullptr};

enum : unsigned { Main = 1u, Other = 2u };

const std::vector<TOptionRow<TTarget>>& Rows() {
  static const std::vector<TOptionRow<TTarget>> Table = {
      {"-count", "-c", Main, 1, "N", "how many, 1 to 9 [{}]",
       [](const TTarget& d) { return std::to_string(d.Count); },
       [](const char* Value, TTarget* t) {
         t->Count = std::stoi(Value);
         if (t->Count < 1 || t->Count > 9)
           throw std::runtime_error("count is out of range");
       },
       CountMessages},
      {"-name", nullptr, Main, 2, "TEXT", "a name spread\nover two lines\n[{}]",
       [](const TTarget& d) { return d.Name; },
       [](const char* Value, TTarget* t) { t->Name = Value; }, NoMessages},
      // A "{}" without a default stays as it is.
      {"--a-very-long-option-name", nullptr, Other, 1, "VALUE",
       "beyond the column {}", nullptr,
       [](const char* Value, TTarget* t) { t->Wide = Value; }, NoMessages},
      {"-w", "--wide-option-name", Other, 1, "X", "exactly at the column",
       nullptr, [](const char* Value, TTarget* t) { t->Wide = Value; },
       NoMessages},
      {"-flag", nullptr, Main, 0, "", "takes no value", nullptr, nullptr,
       NoMessages},
  };
  return Table;
}

[[noreturn]] void Missing(const char* Name) {
  throw std::runtime_error(std::string("missing ") + Name);
}
[[noreturn]] void Unknown(const char* Name) {
  throw std::runtime_error(std::string("unknown ") + Name);
}
// A policy at fault: its refusal returns.
void Returns(const char*) {}

const TOptionPolicy<TTarget> Refusing = {true, Missing, Unknown};
const TOptionPolicy<TTarget> Skipping = {false, Missing, Unknown};
const TOptionPolicy<TTarget> Faulty = {true, Returns, Returns};

TEST(OptionHelpTest, LinesOfEveryRow) {
  EXPECT_EQ(optionHelp(Rows()),
            "  -count, -c N            how many, 1 to 9 [3]\n"
            "  -name TEXT              a name spread\n"
            "                          over two lines\n"
            "                          [none]\n"
            "  --a-very-long-option-name VALUE beyond the column {}\n"
            "  -w, --wide-option-name X exactly at the column\n"
            "  -flag                   takes no value\n");
}

struct TPassCase {
  const char* Name;
  std::vector<std::string> Args;
  const TOptionPolicy<TTarget>* Policy;
  unsigned Groups;
  int Pass;
  // What the pass throws ("" for nothing), then the target and the rows
  // read as Outcome writes them.
  std::string Expected;
};

void PrintTo(const TPassCase& c, std::ostream* os) { *os << c.Name; }

// "<error> | count name wide | the rows read, one digit each".
std::string Outcome(const std::string& Error, const TTarget& t,
                    const std::vector<bool>& Given) {
  std::string Text = Error + " | " + std::to_string(t.Count) + " " + t.Name +
                     " " + t.Wide + " | ";
  for (bool g : Given) Text += g ? '1' : '0';
  return Text;
}

TPassCase Case(const char* Name, std::vector<std::string> Args,
               const TOptionPolicy<TTarget>* Policy, unsigned Groups, int Pass,
               std::string Expected) {
  return {Name, std::move(Args), Policy, Groups, Pass, std::move(Expected)};
}

class OptionPassTest : public ::testing::TestWithParam<TPassCase> {};

TEST_P(OptionPassTest, ReadsTheRowsOfItsPassAndGroups) {
  const TPassCase& c = GetParam();
  TArgv Line(c.Args);
  TTarget Target;
  std::vector<bool> Given(Rows().size(), false);
  std::string Error;
  try {
    readOptionPass(Line.argc(), Line.argv(), Rows(), c.Groups, c.Pass,
                   *c.Policy, &Target, &Given);
  } catch (const std::exception& e) {
    Error = e.what();
  }
  EXPECT_EQ(Outcome(Error, Target, Given), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, OptionPassTest,
    ::testing::Values(
        // The alias is the same option; a later occurrence wins.
        Case("AliasAndLaterWins", {"-count", "4", "-c", "6"}, &Refusing, Main,
             1, " | 6 none  | 10000"),
        // Each pass reads its own rows only.
        Case("FirstPass", {"-name", "x", "-count", "4"}, &Refusing, Main, 1,
             " | 4 none  | 10000"),
        Case("SecondPass", {"-name", "x", "-count", "4"}, &Refusing, Main, 2,
             " | 3 x  | 01000"),
        Case("RowRefuses", {"-c", "12", "-count", "4"}, &Refusing, Main, 1,
             "count is out of range | 12 none  | 00000"),
        // Refusing unknown names: what comes before is read.
        Case("UnknownRefused", {"-count", "4", "-bogus", "1"}, &Refusing, Main,
             1, "unknown -bogus | 4 none  | 10000"),
        // A row of another group is an unknown name.
        Case("OtherGroupRefused", {"-w", "x"}, &Refusing, Main, 1,
             "unknown -w | 3 none  | 00000"),
        Case("OtherGroupRead", {"--wide-option-name", "x"}, &Refusing, Other, 1,
             " | 3 none x | 00010"),
        // The missing-value test comes first and covers every name, an
        // unknown one and one that takes no value included.
        Case("UnknownLastIsMissing", {"-bogus"}, &Refusing, Main, 1,
             "missing -bogus | 3 none  | 00000"),
        Case("FlagLastIsMissing", {"-flag"}, &Refusing, Main, 1,
             "missing -flag | 3 none  | 00000"),
        Case("FlagWithAValue", {"-flag", "-count", "-c", "5"}, &Refusing, Main,
             1, " | 5 none  | 10000"),
        // Skipping unknown names: they take the next argument with them,
        // and only known names need a value.
        Case("UnknownSkipped", {"-bogus", "-count", "-c", "5", "-x"}, &Skipping,
             Main, 1, " | 5 none  | 10000"),
        Case("FlagLastSkipped", {"-c", "5", "-flag"}, &Skipping, Main, 1,
             " | 5 none  | 10000"),
        Case("KnownLastIsMissing", {"-c", "5", "-count"}, &Skipping, Main, 1,
             "missing -count | 5 none  | 10000"),
        // A known name without a value is refused by its own pass.
        Case("OtherPassLastIsLeft", {"-c", "5", "-name"}, &Skipping, Main, 1,
             " | 5 none  | 10000"),
        Case("OwnPassLastIsMissing", {"-c", "5", "-name"}, &Skipping, Main, 2,
             "missing -name | 3 none  | 00000"),
        // A refusal that returns is the policy's fault, never a reason to
        // read on.
        Case("FaultyPolicyUnknown", {"-bogus", "1", "-c", "5"}, &Faulty, Main,
             1, "option policy did not refuse -bogus | 3 none  | 00000"),
        Case("FaultyPolicyMissing", {"-c", "5", "-count"}, &Faulty, Main, 1,
             "option policy did not refuse -count | 5 none  | 10000")),
    testsupport::ByName());

TEST(FindOptionTest, ByNameOrAliasWithinTheGroups) {
  EXPECT_EQ(findOption(Rows(), Main, "-c"), &Rows()[0]);
  EXPECT_EQ(findOption(Rows(), Main | Other, "--wide-option-name"), &Rows()[3]);
  EXPECT_EQ(findOption(Rows(), Main, "--wide-option-name"), nullptr);
  EXPECT_EQ(findOption(Rows(), Other, "-count"), nullptr);
  EXPECT_EQ(findOption(Rows(), Main, "-coun"), nullptr);
}

}  // namespace
