// The entry point that DOS jumps to, in real 16-bit code.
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

asm(R"(
        .pushsection .text.kelvn_entry, "ax", @progbits
        .code16
        .globl kelvn_dos_entry
        .globl kelvn_dos_data_segment
kelvn_dos_entry:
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
