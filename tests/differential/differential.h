// One redirected input through both ways the program has of taking it, and what each left.
//
// The host's way: the real program on the POSIX machine, its input from a file and its output to
// a file, in a directory of its own, with every fast path of the host build (the lent output room,
// input read ahead, runs of keys, the command index, the digits-alone reply). The DOS way: the core
// built with the DOS build's paths on the simulated PC, one DOS call per byte. The two must leave
// the same screen text, the same KELVN.CFG and KELVN.BAT, the same exit code and the same input
// unread.
#pragma once

#include <string>
#include <string_view>

namespace differential {

// The exit code of a host run that did not end within seconds and was killed.
inline constexpr int timed_out = 2000;

struct Outcome {
  int exit_code = -100;
  std::string screen;  // redirected standard output, a report's call-site segment masked
  std::string cfg;     // "<none>" when the run wrote no file
  std::string bat;
  std::string left;  // the input that the run did not read
};

// The real program at `binary`, run in `directory` (made empty of the two files first).
Outcome run_host(const std::string& binary, const std::string& directory, std::string_view input);
// The program on a fresh simulated PC.
Outcome run_sim(std::string_view input);
// What differs, one line per part, or empty.
std::string differences(const Outcome& host, const Outcome& sim);
// A fresh directory for run_host under the system's temporary directory; ends the process when
// none can be made.
std::string make_run_directory();

}  // namespace differential
