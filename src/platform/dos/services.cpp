// The real-mode service wrappers. Each one loads the registers the service takes, issues the
// interrupt and collects the registers it returns. BIOS video calls also save BP, DS and ES
// around the interrupt, because some BIOSes are known to change them.
#include "platform/dos/services.h"

namespace kelvn::dos {

namespace {

// A near pointer as the 16-bit offset the services take (our data group is addressed by DS).
std::uint16_t near(const void* p) {
  // A near pointer is 32 bits wide here, but its upper half carries nothing within a 64 KB data
  // group: 00001234h becomes offset 1234h, and DS supplies the segment.
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

// The DOS error in AX after a call that set the carry flag.
DosError dos_error(std::uint16_t ax) { return static_cast<DosError>(ax); }

}  // namespace

// DOS 1 does not know function 30h and leaves AL at 0, so a major version below 2 means DOS 1. DOS
// 3.30 answers AX = 1E03h: major 3 from AL, minor 30 from AH. DOS also returns values in BX and
// CX, hence the clobbers.
DosVersion version() {
  std::uint16_t ax = 0x3000;
  asm volatile("int $0x21" : "+a"(ax) : : "ebx", "ecx", "cc");
  return DosVersion{static_cast<std::uint8_t>(ax & 0xFF), static_cast<std::uint8_t>(ax >> 8)};
}

Result<std::uint16_t> resize_block(std::uint16_t segment, std::uint16_t paragraphs) {
  std::uint16_t ax = 0x4A00;
  std::uint16_t bx = paragraphs;
  bool failed;
  // ES holds the block's segment only for the interrupt. The pop does not touch the flags, so the
  // carry read afterwards is still the one DOS set.
  asm volatile("pushl %%es\n\tmov %[seg], %%es\n\tint $0x21\n\tpopl %%es"
               : "+a"(ax), "+b"(bx), "=@ccc"(failed)
               : [seg] "r"(segment)
               : "memory");
  if (failed) return dos_error(ax);
  return paragraphs;
}

FarPtr get_vector(std::uint8_t number) {
  std::uint16_t segment;
  std::uint16_t offset;
  // DOS returns the handler's segment in ES, so it is copied to DX before the pop gives ES back
  // its old value.
  asm volatile("pushl %%es\n\tint $0x21\n\tmov %%es, %%dx\n\tpopl %%es"
               : "=d"(segment), "=b"(offset)
               : "a"(static_cast<std::uint16_t>(0x3500 | number)));
  return FarPtr{segment, offset};
}

void set_vector(std::uint8_t number, FarPtr value) {
  // DS points at the handler's segment for the call; nothing in between touches our data.
  asm volatile("pushl %%ds\n\tmov %[seg], %%ds\n\tint $0x21\n\tpopl %%ds"
               :
               : "a"(static_cast<std::uint16_t>(0x2500 | number)),
                 "d"(value.offset), [seg] "r"(value.segment)
               : "memory");
}

bool get_break() {
  std::uint16_t dx;
  asm volatile("int $0x21" : "=d"(dx) : "a"(static_cast<std::uint16_t>(0x3300)) : "cc");
  // Only DL carries the answer, so DH is masked off.
  return (dx & 0xFF) != 0;
}

void set_break(bool on) {
  asm volatile("int $0x21"
               :
               : "a"(static_cast<std::uint16_t>(0x3301)),
                 "d"(static_cast<std::uint16_t>(on ? 1 : 0))
               : "cc");
}

Result<std::uint16_t> device_info(std::uint16_t handle) {
  std::uint16_t ax = 0x4400;
  std::uint16_t dx;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=d"(dx), "=@ccc"(failed) : "b"(handle));
  if (failed) return dos_error(ax);
  return dx;
}

void direct_console_output(std::uint8_t ch) {
  if (ch == 0xFF) {
    // Function 06h reads a key when DL is FFh; that one byte goes out through handle 1 instead,
    // and a failed write is ignored, as a failed console write is.
    (void)write(1, &ch, 1);
    return;
  }
  // Function 06h does not check for Ctrl-C, so output through it cannot set off a break.
  std::uint16_t ax = 0x0600;
  asm volatile("int $0x21" : "+a"(ax) : "d"(static_cast<std::uint16_t>(ch)) : "cc");
}

void flush_keyboard() {
  // AL = 0 names no input function, so DOS empties the type-ahead buffer and returns at once.
  std::uint16_t ax = 0x0C00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
}

// Empties the buffer, then lets DOS run function 07h, which waits for a key without echo or Ctrl-C
// check. A key with no character gives 0 first, with its scan code on the next read.
std::uint8_t flush_and_read_key() {
  std::uint16_t ax = 0x0C07;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
  return static_cast<std::uint8_t>(ax & 0xFF);
}

// AX is the error when carry is set and the number of bytes read otherwise. Fewer bytes than asked
// for is still a success, and 0 means the end of the file.
Result<std::uint16_t> read(std::uint16_t handle, void* into, std::uint16_t count) {
  std::uint16_t ax = 0x3F00;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(handle), "c"(count), "d"(near(into))
               : "memory");
  if (failed) return dos_error(ax);
  return ax;
}

Result<std::uint16_t> write(std::uint16_t handle, const void* bytes, std::uint16_t count) {
  std::uint16_t ax = 0x4000;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "b"(handle), "c"(count), "d"(near(bytes))
               : "memory");
  // A full disk does not set carry: the call succeeds with a smaller count, so a caller has to
  // compare the result with `count`, as write_piece does.
  if (failed) return dos_error(ax);
  return ax;
}

std::uint8_t current_drive() {
  std::uint16_t ax = 0x1900;
  asm volatile("int $0x21" : "+a"(ax) : : "cc");
  return static_cast<std::uint8_t>(ax & 0xFF);
}

// DOS numbers drives differently here: 0 is the default drive and 1 is A, while current_drive
// gives 0 for A. The buffer must have room for 64 bytes; the zero-terminated path comes without
// drive letter or leading backslash.
Result<Unit> current_directory(std::uint8_t drive, char* into64) {
  std::uint16_t ax = 0x4700;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "d"(static_cast<std::uint16_t>(drive)), "S"(near(into64))
               : "memory");
  if (failed) return dos_error(ax);
  return Unit{};
}

// The path must end in a zero byte. The access mode goes into AL, so access 2 (read and write)
// makes AX = 3D02h.
Result<std::uint16_t> open(const char* path, std::uint8_t access) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x3D00 | access);
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "d"(near(path)), "c"(0) : "memory");
  if (failed) return dos_error(ax);
  return ax;
}

// An existing file of that name is cut to length zero, so a caller that must keep it has to check
// first.
Result<std::uint16_t> create(const char* path, std::uint16_t attributes) {
  std::uint16_t ax = 0x3C00;
  bool failed;
  asm volatile("int $0x21"
               : "+a"(ax), "=@ccc"(failed)
               : "d"(near(path)), "c"(attributes)
               : "memory");
  if (failed) return dos_error(ax);
  return ax;
}

Result<Unit> close(std::uint16_t handle) {
  std::uint16_t ax = 0x3E00;
  bool failed;
  asm volatile("int $0x21" : "+a"(ax), "=@ccc"(failed) : "b"(handle) : "memory");
  if (failed) return dos_error(ax);
  return Unit{};
}

ExtendedError extended_error() {
  // Function 59h destroys CL, DX, SI, DI, BP, DS and ES; the segment registers and BP are kept
  // by hand, the rest are clobbers.
  std::uint16_t ax = 0x5900;
  // BX = 0 is the version number function 59h expects. The answer describes the last failed call,
  // so it must be asked for before another DOS call is made.
  std::uint16_t bx = 0;
  std::uint16_t cx;
  asm volatile(
      "pushl %%ds\n\tpushl %%es\n\tpush %%ebp\n\tint $0x21\n\tpop %%ebp\n\tpopl %%es\n\tpopl %%ds"
      : "+a"(ax), "+b"(bx), "=c"(cx)
      :
      : "edx", "esi", "edi", "cc", "memory");
  // BH is the error class, BL the suggested action and CH the locus; CL is among the registers DOS
  // destroys.
  return ExtendedError{ax, static_cast<std::uint8_t>(bx >> 8), static_cast<std::uint8_t>(bx & 0xFF),
                       static_cast<std::uint8_t>(cx >> 8)};
}

void reset_disks() {
  std::uint16_t ax = 0x0D00;
  asm volatile("int $0x21" : "+a"(ax) : : "cc", "memory");
}

// DOS closes the open handles and restores vectors 22h to 24h from the PSP. Any other vector the
// program has changed must be put back before this call.
void terminate(std::uint8_t exit_code) {
  asm volatile("int $0x21" : : "a"(static_cast<std::uint16_t>(0x4C00 | exit_code)));
  __builtin_unreachable();
}

void terminate_dos1(std::uint16_t psp) {
  // The far return pops 0 into IP and the PSP into CS, so a PSP of 1234h continues at 1234h:0000h.
  asm volatile("pushw %0\n\tpushw $0\n\tlretw" : : "r"(psp));
  __builtin_unreachable();
}

// ---- BIOS --------------------------------------------------------------------------------------

// One BIOS video call with BP, DS and ES kept; the four registers go in and come back.
#define KELVN_VIDEO_CALL \
  "pushl %%ds\n\tpushl %%es\n\tpush %%ebp\n\tint $0x10\n\tpop %%ebp\n\tpopl %%es\n\tpopl %%ds"

VideoState video_state() {
  std::uint16_t ax = 0x0F00;
  std::uint16_t bx = 0;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx) : : "cc", "memory");
  // 80-column mode 3 gives AX = 5003h: the mode from AL, 80 columns from AH; the active page is in
  // BH.
  return VideoState{static_cast<std::uint8_t>(ax & 0xFF), static_cast<std::uint8_t>(ax >> 8),
                    static_cast<std::uint8_t>(bx >> 8)};
}

void set_video_mode(std::uint8_t mode) {
  std::uint16_t ax = mode;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax) : : "ebx", "ecx", "edx", "esi", "edi", "cc", "memory");
}

FontInfo font_info() {
  // A BIOS without the function leaves CX and DL as they were, so they start at 0.
  std::uint16_t ax = 0x1130;
  // The call also returns a font pointer in ES:BP. It is not wanted, and the pops in the macro
  // discard it; without them the compiled code would go on with a wrong ES and BP.
  std::uint16_t bx = 0;
  std::uint16_t cx = 0;
  std::uint16_t dx = 0;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc", "memory");
  // With a 16-line font on 25 rows, DL is 24 and CL is 16.
  return FontInfo{static_cast<std::uint8_t>(dx & 0xFF), static_cast<std::uint8_t>(cx & 0xFF)};
}

void load_rom_font(std::uint8_t function) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x1100 | function);
  std::uint16_t bx = 0;
  asm volatile(KELVN_VIDEO_CALL
               : "+a"(ax), "+b"(bx)
               :
               : "ecx", "edx", "esi", "edi", "cc", "memory");
}

std::uint8_t display_combination() {
  std::uint16_t ax = 0x1A00;
  std::uint16_t bx = 0;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx) : : "ecx", "edx", "cc", "memory");
  // A BIOS that has the function confirms it with 1Ah in AL. Without that, BL means nothing and 0
  // is returned.
  if ((ax & 0xFF) != 0x1A) return 0;
  return static_cast<std::uint8_t>(bx & 0xFF);
}

std::uint8_t ega_switches() {
  std::uint16_t ax = 0x1200;
  // BL = 10h selects the subfunction and also serves as the test: an EGA BIOS replaces it with its
  // memory size, 0 to 3.
  std::uint16_t bx = 0xFF10;
  std::uint16_t cx = 0xFFFF;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "+c"(cx) : : "edx", "cc", "memory");
  // Without an EGA BL comes back as 10h.
  if ((bx & 0xFF) == 0x10) return 0xFF;
  // BH is 0 for colour and 1 for monochrome; the switch bits in CL are not handed back.
  return static_cast<std::uint8_t>(bx >> 8);
}

CursorState cursor_state() {
  std::uint16_t ax = 0x0300;
  std::uint16_t bx = 0;
  std::uint16_t cx;
  std::uint16_t dx;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx) : : "cc", "memory");
  return CursorState{static_cast<std::uint8_t>(dx >> 8), static_cast<std::uint8_t>(dx & 0xFF),
                     static_cast<std::uint8_t>(cx >> 8), static_cast<std::uint8_t>(cx & 0xFF)};
}

void set_cursor_position(std::uint8_t row, std::uint8_t column) {
  std::uint16_t ax = 0x0200;
  std::uint16_t bx = 0;
  // DH is the row and DL the column, both from 0: row 5, column 10 gives 050Ah.
  std::uint16_t dx = static_cast<std::uint16_t>(row << 8 | column);
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "+d"(dx) : : "ecx", "cc", "memory");
}

void set_cursor_shape(std::uint8_t start, std::uint8_t end) {
  std::uint16_t ax = 0x0100;
  // Start 6 and end 7 give CX = 0607h. A start with bit 5 set (20h) hides the cursor.
  std::uint16_t cx = static_cast<std::uint16_t>(start << 8 | end);
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+c"(cx) : : "ebx", "edx", "cc", "memory");
}

// Both corners belong to the window, and the freed lines are blanked with `attr`. `lines` = 0
// blanks the whole window; for a full 80 by 25 screen CX is 0 and DX is 184Fh.
void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
               std::uint8_t attr, std::uint8_t lines) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x0600 | lines);
  std::uint16_t bx = static_cast<std::uint16_t>(attr << 8);
  std::uint16_t cx = static_cast<std::uint16_t>(top << 8 | left);
  std::uint16_t dx = static_cast<std::uint16_t>(bottom << 8 | right);
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx) : : "cc", "memory");
}

// Writes `count` copies from the cursor position onwards without moving the cursor, so the caller
// has to place it for each run.
void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count) {
  std::uint16_t ax = static_cast<std::uint16_t>(0x0900 | ch);
  // Widening the attribute leaves BH at 0, which selects page 0.
  std::uint16_t bx = attr;
  std::uint16_t cx = count;
  asm volatile(KELVN_VIDEO_CALL : "+a"(ax), "+b"(bx), "+c"(cx) : : "edx", "cc", "memory");
}

#undef KELVN_VIDEO_CALL

std::uint16_t equipment_list() {
  std::uint16_t ax;
  asm volatile("int $0x11" : "=a"(ax));
  return ax;
}

// The zero flag means an empty buffer; a waiting key stays there for read_key. Pass both functions
// the same `enhanced`: the plain read skips keys that only the enhanced check sees, and would then
// wait.
bool key_waiting(bool enhanced) {
  std::uint16_t ax = enhanced ? 0x1100 : 0x0100;
  bool none;
  asm volatile("int $0x16" : "+a"(ax), "=@ccz"(none));
  return !none;
}

// Waits if the buffer is empty. The letter a gives 1E61h: scan code 1Eh, character 61h.
std::uint16_t read_key(bool enhanced) {
  std::uint16_t ax = enhanced ? 0x1000 : 0x0000;
  asm volatile("int $0x16" : "+a"(ax) : : "cc");
  return ax;
}

// ---- Ports and far memory -----------------------------------------------------------------------

std::uint8_t in_port(std::uint16_t port) {
  std::uint8_t v;
  asm volatile("inb %1, %0" : "=a"(v) : "d"(port));
  return v;
}

void out_port(std::uint16_t port, std::uint8_t value) {
  // The port goes through DX because an immediate port number reaches only FFh.
  asm volatile("outb %0, %1" : : "a"(value), "d"(port));
}

std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset) {
  std::uint8_t v;
  // The offset is widened to 32 bits because the address uses a whole 32-bit register, whose upper
  // half must be 0 to stay within the 64 KB segment. FS is left changed; each far access loads it
  // anew.
  asm volatile("mov %w1, %%fs\n\tmovb %%fs:(%2), %0"
               : "=q"(v)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return v;
}

void peek_bytes(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t count) {
  // One string move with its source in FS: SI, DI and CX are what a 16-bit address size uses.
  std::uint16_t from = offset;
  auto at = static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(to));
  // A count of 0 copies nothing. The move runs upwards, which relies on the clear direction flag,
  // and writes through ES, which must equal DS.
  std::uint16_t left = count;
  asm volatile("mov %w3, %%fs\n\trep movsb %%fs:(%%si), %%es:(%%di)"
               : "+S"(from), "+D"(at), "+c"(left)
               : "r"(segment)
               : "memory");
}

// The offset may be at most FFFEh: a word at FFFFh would cross the segment limit and raise a
// processor fault.
std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset) {
  std::uint16_t v;
  asm volatile("mov %w1, %%fs\n\tmovw %%fs:(%2), %0"
               : "=r"(v)
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
               : "memory");
  return v;
}

void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
  // The value needs a register with a byte part, hence "q".
  asm volatile("mov %w0, %%fs\n\tmovb %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
               : "memory");
}

void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value) {
  // Both bytes go out in one instruction, so no interrupt handler runs between them.
  asm volatile("mov %w0, %%fs\n\tmovw %2, %%fs:(%1)"
               :
               : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(value)
               : "memory");
}

// The flags are saved before `cli`, so pairs can nest: if the outer call saves 0246h (interrupts
// on), an inner one saves 0046h, and the inner restore leaves them off until the outer one.
std::uint16_t interrupts_off() {
  std::uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}

void interrupts_restore(std::uint16_t flags) {
  // This loads the whole FLAGS word, direction flag included, so pass only what the matching
  // interrupts_off returned. The memory clobber keeps the compiler from moving memory accesses out
  // of the section.
  asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc");
}

}  // namespace kelvn::dos
