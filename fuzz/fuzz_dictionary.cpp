// Writes the libFuzzer dictionary of the command line: every option name of
// the table (samples/options.h), then the words of the tokens file (values,
// separators, problem names), copied as they are, into the dictionary file.
// The build runs it, so a new option reaches the fuzzer by itself.
#include <cstdio>
#include <fstream>
#include <string>

#include "samples/options.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_dictionary TOKENS_FILE DICT_FILE\n");
    return 2;
  }
  std::ifstream Tokens(argv[1]);
  if (!Tokens) {
    std::fprintf(stderr, "fuzz_dictionary: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ofstream Dict(argv[2]);
  Dict << "# Option names, from the option table.\n";
  for (const TRunOption& Row : runOptions()) {
    Dict << '"' << Row.Name << "\"\n";
    if (Row.Alias != nullptr) Dict << '"' << Row.Alias << "\"\n";
  }
  Dict << Tokens.rdbuf();
  Dict.close();
  if (!Dict) {
    std::fprintf(stderr, "fuzz_dictionary: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
