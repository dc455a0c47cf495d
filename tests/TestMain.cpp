// main() of every test binary: applies the binary's environment (set at build
// time; variables the caller already set win), then runs the tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VL_TEST_ASAN 1
#endif
#endif

#ifdef VL_TEST_ASAN
// Under AddressSanitizer libraries stay loaded until the process ends. The GL
// driver keeps blocks for the life of the process and is unloaded when the
// window goes; its leaks would then be reported from an unknown module, and
// the suppressions (tools/lsan.supp) could not name the library they belong to.
extern "C" int dlclose(void*) { return 0; }
#endif

int main(int argc, char** argv) {
  std::string env = VL_TEST_ENV;
  size_t pos = 0;
  while (pos <= env.size()) {
    size_t bar = env.find('|', pos);
    if (bar == std::string::npos) bar = env.size();
    std::string item = env.substr(pos, bar - pos);
    auto eq = item.find('=');
    if (eq != std::string::npos) setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 0);
    pos = bar + 1;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
