#pragma once

#include <algorithm>
#include <vector>

namespace bench {

// The middle of the samples (the mean of the two middle ones for an even count).
inline double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace bench

#include <cstdlib>
#include <string>

namespace bench {

// The list sizes a benchmark runs at: its arguments (record counts such as 1000 10000), or
// `defaults` when none are given.
inline std::vector<int> sizesFromArgs(int argc, char** argv, std::vector<int> defaults) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const int n = std::atoi(argv[i]);
    if (n > 0) sizes.push_back(n);
  }
  return sizes.empty() ? defaults : sizes;
}

// Rounds at a size: fewer for the largest lists, whose single runs are long and steady.
inline int roundsFor(int size) { return size >= 100000 ? 3 : (size >= 10000 ? 5 : 7); }

}  // namespace bench
