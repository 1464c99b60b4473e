// The DOS machine's own pieces on a real DOS, without the core: the critical-error thunk (entered
// here by an int 24h of our own with the registers DOS would give it, since DOSBox raises no
// critical errors), a handle given after an ignored critical error, the display model reaching
// video memory, the environment, and last the divide fault reaching the hook sink. Run with
// NO87=abc in the environment. It prints one line per check and ends with exit code 7 from inside
// the divide-fault handler. With any argument it only ends through the low-level divide handler.
#include <cstdint>

#include "platform/dos/dos_machine.h"
#include "platform/dos/hooks.h"
#include "platform/dos/services.h"

#include "tool_io.h"

namespace dos = kelvn::dos;
using namespace kelvn::dos_tool;

namespace {

void check(bool ok, const char* what) {
  say(ok ? "ok " : "FAIL ");
  say(what);
  say("\r\n");
}

class Sink final : public kelvn::HookSink {
 public:
  explicit Sink(dos::DosMachine& m) : machine_(m) {}
  kelvn::CriticalResponse critical_error(const kelvn::CriticalError& e) override {
    ++critical_calls;
    last = e;
    return kelvn::CriticalResponse::fail;
  }
  void divide_fault() override {
    check(true, "divide fault reached the sink");
    machine_.process().set_vector(0x00, vector_00);
    machine_.process().terminate(7);
  }
  void overflow_trap() override {}

  int critical_calls = 0;
  kelvn::CriticalError last{};
  kelvn::FarPtr vector_00{};

 private:
  dos::DosMachine& machine_;
};

// A device driver header as DOS passes it in BP:SI: the attribute word is at offset 4.
struct DriverHeader {
  std::uint32_t next;
  std::uint16_t attribute;
};

std::uint16_t raise_int24(std::uint16_t ax, std::uint16_t di, const DriverHeader* header) {
  std::uint16_t ds;
  asm("mov %%ds, %0" : "=r"(ds));
  const auto si = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(header));
  asm volatile("pushl %%ebp\n\tmovw %%bx, %%bp\n\tint $0x24\n\tpopl %%ebp"
               : "+a"(ax)
               : "D"(di), "S"(si), "b"(ds)
               : "memory", "cc");
  return ax;
}

bool same(std::span<const char> got, const char* want) {
  std::size_t i = 0;
  for (; want[i] != 0; ++i)
    if (i >= got.size() || got[i] != want[i]) return false;
  return i == got.size();
}

// A real DIV instruction: the compiler may answer a plain division's comparison without one.
std::uint16_t divide(std::uint16_t a, std::uint16_t b) {
  std::uint16_t dx = 0;
  asm volatile("divw %2" : "+a"(a), "+d"(dx) : "r"(b) : "cc");
  return a;
}

// Ends the program through a divide fault under the handler `hook`; the sink ends it with 7.
[[noreturn]] void divide_fault_under(dos::DosMachine& machine, Sink& sink, kelvn::Hook hook) {
  sink.vector_00 = machine.process().get_vector(0x00);
  machine.process().set_vector(0x00, machine.process().hook_address(hook));
  volatile std::uint16_t zero = 0;
  check(divide(1, zero) == 0, "divide fault did not reach the sink");
  machine.process().terminate(1);
}

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  static dos::DosMachine machine;
  static Sink sink(machine);
  machine.process().set_hook_sink(&sink);
  // "MACHTEST L": only the divide fault under the low-level handler, which also goes to the sink.
  if (dos::peek_byte(kelvn_dos_psp, 0x80) != 0)
    divide_fault_under(machine, sink, kelvn::Hook::low_level_divide);

  // Critical error: the thunk answers fail at once; the record reaches the sink after the next
  // DOS call of the file services, and only once.
  const kelvn::FarPtr vector_24 = machine.process().get_vector(0x24);
  machine.process().set_vector(0x24, machine.process().hook_address(kelvn::Hook::critical_error));
  const DriverHeader header{0xFFFFFFFFu, 0x8080};
  // AH bit 7 set: a device, not a disk read or write; bit 3: fail allowed; DI 2: not ready.
  const std::uint16_t answer = raise_int24(0x8900, 0x0002, &header);
  check((answer & 0xFF) == 3 && (answer >> 8) == 0x89, "critical thunk answers fail, AH kept");
  check(sink.critical_calls == 0, "nothing reaches the sink inside the DOS call");
  machine.files().reset_disks();
  check(sink.critical_calls == 1 && sink.last.code == 2 && !sink.last.disk_error &&
            sink.last.driver_attribute == 0x8080,
        "record handed to the sink after the call");
  machine.files().reset_disks();
  check(sink.critical_calls == 1, "the record is handed on once");
  // Retry and ignore allowed, fail not: ignore.
  check((raise_int24(0x3100, 0x0002, &header) & 0xFF) == 0,
        "critical thunk answers ignore without fail");
  machine.files().reset_disks();
  machine.process().set_vector(0x24, vector_24);
  check(machine.process().get_vector(0x24) == vector_24, "vector 24h given back");

  // After the answer ignore DOS may report an open or create as done: the
  // record is put in place as the thunk would leave it, and the create then reaches DOS.
  const auto probe = dos::create("HANDLE.TMP", 0);
  if (probe) (void)dos::close(probe.value());
  kelvn_dos_critical.ah = 0x00;
  kelvn_dos_critical.code = 0x02;
  kelvn_dos_critical.attribute = 0x0000;
  kelvn_dos_critical.pending = 1;
  const auto ignored = machine.files().create("HANDLE.TMP", 0);
  check(!ignored && ignored.error() == kelvn::DosError::fail_on_int24 && sink.critical_calls == 3 &&
            sink.last.code == 2 && sink.last.disk_error,
        "a create done after an ignored critical error fails, the record reaches the sink");
  const auto again = dos::create("HANDLE.TMP", 0);
  check(probe && again && again.value() == probe.value(), "the handle that DOS gave was closed");
  if (again) (void)dos::close(again.value());

  // The display model reaches video memory before the next service call.
  const kelvn::Cell marker{'K', 0x1E};
  machine.video().display().put(0, 0, marker);
  (void)machine.keyboard().key_waiting(false);
  check(dos::peek_word(0xB800, 0) == 0x1E4B, "display model mirrored to B800h");

  check(same(machine.process().environment("NO87="), "NO87=abc"), "NO87 found in the environment");
  check(machine.process().environment("NOSUCH=").empty(), "a missing variable is empty");

  // The divide fault: the sink ends the program from inside the handler.
  divide_fault_under(machine, sink, kelvn::Hook::divide_fault);
}
