#include "differential.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "lifetime/program.h"
#include "sim_pc.h"

namespace differential {
namespace {

// The call-site segment of a report depends on where the program is loaded; the offset does not.
std::string masked(std::string text) {
  const std::string_view mark = " at address ";
  for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1))
    if (at + mark.size() + 5 <= text.size() && text[at + mark.size() + 4] == ':')
      text.replace(at + mark.size(), 4, "SSSS");
  return text;
}

std::string read_or_none(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<none>";
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Shown readably in a failure: printable ASCII as it is, anything else as \xNN.
std::string shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out += c;
      continue;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    out += hex;
  }
  return out;
}

// The exit code of the child, 1000 + the signal that ended it, or timed_out: a run that a fault
// keeps from ending is ended after a while (a whole run takes milliseconds), so that the test
// fails instead of waiting forever.
int wait_for(pid_t pid) {
  constexpr long poll_microseconds = 100;
  constexpr long most_polls = 5L * 1000 * 1000 / poll_microseconds;
  int status = 0;
  for (long polls = 0;; ++polls) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) return -1;
    if (polls == most_polls) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return timed_out;
    }
    ::usleep(poll_microseconds);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

}  // namespace

std::string make_run_directory() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kelvn-diff-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

Outcome run_host(const std::string& binary, const std::string& directory, std::string_view input) {
  const std::string run_dir = directory + "/run";
  ::mkdir(run_dir.c_str(), 0700);
  for (const char* name : {"/KELVN.CFG", "/KELVN.BAT"}) ::unlink((run_dir + name).c_str());
  write_file(directory + "/input", input);
  // The child's standard input shares this open file, so its offset after the run tells how far
  // the program read (the host gives back what it read ahead and did not take).
  const int in = ::open((directory + "/input").c_str(), O_RDONLY | O_CLOEXEC);
  const int out =
      ::open((directory + "/output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Outcome o;
  if (in < 0 || out < 0) {
    std::perror("open");
    std::exit(2);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(run_dir.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0) ::_exit(126);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  o.exit_code = wait_for(pid);
  const off_t taken = ::lseek(in, 0, SEEK_CUR);
  ::close(in);
  ::close(out);
  o.left = std::string(input.substr(taken < 0 ? 0 : static_cast<std::size_t>(taken)));
  o.screen = masked(read_or_none(directory + "/output"));
  o.cfg = read_or_none(run_dir + "/KELVN.CFG");
  o.bat = read_or_none(run_dir + "/KELVN.BAT");
  return o;
}

Outcome run_sim(std::string_view input) {
  auto pc = std::make_unique<sim::SimPc>();
  pc->stdin_is_console = false;
  pc->stdout_is_console = false;
  pc->stdin_bytes = std::string(input);
  auto arena = std::make_unique<std::array<std::uint8_t, 60000>>();
  auto program = std::make_unique<kelvn::Program>(*pc, *arena);
  Outcome o;
  o.exit_code = pc->run([&] { program->run(); });
  o.screen = masked(pc->stdout_bytes);
  o.cfg = pc->file("C:\\KELVN.CFG").value_or("<none>");
  o.bat = pc->file("C:\\KELVN.BAT").value_or("<none>");
  o.left = std::string(input.substr(pc->stdin_taken()));
  return o;
}

std::string differences(const Outcome& host, const Outcome& sim) {
  std::ostringstream out;
  if (host.exit_code != sim.exit_code)
    out << "exit code: host " << host.exit_code << ", simulated PC " << sim.exit_code << "\n";
  const struct {
    const char* name;
    const std::string Outcome::*part;
  } parts[] = {{"screen", &Outcome::screen},
               {"KELVN.CFG", &Outcome::cfg},
               {"KELVN.BAT", &Outcome::bat},
               {"input left", &Outcome::left}};
  for (const auto& p : parts) {
    const std::string& a = host.*p.part;
    const std::string& b = sim.*p.part;
    if (a == b) continue;
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t from = at > 40 ? at - 40 : 0;
    out << p.name << " differs at byte " << at << ":\n  host          "
        << shown(a.substr(from, 120)) << "\n  simulated PC  " << shown(b.substr(from, 120)) << "\n";
  }
  return out.str();
}

}  // namespace differential
