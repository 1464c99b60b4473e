// The one interface through which the core reaches the machine, in four roles.
//
// It is cut at the level of the PC's own services: DOS functions of interrupt 21h, the BIOS video
// and keyboard services, the text display buffer and the interrupt vectors. Each member names the
// service it stands for. The roles are the DOS files with the handles (`DosFiles`, and of it
// `DosHandles`, the reads and writes of a handle), the display (`Video`), the keyboard
// (`Keyboard`) and the process with its vectors (`Process`); each part of the core takes only
// those it uses, and `Machine` hands the program all four. The simulated PC of the tests, the
// POSIX host, Windows and native DOS implement them.
// Errors are values (Result<T>); only terminate never returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/display_buffer.h"
#include "platform/result.h"

namespace kelvn {

using Handle = std::uint16_t;
inline constexpr Handle stdin_handle = 0;
inline constexpr Handle stdout_handle = 1;

struct DosVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;  // DOS 2.10 reports 10
};

// Device information word of int 21h function 4400h: its bits, and the whole words that the
// machines report.
namespace device_info {
inline constexpr std::uint16_t console_input = 0x0001;   // bit 0 of a device: standard input
inline constexpr std::uint16_t console_output = 0x0002;  // bit 1 of a device: standard output
inline constexpr std::uint16_t is_device = 0x0080;       // bit 7: a device, not a file
// The console: a device, standard input and output, special, not at end of file.
inline constexpr std::uint16_t console = 0x80D3;
// A device that is not the console (NUL): a device, the null-device bit.
inline constexpr std::uint16_t nul_device = 0x8084;
// A file on drive C: (the low bits hold the drive, 0 for A:).
inline constexpr std::uint16_t file_on_c = 0x0002;
}  // namespace device_info

// Int 21h function 59h, the parts the program reads.
struct ExtendedError {
  std::uint16_t code = 0;
  std::uint8_t error_class = 0;
  std::uint8_t action = 0;
  std::uint8_t locus = 0;
};

// An interrupt vector as DOS stores it.
struct FarPtr {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
  constexpr bool operator==(const FarPtr&) const = default;
};

// What DOS tells a critical-error handler (int 24h): AH, DI and the driver's attribute word.
struct CriticalError {
  std::uint8_t code = 0;   // low byte of DI: 0 write protect, 1 unknown unit, 2 not ready, ...
  bool disk_error = true;  // AH bit 7 clear: a disk read or write error
  std::uint16_t driver_attribute = 0;  // attribute word of the reporting driver
};

// Critical-error codes (the low byte of DI), those the program tells apart or a machine gives.
namespace critical_code {
inline constexpr std::uint8_t write_protect = 0x00;
inline constexpr std::uint8_t unknown_unit = 0x01;
inline constexpr std::uint8_t not_ready = 0x02;
inline constexpr std::uint8_t crc_error = 0x04;
inline constexpr std::uint8_t unknown_media = 0x07;
inline constexpr std::uint8_t sector_not_found = 0x08;
inline constexpr std::uint8_t out_of_paper = 0x09;
inline constexpr std::uint8_t write_fault = 0x0A;
inline constexpr std::uint8_t read_fault = 0x0B;
inline constexpr std::uint8_t general_failure = 0x0C;
}  // namespace critical_code

// Answers a critical-error handler gives DOS (AL).
enum class CriticalResponse : std::uint8_t { ignore = 0, retry = 1, abort = 2, fail = 3 };

// The program's own entry points, which it installs in vectors. A platform gives each one an
// address and calls back into the program when the event happens while the vector holds it.
enum class Hook : std::uint8_t {
  low_level_divide,  // divide fault before the run-time handlers are in place
  divide_fault,      // vector 00h for the run
  overflow_trap,     // vector 04h
  critical_error,    // vector 24h
  fp_entry,          // vectors 34h to 3Dh, the floating-point support
  fp_nmi,            // vector 02h, coprocessor exceptions
  fp_break,          // vector 23h, the pass-through hook of the floating-point support
};

// The program side of the hooks: what a platform calls when an installed hook fires.
class HookSink {
 public:
  // DOS met a critical error during the current DOS call; the answer goes back to DOS.
  virtual CriticalResponse critical_error(const CriticalError& e) = 0;
  // The processor raised a divide fault (vector 00h) or an overflow trap (vector 04h).
  virtual void divide_fault() = 0;
  virtual void overflow_trap() = 0;

 protected:
  ~HookSink() = default;
};

// A key as the BIOS keyboard service gives it: AL character code, AH scan code.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  constexpr bool operator==(const Key&) const = default;
};

struct CursorPos {
  std::uint8_t row = 0;  // counted from 0, as the BIOS counts
  std::uint8_t column = 0;
};

// Cursor shape of int 10h function 01h: start and end scan lines; bit 5 of start hides it.
struct CursorShape {
  std::uint8_t start = 6;
  std::uint8_t end = 7;
  static constexpr std::uint8_t hidden_bit = 0x20;
  constexpr bool operator==(const CursorShape&) const = default;
};

struct VideoMode {
  std::uint8_t mode = 3;
  std::uint8_t columns = 80;
  std::uint8_t page = 0;
};

enum class Adapter : std::uint8_t { mda, cga, ega, vga };

// The copy that OutputRoom::store makes of a run unless it is given another: the bytes as they
// are, every one of them to be written.
struct CopyAsIs {
  bool operator()(std::uint8_t* to, const std::uint8_t* from, std::size_t count) const {
    // A run may be empty, and then it may have no bytes to point to.
    if (count != 0) __builtin_memcpy(to, from, count);
    return true;
  }
};

// Room in a machine's own buffer of redirected standard output, lent to the program so that it
// stores its text there itself rather than handing each run over in a call.
//
// Contract:
// - Bytes stored from `next`, with `next` then moved past them by commit(), are written to
//   standard output at that moment, in order with every other write, exactly as if write_run
//   had taken them. The machine sends them with the rest of what it gathers, whenever it sends.
// - The program stores only while standard output is redirected, only before `end`, and moves
//   `next` only after the bytes are stored: the machine may read `next` at any moment, even
//   while the program is interrupted (a signal that ends a host's process at once).
// - Where no room is lent, `next` and `end` are both null, so the room never holds anything and
//   the program calls write_run. The DOS build and the simulated PC lend none, and so
//   still see one DOS write per byte.
struct OutputRoom {
  std::uint8_t* next = nullptr;  // where the next byte goes
  std::uint8_t* end = nullptr;   // just past the room
  // True when more than `count` bytes are free, which a room that is not lent never has.
  bool holds(std::size_t count) const { return count < static_cast<std::size_t>(end - next); }
  // The bytes before `after` are stored: they are written now. The store of `next` comes after
  // theirs and in one piece, however the machine reads it.
  void commit(std::uint8_t* after) { __atomic_store_n(&next, after, __ATOMIC_RELEASE); }
  // The one way text goes into the room, store first and commit after: `count` bytes from
  // `from` by `copy`, then the bytes of `then` (a line end, say), all committed as one. A copy
  // that looks at the bytes as it passes them may refuse them, and then nothing counts: what it
  // stored is only scribbled on the free room, and store gives false. The caller has seen that
  // they fit, `count + then.size()` bytes at most, as many as `end - next`.
  template <class Copy = CopyAsIs>
  [[gnu::always_inline]] bool store(const std::uint8_t* from, std::size_t count,
                                    std::span<const std::uint8_t> then = {}, Copy copy = {}) {
    std::uint8_t* at = next;
    if (!copy(at, from, count)) return false;
    at += count;
    for (const std::uint8_t b : then) *at++ = b;
    commit(at);
    return true;
  }
};

// ---- DOS handle services (interrupt 21h): standard input and output, and files --------------
class DosHandles {
 public:
  // The room for redirected standard output that this machine lends, if any (see OutputRoom).
  OutputRoom& output_room() { return output_room_; }
  virtual Result<std::uint16_t> device_info(Handle h) = 0;                                 // 4400h
  virtual Result<std::uint16_t> read(Handle h, std::span<std::uint8_t> into) = 0;          // 3Fh
  virtual Result<std::uint16_t> write(Handle h, std::span<const std::uint8_t> bytes) = 0;  // 40h
  // Runs of bytes where the program has them. On DOS the program makes one DOS call per byte,
  // and that is what these do unless a machine that buffers its streams takes the run at once.
  // A run of text for redirected standard output; a failed write is ignored, as it is there.
  virtual void write_run(Handle h, std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    for (std::size_t left = bytes.size(); left != 0; --left) (void)write(h, {next++, 1});
  }
  // The next bytes of redirected standard input: on DOS one byte by read(); a machine that
  // reads ahead may hand out what it holds, up to and including the first carriage return or
  // byte 3 (Enter and Ctrl-C, after which the program may read no further). 0 at the end of the
  // input or on a failed read.
  virtual std::uint16_t read_input_run(std::span<std::uint8_t> into) {
    const Result<std::uint16_t> got = read(stdin_handle, {into.data(), 1});
    return got ? got.value() : 0;
  }

 protected:
  ~DosHandles() = default;

 private:
  OutputRoom output_room_;
};

// ---- DOS file services (interrupt 21h), with the handles they give -----------------------------
class DosFiles : public DosHandles {
 public:
  virtual std::uint8_t current_drive() = 0;  // 19h, 0 is A:
  // The current directory of a drive (1 is A:) without drive or leading backslash, at most 64
  // bytes and a terminating zero, into `into`.
  virtual Result<Unit> current_directory(std::uint8_t drive, std::span<char, 65> into) = 0;  // 47h
  // Open (access code in AL, including the sharing mode) and create (attributes in CX). Paths
  // are zero-terminated, as DOS takes them.
  virtual Result<Handle> open(const char* path, std::uint8_t access) = 0;         // 3Dh
  virtual Result<Handle> create(const char* path, std::uint16_t attributes) = 0;  // 3Ch
  virtual Result<Unit> close(Handle h) = 0;                                       // 3Eh
  virtual ExtendedError extended_error() = 0;                                     // 59h
  virtual void reset_disks() = 0;                                                 // 0Dh

 protected:
  ~DosFiles() = default;
};

// ---- The display: BIOS video (interrupt 10h), the display buffer and DOS console output ----
class Video {
 public:
  // DOS direct console output, which reaches the display through the BIOS teletype.
  virtual void direct_console_output(std::uint8_t ch) = 0;  // 21h/06h
  virtual VideoMode video_mode() = 0;                       // 10h/0Fh
  virtual void set_video_mode(std::uint8_t mode) = 0;       // 10h/00h
  virtual std::uint8_t font_rows() = 0;    // 10h/1130h, rows - 1 in DL; 0 when not offered
  virtual std::uint8_t font_points() = 0;  // 10h/1130h, character height in CX; 0 when not offered
  // Loads the ROM font of `points` scan lines (8, 14 or 16) for the text mode in force and sets
  // the rows that it gives (10h/1112h, 1111h, 1114h); any other height does nothing.
  virtual void load_rom_font(std::uint8_t points) = 0;
  virtual Adapter adapter() = 0;                      // 10h/12h, 1Ah, 1Bh, EFh
  virtual CursorPos cursor_position() = 0;            // 10h/03h
  virtual CursorShape cursor_shape() = 0;             // 10h/03h
  virtual void set_cursor_position(CursorPos p) = 0;  // 10h/02h
  virtual void set_cursor_shape(CursorShape s) = 0;   // 10h/01h
  // The BIOS data area's cursor word of page 0 (0040:0050h), written without a BIOS call.
  virtual void set_cursor_word(CursorPos p) = 0;
  // Scrolls the window up by `lines` (0 clears it), filling with `attr`.                10h/06h
  virtual void scroll_up(CursorPos top_left, CursorPos bottom_right, std::uint8_t attr,
                         std::uint8_t lines) = 0;
  // Writes `count` copies of the character and attribute from the cursor.          10h/09h
  virtual void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) = 0;
  // The text display buffer, stored into directly.
  virtual DisplayBuffer& display() = 0;
  // The equipment byte, whose bits 4 and 5 name the initial video mode.       0040:0010h
  virtual std::uint8_t equipment_byte() = 0;
  virtual void set_equipment_byte(std::uint8_t value) = 0;

 protected:
  ~Video() = default;
};

// ---- The keyboard: BIOS keyboard (interrupt 16h) and DOS's keyboard buffer -----------------
class Keyboard {
 public:
  // Test (01h/11h) and read (00h/10h). `enhanced` selects the 1xh functions.
  virtual bool key_waiting(bool enhanced) = 0;
  virtual Key read_key(bool enhanced) = 0;
  virtual bool enhanced_keyboard() = 0;           // 0040:0096h bit 4
  virtual void flush_keyboard() = 0;              // 21h/0Ch, AL=0
  virtual std::uint8_t flush_and_read_key() = 0;  // 21h/0Ch, AL=07h

 protected:
  ~Keyboard() = default;
};

// ---- The process: DOS's process services, the vectors, the PC's own bytes, the hooks -------
class Process {
 public:
  virtual DosVersion dos_version() = 0;  // 30h
  // Resizes the program's memory block to at most `paragraphs` (counted from the program segment
  // prefix) and gives the size in paragraphs that the block has afterwards.
  virtual Result<std::uint16_t> resize_memory(std::uint16_t paragraphs) = 0;  // 4Ah
  // The environment string that begins with `prefix` (for example "NO87="), or empty.
  virtual std::span<const char> environment(const char* prefix) = 0;
  [[noreturn]] virtual void terminate(std::uint8_t exit_code) = 0;  // 4Ch
  [[noreturn]] virtual void terminate_dos1() = 0;                   // int 20h
  virtual FarPtr get_vector(std::uint8_t number) = 0;               // 35h
  virtual void set_vector(std::uint8_t number, FarPtr value) = 0;   // 25h
  virtual bool get_break() = 0;                                     // 3300h
  virtual void set_break(bool on) = 0;                              // 3301h
  // The master interrupt controller's mask register (port 21h).
  virtual std::uint8_t interrupt_mask() = 0;
  virtual void set_interrupt_mask(std::uint8_t mask) = 0;
  virtual std::uint8_t model_byte() = 0;     // FFFF:000Eh
  virtual bool coprocessor_installed() = 0;  // int 11h bit 1
  // The address a platform gives a hook of the program, to be stored in a vector.
  virtual FarPtr hook_address(Hook hook) = 0;
  // Where the platform delivers hook events; set once at start.
  virtual void set_hook_sink(HookSink* sink) = 0;
  // The paragraph at which the program's code lies (10h above the program segment prefix).
  virtual std::uint16_t code_segment() = 0;
  // A busy wait of `rounds` rounds of a 1000-step countdown, or its equivalent in time.
  virtual void busy_wait(std::uint16_t rounds) = 0;

 protected:
  ~Process() = default;
};

// A machine that is one object playing every role: the hosted machines and the test doubles.
class WholeMachine : public Process, public Video, public Keyboard, public DosFiles {
 protected:
  ~WholeMachine() = default;
};

// The machine as the program takes it: its roles, which each part of the program takes apart.
// One object may play them all (a WholeMachine) or each role be a part of its own, as on DOS,
// where a role that is not the object's first base would cost a forwarding stub per service.
struct Machine {
  // Implicit, so that a machine that is one object passes wherever the program takes one.
  constexpr Machine(WholeMachine& whole)
      : process(whole), video(whole), keyboard(whole), files(whole) {}
  constexpr Machine(Process& p, Video& v, Keyboard& k, DosFiles& f)
      : process(p), video(v), keyboard(k), files(f) {}

  Process& process;
  Video& video;
  Keyboard& keyboard;
  DosFiles& files;
};

}  // namespace kelvn
