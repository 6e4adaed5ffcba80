// The rows' operations: reading, checking, writing and presetting a
// setting through its member.
#include "method_settings.h"

#include <charconv>
#include <cstring>
#include <type_traits>

#include "nested.h"

namespace {

// The member's type without the class: int, long long, double, std::string
// or TPointChoice.
template <typename TMember>
struct TValueOf;
// Matches a pointer to member and takes T from it. Rows written as &TMethodOptions::X are
// converted to TMethodSettings pointers when the table stores them, so one specialization serves
// both.
template <typename T>
struct TValueOf<T TMethodSettings::*> {
  using Type = T;
};
template <typename TMember>
using TValue = typename TValueOf<TMember>::Type;

// False for the enum choices as well as for std::string, so both are handled by name.
template <typename T>
constexpr bool IsNumber = std::is_arithmetic<T>::value;

// The index of Name among the row's names, or -1.
int NameIndex(const TMethodSetting& Row, const std::string& Name) {
  // A number's row has no name list, so the loop ends at once and the result is -1. The comparison
  // is case-sensitive.
  for (int i = 0; Row.Names != nullptr && Row.Names[i] != nullptr; i++)
    if (Name == Row.Names[i]) return i;
  return -1;
}

// The name of a text setting's value; "" for a choice beyond the names.
template <typename T>
std::string NameOf(const TMethodSetting& Row, const T& Value) {
  if constexpr (std::is_enum<T>::value) {
    const int Index = static_cast<int>(Value);
    // Walks up to the terminator instead of indexing directly, so a value outside the names,
    // negative or too large, reads nothing past the array.
    for (int i = 0; Row.Names[i] != nullptr; i++)
      if (i == Index) return Row.Names[i];
    return "";
  } else {
    return Value;
  }
}

// A NaN fails both comparisons and is refused. With LocalStep's range, open at 0 and closed at
// 0.5, 0 is refused and 0.5 accepted.
bool InRange(const TSettingRange& r, double Value) {
  const bool AboveLow = r.LowOpen ? Value > r.Low : Value >= r.Low;
  const bool BelowHigh = r.HighOpen ? Value < r.High : Value <= r.High;
  return AboveLow && BelowHigh;
}

}  // namespace

TSettingKind settingKind(const TMethodSetting& Row) {
  // Only the type of the held member pointer matters here; no settings object is needed. An enum
  // is neither integral nor floating point to these traits, so it ends as Text.
  return std::visit(
      [](auto Member) {
        using T = TValue<decltype(Member)>;
        if constexpr (std::is_integral<T>::value) return TSettingKind::Integer;
        if constexpr (std::is_floating_point<T>::value)
          return TSettingKind::Real;
        return TSettingKind::Text;
      },
      Row.Member);
}

const TMethodSetting* findMethodSetting(const char* Option) {
  for (const TMethodSetting& Row : MethodSettings)
    if (std::strcmp(Row.Option, Option) == 0) return &Row;
  return nullptr;
}

// Does nothing for a text row. The cast to an integer member drops any fraction, so 3.7 would be
// stored as 3.
void setSetting(const TMethodSetting& Row, double Value,
                TMethodSettings* Settings) {
  std::visit(
      [&](auto Member) {
        using T = TValue<decltype(Member)>;
        if constexpr (IsNumber<T>) Settings->*Member = static_cast<T>(Value);
      },
      Row.Member);
}

bool setSetting(const TMethodSetting& Row, const std::string& Name,
                TMethodSettings* Settings) {
  const int Index = NameIndex(Row, Name);
  if (Index < 0) return false;
  std::visit(
      [&](auto Member) {
        using T = TValue<decltype(Member)>;
        // The index itself becomes the enum value, so a row's names must keep the enumerators'
        // order: "virtual" is at index 1 and gives TPointChoice::Virtual.
        if constexpr (std::is_enum<T>::value)
          Settings->*Member = static_cast<T>(Index);
        else if constexpr (!IsNumber<T>)
          Settings->*Member = Name;
      },
      Row.Member);
  return true;
}

const char* readSetting(const TMethodSetting& Row, const char* Text,
                        TMethodSettings* Settings,
                        int (*ParseInteger)(const char*),
                        double (*ParseReal)(const char*)) {
  switch (settingKind(Row)) {
    case TSettingKind::Integer:
      setSetting(Row, ParseInteger(Text), Settings);
      break;
    case TSettingKind::Real:
      setSetting(Row, ParseReal(Text), Settings);
      break;
    case TSettingKind::Text:
      // Returns here because the old value is still in place: checkSetting would judge that one
      // and could accept it.
      if (!setSetting(Row, std::string(Text), Settings)) return Row.Refusal;
      break;
  }
  // A number is already stored by now, so after a refusal Settings holds the refused value.
  return checkSetting(Row, *Settings);
}

const char* checkSetting(const TMethodSetting& Row,
                         const TMethodSettings& Settings) {
  const bool Valid = std::visit(
      [&](auto Member) {
        using T = TValue<decltype(Member)>;
        // A choice is turned into its name and looked up again, which fails for an enum value that
        // has no name.
        if constexpr (IsNumber<T>)
          return InRange(Row.Range, static_cast<double>(Settings.*Member));
        else
          return NameIndex(Row, NameOf(Row, Settings.*Member)) >= 0;
      },
      Row.Member);
  return Valid ? nullptr : Row.Refusal;
}

std::string settingText(const TMethodSetting& Row,
                        const TMethodSettings& Settings) {
  return std::visit(
      [&](auto Member) -> std::string {
        using T = TValue<decltype(Member)>;
        const T& Value = Settings.*Member;
        if constexpr (std::is_integral<T>::value) {
          return std::to_string(Value);
        } else if constexpr (std::is_floating_point<T>::value) {
          // The shortest round-trip form of a double takes at most 24 characters, so the buffer
          // suffices. to_chars writes no terminating zero, hence the string is built up to r.ptr.
          char Digits[32];
          const std::to_chars_result r =
              std::to_chars(Digits, Digits + sizeof Digits, Value);
          return std::string(Digits, r.ptr);
        } else {
          return NameOf(Row, Value);
        }
      },
      Row.Member);
}

double settingNumber(const TMethodSetting& Row,
                     const TMethodSettings& Settings) {
  return std::visit(
      [&](auto Member) {
        using T = TValue<decltype(Member)>;
        // Both branches must return double, as std::visit needs one result type; a text row gives
        // 0.
        if constexpr (IsNumber<T>)
          return static_cast<double>(Settings.*Member);
        else
          return 0.0;
      },
      Row.Member);
}

bool isSettingDefault(const TMethodSetting& Row,
                      const TMethodSettings& Settings) {
  // Built once from the member initializers, so changing an initializer also changes what counts
  // as default here and in the header lines.
  static const TMethodSettings Defaults;
  return std::visit(
      [&](auto Member) { return Settings.*Member == Defaults.*Member; },
      Row.Member);
}

void copySetting(const TMethodSetting& Row, const TMethodSettings& From,
                 TMethodSettings* To) {
  std::visit([&](auto Member) { To->*Member = From.*Member; }, Row.Member);
}

void applyMethodPreset(int Dimension, int WidestLevel,
                       const std::function<bool(const TMethodSetting&)>& Given,
                       TMethodSettings* Settings) {
  if (Settings->Method != "adaptive") return;
  const TMethodPreset p = adaptivePreset(Dimension, WidestLevel);
  // Starts from the defaults and takes only the variants, r and m from the preset. The other
  // members are never copied, since their rows have Preset false; Method thus stays "adaptive".
  TMethodSettings Preset;
  static_cast<TMethodOptions&>(Preset) = p.Options;
  Preset.r = p.r;
  Preset.m = p.m;
  for (const TMethodSetting& Row : MethodSettings)
    if (Row.Preset && !Given(Row)) copySetting(Row, Preset, Settings);
}

TSettingLines settingHeaderLines(const TMethodSettings& Settings) {
  // Needs a pass of its own, because a row late in the table can switch on lines that come
  // earlier. With only LocalDelay changed to 5, the Variants rows from Method to LocalStep are
  // written at their defaults, then LocalDelay, while LocalStop is left out.
  bool Variants = false;
  for (const TMethodSetting& Row : MethodSettings)
    if ((Row.Header == THeaderRule::Variants ||
         Row.Header == THeaderRule::VariantsWhenSet) &&
        !isSettingDefault(Row, Settings))
      Variants = true;
  TSettingLines Lines;
  for (const TMethodSetting& Row : MethodSettings) {
    const bool Set = !isSettingDefault(Row, Settings);
    bool Before = false, After = false;
    switch (Row.Header) {
      case THeaderRule::Always:
        Before = true;
        break;
      case THeaderRule::Variants:
        Before = Variants;
        break;
      case THeaderRule::VariantsWhenSet:
        Before = Variants && Set;
        break;
      case THeaderRule::AfterObjective:
        After = Set;
        break;
      case THeaderRule::WithWorkers:
        // A point choice set without workers is not named.
        After = Set && Settings.Workers != 0;
        break;
    }
    // Each rule sets at most one of the two flags, so a row gives one line at most. Option + 1
    // skips the dash: "-r" becomes "r".
    if (Before || After)
      (Before ? Lines.Before : Lines.After)
          .emplace_back(Row.Option + 1, settingText(Row, Settings));
  }
  return Lines;
}

// Takes r, m and the variants as they stand, so applyMethodPreset must have run before if the
// method is "adaptive". MaxEvaluations is not passed on.
void applySettings(const TMethodSettings& Settings, TNestedRun* Run) {
  Run->r = Settings.r;
  Run->m = Settings.m;
  Run->Options = Settings;
  // With Workers = 2 an iteration places 3 points.
  Run->LeafPoints = 1 + Settings.Workers;
}
