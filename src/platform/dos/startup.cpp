// The entry point that DOS jumps to, in real 16-bit code.
//
// The entry first makes sure of the processor, in code that any 8086 runs: the compiled code is
// 386 code throughout. On an 8086, 8088 or 80286 it writes one line through DOS and returns to
// DOS through the PSP's terminate call, which every DOS version knows, having changed nothing.
//
// The MZ header sets SS to the data group and SP to the top of the stack; DS and ES still hold
// the program segment prefix. The entry points DS and ES at the data group too (the compiled code
// takes DS = ES = SS), clears the uninitialised data, keeps the PSP and the data segment, runs
// the static constructors and calls kelvn_dos_main, which never returns. If it did, the program
// would end with exit code 255.
#include <cstdint>

extern "C" {
// The program segment prefix that DOS gave the program; set by the entry.
std::uint16_t kelvn_dos_psp;
}

// Reads FLAGS into AX. The tests build the entry again with KELVN_FAKE_PROCESSOR set to 86 or 286,
// so that the flags read as those processors give them: bits 12 to 15 always set on an 8086 or
// 8088, always clear on an 80286 in real mode.
#if defined(KELVN_FAKE_PROCESSOR) && KELVN_FAKE_PROCESSOR == 86
#define KELVN_READ_FLAGS "pushfw\n\tpopw %ax\n\torw $0xF000, %ax\n"
#elif defined(KELVN_FAKE_PROCESSOR) && KELVN_FAKE_PROCESSOR == 286
#define KELVN_READ_FLAGS "pushfw\n\tpopw %ax\n\tandw $0x0FFF, %ax\n"
#else
#define KELVN_READ_FLAGS "pushfw\n\tpopw %ax\n"
#endif

asm(R"(
        .pushsection .text.kelvn_entry, "ax", @progbits
        .code16
        .globl kelvn_dos_entry
        .globl kelvn_dos_data_segment
kelvn_dos_entry:
# The processor: an 8086 or 8088 keeps FLAGS bits 12 to 15 set, an 80286 in real mode keeps them
# clear; a 386 lets them change. The flags are put back as they were either way.
        pushfw
        popw    %cx
        movw    %cx, %ax
        andw    $0x0FFF, %ax
        pushw   %ax
        popfw
        )" KELVN_READ_FLAGS R"(
        movw    %ax, %dx
        movw    %cx, %ax
        orw     $0xF000, %ax
        pushw   %ax
        popfw
        )" KELVN_READ_FLAGS R"(
        pushw   %cx
        popfw
        andw    $0xF000, %dx
        cmpw    $0xF000, %dx
        je      kelvn_old_processor
        testw   $0xF000, %ax
        jnz     kelvn_processor_ok
kelvn_old_processor:
        pushw   %cs
        popw    %ds
        movw    $kelvn_old_processor_text, %dx
        movb    $0x09, %ah
        int     $0x21
        pushw   %es
        xorw    %ax, %ax
        pushw   %ax
        lretw
kelvn_old_processor_text:
        .ascii  "\r\nRequires an 80386 or later\r\n$"
kelvn_processor_ok:
        cli
        movw    %ss, %ax
        movw    %es, %bx
        movw    %ax, %ds
        movw    %ax, %es
        movl    $__stack_top, %esp
        xorl    %ebp, %ebp
        cld
        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %bx, kelvn_dos_psp
        movw    %ds, %cs:kelvn_dos_data_segment
        sti
        movw    $__init_array_start, %si
1:      cmpw    $__init_array_end, %si
        jae     2f
        calll   *(%si)
        addw    $4, %si
        jmp     1b
2:      calll   kelvn_dos_main
        movw    $0x4CFF, %ax
        int     $0x21
# The data segment, kept in the code segment where an interrupt thunk can find it through CS.
kelvn_dos_data_segment:
        .word   0
        .code16gcc
        .popsection
)");
