// main() of a folder's unit-test program: runs the one test class its first argument names,
// passing the remaining arguments to Qt Test. Each class still runs in a process of its own.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "test_main.h"

namespace {
std::map<std::string, brivanta::test::TestRunner>& registry() {
  static std::map<std::string, brivanta::test::TestRunner> tests;
  return tests;
}
}  // namespace

bool brivanta::test::registerTest(const char* name, TestRunner run) {
  return registry().emplace(name, run).second;
}

int main(int argc, char* argv[]) {
  const auto& tests = registry();
  const auto found = argc > 1 ? tests.find(argv[1]) : tests.end();
  if (found == tests.end()) {
    std::fprintf(stderr, "usage: %s <test class> [Qt Test options]\ntest classes:\n", argv[0]);
    for (const auto& entry : tests) std::fprintf(stderr, "  %s\n", entry.first.c_str());
    return 2;
  }
  // The class's own argv: the program's name, then whatever followed the class name.
  std::vector<char*> args{argv[0]};
  args.insert(args.end(), argv + 2, argv + argc);
  args.push_back(nullptr);
  return found->second(argc - 1, args.data());
}
