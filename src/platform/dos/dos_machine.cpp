#include "platform/dos/dos_machine.h"

#include "platform/critical_answer.h"
#include "platform/dos/hooks.h"
#include "platform/dos/services.h"
#include "platform/teletype.h"

namespace kelvn::dos {

namespace {

constexpr std::uint16_t bios_data = 0x0040;
constexpr std::uint16_t colour_buffer = 0xB800;
constexpr std::uint16_t mono_buffer = 0xB000;
constexpr std::uint16_t cga_status_port = 0x3DA;
constexpr std::uint16_t pic_mask_port = 0x21;

std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::uint16_t read_segment_cs() {
  std::uint16_t cs;
  asm("mov %%cs, %0" : "=r"(cs));
  return cs;
}

std::uint16_t read_segment_ds() {
  std::uint16_t ds;
  asm("mov %%ds, %0" : "=r"(ds));
  return ds;
}

// The thunk of each hook, in the order of the Hook enumeration.
char* const hook_thunks[] = {
    kelvn_thunk_low_level_divide,  // low_level_divide
    kelvn_thunk_divide,            // divide_fault
    kelvn_thunk_overflow,          // overflow_trap
    kelvn_thunk_critical,          // critical_error
    kelvn_thunk_fp_entry,          // fp_entry
    kelvn_thunk_nmi,               // fp_nmi
    kelvn_thunk_break,             // fp_break
};

// Display combination codes of video function 1Ah and the adapter each names.
struct CombinationRow {
  std::uint8_t code;
  Adapter adapter;
};
constexpr CombinationRow combinations[] = {
    {0x01, Adapter::mda},  // monochrome display adapter
    {0x02, Adapter::cga},  // colour graphics adapter
    {0x04, Adapter::ega},  // EGA, colour display
    {0x05, Adapter::ega},  // EGA, monochrome display
    {0x07, Adapter::vga},  // VGA, monochrome display
    {0x08, Adapter::vga},  // VGA, colour display
    {0x0B, Adapter::vga},  // MCGA, monochrome display
    {0x0C, Adapter::vga},  // MCGA, colour display
};

// The adapter: the VGA's display combination where the BIOS has it, else the EGA's switches,
// else the equipment list's initial video mode (monochrome or colour).
Adapter detect_adapter() {
  const std::uint8_t code = display_combination();
  for (const CombinationRow& row : combinations)
    if (row.code == code) return row.adapter;
  if (ega_switches() != 0xFF) return Adapter::ega;
  return (peek_byte(bios_data, 0x10) & 0x30) == 0x30 ? Adapter::mda : Adapter::cga;
}

}  // namespace

DosMachine::DosMachine() { kelvn_dos_active_machine = this; }

inline DosProcess::DosProcess(DosVideo& video)
    : psp_(kelvn_dos_psp),
      data_segment_(read_segment_ds()),
      code_segment_(read_segment_cs()),
      video_(video) {
  environment_segment_ = peek_word(psp_, 0x2C);
  memory_top_ = peek_word(psp_, 0x02);
  environment_room_ = longest_environment_string();
  // The int 24h thunk looks its answer up by the allowed-answer bits of AH.
  const DosVersion v = version();
  for (std::uint8_t bits = 0; bits < 8; ++bits)
    kelvn_dos_critical.answers[bits] =
        static_cast<std::uint8_t>(critical_answer(static_cast<std::uint8_t>(bits << 3), v));
}

std::uint32_t DosProcess::memory_end() const {
  // The data group ends at 64 KB or where the block that DOS gave ends, whichever comes first.
  const std::uint32_t available = static_cast<std::uint32_t>(memory_top_ - data_segment_) * 16;
  return memory_top_ > data_segment_ && available < 0x10000 ? available : 0x10000;
}

std::uint32_t DosProcess::text_arena_start() const {
  const std::uint32_t start = offset_of(__arena_start) + environment_room_;
  const std::uint32_t end = memory_end();
  return start < end ? start : end;
}

std::span<std::uint8_t> DosProcess::text_arena() {
  const std::uint32_t start = text_arena_start();
  return {__arena_start + (start - offset_of(__arena_start)), memory_end() - start};
}

// ---- The display model --------------------------------------------------------------------------

inline DosVideo::DosVideo() : adapter_(detect_adapter()) { load_display(); }

void DosVideo::load_display() {
  const VideoState v = video_state();
  int rows = 25;
  const std::uint8_t last = font_rows();
  if (last != 0) rows = last + 1;
  if (rows > DisplayBuffer::max_rows) rows = DisplayBuffer::max_rows;
  int columns = v.columns > DisplayBuffer::max_columns ? DisplayBuffer::max_columns : v.columns;
  video_segment_ = (v.mode == 7 || adapter_ == Adapter::mda) ? mono_buffer : colour_buffer;
  model_.reset(columns, rows);
  const bool text_mode = v.mode <= 3 || v.mode == 7;
  if (text_mode) {
    for (int i = 0; i < columns * rows; ++i) {
      const std::uint16_t w = peek_word(video_segment_, static_cast<std::uint16_t>(i * 2));
      model_.put(i / columns, i % columns,
                 Cell{static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)});
    }
  }
  presented();
}

void DosVideo::store_cell(std::uint16_t index, Cell c) {
  const auto word = static_cast<std::uint16_t>(c.attr << 8 | c.ch);
  if (adapter_ == Adapter::cga) {
    // A CGA shows snow when its memory is written outside the horizontal retrace: wait for the
    // end of one retrace and the start of the next, with interrupts off for the store.
    const std::uint16_t flags = interrupts_off();
    while ((in_port(cga_status_port) & 1) != 0) {
    }
    while ((in_port(cga_status_port) & 1) == 0) {
    }
    poke_word(video_segment_, static_cast<std::uint16_t>(index * 2), word);
    interrupts_restore(flags);
    return;
  }
  poke_word(video_segment_, static_cast<std::uint16_t>(index * 2), word);
}

void DosVideo::present() {
  if (model_.generation() == presented_generation_) return;
  const int columns = model_.columns();
  const int cells = columns * model_.rows();
  for (int i = 0; i < cells; ++i) {
    const Cell c = model_.at(i / columns, i % columns);
    const auto word = static_cast<std::uint16_t>(c.attr << 8 | c.ch);
    if (peek_word(video_segment_, static_cast<std::uint16_t>(i * 2)) != word)
      store_cell(static_cast<std::uint16_t>(i), c);
  }
  presented();
}

DisplayBuffer& DosVideo::display() { return model_; }

// ---- DOS ---------------------------------------------------------------------------------------

DosVersion DosProcess::dos_version() { return version(); }

Result<std::uint16_t> DosProcess::resize_memory(std::uint16_t paragraphs) {
  // The block never shrinks below the end of the text storage, which the program already holds.
  const std::span<std::uint8_t> arena = text_arena();
  const std::uint32_t group_end =
      data_segment_ + (offset_of(arena.data()) + arena.size() + 15) / 16;
  const auto least = static_cast<std::uint16_t>(group_end - psp_);
  if (paragraphs < least) paragraphs = least;
  // Nor does it grow beyond the block DOS gave: the data group then ends where the block ends.
  const auto most = static_cast<std::uint16_t>(memory_top_ - psp_);
  if (paragraphs > most) paragraphs = most;
  const Result<std::uint16_t> r = resize_block(psp_, paragraphs);
  if (r) memory_top_ = static_cast<std::uint16_t>(psp_ + paragraphs);
  return r;
}

FarPtr DosProcess::get_vector(std::uint8_t number) { return dos::get_vector(number); }

void DosProcess::set_vector(std::uint8_t number, FarPtr value) {
  for (char* thunk : hook_thunks)
    if (value == FarPtr{code_segment_, offset_of(thunk)})
      set_chain(number, dos::get_vector(number));
  dos::set_vector(number, value);
}

void DosProcess::set_chain(std::uint8_t number, FarPtr before) {
  char* slot = number == 0x02 ? kelvn_dos_chain_02 : number == 0x23 ? kelvn_dos_chain_23 : nullptr;
  if (slot == nullptr) return;
  poke_word(code_segment_, offset_of(slot), before.offset);
  poke_word(code_segment_, static_cast<std::uint16_t>(offset_of(slot) + 2), before.segment);
}

bool DosProcess::get_break() { return dos::get_break(); }
void DosProcess::set_break(bool on) { dos::set_break(on); }
Result<std::uint16_t> DosFileServices::device_info(Handle h) { return dos::device_info(h); }

void DosVideo::direct_console_output(std::uint8_t ch) {
  present();
  dos::direct_console_output(ch);
}

void DosKeyboard::flush_keyboard() {
  video_.present();
  const Result<std::uint16_t> info = dos::device_info(stdin_handle);
  if (info && (info.value() & device_info::is_device) != 0 &&
      (info.value() & device_info::console_input) != 0) {
    dos::flush_keyboard();
    return;
  }
  // With standard input redirected to a file, some DOSes (DOSBox among them) flush by reading
  // the file until it reports no input, which a file never does. The keys typed ahead are in
  // the BIOS buffer either way, so they are discarded there.
  while (dos::key_waiting(false)) (void)dos::read_key(false);
}

std::uint8_t DosKeyboard::flush_and_read_key() {
  video_.present();
  return dos::flush_and_read_key();
}

void DosFileServices::after_file_call() {
  if (kelvn_dos_critical.pending == 0) return;
  CriticalError e;
  e.code = kelvn_dos_critical.code;
  e.disk_error = (kelvn_dos_critical.ah & 0x80) == 0;
  e.driver_attribute = kelvn_dos_critical.attribute;
  kelvn_dos_critical.pending = 0;
  // DOS has already been answered by the thunk; the handler's own answer matters only to a
  // nested call (the disk reset), which has no error to return anyway.
  if (HookSink* sink = process_.sink()) (void)sink->critical_error(e);
}

Result<std::uint16_t> DosFileServices::read(Handle h, std::span<std::uint8_t> into) {
  video_.present();
  const auto r = dos::read(h, into.data(), static_cast<std::uint16_t>(into.size()));
  after_file_call();
  return r;
}

Result<std::uint16_t> DosFileServices::write(Handle h, std::span<const std::uint8_t> bytes) {
  video_.present();
  const auto r = dos::write(h, bytes.data(), static_cast<std::uint16_t>(bytes.size()));
  after_file_call();
  return r;
}

void DosFileServices::write_run(Handle h, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  // A failed write to redirected standard output is ignored, as the program ignores it there.
  for (auto left = static_cast<std::uint16_t>(bytes.size()); left != 0; --left)
    (void)write(h, {next++, 1});
}

std::uint16_t DosFileServices::read_input_run(std::span<std::uint8_t> into) {
  const Result<std::uint16_t> got = read(stdin_handle, {into.data(), 1});
  return got ? got.value() : 0;
}

std::uint8_t DosFileServices::current_drive() { return dos::current_drive(); }

Result<Unit> DosFileServices::current_directory(std::uint8_t drive, std::span<char, 65> into) {
  into[64] = 0;
  const Result<Unit> r = dos::current_directory(drive, into.data());
  after_file_call();
  return r;
}

Result<Handle> DosFileServices::after_handle_call(Result<Handle> r) {
  if (kelvn_dos_critical.pending != 0 && r) {
    // The thunk answered ignore, and DOS reports the call as done. The sink raises the error
    // and never comes back, so the handle is closed first, with the record of the critical
    // error kept aside from anything the close itself meets.
    const std::uint8_t ah = kelvn_dos_critical.ah;
    const std::uint8_t code = kelvn_dos_critical.code;
    const std::uint16_t attribute = kelvn_dos_critical.attribute;
    (void)dos::close(r.value());  // the critical error is what the program reports
    kelvn_dos_critical.ah = ah;
    kelvn_dos_critical.code = code;
    kelvn_dos_critical.attribute = attribute;
    r = DosError::fail_on_int24;
  }
  after_file_call();
  return r;
}

Result<Handle> DosFileServices::open(const char* path, std::uint8_t access) {
  return after_handle_call(dos::open(path, access));
}

Result<Handle> DosFileServices::create(const char* path, std::uint16_t attributes) {
  return after_handle_call(dos::create(path, attributes));
}

Result<Unit> DosFileServices::close(Handle h) {
  const Result<Unit> r = dos::close(h);
  after_file_call();
  return r;
}

ExtendedError DosFileServices::extended_error() { return dos::extended_error(); }

void DosFileServices::reset_disks() {
  dos::reset_disks();
  after_file_call();
}

std::uint16_t DosProcess::environment_length(std::uint16_t at) const {
  std::uint16_t length = 0;
  while (peek_byte(environment_segment_, static_cast<std::uint16_t>(at + length)) != 0) ++length;
  return length;
}

std::uint16_t DosProcess::longest_environment_string() const {
  // The environment is a list of zero-terminated strings ended by an empty one.
  std::uint16_t longest = 0;
  for (std::uint16_t at = 0, length; (length = environment_length(at)) != 0;
       at = static_cast<std::uint16_t>(at + length + 1))
    if (length > longest) longest = length;
  return longest;
}

std::span<const char> DosProcess::environment(const char* prefix) {
  for (std::uint16_t at = 0, length; (length = environment_length(at)) != 0;
       at = static_cast<std::uint16_t>(at + length + 1)) {
    std::uint16_t i = 0;
    while (prefix[i] != 0 && peek_byte(environment_segment_, static_cast<std::uint16_t>(at + i)) ==
                                 static_cast<std::uint8_t>(prefix[i]))
      ++i;
    if (prefix[i] != 0) continue;
    // The copy goes above the stack, where the constructor kept room for the longest string;
    // only a block too small to run in at all holds less.
    const std::uint32_t room = text_arena_start() - offset_of(__arena_start);
    const std::uint16_t kept = length < room ? length : static_cast<std::uint16_t>(room);
    char* copy = reinterpret_cast<char*>(__arena_start);
    peek_bytes(environment_segment_, at, copy, kept);
    return {copy, kept};
  }
  return {};
}

void DosProcess::terminate(std::uint8_t exit_code) {
  video_.present();
  kelvn_dos_active_machine = nullptr;
  dos::terminate(exit_code);
}

void DosProcess::terminate_dos1() {
  video_.present();
  kelvn_dos_active_machine = nullptr;
  dos::terminate_dos1(psp_);
}

// ---- BIOS --------------------------------------------------------------------------------------

VideoMode DosVideo::video_mode() {
  const VideoState v = video_state();
  return VideoMode{v.mode, v.columns, v.page};
}

void DosVideo::set_video_mode(std::uint8_t mode) {
  present();
  dos::set_video_mode(mode);
  load_display();
}

dos::FontInfo DosVideo::checked_font() const {
  if (adapter_ != Adapter::ega && adapter_ != Adapter::vga) return {};
  // The BIOS keeps both figures in its data area, and function 1130h reads them back on every
  // EGA and VGA BIOS, but not on every emulated one: DOSBox's EGA answers 25 rows in its 43-row
  // mode. Where the two disagree, the data area is what the BIOS itself works by.
  dos::FontInfo f = dos::font_info();
  const std::uint8_t last_row = peek_byte(bios_data, 0x84);
  const std::uint8_t points = peek_byte(bios_data, 0x85);
  if (last_row != 0) f.last_row = last_row;
  if (points != 0) f.points = points;
  return f;
}

std::uint8_t DosVideo::font_rows() { return checked_font().last_row; }
std::uint8_t DosVideo::font_points() { return checked_font().points; }

void DosVideo::load_rom_font(std::uint8_t points) {
  // The heights of the ROM fonts and the function that loads each into block 0.
  struct RomFont {
    std::uint8_t points;
    std::uint8_t function;
  };
  static constexpr RomFont fonts[] = {
      {8, 0x12},   // 8x8: 43 rows on an EGA, 50 on a VGA
      {14, 0x11},  // 8x14: 25 rows on an EGA, 28 on a VGA
      {16, 0x14},  // 8x16: a VGA's 25 rows
  };
  for (const RomFont& f : fonts) {
    if (f.points != points) continue;
    present();
    dos::load_rom_font(f.function);
    load_display();
  }
}

Adapter DosVideo::adapter() { return adapter_; }

CursorPos DosVideo::cursor_position() {
  const CursorState s = cursor_state();
  return CursorPos{s.row, s.column};
}

CursorShape DosVideo::cursor_shape() {
  const CursorState s = cursor_state();
  return CursorShape{s.start, s.end};
}

void DosVideo::set_cursor_position(CursorPos p) {
  present();
  dos::set_cursor_position(p.row, p.column);
}

void DosVideo::set_cursor_shape(CursorShape s) {
  present();
  dos::set_cursor_shape(s.start, s.end);
}

void DosVideo::set_cursor_word(CursorPos p) {
  poke_word(bios_data, 0x50, static_cast<std::uint16_t>(p.row << 8 | p.column));
}

void DosVideo::scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                         std::uint8_t lines) {
  present();
  dos::scroll_up(top_left.row, top_left.column, bottom_right.row, bottom_right.column, attr, lines);
  model_.scroll_up(top_left.row, bottom_right.row, top_left.column, bottom_right.column, attr,
                   lines);
  presented();
}

void DosVideo::write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
  present();
  dos::write_char_attr(ch, attr, count);
  const CursorState s = cursor_state();
  kelvn::write_char_attr(model_, CursorPos{s.row, s.column}, ch, attr, count);
  presented();
}

std::uint8_t DosVideo::equipment_byte() { return peek_byte(bios_data, 0x10); }
void DosVideo::set_equipment_byte(std::uint8_t value) { poke_byte(bios_data, 0x10, value); }
std::uint8_t DosProcess::model_byte() { return peek_byte(0xFFFF, 0x000E); }
bool DosProcess::coprocessor_installed() { return (equipment_list() & 0x0002) != 0; }
bool DosKeyboard::enhanced_keyboard() { return (peek_byte(bios_data, 0x96) & 0x10) != 0; }
std::uint8_t DosProcess::interrupt_mask() { return in_port(pic_mask_port); }
void DosProcess::set_interrupt_mask(std::uint8_t mask) { out_port(pic_mask_port, mask); }

bool DosKeyboard::key_waiting(bool enhanced) {
  video_.present();
  return dos::key_waiting(enhanced);
}

Key DosKeyboard::read_key(bool enhanced) {
  video_.present();
  const std::uint16_t k = dos::read_key(enhanced);
  return Key{static_cast<std::uint8_t>(k & 0xFF), static_cast<std::uint8_t>(k >> 8)};
}

// ---- The program's own entry points -------------------------------------------------------------

FarPtr DosProcess::hook_address(Hook hook) {
  return FarPtr{code_segment_, offset_of(hook_thunks[static_cast<int>(hook)])};
}

void DosProcess::set_hook_sink(HookSink* sink) { sink_ = sink; }

std::uint16_t DosProcess::code_segment() { return code_segment_; }

void DosProcess::busy_wait(std::uint16_t rounds) {
  video_.present();
  for (std::uint16_t r = 0; r < rounds; ++r) {
    volatile std::uint16_t countdown = 1000;
    while (countdown != 0) countdown = static_cast<std::uint16_t>(countdown - 1);
  }
}

void DosProcess::hook_fired(Hook hook) {
  switch (hook) {
    case Hook::low_level_divide:
    case Hook::divide_fault:
      // The program tells the two handlers apart and ends through its own end sequence.
      if (sink_ != nullptr) sink_->divide_fault();
      // Returning from a divide fault would run the faulting instruction again.
      terminate(0xFF);
    case Hook::overflow_trap:
      // The trap comes after the INTO instruction, so returning from it is safe.
      if (sink_ != nullptr) sink_->overflow_trap();
      return;
    default:
      return;
  }
}

}  // namespace kelvn::dos
