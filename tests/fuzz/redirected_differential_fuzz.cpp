// Any bytes as the redirected input of a whole run, through the real program with the host's fast
// paths and through the core with the DOS build's paths on the simulated PC: the two must leave
// the same screen text, files, exit code and unread input (tests/differential/differential.h).
// The program to run is named by KELVN_DIFFERENTIAL_BINARY.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "differential.h"

namespace {

std::string binary;
std::string directory;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* path = std::getenv("KELVN_DIFFERENTIAL_BINARY");
  char* absolute = path != nullptr ? ::realpath(path, nullptr) : nullptr;
  if (absolute == nullptr) {
    std::fprintf(stderr, "KELVN_DIFFERENTIAL_BINARY must name the program to run\n");
    std::exit(2);
  }
  binary = absolute;
  std::free(absolute);
  directory = differential::make_run_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, unsigned long size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const differential::Outcome host = differential::run_host(binary, directory, input);
  const differential::Outcome sim = differential::run_sim(input);
  const std::string d = differential::differences(host, sim);
  if (!d.empty()) {
    std::fprintf(stderr, "the host and the simulated PC differ:\n%s", d.c_str());
    std::abort();
  }
  return 0;
}
