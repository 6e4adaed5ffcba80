// The description of the method's settings (method_settings.h) against the
// method it describes: its ranges and their order against
// TMethodOptions::Check, reading a value (a number stored before its check,
// an unknown name not at all) and the adaptive preset under the settings
// given.
#include "method_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/setting_values.h"

namespace {

// True when Row's member lies in TMethodOptions: moving it moves the
// variants.
bool IsVariant(const TMethodSetting& Row) {
  const TMethodSettings s = testsupport::OtherSetting(Row);
  return static_cast<const TMethodOptions&>(s) != TMethodOptions();
}

std::string Text(const char* Message) {
  return Message != nullptr ? Message : "(accepted)";
}

// Values at and just beyond both ends of a number's range.
std::vector<double> AroundTheEnds(const TMethodSetting& Row) {
  const double Inf = std::numeric_limits<double>::infinity();
  std::vector<double> Values = {std::nan("")};
  for (double End : {Row.Range.Low, Row.Range.High}) {
    if (!std::isfinite(End)) continue;
    Values.push_back(End);
    if (settingKind(Row) == TSettingKind::Integer) {
      Values.push_back(End - 1);
      Values.push_back(End + 1);
    } else {
      Values.push_back(std::nextafter(End, -Inf));
      Values.push_back(std::nextafter(End, Inf));
    }
  }
  return Values;
}

// A variant's range is the method's: every value near its ends is taken or
// refused alike, with the same message.
TEST(MethodSettings, VariantRangesAreTheMethodsCheck) {
  int Variants = 0;
  for (const TMethodSetting& Row : MethodSettings) {
    if (settingKind(Row) == TSettingKind::Text || !IsVariant(Row)) continue;
    Variants++;
    for (double Value : AroundTheEnds(Row)) {
      if (std::isnan(Value) && settingKind(Row) == TSettingKind::Integer)
        continue;
      SCOPED_TRACE(std::string(Row.Option) + " " + std::to_string(Value));
      TMethodSettings s;
      setSetting(Row, Value, &s);
      EXPECT_EQ(Text(checkSetting(Row, s)), Text(s.Check()));
    }
  }
  // The rows found the variants: at least AlternateQ to LocalTuning and
  // Reserve.
  EXPECT_GE(Variants, 7);
}

// Two variants out of range at once: the method refuses the one the rows
// list first, so the rows keep the method's order of checks.
TEST(MethodSettings, VariantsAreListedInTheOrderOfTheChecks) {
  auto OutOfRange = [](const TMethodSetting& Row, TMethodSettings* s) {
    for (double Value : AroundTheEnds(Row)) {
      setSetting(Row, Value, s);
      if (checkSetting(Row, *s) != nullptr) return;
    }
  };
  for (const TMethodSetting& First : MethodSettings)
    for (const TMethodSetting& Second : MethodSettings) {
      if (&First >= &Second || settingKind(First) == TSettingKind::Text ||
          settingKind(Second) == TSettingKind::Text || !IsVariant(First) ||
          !IsVariant(Second))
        continue;
      TMethodSettings s;
      OutOfRange(Second, &s);
      OutOfRange(First, &s);
      EXPECT_EQ(Text(s.Check()), Text(First.Refusal))
          << First.Option << " before " << Second.Option;
    }
}

int Integer(const char* Text) { return std::stoi(Text); }
double Real(const char* Text) { return std::stod(Text); }

// A number out of range is stored, then refused, so that a refused command
// line leaves it written; a name that is not the row's is never stored.
TEST(MethodSettings, ReadStoresNumbersBeforeTheCheckAndNamesAfter) {
  TMethodSettings s;
  EXPECT_EQ(Text(readSetting(*findMethodSetting("-LocalTuning"), "2", &s,
                             Integer, Real)),
            "LocalTuning is out of range");
  EXPECT_EQ(s.LocalTuning, 2);
  EXPECT_EQ(Text(readSetting(*findMethodSetting("-r"), "2", &s, Integer, Real)),
            "r is out of range\n");
  EXPECT_EQ(s.r, 2);
  EXPECT_EQ(Text(readSetting(*findMethodSetting("-Method"), "fast", &s, Integer,
                             Real)),
            "Method is unknown");
  EXPECT_EQ(s.Method, "plain");
  EXPECT_EQ(Text(readSetting(*findMethodSetting("-PointChoice"), "virtual", &s,
                             Integer, Real)),
            "(accepted)");
  EXPECT_EQ(s.PointChoice, TPointChoice::Virtual);
  EXPECT_EQ(findMethodSetting("-Eps"), nullptr);
}

// "adaptive" sets what the preset has for the dimension, but a setting
// given keeps its value; "plain" leaves every one as it is.
TEST(MethodSettings, ThePresetYieldsToWhatIsGiven) {
  const TMethodPreset p = adaptivePreset(2, 2);
  TMethodSettings s;
  s.Method = "adaptive";
  s.r = 9;
  s.Reserve = 0;
  auto Given = [](const TMethodSetting& Row) {
    return std::string(Row.Option) == "-r";
  };
  applyMethodPreset(2, 2, Given, &s);
  EXPECT_EQ(s.r, 9);
  EXPECT_EQ(s.m, p.m);
  TMethodOptions Expected = p.Options;
  Expected.Reserve = 0;
  EXPECT_EQ(static_cast<const TMethodOptions&>(s), Expected);

  TMethodSettings Plain;
  Plain.r = 9;
  applyMethodPreset(
      2, 2, [](const TMethodSetting&) { return false; }, &Plain);
  EXPECT_EQ(Plain.r, 9);
  EXPECT_EQ(Plain.m, TMethodSettings().m);
  EXPECT_EQ(static_cast<const TMethodOptions&>(Plain), TMethodOptions());
}

}  // namespace
