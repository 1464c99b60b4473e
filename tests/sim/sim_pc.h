// A simulated PC for tests: DOS with an in-memory disk, the BIOS video and keyboard services,
// a display buffer, redirected standard input and output as byte buffers, interrupt vectors,
// and a log of every service call.
//
// SimPc::run() builds nothing itself: the test hands it a function that runs the program (for
// example a whole kelvn::Program) and terminate ends that function by throwing a RunEnded,
// which run() catches: every frame between them is unwound, destructors included, so a test may
// hold strings and vectors across a call that ends the run. The tests build the core with
// exceptions let through for this (tests/CMakeLists.txt); the core itself never throws or catches.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/critical_answer.h"
#include "platform/machine.h"

namespace sim {

using kelvn::CursorPos;
using kelvn::CursorShape;
using kelvn::DosError;
using kelvn::FarPtr;
using kelvn::Handle;
using kelvn::Key;
using kelvn::Result;

// One logged service call: its name (the DOS or BIOS function, e.g. "write", "open"), its
// arguments and outcome as a text for failure messages and whole sequences, and the arguments
// that tests ask about, typed (zero or empty where the call has none of them).
struct Call {
  std::string name;
  std::string detail{};
  Handle handle = 0;        // read, write, close, device_info
  std::string path{};       // open, create, and a write or close of a file
  std::size_t count = 0;    // bytes asked of a read or write; paragraphs asked of resize_memory;
                            // keys discarded by a flush
  std::uint8_t vector = 0;  // get_vector, set_vector
  FarPtr value{};           // set_vector
};

// A fault to inject into a DOS file service.
struct Fault {
  enum class Kind {
    dos_error,    // the call fails with `error` (and extended error `extended`)
    critical,     // DOS calls the critical-error handler with `critical`, then fails the call
    short_write,  // a write stores only `bytes_left` more bytes on the disk (disk full)
  };
  Kind kind = Kind::dos_error;
  std::string service;  // "open", "create", "write", "close" (a write of zero bytes counts),
                        // "reset_disks" (only `critical` faults)
  std::string path;     // only calls on this path (upper case, as resolved); empty for any
  int skip = 0;         // let this many matching calls through first
  DosError error = DosError::access_denied;
  std::uint16_t extended = 0;
  kelvn::CriticalError critical{};
  std::uint8_t allowed = kelvn::critical_allows::all;  // AH's allowed-answer bits, DOS 3.1 on
  std::size_t bytes_left = 0;
  bool once = true;  // the fault disarms after it fires
};

// What a test types on the scripted keyboard: a text, each byte a key with scan code 0 and "\r"
// as Enter; one PC key; or a list of keys. SimPc::type and keys_of take any mix of them.
struct Typed {
  Typed(Key key) : keys{key} {}
  Typed(std::string_view text);
  Typed(const char* text) : Typed(std::string_view(text)) {}
  Typed(const std::string& text) : Typed(std::string_view(text)) {}
  Typed(std::vector<Key> list) : keys(std::move(list)) {}
  std::vector<Key> keys;
};

// The keys of `typed`, in order.
template <class... T>
std::vector<Key> keys_of(const T&... typed) {
  std::vector<Key> out;
  for (const Typed& t : {Typed(typed)...}) out.insert(out.end(), t.keys.begin(), t.keys.end());
  return out;
}

struct SimFile {
  std::string bytes;
  bool read_only = false;
};

class SimPc final : public kelvn::WholeMachine {
 public:
  SimPc();

  // ---- Configuration before a run ------------------------------------------------------------
  kelvn::DosVersion dos = {6, 22};
  std::uint8_t drive = 2;                               // C:
  std::map<std::uint8_t, std::string> cwd = {{3, ""}};  // per drive (1 is A:), no leading '\'
  int columns = 80;
  int rows = 25;
  std::uint8_t mode = 3;  // BIOS video mode (7 is monochrome)
  kelvn::Adapter adapter_kind = kelvn::Adapter::vga;
  CursorShape start_shape = {6, 7};
  CursorPos start_cursor = {0, 0};
  std::uint8_t model = 0xFC;
  bool coprocessor = false;
  bool enhanced = true;
  bool break_on = false;
  std::uint8_t equipment = 0x21;
  std::uint16_t memory_paragraphs = 0xA000;  // what DOS can give the program
  std::map<std::string, std::string> env;    // environment, e.g. {"NO87", "no chip"}
  bool stdin_is_console = true;
  bool stdout_is_console = true;
  std::string stdin_bytes;           // redirected standard input
  std::deque<Key> keys;              // scripted keyboard
  std::deque<Key> keys_after_flush;  // keys typed after the end prompt's flush
  std::uint16_t psp = 0x0F00;        // program segment prefix
  bool current_directory_fails = false;

  // The disk: files and directories by full path without drive letter's case folded, e.g.
  // "C:\\KELVN.CFG". Directories are listed separately ("C:\\DOORS").
  std::map<std::string, SimFile> files;
  std::set<std::string> directories = {"C:\\"};
  std::vector<Fault> faults;
  bool write_protected = false;  // every create and write raises a critical error
  // Bytes the disk can still take; once they are used up, writes store only what fits (a short
  // write, as DOS reports a full disk). Unset: room without end.
  std::optional<std::size_t> free_bytes;

  // ---- Running ----------------------------------------------------------------------------------
  // Sets up the display and cursor from the configuration above (run() does it if not done);
  // call it first to put something on the screen before the run.
  void power_on();
  // Runs `program` until it terminates; returns the exit code (-1 for the DOS 1 terminate, -2
  // when the program returned, -3 when it waited for a key that the script did not have).
  int run(const std::function<void()>& program);

  // ---- Results ----------------------------------------------------------------------------------
  std::vector<Call> log;
  std::string stdout_bytes;  // what went to handle 1 when redirected
  std::size_t stdin_taken() const { return stdin_position_; }  // bytes of stdin_bytes read
  std::string console_out;  // what went through DOS direct console output
  int bells = 0;            // BEL through direct console output or the screen
  std::optional<int> exit_code;
  std::map<std::uint8_t, FarPtr> vectors;
  std::map<std::uint8_t, FarPtr> vectors_at_start;
  kelvn::DisplayBuffer buffer;
  CursorPos cursor{};
  CursorShape shape{};
  std::uint8_t pic_mask = 0xB8;
  bool keyboard_exhausted = false;  // the program asked for a key the script did not have
  std::vector<kelvn::CriticalAnswer> critical_answers;  // by the int 24h entry, in order

  // A row of the display (counted from 1) as text, trailing blanks dropped.
  std::string row_text(int row) const;
  // The whole screen, one line per row, trailing blanks dropped.
  std::string screen_text() const;
  // The contents of a file on the simulated disk, or nullopt.
  std::optional<std::string> file(const std::string& path) const;
  // The logged calls named `name`.
  std::vector<Call> calls(const std::string& name) const;
  // Queues keys on the scripted keyboard, in order: texts, keys and lists of keys (see Typed).
  template <class... T>
  void type(const T&... typed) {
    for (const Key& k : keys_of(typed...)) keys.push_back(k);
  }

  // ---- Machine --------------------------------------------------------------------------------
  kelvn::DosVersion dos_version() override;
  Result<std::uint16_t> resize_memory(std::uint16_t paragraphs) override;
  FarPtr get_vector(std::uint8_t number) override;
  void set_vector(std::uint8_t number, FarPtr value) override;
  bool get_break() override;
  void set_break(bool on) override;
  Result<std::uint16_t> device_info(Handle h) override;
  void direct_console_output(std::uint8_t ch) override;
  void flush_keyboard() override;
  std::uint8_t flush_and_read_key() override;
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override;
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override;
  std::uint8_t current_drive() override;
  Result<kelvn::Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) override;
  Result<Handle> open(const char* path, std::uint8_t access) override;
  Result<Handle> create(const char* path, std::uint16_t attributes) override;
  Result<kelvn::Unit> close(Handle h) override;
  kelvn::ExtendedError extended_error() override;
  void reset_disks() override;
  std::span<const char> environment(const char* prefix) override;
  [[noreturn]] void terminate(std::uint8_t exit_code) override;
  [[noreturn]] void terminate_dos1() override;
  kelvn::VideoMode video_mode() override;
  void set_video_mode(std::uint8_t mode) override;
  std::uint8_t font_rows() override;
  std::uint8_t font_points() override;
  void load_rom_font(std::uint8_t points) override;
  kelvn::Adapter adapter() override;
  CursorPos cursor_position() override;
  CursorShape cursor_shape() override;
  void set_cursor_position(CursorPos p) override;
  void set_cursor_shape(CursorShape s) override;
  void set_cursor_word(CursorPos p) override;
  void scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                 std::uint8_t lines) override;
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override;
  kelvn::DisplayBuffer& display() override;
  std::uint8_t equipment_byte() override;
  void set_equipment_byte(std::uint8_t value) override;
  std::uint8_t model_byte() override;
  bool coprocessor_installed() override;
  bool enhanced_keyboard() override;
  std::uint8_t interrupt_mask() override;
  void set_interrupt_mask(std::uint8_t mask) override;
  bool key_waiting(bool enhanced) override;
  Key read_key(bool enhanced) override;
  FarPtr hook_address(kelvn::Hook hook) override;
  void set_hook_sink(kelvn::HookSink* sink) override;
  std::uint16_t code_segment() override;
  void busy_wait(std::uint16_t rounds) override;

  // Keys that arrive while the program busy-waits (they should be discarded by it).
  std::deque<Key> keys_during_wait;
  // The hook sink the program registered.
  kelvn::HookSink* sink = nullptr;

 private:
  struct OpenHandle {
    std::string path;
    std::size_t position = 0;
    bool writable = false;  // opened with write or read/write access, or created
  };
  void note(const std::string& name, const std::string& detail);
  void note(Call call);
  std::optional<Fault> take_fault(const std::string& service, const std::string& path);
  // DOS meets critical error `e` with the answers `allowed`: the program's int 24h entry answers
  // by the machine's rule, DOS acts on that answer (an abort ends the run as DOS ends it), and
  // the installed handler sees `e`. Without a handler installed, DOS would ask the user.
  void raise_critical(const kelvn::CriticalError& e, std::uint16_t extended,
                      std::uint8_t allowed = kelvn::critical_allows::all);
  // DOS's terminate after the answer abort: 22h to 24h put back from the PSP, nothing else.
  [[noreturn]] void dos_abort();
  std::string key_of(const std::string& path) const;
  bool exists_dir(const std::string& path) const;
  std::string parent_of(const std::string& path) const;
  void teletype(std::uint8_t ch);
  int scan_lines() const;

  std::map<Handle, OpenHandle> handles_;
  Handle next_handle_ = 5;
  std::uint16_t last_extended_ = 0;
  std::string env_entry_;
  bool in_run_ = false;
  bool powered_ = false;
  std::size_t stdin_position_ = 0;
};

}  // namespace sim
