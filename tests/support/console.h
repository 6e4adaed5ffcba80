// What pelvaro prints, as the system tests read it: the final report of a
// search (found, taken apart, compared without its time), the error report
// of main's handlers as pieces that may interleave with other processes'
// lines, and the findings of the sanitizers on the error output.
//
// The standard library's regular expressions only.
#ifndef PELVARO_TESTS_CONSOLE_H_
#define PELVARO_TESTS_CONSOLE_H_

#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace testsupport {

// The solve time is the one figure that differs between runs.
inline std::string WithoutTime(const std::string& Text) {
  return std::regex_replace(Text, std::regex("Solve time = [0-9.]+"),
                            "Solve time = T");
}

// Whether Text ends with the final report of a search.
inline bool HasReport(const std::string& Text) {
  static const std::regex Report(
      "ProcLevel = 0\nIteration = [0-9]+ \nPoint = [0-9]+ \nmin = [-0-9.]+ \n"
      "(x\\[[0-9]\\] = [-0-9.]+ \n)+\nNumberOfTrials = [0-9]+\n\n"
      "Solve time = [0-9.]+\n\n\n$");
  return std::regex_search(Text, Report);
}

// The figures of the final report, as printed.
struct TConsoleReport {
  bool Found = false;  // the value line was there
  int Iteration = -1, Point = -1, NumberOfTrials = -1;
  std::string Min, SolveTime;
  std::vector<std::string> X;
  std::string PointLines;  // the coordinate lines as written
};

inline TConsoleReport ParseReport(const std::string& Out) {
  TConsoleReport r;
  std::smatch m;
  if (std::regex_search(Out, m, std::regex("Iteration = ([0-9]+) \n")))
    r.Iteration = std::stoi(m[1]);
  if (std::regex_search(Out, m, std::regex("Point = ([0-9]+) \n")))
    r.Point = std::stoi(m[1]);
  if (std::regex_search(
          Out, m,
          std::regex("\nmin = (\\S+) \n((?:x\\[[0-9]\\] = \\S+ \n)*)"))) {
    r.Found = true;
    r.Min = m[1];
    r.PointLines = m[2];
  }
  const std::regex X("x\\[[0-9]+\\] = (\\S+) \n");
  for (auto i =
           std::sregex_iterator(r.PointLines.begin(), r.PointLines.end(), X);
       i != std::sregex_iterator(); ++i)
    r.X.push_back((*i)[1]);
  if (std::regex_search(Out, m, std::regex("NumberOfTrials = ([0-9]+)\n")))
    r.NumberOfTrials = std::stoi(m[1]);
  if (std::regex_search(Out, m, std::regex("Solve time = (\\S+)\n")))
    r.SolveTime = m[1];
  return r;
}

// Text with every character that a regular expression would read as an
// operator escaped.
inline std::string Literal(const std::string& Text) {
  static const std::regex Special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(Text, Special, "\\$&");
}

// How many processes' reports Text holds, when it holds nothing else: under
// the launcher every process writes its console a line at a time, so the
// reports of several processes interleave line by line. A report is the
// pieces Pieces (regular expressions, each matching one write, taken in
// this order) and a line break of its own before them; Other matches whole
// lines that may stand between them (a progress line). Returns -1 when the
// pieces are not all there the same number of times or anything else is
// left over.
inline int CountReports(std::string Text,
                        const std::vector<std::string>& Pieces,
                        const std::string& Other = "") {
  int Copies = -1;
  auto RemoveAll = [&Text](const std::regex& Pattern) {
    const auto n =
        std::distance(std::sregex_iterator(Text.begin(), Text.end(), Pattern),
                      std::sregex_iterator());
    Text = std::regex_replace(Text, Pattern, "");
    return static_cast<int>(n);
  };
  for (const std::string& Piece : Pieces) {
    const int n = RemoveAll(std::regex(Piece));
    if (Copies >= 0 && n != Copies) return -1;
    Copies = n;
  }
  if (Pieces.empty()) Copies = 0;
  if (!Other.empty()) RemoveAll(std::regex(Other));
  const int Breaks = RemoveAll(std::regex("\n"));
  if (!Text.empty() || Breaks != Copies) return -1;
  return Copies;
}

// The pieces of main's report of a TException raised in a file whose name
// ends in FileName (file and line as the build made them).
inline std::vector<std::string> ExceptionReport(
    const std::string& FileName, const std::string& Function,
    const std::string& Description) {
  return {"EXCEPTION in file: [^\n]*" + Literal(FileName) +
              ", line [0-9]+, function: " + Literal(Function) + "\n",
          "DESCRIPTION: " + Literal(Description)};
}

// The pieces of main's report of anything else thrown.
inline std::vector<std::string> UnknownReport() {
  return {Literal("UNKNOWN EXCEPTION !!!")};
}

// Findings of the sanitizers in a job's error output.
inline bool HasSanitizerFinding(const std::string& Err) {
  return Err.find("runtime error:") != std::string::npos ||
         Err.find("ERROR: AddressSanitizer") != std::string::npos ||
         Err.find("ERROR: LeakSanitizer") != std::string::npos;
}

}  // namespace testsupport

#endif  // PELVARO_TESTS_CONSOLE_H_
