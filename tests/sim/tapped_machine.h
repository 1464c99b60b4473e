// A machine that forwards every service to a simulated PC, letting a test step in before a
// named service runs (to fire a hook in the middle of start-up, say) and change the address the
// platform gives a hook.
#pragma once

#include <functional>
#include <map>
#include <string_view>

#include "sim_pc.h"

namespace sim {

// Puts a callback in front of a SimPc without changing the simulation: each override passes its
// own service name to tap(), which runs the test's `before` if one is set, and then makes the same
// call on the SimPc. Only hook_address can answer without asking the SimPc. Disk, screen, keys and
// log stay in the SimPc, so a test sets up and inspects that object while the program is handed
// this one. Calls made directly on the SimPc bypass the tap.
class TappedMachine final : public kelvn::WholeMachine {
 public:
  explicit TappedMachine(SimPc& pc) : pc_(pc) {}

  // Called with the service's name before each forwarded service.
  std::function<void(std::string_view)> before;
  // Addresses to give instead of the simulated PC's.
  std::map<kelvn::Hook, FarPtr> hook_addresses;

  // The comma operator finishes tap() before the forwarded call starts and yields only the right
  // operand. Whatever `before` changes in the SimPc is therefore in place when this same call
  // runs.
  kelvn::DosVersion dos_version() override { return tap("dos_version"), pc_.dos_version(); }
  Result<std::uint16_t> resize_memory(std::uint16_t p) override {
    return tap("resize_memory"), pc_.resize_memory(p);
  }
  FarPtr get_vector(std::uint8_t n) override { return tap("get_vector"), pc_.get_vector(n); }
  void set_vector(std::uint8_t n, FarPtr v) override { tap("set_vector"), pc_.set_vector(n, v); }
  bool get_break() override { return tap("get_break"), pc_.get_break(); }
  void set_break(bool on) override { tap("set_break"), pc_.set_break(on); }
  Result<std::uint16_t> device_info(Handle h) override {
    return tap("device_info"), pc_.device_info(h);
  }
  void direct_console_output(std::uint8_t c) override {
    tap("direct_console_output"), pc_.direct_console_output(c);
  }
  void flush_keyboard() override { tap("flush_keyboard"), pc_.flush_keyboard(); }
  // One service under one name: `before` hears "flush_and_read_key" once, not "flush_keyboard"
  // followed by "read_key".
  std::uint8_t flush_and_read_key() override {
    return tap("flush_and_read_key"), pc_.flush_and_read_key();
  }
  Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) override {
    return tap("read"), pc_.read(h, into);
  }
  // `before` learns the name but neither the handle nor the bytes. This write is not yet in the
  // SimPc's log at that moment, so a test that wants the third write has to count the calls
  // itself.
  Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) override {
    return tap("write"), pc_.write(h, bytes);
  }
  std::uint8_t current_drive() override { return tap("current_drive"), pc_.current_drive(); }
  Result<kelvn::Unit> current_directory(std::uint8_t d, std::span<char, 65> into) override {
    return tap("current_directory"), pc_.current_directory(d, into);
  }
  Result<Handle> open(const char* path, std::uint8_t access) override {
    return tap("open"), pc_.open(path, access);
  }
  Result<Handle> create(const char* path, std::uint16_t attributes) override {
    return tap("create"), pc_.create(path, attributes);
  }
  Result<kelvn::Unit> close(Handle h) override { return tap("close"), pc_.close(h); }
  kelvn::ExtendedError extended_error() override {
    return tap("extended_error"), pc_.extended_error();
  }
  void reset_disks() override { tap("reset_disks"), pc_.reset_disks(); }
  std::span<const char> environment(const char* prefix) override {
    return tap("environment"), pc_.environment(prefix);
  }
  // `before` runs while the program's frames are still alive; the SimPc's terminate then leaves by
  // an exception that passes through here, so nothing may be placed after it.
  [[noreturn]] void terminate(std::uint8_t code) override {
    tap("terminate");
    pc_.terminate(code);
  }
  [[noreturn]] void terminate_dos1() override {
    tap("terminate_dos1");
    pc_.terminate_dos1();
  }
  kelvn::VideoMode video_mode() override { return tap("video_mode"), pc_.video_mode(); }
  void set_video_mode(std::uint8_t m) override { tap("set_video_mode"), pc_.set_video_mode(m); }
  std::uint8_t font_rows() override { return tap("font_rows"), pc_.font_rows(); }
  std::uint8_t font_points() override { return tap("font_points"), pc_.font_points(); }
  void load_rom_font(std::uint8_t p) override { tap("load_rom_font"), pc_.load_rom_font(p); }
  kelvn::Adapter adapter() override { return tap("adapter"), pc_.adapter(); }
  CursorPos cursor_position() override { return tap("cursor_position"), pc_.cursor_position(); }
  CursorShape cursor_shape() override { return tap("cursor_shape"), pc_.cursor_shape(); }
  void set_cursor_position(CursorPos p) override {
    tap("set_cursor_position"), pc_.set_cursor_position(p);
  }
  void set_cursor_shape(CursorShape s) override {
    tap("set_cursor_shape"), pc_.set_cursor_shape(s);
  }
  void set_cursor_word(CursorPos p) override { tap("set_cursor_word"), pc_.set_cursor_word(p); }
  void scroll_up(CursorPos tl, CursorPos br, std::uint8_t attr, std::uint8_t lines) override {
    tap("scroll_up"), pc_.scroll_up(tl, br, attr, lines);
  }
  void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) override {
    tap("write_char_attr"), pc_.write_char_attr(ch, attr, count);
  }
  // A comma expression keeps its right operand an lvalue, so this hands back the very buffer the
  // SimPc returned, not a copy.
  kelvn::DisplayBuffer& display() override { return tap("display"), pc_.display(); }
  std::uint8_t equipment_byte() override { return tap("equipment_byte"), pc_.equipment_byte(); }
  void set_equipment_byte(std::uint8_t v) override {
    tap("set_equipment_byte"), pc_.set_equipment_byte(v);
  }
  std::uint8_t model_byte() override { return tap("model_byte"), pc_.model_byte(); }
  bool coprocessor_installed() override {
    return tap("coprocessor_installed"), pc_.coprocessor_installed();
  }
  bool enhanced_keyboard() override { return tap("enhanced_keyboard"), pc_.enhanced_keyboard(); }
  std::uint8_t interrupt_mask() override { return tap("interrupt_mask"), pc_.interrupt_mask(); }
  void set_interrupt_mask(std::uint8_t m) override {
    tap("set_interrupt_mask"), pc_.set_interrupt_mask(m);
  }
  // A key that `before` queues in the SimPc arrives ahead of this check.
  bool key_waiting(bool e) override { return tap("key_waiting"), pc_.key_waiting(e); }
  Key read_key(bool e) override { return tap("read_key"), pc_.read_key(e); }
  // The tap comes before the lookup, so `before` can still add or change the entry used by this
  // call. Presence decides, not value: a zero address in the map is returned as it stands, and the
  // SimPc is then not called.
  FarPtr hook_address(kelvn::Hook hook) override {
    tap("hook_address");
    const auto it = hook_addresses.find(hook);
    return it != hook_addresses.end() ? it->second : pc_.hook_address(hook);
  }
  // During this tap the SimPc still holds the previous sink, null at first, so a hook can be fired
  // through the new one only from a later service on.
  void set_hook_sink(kelvn::HookSink* s) override { tap("set_hook_sink"), pc_.set_hook_sink(s); }
  std::uint16_t code_segment() override { return tap("code_segment"), pc_.code_segment(); }
  void busy_wait(std::uint16_t rounds) override { tap("busy_wait"), pc_.busy_wait(rounds); }

 private:
  // Calling an empty std::function throws, hence the check. If `before` calls a service on this
  // object, the tap is entered again; calling the SimPc directly avoids that recursion.
  void tap(std::string_view service) {
    if (before) before(service);
  }
  // Not owned: the SimPc must outlive this object.
  SimPc& pc_;
};

}  // namespace sim
