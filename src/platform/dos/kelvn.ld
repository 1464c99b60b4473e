/* The MZ executable, laid out by the linker.
 *
 * The file is a 32-byte MZ header, the code segment and the initialised part of the data group.
 * The link writes ELF, since ld drops unused sections only for an ELF output, and the build takes
 * the loaded sections out of it by load address (objcopy -O binary) as the file. What survives is
 * what the entry, kept first in the code, and the init arrays reach through relocations: the
 * interrupt thunks, written in assembly, are kept by the tables that hold their addresses.
 * Code and data each have their own segment of at most 64 KB, both addressed from offset 0: the
 * code lies at the start of the load module, so its segment is 10h above the PSP, and the data
 * group follows it on a paragraph boundary. DOS relocates SS to the data group; the entry copies
 * SS into DS and ES, so the header needs no relocation entries. Uninitialised data, the stack and
 * the storage for text values lie above the file's end. The header asks for the uninitialised data
 * and the stack as its least, which is all that start-up needs before it tests the memory left
 * for text values itself, and for all there is as its most.
 *
 * The first 16 bytes of the data group are kept empty so that no object has the address 0, which
 * the code takes for a null pointer.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(kelvn_dos_entry)

/* The stack: the deepest run measured (input ending early, then an ignored critical error at
   the write-out of the end) uses 892 bytes of it. */
kelvn_stack_bytes = DEFINED(kelvn_stack_bytes) ? kelvn_stack_bytes : 0x800;
kelvn_header_bytes = 32;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_bytes % 512)                       /* bytes in the last page */
    SHORT((__file_bytes + 511) / 512)               /* pages in the file */
    SHORT(0)                                        /* relocation entries */
    SHORT(kelvn_header_bytes / 16)                  /* header paragraphs */
    SHORT(__min_paragraphs)                         /* least memory beyond the image */
    SHORT(0xFFFF)                                   /* most: all there is */
    SHORT(__data_paragraph)                         /* SS, relative to the load module */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(kelvn_dos_entry)                          /* IP */
    SHORT(0)                                        /* CS, relative to the load module */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay number */
    LONG(0)                                         /* pad to 32 bytes */
  }

  .text 0 : AT(kelvn_header_bytes)
  {
    KEEP(*(.text.kelvn_entry))
    *(.text .text.*)
    . = ALIGN(16);
  }
  __code_bytes = SIZEOF(.text);

  .data 0 : AT(kelvn_header_bytes + __code_bytes)
  {
    LONG(0) LONG(0) LONG(0) LONG(0)
    *(.rodata .rodata.*)
    . = ALIGN(4);
    __init_array_start = .;
    KEEP(*(.init_array .init_array.* .ctors .ctors.*))
    __init_array_end = .;
    *(.data .data.*)
    . = ALIGN(16);
    /* The file ends on a whole 512-byte page: some DOSes (DOSBox among them) load the last page
       whole, and the least memory of the header then means the same to every DOS. */
    . += (512 - (kelvn_header_bytes + __code_bytes + .) % 512) % 512;
  }
  __data_file_bytes = SIZEOF(.data);

  .bss (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  __stack_bottom = .;
  __stack_top = __stack_bottom + kelvn_stack_bytes;
  /* The storage for text values starts at the top of the stack and ends where the data group
     does, at 64 KB or at the end of the memory DOS gave. */
  __arena_start = __stack_top;

  __file_bytes = kelvn_header_bytes + __code_bytes + __data_file_bytes;
  __data_paragraph = __code_bytes / 16;
  __min_paragraphs = (__stack_top - __data_file_bytes + 15) / 16;

  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame*) *(.gnu*) }

  ASSERT(__code_bytes <= 0x10000, "the code segment is over 64 KB")
  ASSERT(__stack_top <= 0xFC00, "the data group leaves no room for text values")
}
