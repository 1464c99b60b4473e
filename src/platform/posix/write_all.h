// Writing a whole block to a descriptor, also from a signal handler.
//
// The host sends what it gathered (terminal output, redirected standard output, the bytes that
// give the terminal back when a signal ends the process) with one rule: a write cut short by a
// signal goes on (after a stop that waits has been taken), a slow reader on a non-blocking
// descriptor is waited for, and any other failure (a closed pipe, a terminal that went away, a
// full disk) drops the rest, as DOS ignores a failed write to a device. Once a signal that ends
// the run has come, a reader who takes nothing for a moment loses the rest too (see
// interruptions.h): the end is never held up. Only async-signal-safe calls, and errno is kept.
#pragma once

#include <cstddef>

namespace kelvn::posix {

void write_all(int fd, const void* data, std::size_t size);

}  // namespace kelvn::posix
