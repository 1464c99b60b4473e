// Which of the program's two ways of doing the same work a build takes.
//
// Contract:
// - hosted_fast_paths is true on every host the program runs on (x86-64, x86, aarch64, armhf,
//   ARMv6, Windows) and false only in the 16-bit DOS build, which defines KELVN_DOS_CODE_PATHS.
//   A fast path takes text and keys in runs, looks up by index and reads words; the slow path
//   does the same work a byte and a row at a time, in less code, which the DOS executable's
//   size cap wants and its one DOS call per byte leaves unnoticed.
// - The two give the same output for every input. Each rule that a fast path uses comes from
//   the slow path's own table or function, and the differential test of redirected runs holds
//   them together; the tests build the core once more with the slow paths to run it.
// - Where a fast path needs more than a host (low byte first, say), it names that condition
//   beside its own use.
#pragma once

namespace kelvn {

#ifdef KELVN_DOS_CODE_PATHS
inline constexpr bool hosted_fast_paths = false;
#else
inline constexpr bool hosted_fast_paths = true;
#endif

}  // namespace kelvn
