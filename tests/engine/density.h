// A dimension N and a density m of the evolvent as a row of a parameter
// table: printed and named "N<N>m<m>".
#ifndef PELVARO_TESTS_ENGINE_DENSITY_H_
#define PELVARO_TESTS_ENGINE_DENSITY_H_

#include <gtest/gtest.h>

#include <ostream>
#include <string>

struct TDensity {
  int N;
  int m;
};

inline void PrintTo(const TDensity& c, std::ostream* os) {
  *os << "N=" << c.N << " m=" << c.m;
}

// The name generator of a table of densities.
inline std::string DensityName(const ::testing::TestParamInfo<TDensity>& Info) {
  return "N" + std::to_string(Info.param.N) + "m" +
         std::to_string(Info.param.m);
}

#endif  // PELVARO_TESTS_ENGINE_DENSITY_H_
