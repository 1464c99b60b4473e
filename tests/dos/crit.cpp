// CRIT FUNCTION SKIP FLAGS CODE LOG PROGRAM: runs PROGRAM (with an empty command line and this
// program's standard handles) with a critical error of its own making, since DOSBox raises none.
// While PROGRAM runs, this program's int 21h hook lets SKIP calls of function FUNCTION through
// (for 3Eh and 40h only those on a handle of 5 or more, a file's), and at the next one does what
// DOS does on a critical error: it pushes the caller's registers, calls int 24h with AH = FLAGS
// (the allowed-answer bits among them), AL = 2 (drive C:), DI = CODE and BP:SI at a block device
// header, and acts on the answer as DOS 3.1 and later do: ignore or retry that FLAGS do not allow
// is fail, fail that they do not allow is abort; ignore then carries out the call, fail returns
// error 83, and abort (or retry, which would only meet the fault again) ends PROGRAM with exit
// code 2. A handler that does not come back has taken control back itself. All numbers are
// hexadecimal. LOG gets one line: "calls C answer A taken T", C the int 24h calls made, A the
// answer that came back (EE for none) and T what DOS made of it. The exit code is PROGRAM's, 254
// when it cannot be run.
#include <cstdint>

#include "platform/dos/services.h"

#include "tool_io.h"

namespace dos = kelvn::dos;
using namespace kelvn::dos_tool;

extern "C" {
extern char crit_hook21[], crit_state[];
}

asm(R"(
        .pushsection .text.crit_hook, "ax", @progbits
        .code16
        .globl crit_hook21, crit_state
crit_hook21:
        cmpb    %ah, %cs:crit_state + 4
        jne     .Lchain
        cmpb    $0x3C, %ah
        je      .Lmatch
        cmpw    $5, %bx
        jb      .Lchain
.Lmatch:
        cmpw    $0, %cs:crit_state + 8
        je      .Lfire
        decw    %cs:crit_state + 8
.Lchain:
        ljmp    *%cs:crit_state
.Lfire:
        movw    $0xFFFF, %cs:crit_state + 8
        pushw   %es
        pushw   %ds
        pushw   %bp
        pushw   %di
        pushw   %si
        pushw   %dx
        pushw   %cx
        pushw   %bx
        pushw   %ax
        incw    %cs:crit_state + 10
        movb    %cs:crit_state + 5, %ah
        movb    $2, %al
        movw    %cs:crit_state + 6, %di
        movw    %cs, %bp
        movw    $crit_state + 14, %si
        int     $0x24
        movb    %al, %cs:crit_state + 12
        movb    %cs:crit_state + 5, %ah
        cmpb    $0, %al
        jne     1f
        testb   $0x20, %ah
        jnz     4f
        movb    $3, %al
1:      cmpb    $1, %al
        jne     3f
        testb   $0x10, %ah
        jnz     4f
        movb    $3, %al
3:      cmpb    $3, %al
        jne     4f
        testb   $0x08, %ah
        jnz     4f
        movb    $2, %al
4:      movb    %al, %cs:crit_state + 13
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        cmpb    $0, %cs:crit_state + 13
        je      .Lchain
        cmpb    $3, %cs:crit_state + 13
        je      .Lfail
        movw    $0x4C02, %ax
        int     $0x21
.Lfail:
        movw    $83, %ax
        stc
        lretw   $2

# 0 the vector it replaced (offset, segment), 4 FUNCTION, 5 FLAGS, 6 CODE, 8 SKIP, 10 the int 24h
# calls, 12 the answer, 13 what DOS made of it, 14 the device header (next, attribute).
        .balign 2
crit_state:
        .word   0, 0
        .byte   0, 0
        .word   0, 0, 0
        .byte   0xEE, 0xEE
        .word   0xFFFF, 0xFFFF, 0x0000
        .code16gcc
        .popsection
)");

namespace {

std::uint16_t code_segment() {
  std::uint16_t cs;
  asm("mov %%cs, %0" : "=r"(cs));
  return cs;
}

std::uint16_t offset_of(const void* p) {
  return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

std::uint16_t state_word(std::uint16_t at) {
  return dos::peek_word(code_segment(), static_cast<std::uint16_t>(offset_of(crit_state) + at));
}

void set_state_word(std::uint16_t at, std::uint16_t value) {
  dos::poke_word(code_segment(), static_cast<std::uint16_t>(offset_of(crit_state) + at), value);
}

// Two hexadecimal digits.
void hex_byte(char* out, std::uint8_t v) {
  const char* digits = "0123456789ABCDEF";
  out[0] = digits[v >> 4];
  out[1] = digits[v & 15];
}

void write_log(const char* name) {
  const std::uint16_t answers = state_word(12);
  char line[] = "calls ?? answer ?? taken ??\r\n";
  hex_byte(line + 6, static_cast<std::uint8_t>(state_word(10)));
  hex_byte(line + 16, static_cast<std::uint8_t>(answers & 0xFF));
  hex_byte(line + 25, static_cast<std::uint8_t>(answers >> 8));
  const auto file = dos::create(name, 0);
  if (!file) return;
  (void)dos::write(file.value(), line, sizeof line - 1);  // a missing line shows in the test
  (void)dos::close(file.value());
}

}  // namespace

extern "C" [[noreturn]] void kelvn_dos_main() {
  char tail[128];
  read_command_tail(tail);
  char* word[6];
  if (words(tail, word, 6) != 6) dos::terminate(253);
  const kelvn::FarPtr old21 = dos::get_vector(0x21);
  set_state_word(0, old21.offset);
  set_state_word(2, old21.segment);
  set_state_word(4, static_cast<std::uint16_t>(hex(word[0]) | hex(word[2]) << 8));
  set_state_word(6, hex(word[3]));
  set_state_word(8, hex(word[1]));

  const std::uint16_t ds = keep_only_own_memory();

  static char empty_tail[2] = {0, '\r'};
  static char no_fcb[16] = {};
  const ExecBlock b{0, offset_of(empty_tail), ds, offset_of(no_fcb), ds, offset_of(no_fcb), ds};
  dos::set_vector(0x21, kelvn::FarPtr{code_segment(), offset_of(crit_hook21)});
  const std::uint16_t error = exec(word[5], &b);
  dos::set_vector(0x21, old21);
  write_log(word[4]);
  if (error != 0) dos::terminate(254);
  dos::terminate(static_cast<std::uint8_t>(child_exit_code()));
}
