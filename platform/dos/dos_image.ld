/* The DOS image: one MZ .EXE whose code, data, bss and stack share one 64 KiB segment.
 *
 * The file is the 32-byte header, then the code and data loaded after it at address 0 of the
 * segment (CS = DS = SS = the load segment). The header asks DOS for exactly the bss and the
 * stack beyond the loaded bytes, so that a child gets the rest of conventional memory.
 *
 * The link makes an ELF file, where unused sections can be left out; objcopy -O binary then
 * writes the loaded sections by their load addresses, the header first: the .EXE. */
OUTPUT_FORMAT(elf32-i386)
OUTPUT_ARCH(i386)
ENTRY(_start)

/* 16 KiB unless the build gives a program its own (--defsym STACK_SIZE=...). */
PROVIDE(STACK_SIZE = 16384);
/* The program keeps no heap: none is asked for. */
HEAP_SIZE = 0;
/* The last paragraph of the segment stays free: a stack top of 10000h would not fit SP. */
SEGMENT_LIMIT = 0xFFF0;

SECTIONS
{
  .header 0 : AT(0)
  {
    SHORT(0x5A4D)                                   /* "MZ" */
    SHORT(__file_size % 512)                        /* bytes used in the last page */
    SHORT((__file_size + 511) / 512)                /* pages of 512 bytes */
    SHORT(0)                                        /* relocations */
    SHORT(2)                                        /* header paragraphs */
    SHORT(__extra_paragraphs)                       /* minimum allocation */
    SHORT(__extra_paragraphs)                       /* maximum allocation */
    SHORT(0)                                        /* SS, from the load segment */
    SHORT(__stack_top)                              /* SP */
    SHORT(0)                                        /* checksum */
    SHORT(_start)                                   /* IP */
    SHORT(0)                                        /* CS, from the load segment */
    SHORT(0x1C)                                     /* relocation table offset */
    SHORT(0)                                        /* overlay */
    LONG(0)
  }

  .text 0 : AT(32)
  {
    *(.start)
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss __image_end (NOLOAD) :
  {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(16);
    __bss_end = .;
  }
  .stack __bss_end (NOLOAD) :
  {
    . += STACK_SIZE + HEAP_SIZE;
    __stack_top = .;
  }

  /* Constructors would never run: the start-up calls none. Kept, so that the check below sees
   * them; left out, their objects would silently stay unconstructed. */
  .constructors __stack_top (NOLOAD) : { KEEP(*(.init_array .init_array.* .ctors .ctors.* .preinit_array)) }
  /* What the ELF link makes for position-independent code, which the image has none of. */
  .unused __stack_top (NOLOAD) : { *(.got .got.plt .igot.plt .iplt .plt .rel.*) }
  /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame) *(.fini_array .fini_array.* .dtors .dtors.*) }
}

__file_size = 32 + __image_end;
__extra_paragraphs = (__stack_top - __image_end + 15) / 16;

ASSERT(SIZEOF(.unused) == 0, "an object needs a global offset table or relocations at run time")
ASSERT(SIZEOF(.constructors) == 0, "an object carries constructors, which the DOS start-up does not run")
ASSERT(__stack_top <= SEGMENT_LIMIT, "code, data, bss and stack do not fit one 64 KiB segment")
