// kelvncfg, the set-up utility of the Kelvane door, on a POSIX terminal.
//
// Like the DOS program it takes no arguments and ignores any that is not an option; the options
// (platform/command_line.h) print their text and end without touching a file.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "lifetime/program.h"
#include "platform/command_line.h"
#include "platform/posix/posix_machine.h"

namespace {

// Writes the text of an option to fd, gathered whole and written at once; false if any of it
// could not be written (a full disk, a closed pipe).
bool write_option_text(int fd, const kelvn::CommandLine& line) {
  char bytes[1024];
  std::size_t size = 0;
  // The texts are known to fit; a piece that would not is left out rather than cut. An empty
  // piece may have no bytes at all to copy from.
  kelvn::put_command_text<false>(line, [&](std::string_view piece) {
    if (piece.empty() || piece.size() > sizeof bytes - size) return true;
    std::memcpy(bytes + size, piece.data(), piece.size());
    size += piece.size();
    return true;
  });
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Acts on an option: returns only for a run of the dialogue.
void act_on_options(int argc, char** argv) {
  kelvn::CommandLine line(false);
  for (int i = 1; i < argc; ++i) line.take(argv[i]);
  const kelvn::CommandAction action = line.choice().action;
  if (action == kelvn::CommandAction::run) return;
  if (action == kelvn::CommandAction::refuse) {
    (void)write_option_text(STDERR_FILENO, line);
    ::_exit(kelvn::command_exit_refused);
  }
  if (!write_option_text(STDOUT_FILENO, line)) {
    static constexpr char failed[] = "kelvncfg: cannot write to standard output\n";
    (void)::write(STDERR_FILENO, failed, sizeof failed - 1);
    ::_exit(kelvn::command_exit_write_failed);
  }
  ::_exit(kelvn::command_exit_written);
}

// The memory above the stack that holds text values.
std::uint8_t text_arena[60000];

// A standard descriptor that the caller closed (`kelvncfg >&-`) would be the next one that the
// program opens: its screen text would land in KELVN.CFG, or its input wait on its own signal
// pipe. Each closed one is taken by /dev/null first, which DOS would call a device that is not
// the console: redirected, with input that ends at once.
void fill_closed_standard_descriptors() {
  // One poll that waits for nothing tells all three: it marks a closed descriptor POLLNVAL.
  pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  const bool polled = ::poll(standard, 3, 0) >= 0;
  for (int fd = 0; fd <= 2; ++fd) {
    const bool closed =
        polled ? (standard[fd].revents & POLLNVAL) != 0 : ::fcntl(fd, F_GETFD) == -1;
    if (!closed) continue;
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    // The open takes the lowest free number, which is this one unless a lower one was free.
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  act_on_options(argc, argv);
  fill_closed_standard_descriptors();
  // The terminal shows and sends characters in the locale's character set.
  kelvn::posix::PosixMachine::Options options;
  options.codeset_of_locale = true;
  // Both live for the whole run, which ends in the machine's terminate, never by returning.
  static kelvn::posix::PosixMachine machine(options);
  static kelvn::Program program(machine, text_arena);
  program.run();
}
