// The method's settings, each described once: one row per setting that
// decides a run's trials beside the per-level lists and the objective (r,
// m, the method's name, every variant of TMethodOptions, the evaluation
// budget, the workers and their point choice).
//
// A row gives the setting's name on the command line, its key in the
// result document (the Python keyword as well, where the module takes it),
// the member that holds it, its kind (from the member's type), its range
// and the message that refuses a value outside it, its help text, whether
// "-Method adaptive" presets it and when the trial log's header names it.
// The option table, the preset, the trial log's header, the result
// document, the Python module and the nested runner all read these rows;
// a new variant is one member of TMethodOptions, its rule in the method and
// one row here. The default of each setting is its member's initializer.
// No MPI: the Python module and the benchmarks read it too.
#ifndef PELVARO_SRC_METHOD_SETTINGS_H_
#define PELVARO_SRC_METHOD_SETTINGS_H_

#include <cstddef>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "method.h"
#include "method_options.h"
#include "run_config.h"

struct TNestedRun;

// Where a setting's value lives. An int or long long member is of kind
// integer, a double one real, a text or a choice one text (one of the
// row's names).
using TSettingMember =
    std::variant<int TMethodSettings::*, long long TMethodSettings::*,
                 double TMethodSettings::*, std::string TMethodSettings::*,
                 TPointChoice TMethodSettings::*,
                 TLocalMethod TMethodSettings::*>;

enum class TSettingKind { Integer, Real, Text };

// Which part of a run a setting belongs to: the method on every level, the
// control of the whole run, or the workers of the last level (a parse that
// builds no workers skips these).
enum class TSettingPart { Method, Control, Workers };

// When the trial log's header names a setting. The header records what
// must agree for a log to be continued, and a log of a run that left a
// setting alone keeps the lines it had before the setting existed.
enum class THeaderRule {
  // Always, at the setting's place.
  Always,
  // In the variants' lines (at the setting's place among them), which are
  // written when any setting of these lines is not at its default.
  Variants,
  // In the variants' lines only when not at its default.
  VariantsWhenSet,
  // After the objective, when not at its default.
  AfterObjective,
  // After the objective, when not at its default and Workers is not 0.
  WithWorkers
};

// The values a setting takes: [Low, High], either end left open by its
// flag; a NaN is in no range. Text settings take their names instead.
struct TSettingRange {
  double Low;
  bool LowOpen;
  double High;
  bool HighOpen;
};

struct TMethodSetting {
  // The name on the command line ("-LocalTuning").
  const char* Option;
  // The key in the result document's parameters ("local_tuning"), and the
  // Python keyword when Python is set.
  const char* Key;
  bool Python;
  TSettingMember Member;
  TSettingPart Part;
  TSettingRange Range;
  // The names a text setting takes, in the order of its choice's values;
  // nullptr for a number.
  const char* const* Names;
  // The refusal of a value out of range (or of an unknown name), exactly.
  const char* Refusal;
  // The help text's placeholder and text; "{}" stands for the default.
  const char* Placeholder;
  const char* Help;
  // "-Method adaptive" gives it unless it is given.
  bool Preset;
  THeaderRule Header;
};

namespace methodsettings {
constexpr double Inf = std::numeric_limits<double>::infinity();
constexpr TSettingRange AtLeast(double Low) { return {Low, false, Inf, false}; }
constexpr TSettingRange Above(double Low) { return {Low, true, Inf, false}; }
constexpr TSettingRange Between(double Low, double High) {
  return {Low, false, High, false};
}
// A text setting's: its names say what it takes.
constexpr TSettingRange ByName = {0, false, 0, false};
inline constexpr const char* MethodNames[] = {"plain", "adaptive", nullptr};
inline constexpr const char* PointChoiceNames[] = {"best", "virtual", nullptr};
inline constexpr const char* LocalMethodNames[] = {"hooke-jeeves", "bobyqa",
                                                   nullptr};
}  // namespace methodsettings

// The rows, in the order of the trial log's header and the result
// document; the variants among them in the order TMethodOptions::Check
// tests them. The help text shows the rows of each part in this order.
// Each row: option, key, Python, member, part, range, names, refusal,
// placeholder, help, preset, header rule.
inline constexpr TMethodSetting MethodSettings[] = {
    {"-r", "r", true, &TMethodSettings::r, TSettingPart::Method,
     methodsettings::Above(2), nullptr, "r is out of range\n", "R",
     "reliability of the method, > 2 [{}]", true, THeaderRule::Always},
    {"-m", "m", true, &TMethodSettings::m, TSettingPart::Method,
     methodsettings::Between(2, 15), nullptr, "m is out of range\n", "M",
     "density of the evolvent, 2 to 15 [{}]", true, THeaderRule::Always},
    {"-Method", "method", true, &TMethodSettings::Method, TSettingPart::Method,
     methodsettings::ByName, methodsettings::MethodNames, "Method is unknown",
     "NAME",
     "plain, or adaptive: r, m and the variants\nbelow as measured best, "
     "each yielding to\nits own option [{}]",
     false, THeaderRule::Variants},
    {"-AlternateQ", "alternate_q", true, &TMethodOptions::AlternateQ,
     TSettingPart::Method, methodsettings::AtLeast(-1), nullptr,
     "AlternateQ is out of range", "Q",
     "alternating reliability: Q iterations with\nr, then Q with "
     "-AlternateR, ...; 0: off;\n-1: Q from the level's dimension [{}]",
     true, THeaderRule::Variants},
    {"-AlternateR", "alternate_r", true, &TMethodOptions::AlternateR,
     TSettingPart::Method, methodsettings::Above(2), nullptr,
     "AlternateR is out of range", "R",
     "reliability of every second phase, > 2 [{}]", true,
     THeaderRule::Variants},
    {"-LocalEvery", "local_every", true, &TMethodOptions::LocalEvery,
     TSettingPart::Method, methodsettings::AtLeast(0), nullptr,
     "LocalEvery is out of range", "S",
     "every S-th iteration chooses by the local\ncharacteristic; 0: off [{}]",
     true, THeaderRule::Variants},
    {"-LocalSearch", "local_search", true, &TMethodOptions::LocalSearch,
     TSettingPart::Method, methodsettings::AtLeast(0), nullptr,
     "LocalSearch is out of range", "K",
     "a local search (-LocalMethod) from each\nnew record on the last "
     "level, at most K\nevaluations; 0: off [{}]",
     true, THeaderRule::Variants},
    {"-LocalStep",
     "local_step",
     true,
     &TMethodOptions::LocalStep,
     TSettingPart::Method,
     {0, true, 0.5, false},
     nullptr,
     "LocalStep is out of range",
     "H",
     "its first step, a fraction of each side\nof the box, (0, 0.5] [{}]",
     true,
     THeaderRule::Variants},
    {"-LocalDelay", "local_delay", true, &TMethodOptions::LocalDelay,
     TSettingPart::Method, methodsettings::AtLeast(0), nullptr,
     "LocalDelay is out of range", "D",
     "the local search starts once the record\nhas stood for D iterations; "
     "0: at once [{}]",
     true, THeaderRule::VariantsWhenSet},
    {"-LocalStop", "local_stop", true, &TMethodOptions::LocalStop,
     TSettingPart::Method, methodsettings::AtLeast(0), nullptr,
     "LocalStop is out of range", "W",
     "end the search W iterations after the\nfirst local search in the "
     "record's basin\nwhen none found a better basin; 0: off [{}]",
     true, THeaderRule::VariantsWhenSet},
    {"-LocalRestarts", "local_restarts", true, &TMethodOptions::LocalRestarts,
     TSettingPart::Method, methodsettings::AtLeast(0), nullptr,
     "LocalRestarts is out of range", "C",
     "local searches also from the best trial\nof its neighbourhood away "
     "from the earlier\nsearches, at most C for each e-fold of\ntrials; 0: "
     "off [{}]",
     true, THeaderRule::VariantsWhenSet},
    {"-LocalMethod", "local_method", true, &TMethodOptions::LocalMethod,
     TSettingPart::Method, methodsettings::ByName,
     methodsettings::LocalMethodNames, "LocalMethod is unknown", "NAME",
     "how the local search moves:\nhooke-jeeves (steps along the\n"
     "coordinates) or bobyqa (a quadratic\nmodel in a trust region) [{}]",
     true, THeaderRule::VariantsWhenSet},
    {"-LocalTuning", "local_tuning", true, &TMethodOptions::LocalTuning,
     TSettingPart::Method, methodsettings::Between(0, 1), nullptr,
     "LocalTuning is out of range", "T",
     "1: local tuning, a Hoelder constant of\neach interval's own from its "
     "and its\nneighbours' slopes; 0: off [{}]",
     true, THeaderRule::VariantsWhenSet},
    {"-MaxEvaluations", "max_evaluations", false,
     &TMethodSettings::MaxEvaluations, TSettingPart::Control,
     methodsettings::AtLeast(0), nullptr, "MaxEvaluations is out of range", "N",
     "objective evaluations of the whole run,\n0 for no limit [{}]", false,
     THeaderRule::Always},
    {"-Workers", "workers", false, &TMethodSettings::Workers,
     TSettingPart::Workers, methodsettings::AtLeast(0), nullptr,
     "Workers is out of range", "W",
     "worker ranks of every last-level process,\neach evaluating one more "
     "point of its\niterations [{}]",
     false, THeaderRule::AfterObjective},
    {"-PointChoice", "point_choice", false, &TMethodOptions::PointChoice,
     TSettingPart::Workers, methodsettings::ByName,
     methodsettings::PointChoiceNames, "PointChoice is unknown", "NAME",
     "how a last level with workers chooses its\niteration's points: best "
     "(the largest\ncharacteristics) or virtual (each point's\ninterval "
     "split as if tried at an\nestimated value before the next) [{}]",
     false, THeaderRule::WithWorkers},
    {"-Reserve", "reserve", true, &TMethodOptions::Reserve,
     TSettingPart::Method, methodsettings::Between(0, 0.01), nullptr,
     "Reserve is out of range", "E",
     "reserve of the constraints' reference\nvalues, [0, 0.01] [{}]", false,
     THeaderRule::AfterObjective},
};

constexpr std::size_t NumOfMethodSettings =
    sizeof MethodSettings / sizeof MethodSettings[0];

TSettingKind settingKind(const TMethodSetting& Row);

// The row named Option ("-LocalTuning"), or nullptr.
const TMethodSetting* findMethodSetting(const char* Option);

// Stores a number into an integer or real setting (an integer one takes
// Value as it is; the readers give it whole numbers). The value is not
// checked (checkSetting).
void setSetting(const TMethodSetting& Row, double Value,
                TMethodSettings* Settings);
// Stores Name into a text setting when it is one of the row's names;
// false (and nothing stored) otherwise.
bool setSetting(const TMethodSetting& Row, const std::string& Name,
                TMethodSettings* Settings);
// Reads Text as the program reads a value: an integer setting through
// ParseInteger, a real one through ParseReal (which refuse a malformed
// number in their own way), a text one as a name. The number is stored,
// then checked; an unknown name is not stored. Returns the row's refusal,
// or nullptr.
const char* readSetting(const TMethodSetting& Row, const char* Text,
                        TMethodSettings* Settings,
                        int (*ParseInteger)(const char*),
                        double (*ParseReal)(const char*));

// The row's refusal when its value in Settings is out of range, else
// nullptr.
const char* checkSetting(const TMethodSetting& Row,
                         const TMethodSettings& Settings);

// The value as the trial log and the help text write it: an integer in
// decimal, a real in shortest round-trip form, a text as it is.
std::string settingText(const TMethodSetting& Row,
                        const TMethodSettings& Settings);
// The value as a number (integer and real settings).
double settingNumber(const TMethodSetting& Row,
                     const TMethodSettings& Settings);
bool isSettingDefault(const TMethodSetting& Row,
                      const TMethodSettings& Settings);
// Copies the row's value from From into To.
void copySetting(const TMethodSetting& Row, const TMethodSettings& From,
                 TMethodSettings* To);

// With Method "adaptive", every row the preset gives that Given does not
// report as given takes the value of adaptivePreset(Dimension,
// WidestLevel); otherwise nothing changes.
void applyMethodPreset(int Dimension, int WidestLevel,
                       const std::function<bool(const TMethodSetting&)>& Given,
                       TMethodSettings* Settings);

// The header lines of the settings ("name" without the dash, value), in
// their order: those before the objective (Before) and those after it.
struct TSettingLines {
  std::vector<std::pair<std::string, std::string>> Before, After;
};
TSettingLines settingHeaderLines(const TMethodSettings& Settings);

// r, m, the variants and the points per iteration of the last level (one
// for the top process, one for each worker) of a sequential nested run.
void applySettings(const TMethodSettings& Settings, TNestedRun* Run);

// The method's settings of a run, as the rows of method_settings.h read
// and write them, and back.
inline TMethodSettings methodSettingsOf(const TSearchConfig& Search,
                                        long long MaxEvaluations) {
  TMethodSettings s;
  static_cast<TMethodOptions&>(s) = Search.Variants;
  s.Method = Search.Method;
  s.r = Search.r;
  s.m = Search.m;
  s.MaxEvaluations = MaxEvaluations;
  s.Workers = Search.Workers;
  return s;
}
inline TMethodSettings methodSettingsOf(const TRunConfig& Run) {
  return methodSettingsOf(Run.Search, Run.Control.MaxEvaluations);
}
inline void storeMethodSettings(const TMethodSettings& s, TRunConfig* Run) {
  Run->Search.Variants = s;
  Run->Search.Method = s.Method;
  Run->Search.r = s.r;
  Run->Search.m = s.m;
  Run->Control.MaxEvaluations = s.MaxEvaluations;
  Run->Search.Workers = s.Workers;
}

#endif  // PELVARO_SRC_METHOD_SETTINGS_H_
