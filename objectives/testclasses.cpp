// Readers of the test-class data and the two class definitions.
//
// A data file is read whole into a table of text fields and checked before
// anything is taken from it: the header, the number of fields of every row,
// the order of the rows and every number (strtod over the whole field, and
// finite). Every refusal names the file, and the line for a bad row.
#include "objectives/testclasses.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "exception.h"
#include "objectives/catalogue.h"

namespace {

// One data row: its line number in the file and its comma-separated fields.
struct TRow {
  int Line;
  std::vector<std::string> Fields;
};

// A whole comma-separated file: the path, the header's column names and the
// rows after it. Fields hold no commas or quotes in these files.
struct TTable {
  std::string Path;
  std::vector<std::string> Header;
  std::vector<TRow> Rows;
};

std::vector<std::string> SplitFields(const std::string& Line) {
  std::vector<std::string> Fields;
  std::string::size_type Start = 0;
  for (;;) {
    const std::string::size_type Comma = Line.find(',', Start);
    if (Comma == std::string::npos) {
      Fields.push_back(Line.substr(Start));
      return Fields;
    }
    Fields.push_back(Line.substr(Start, Comma - Start));
    Start = Comma + 1;
  }
}

[[noreturn]] void Refuse(const char* Function, const std::string& Message) {
  PELVARO_THROW(Function, Message.c_str());
}

std::string At(const TTable& Table, const TRow& Row) {
  return Table.Path + ", line " + std::to_string(Row.Line) + ": ";
}

// Reads Path and checks that its header is exactly Expected and that every
// row has as many fields. Blank lines (a final line break, CR-LF endings)
// are passed over.
TTable ReadTable(const std::string& Path,
                 const std::vector<std::string>& Expected,
                 const char* Function) {
  TTable Table;
  Table.Path = Path;
  // A FIFO would hold the open forever and a device would never end.
  struct stat Status;
  if (::stat(Path.c_str(), &Status) == 0 && !S_ISREG(Status.st_mode))
    Refuse(Function, Path + ": cannot be opened (not a regular file)");
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    const int Error = errno;
    Refuse(Function, Path + ": cannot be opened (" +
                         std::string(std::strerror(Error)) + ")");
  }
  std::string Line;
  int Number = 0;
  bool HaveHeader = false;
  while (std::getline(In, Line)) {
    Number++;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty()) continue;
    if (!HaveHeader) {
      Table.Header = SplitFields(Line);
      HaveHeader = true;
      const std::string Where = Path + ", line " + std::to_string(Number);
      if (Table.Header.size() != Expected.size())
        Refuse(Function, Where + ": the header has " +
                             std::to_string(Table.Header.size()) +
                             " columns, expected " +
                             std::to_string(Expected.size()));
      for (std::size_t i = 0; i < Expected.size(); i++)
        if (Table.Header[i] != Expected[i])
          Refuse(Function, Where + ": column " + std::to_string(i + 1) +
                               " of the header is '" + Table.Header[i] +
                               "', expected '" + Expected[i] + "'");
      continue;
    }
    TRow Row{Number, SplitFields(Line)};
    if (Row.Fields.size() != Expected.size())
      Refuse(Function, At(Table, Row) + std::to_string(Row.Fields.size()) +
                           " fields, expected " +
                           std::to_string(Expected.size()));
    Table.Rows.push_back(std::move(Row));
  }
  if (In.bad()) Refuse(Function, Path + ": read error");
  if (!HaveHeader) Refuse(Function, Path + ": the file is empty");
  return Table;
}

// Field Column of Row as a finite double; the whole field must be the
// number.
double NumberAt(const TTable& Table, const TRow& Row, std::size_t Column,
                const char* Function) {
  const std::string& Text = Row.Fields[Column];
  const char* Begin = Text.c_str();
  char* End = nullptr;
  const double Value = std::strtod(Begin, &End);
  if (End == Begin || *End != '\0' || !std::isfinite(Value))
    Refuse(Function, At(Table, Row) + Table.Header[Column] +
                         " is not a finite number ('" + Text + "')");
  return Value;
}

// Field Column of Row, which must be the integer Expected.
void ExpectInteger(const TTable& Table, const TRow& Row, std::size_t Column,
                   long Expected, const char* Function) {
  const double Value = NumberAt(Table, Row, Column, Function);
  if (Value != static_cast<double>(Expected))
    Refuse(Function, At(Table, Row) + Table.Header[Column] + " is " +
                         Row.Fields[Column] + ", expected " +
                         std::to_string(Expected));
}

std::string ClassFileName(int N, bool Hard) {
  return "gkls-" + std::to_string(N) + "d-" + (Hard ? "hard" : "simple") +
         ".csv";
}

std::string InDir(const std::string& Dir, const std::string& Name) {
  if (Dir.empty() || Dir.back() == '/') return Dir + Name;
  return Dir + "/" + Name;
}

constexpr double Pi = 3.14159265358979323846;

}  // namespace

// ---------------------------------------------------------------- Grishagin

TGrishaginProblem::TGrishaginProblem(const std::string& DataDir, int Number)
    : Number(Number) {
  const char* const Function = "TGrishaginProblem::TGrishaginProblem";
  if (Number < 1 || Number > NumOfClassFunctions)
    PELVARO_THROW(Function, "Problem number is out of range");

  std::vector<std::string> Header = {"function",   "x1_star",  "x2_star",
                                     "f_star",     "f_table",  "x1_refined",
                                     "x2_refined", "f_refined"};
  const int FirstCoefficient = static_cast<int>(Header.size());
  for (const char* Matrix : {"A", "B", "C", "D"})
    for (int i = 1; i <= 7; i++)
      for (int j = 1; j <= 7; j++)
        Header.push_back(std::string(Matrix) + "_" + std::to_string(i) + "_" +
                         std::to_string(j));

  const TTable Table =
      ReadTable(InDir(DataDir, "grishagin.csv"), Header, Function);
  if (Table.Rows.size() != static_cast<std::size_t>(NumOfClassFunctions))
    Refuse(Function, Table.Path + ": " + std::to_string(Table.Rows.size()) +
                         " functions, expected " +
                         std::to_string(NumOfClassFunctions));
  for (std::size_t r = 0; r < Table.Rows.size(); r++) {
    const TRow& Row = Table.Rows[r];
    ExpectInteger(Table, Row, 0, static_cast<long>(r) + 1, Function);
    double Values[8 + 4 * 49];
    for (std::size_t c = 1; c < Header.size(); c++)
      Values[c] = NumberAt(Table, Row, c, Function);
    for (std::size_t c : {1, 2, 5, 6})
      if (Values[c] < 0 || Values[c] > 1)
        Refuse(Function, At(Table, Row) + Header[c] + " is outside [0, 1]");
    if (static_cast<int>(r) + 1 != Number) continue;
    XStar[0] = Values[1];
    XStar[1] = Values[2];
    FStar = Values[3];
    double(*Matrices[4])[7] = {A, B, C, D};
    for (int k = 0; k < 4; k++)
      for (int i = 0; i < 7; i++)
        for (int j = 0; j < 7; j++)
          Matrices[k][i][j] = Values[FirstCoefficient + 49 * k + 7 * i + j];
  }
}

std::string TGrishaginProblem::GetName() const {
  return "grishagin:" + std::to_string(Number);
}

void TGrishaginProblem::GetBounds(double* A, double* B) const {
  for (int i = 0; i < 2; i++) {
    A[i] = 0;
    B[i] = 1;
  }
}

double TGrishaginProblem::Evaluate(const double* y) const {
  double Sin1[7], Cos1[7], Sin2[7], Cos2[7];
  for (int i = 0; i < 7; i++) {
    Sin1[i] = std::sin((i + 1) * Pi * y[0]);
    Cos1[i] = std::cos((i + 1) * Pi * y[0]);
    Sin2[i] = std::sin((i + 1) * Pi * y[1]);
    Cos2[i] = std::cos((i + 1) * Pi * y[1]);
  }
  double U = 0, V = 0;
  for (int i = 0; i < 7; i++)
    for (int j = 0; j < 7; j++) {
      const double a = Sin1[i] * Sin2[j];
      const double b = Cos1[i] * Cos2[j];
      U += A[i][j] * a + B[i][j] * b;
      V += C[i][j] * a - D[i][j] * b;
    }
  return -std::sqrt(U * U + V * V);
}

void TGrishaginProblem::GetMinimizer(double* y) const {
  y[0] = XStar[0];
  y[1] = XStar[1];
}

bool TGrishaginProblem::IsSolved(const double* y) const {
  return std::fabs(y[0] - XStar[0]) <= 0.01 &&
         std::fabs(y[1] - XStar[1]) <= 0.01;
}

// --------------------------------------------------------------------- GKLS

TGklsProblem::TGklsProblem(const std::string& DataDir, int N, bool Hard,
                           int Number)
    : N(N), Hard(Hard), Number(Number) {
  const char* const Function = "TGklsProblem::TGklsProblem";
  if (N < 2 || N > MaxDimension) PELVARO_THROW(Function, "N is out of range");
  if (Number < 1 || Number > NumOfClassFunctions)
    PELVARO_THROW(Function, "Problem number is out of range");
  const std::string FileName = ClassFileName(N, Hard);

  // The class row: its dimension, box, number of minimizers and the
  // half-widths of its two success tests.
  const std::vector<std::string> ClassHeader = {"class",
                                                "file",
                                                "N",
                                                "type",
                                                "num_minima",
                                                "global_value",
                                                "paraboloid_value",
                                                "global_dist",
                                                "global_radius",
                                                "lower",
                                                "upper",
                                                "Delta",
                                                "box_halfwidth",
                                                "inf_halfwidth"};
  const TTable Classes =
      ReadTable(InDir(DataDir, "gkls/classes.csv"), ClassHeader, Function);
  const TRow* ClassRow = nullptr;
  for (const TRow& Row : Classes.Rows) {
    for (std::size_t c = 0; c < ClassHeader.size(); c++)
      if (c != 1 && c != 3) NumberAt(Classes, Row, c, Function);
    if (Row.Fields[1] == FileName) ClassRow = &Row;
  }
  if (ClassRow == nullptr)
    Refuse(Function, Classes.Path + ": no row for class " + FileName);
  ExpectInteger(Classes, *ClassRow, 2, N, Function);
  if (ClassRow->Fields[3] != (Hard ? "hard" : "simple"))
    Refuse(Function, At(Classes, *ClassRow) + "type is '" +
                         ClassRow->Fields[3] + "', expected '" +
                         (Hard ? "hard" : "simple") + "'");
  const double Minima = NumberAt(Classes, *ClassRow, 4, Function);
  if (Minima != std::floor(Minima) || Minima < 2 || Minima > 1000)
    Refuse(Function, At(Classes, *ClassRow) +
                         "num_minima is not an integer from 2 to 1000");
  const int m = static_cast<int>(Minima);
  Lower = NumberAt(Classes, *ClassRow, 9, Function);
  Upper = NumberAt(Classes, *ClassRow, 10, Function);
  BoxHalfWidth = NumberAt(Classes, *ClassRow, 12, Function);
  InfHalfWidth = NumberAt(Classes, *ClassRow, 13, Function);
  if (!(Lower < Upper))
    Refuse(Function, At(Classes, *ClassRow) + "lower is not below upper");
  if (!(BoxHalfWidth > 0) || !(InfHalfWidth > 0))
    Refuse(Function, At(Classes, *ClassRow) + "a half-width is not above 0");

  // The function rows: m per function, functions 1..100 in order, minimizer
  // indices 0..m-1 within each.
  std::vector<std::string> Header = {"function", "minimum", "role", "value",
                                     "radius"};
  for (int j = 1; j <= N; j++) Header.push_back("x" + std::to_string(j));
  Header.push_back("d2_delta");
  const TTable Table =
      ReadTable(InDir(DataDir, "gkls/" + FileName), Header, Function);
  const std::size_t Expected =
      static_cast<std::size_t>(m) * NumOfClassFunctions;
  if (Table.Rows.size() != Expected)
    Refuse(Function, Table.Path + ": " + std::to_string(Table.Rows.size()) +
                         " rows, expected " + std::to_string(Expected));
  for (std::size_t r = 0; r < Table.Rows.size(); r++) {
    const TRow& Row = Table.Rows[r];
    const int Func = static_cast<int>(r) / m + 1;
    const int i = static_cast<int>(r) % m;
    ExpectInteger(Table, Row, 0, Func, Function);
    ExpectInteger(Table, Row, 1, i, Function);
    const char* Role = i == 0 ? "vertex" : i == 1 ? "global" : "local";
    if (Row.Fields[2] != Role)
      Refuse(Function, At(Table, Row) + "role is '" + Row.Fields[2] +
                           "', expected '" + Role + "'");
    const double f = NumberAt(Table, Row, 3, Function);
    const double rho = NumberAt(Table, Row, 4, Function);
    if (i > 0 && !(rho > 0))
      Refuse(Function, At(Table, Row) + "radius is not above 0");
    double x[MaxDimension];
    for (int j = 0; j < N; j++) {
      x[j] = NumberAt(Table, Row, 5 + j, Function);
      if (x[j] < Lower || x[j] > Upper)
        Refuse(Function,
               At(Table, Row) + Header[5 + j] + " is outside the box");
    }
    NumberAt(Table, Row, 5 + N, Function);
    if (Func != Number) continue;
    Value.push_back(f);
    Radius.push_back(rho);
    Point.insert(Point.end(), x, x + N);
  }

  // The rise of the paraboloid above each minimum, |T - M_i|^2 + t - f_i.
  SetRise();
}

void TGklsProblem::SetRise() {
  const int m = GetNumOfMinima();
  Rise.assign(m, 0);
  const double* T = GetPoint(0);
  for (int i = 1; i < m; i++) {
    const double* M = GetPoint(i);
    double Sum = 0;
    for (int j = 0; j < N; j++) Sum += (T[j] - M[j]) * (T[j] - M[j]);
    Rise[i] = Sum + Value[0] - Value[i];
  }
}

TGklsProblem::TGklsProblem(const TGklsFunctionData& Data, bool Hard, int Number,
                           double BoxDelta)
    : N(Data.N), Hard(Hard), Number(Number) {
  const char* const Function = "TGklsProblem::TGklsProblem";
  if (Number < 1 || Number > NumOfClassFunctions)
    PELVARO_THROW(Function, "Problem number is out of range");
  const int m = Data.NumOfMinima;
  if (N < 2 || m < 2 || Data.Point.size() != static_cast<std::size_t>(m) * N ||
      Data.Value.size() != static_cast<std::size_t>(m) ||
      Data.Radius.size() != static_cast<std::size_t>(m) ||
      !(Data.Lower < Data.Upper))
    PELVARO_THROW(Function, "Data is malformed");
  Lower = Data.Lower;
  Upper = Data.Upper;
  InfHalfWidth = 0.01 * (Upper - Lower);
  BoxCriterion = BoxDelta > 0;
  BoxHalfWidth =
      BoxCriterion ? std::pow(BoxDelta, 1.0 / N) * (Upper - Lower) : 0.0;
  Point = Data.Point;
  Value = Data.Value;
  Radius = Data.Radius;
  SetRise();
}

std::string TGklsProblem::GetName() const {
  return "gkls-" + std::to_string(N) + "d-" + (Hard ? "hard" : "simple") + ":" +
         std::to_string(Number);
}

void TGklsProblem::GetBounds(double* A, double* B) const {
  for (int j = 0; j < N; j++) {
    A[j] = Lower;
    B[j] = Upper;
  }
}

double TGklsProblem::Evaluate(const double* y) const {
  for (int j = 0; j < N; j++)
    if (y[j] < Lower - 1e-10 || y[j] > Upper + 1e-10) return 1e100;
  const double* T = GetPoint(0);
  // The balls are disjoint; the first that holds y decides, as in the
  // generator.
  for (int i = 1; i < GetNumOfMinima(); i++) {
    const double* M = GetPoint(i);
    double Squares = 0;
    for (int j = 0; j < N; j++) Squares += (y[j] - M[j]) * (y[j] - M[j]);
    const double r = std::sqrt(Squares);
    const double rho = Radius[i];
    if (r > rho) continue;
    if (r < 1e-10) return Value[i];
    double Dot = 0;
    for (int j = 0; j < N; j++) Dot += (y[j] - M[j]) * (T[j] - M[j]);
    const double xi = Dot / r;
    const double A = Rise[i];
    return (2 * xi / (rho * rho) - 2 * A / (rho * rho * rho)) * r * r * r +
           (1 - 4 * xi / rho + 3 * A / (rho * rho)) * r * r + Value[i];
  }
  double Squares = 0;
  for (int j = 0; j < N; j++) Squares += (y[j] - T[j]) * (y[j] - T[j]);
  return Squares + Value[0];
}

void TGklsProblem::GetMinimizer(double* y) const {
  const double* x = GetPoint(1);
  for (int j = 0; j < N; j++) y[j] = x[j];
}

bool TGklsProblem::IsSolved(const double* y) const {
  const double* x = GetPoint(1);
  for (int j = 0; j < N; j++)
    if (!(std::fabs(y[j] - x[j]) <= InfHalfWidth)) return false;
  return true;
}

bool TGklsProblem::IsSolvedInBox(const double* y) const {
  // Without a Delta the half-width would be 0, and x* alone would pass a
  // test the class does not have.
  if (!BoxCriterion)
    PELVARO_THROW("TGklsProblem::IsSolvedInBox",
                  "Problem has no Delta-box criterion");
  const double* x = GetPoint(1);
  for (int j = 0; j < N; j++)
    if (!(std::fabs(y[j] - x[j]) <= BoxHalfWidth)) return false;
  return true;
}
