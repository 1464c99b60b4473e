// The interrupt thunks that the hooks' vectors point at, in real 16-bit code.
//
// An interrupt arrives with nothing but its vector, so the thunks find the machine through the
// one pointer below, set once by the machine's constructor; nothing else in the platform is held
// at file scope. Each thunk leaves its interrupt with every register as it found it.
//
// - Critical error (24h): records AH, the code in DI and the reporting driver's attribute word
//   (BP:SI + 4) in kelvn_dos_critical and answers as the table there says for the answers that
//   AH allows (platform/critical_answer.h): fail (AL = 3) or ignore (AL = 0) back to DOS, or, for
//   take_back, straight back to the program. DOS calls int 24h on the stack of the int 21h
//   caller, below the caller's registers and its int 21h return, so taking back is: drop DOS's
//   own return, restore the caller's registers, set the carry flag of the caller's return and
//   leave with AX = 83 (fail on int 24h), as if DOS had failed the call. It calls no code.
// - Divide fault (00h, both handlers) and overflow trap (04h): switch DS and ES to the data group,
//   clear the direction flag, enable interrupts and call kelvn_dos_hook on the program's stack;
//   the program's handler raises a run-time error and does not come back.
// - Floating-point entries (34h to 3Dh): the program executes no emulator interrupt, so they
//   return at once.
// - NMI (02h): passes on to the handler it replaced. Ctrl-C (23h): gives back 02h and 23h, then
//   passes on to the handler it replaced.
#include <cstdint>

#include "platform/dos/dos_machine.h"
#include "platform/dos/hooks.h"

extern "C" {

volatile KelvnDosCritical kelvn_dos_critical;
kelvn::dos::DosMachine* kelvn_dos_active_machine;

// Entered from the fault thunks with the hook's number.
void kelvn_dos_hook(std::uint32_t hook) {
  if (kelvn_dos_active_machine != nullptr)
    kelvn_dos_active_machine->hook_fired(static_cast<kelvn::Hook>(hook));
}

}  // extern "C"

asm(R"(
        .pushsection .text.kelvn_hooks, "ax", @progbits
        .code16
        .globl kelvn_thunk_critical, kelvn_thunk_low_level_divide, kelvn_thunk_divide
        .globl kelvn_thunk_overflow, kelvn_thunk_fp_entry, kelvn_thunk_nmi, kelvn_thunk_break
        .globl kelvn_dos_chain_02, kelvn_dos_chain_23

kelvn_thunk_critical:
        pushw   %ds
        pushw   %es
        pushw   %bx
        movw    %cs:kelvn_dos_data_segment, %ds
        movb    %ah, kelvn_dos_critical + 1
        movw    %di, %bx
        movb    %bl, kelvn_dos_critical + 2
        movw    %bp, %es
        movw    %es:4(%si), %bx
        movw    %bx, kelvn_dos_critical + 4
        movb    $1, kelvn_dos_critical
        movb    %ah, %bl
        shrb    $3, %bl
        andw    $7, %bx
        movb    kelvn_dos_critical + 6(%bx), %al
        popw    %bx
        popw    %es
        popw    %ds
        cmpb    $0xFF, %al
        je      1f
        iret
1:      addw    $6, %sp
        popw    %ax
        popw    %bx
        popw    %cx
        popw    %dx
        popw    %si
        popw    %di
        popw    %bp
        popw    %ds
        popw    %es
        pushw   %bp
        movw    %sp, %bp
        orb     $1, 6(%bp)
        popw    %bp
        movw    $83, %ax
        iret

# A fault thunk: the hook's number goes to kelvn_dos_hook, with every register kept.
.macro  KELVN_FAULT_THUNK name, hook
\name:
        pushal
        pushw   %ds
        pushw   %es
        movw    %cs:kelvn_dos_data_segment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        cld
        movzwl  %sp, %esp
        sti
        pushl   $\hook
        calll   kelvn_dos_hook
        addl    $4, %esp
        popw    %es
        popw    %ds
        popal
        iret
.endm
        KELVN_FAULT_THUNK kelvn_thunk_low_level_divide, 0
        KELVN_FAULT_THUNK kelvn_thunk_divide, 1
        KELVN_FAULT_THUNK kelvn_thunk_overflow, 2

kelvn_thunk_fp_entry:
        iret

kelvn_thunk_nmi:
        ljmp    *%cs:kelvn_dos_chain_02

kelvn_thunk_break:
        pushw   %ds
        pushw   %ax
        xorw    %ax, %ax
        movw    %ax, %ds
        cli
        movw    %cs:kelvn_dos_chain_02, %ax
        movw    %ax, 0x08
        movw    %cs:kelvn_dos_chain_02 + 2, %ax
        movw    %ax, 0x0A
        movw    %cs:kelvn_dos_chain_23, %ax
        movw    %ax, 0x8C
        movw    %cs:kelvn_dos_chain_23 + 2, %ax
        movw    %ax, 0x8E
        popw    %ax
        popw    %ds
        ljmp    *%cs:kelvn_dos_chain_23

# The vectors the chaining thunks pass on to, as offset and segment.
        .balign 4
kelvn_dos_chain_02:
        .word   0, 0
kelvn_dos_chain_23:
        .word   0, 0
        .code16gcc
        .popsection
)");
