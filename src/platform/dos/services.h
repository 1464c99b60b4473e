// The real-mode services of a PC under DOS, one small out-of-line wrapper per service.
//
// Contract:
// - Each function issues exactly one software interrupt (or one port or far-memory access) and
//   hands back what the service returns; DOS failures come back as DosError values.
// - Every wrapper leaves DS, ES, SS and the direction flag as it found them, because the
//   compiled code assumes DS = ES = SS (its inline rep movs and stos) and a clear direction flag.
// - Far memory is reached through FS, which the compiled code never uses.
// - Near pointers are offsets in our data group, which DS addresses.
#pragma once

#include <cstdint>

#include "platform/machine.h"
#include "platform/result.h"

namespace kelvn::dos {

// ---- DOS, interrupt 21h ----------------------------------------------------------------------
DosVersion version();  // 30h
// Resizes the block at `segment` to `paragraphs`; on failure the largest size DOS could give.
Result<std::uint16_t> resize_block(std::uint16_t segment, std::uint16_t paragraphs);        // 4Ah
FarPtr get_vector(std::uint8_t number);                                                     // 35h
void set_vector(std::uint8_t number, FarPtr value);                                         // 25h
bool get_break();                                                                           // 3300h
void set_break(bool on);                                                                    // 3301h
Result<std::uint16_t> device_info(std::uint16_t handle);                                    // 4400h
void direct_console_output(std::uint8_t ch);                                                // 06h
void flush_keyboard();                                                                      // 0C00h
std::uint8_t flush_and_read_key();                                                          // 0C07h
Result<std::uint16_t> read(std::uint16_t handle, void* into, std::uint16_t count);          // 3Fh
Result<std::uint16_t> write(std::uint16_t handle, const void* bytes, std::uint16_t count);  // 40h
std::uint8_t current_drive();                                                               // 19h
Result<Unit> current_directory(std::uint8_t drive, char* into64);                           // 47h
Result<std::uint16_t> open(const char* path, std::uint8_t access);                          // 3Dh
Result<std::uint16_t> create(const char* path, std::uint16_t attributes);                   // 3Ch
Result<Unit> close(std::uint16_t handle);                                                   // 3Eh
ExtendedError extended_error();                                                             // 59h
void reset_disks();                                                                         // 0Dh
[[noreturn]] void terminate(std::uint8_t exit_code);                                        // 4Ch
// The DOS 1 terminate (int 20h), which must be issued with CS equal to the PSP: a far jump to
// the int 20h instruction that DOS keeps at offset 0 of the PSP.
[[noreturn]] void terminate_dos1(std::uint16_t psp);

// ---- BIOS --------------------------------------------------------------------------------------
struct VideoState {
  std::uint8_t mode;
  std::uint8_t columns;
  std::uint8_t page;
};
VideoState video_state();                // 10h/0Fh
void set_video_mode(std::uint8_t mode);  // 10h/00h
struct FontInfo {
  std::uint8_t last_row;  // DL, rows - 1; 0 from a BIOS without the function
  std::uint8_t points;    // CL, the character height; 0 likewise
};
FontInfo font_info();                       // 10h/1130h
void load_rom_font(std::uint8_t function);  // 10h/11xxh, block 0
std::uint8_t display_combination();         // 10h/1A00h, BL or 0
std::uint8_t ega_switches();                // 10h/12h BL=10h, BH or FFh
struct CursorState {
  std::uint8_t row, column, start, end;
};
CursorState cursor_state();                                       // 10h/03h, page 0
void set_cursor_position(std::uint8_t row, std::uint8_t column);  // 10h/02h, page 0
void set_cursor_shape(std::uint8_t start, std::uint8_t end);      // 10h/01h
void scroll_up(std::uint8_t top, std::uint8_t left, std::uint8_t bottom, std::uint8_t right,
               std::uint8_t attr, std::uint8_t lines);                          // 10h/06h
void write_char_attr(std::uint8_t ch, std::uint8_t attr, std::uint16_t count);  // 10h/09h
std::uint16_t equipment_list();                                                 // 11h
bool key_waiting(bool enhanced);                                                // 16h/01h or 11h
std::uint16_t read_key(bool enhanced);  // 16h/00h or 10h: AH scan, AL char

// ---- Ports and far memory -----------------------------------------------------------------------
std::uint8_t in_port(std::uint16_t port);
void out_port(std::uint16_t port, std::uint8_t value);
std::uint8_t peek_byte(std::uint16_t segment, std::uint16_t offset);
// Copies `count` bytes from segment:offset to `to` in the data group.
void peek_bytes(std::uint16_t segment, std::uint16_t offset, void* to, std::uint16_t count);
std::uint16_t peek_word(std::uint16_t segment, std::uint16_t offset);
void poke_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value);
void poke_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t value);
// Disables and restores the processor's interrupt flag around a short critical section.
std::uint16_t interrupts_off();
void interrupts_restore(std::uint16_t flags);

}  // namespace kelvn::dos
