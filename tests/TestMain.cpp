// main() of every test binary: applies the binary's environment (set at build
// time; variables the caller already set win), then runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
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

// The sanitizers' settings travel inside the binary (a test's environment
// list in CTest keeps only its first entry): leaks of libraries that are not
// ours are suppressed with the lines of tools/lsan.supp, read at start and
// used when the leak check runs at exit; undefined behaviour ends the test.
namespace {
// Kept alive past the static destructors: the leak check runs after them.
std::string& LeakSuppressions() {
  static std::string* lines = new std::string;
  return *lines;
}
}  // namespace
extern "C" const char* __lsan_default_suppressions() { return LeakSuppressions().c_str(); }
// The leak check's own tracking of dynamic TLS blocks (through
// __tls_get_addr) misreads the loader's table on this system's C library
// and can send the checker into a stray address at exit ("Tracer caught
// signal 11"), depending on nothing but memory layout; without it the check
// finds the same leaks.
extern "C" const char* __asan_default_options() { return "detect_leaks=1:intercept_tls_get_addr=0"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
#endif

// "NAME=value|NAME=value...": the binary's own list (set at build time).
extern const char* const kTestEnvironment;

int main(int argc, char** argv) {
  std::string env = kTestEnvironment;
  size_t pos = 0;
  while (pos <= env.size()) {
    size_t bar = env.find('|', pos);
    if (bar == std::string::npos) bar = env.size();
    std::string item = env.substr(pos, bar - pos);
    auto eq = item.find('=');
    if (eq != std::string::npos) setenv(item.substr(0, eq).c_str(), item.substr(eq + 1).c_str(), 0);
    pos = bar + 1;
  }
#if defined(VL_TEST_ASAN) && defined(VL_LSAN_SUPPRESSIONS)
  if (FILE* f = std::fopen(VL_LSAN_SUPPRESSIONS, "rb")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) LeakSuppressions().append(buf, n);
    std::fclose(f);
  }
#endif
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
