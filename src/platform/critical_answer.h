// Which answer a critical error gets from the program's int 24h entry, given the answers DOS
// allows for it.
//
// DOS 3.1 and later say in AH which answers they allow (bits 3 to 5 below; abort is always
// allowed) and turn one they do not allow into another: ignore and retry into fail, and fail
// into abort. Abort ends the program by DOS's own terminate: no report, the program's memory
// freed and every vector but 22h to 24h left pointing into it. So the answer is
// always one DOS allows, and where it allows neither fail nor ignore the entry answers nothing:
// it takes control back from DOS (see CriticalAnswer::take_back). Below DOS 3.1 AH says nothing
// of the answers, and ignore, which every DOS knows, is the answer.
//
// Header-only and free of machine calls: the DOS machine fills its int 24h entry's table from
// it, and the simulated PC answers by it.
#pragma once

#include <cstdint>

#include "platform/machine.h"

namespace kelvn {

// The bits of AH by which DOS 3.1 and later allow an answer.
namespace critical_allows {
inline constexpr std::uint8_t fail = 0x08;
inline constexpr std::uint8_t retry = 0x10;
inline constexpr std::uint8_t ignore = 0x20;
inline constexpr std::uint8_t all = fail | retry | ignore;
}  // namespace critical_allows

// What the int 24h entry does with a critical error. In every case the DOS call then reports
// failure to the program, which raises the run-time error.
enum class CriticalAnswer : std::uint8_t {
  // DOS finishes the call as if the failed transfer had been done; the machine then fails the
  // call itself (closing a handle that DOS gave).
  ignore = static_cast<std::uint8_t>(CriticalResponse::ignore),
  // The call returns error 83, with DOS's own bookkeeping of it done.
  fail = static_cast<std::uint8_t>(CriticalResponse::fail),
  // The entry returns straight to the program, past DOS, with the call failed (error 83): the
  // documented way for a handler to keep control. DOS stays in its critical-error state only
  // until the next DOS call above 0Ch, and the program's next calls are the extended error and
  // the close or the end. It is the last choice because DOS then never finishes its own
  // bookkeeping of the abandoned call. Retry would repeat the failing transfer for as long as
  // the fault lasts. Catching DOS's abort at the terminate address instead would leave the
  // program running in memory DOS had freed, as its parent, with every handle closed.
  take_back = 0xFF,
};

// DOS 3.1 brought the fail answer and the allowed-answer bits.
constexpr bool dos_allows_by_bits(DosVersion v) {
  return v.major > 3 || (v.major == 3 && v.minor >= 10);
}

// The answers in the order they are preferred, each taken when DOS allows it.
struct CriticalPreference {
  std::uint8_t allowed;
  CriticalAnswer answer;
};
inline constexpr CriticalPreference critical_preferences[] = {
    {critical_allows::fail, CriticalAnswer::fail},      // DOS tidies up after the call itself
    {critical_allows::ignore, CriticalAnswer::ignore},  // the call completes; the machine fails it
};

// The answer to a critical error for which DOS `v` passed `ah` to the handler.
constexpr CriticalAnswer critical_answer(std::uint8_t ah, DosVersion v) {
  if (!dos_allows_by_bits(v)) return CriticalAnswer::ignore;
  for (const CriticalPreference& p : critical_preferences)
    if ((ah & p.allowed) != 0) return p.answer;
  return CriticalAnswer::take_back;
}

}  // namespace kelvn
