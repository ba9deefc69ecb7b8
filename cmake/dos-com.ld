/* A flat .COM program: one 64 KB segment, code at 100h after the PSP. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The deepest run measured (bench/RESULTS.md) takes under 2 KB of it. */
__stack_size = 0x1400;
__heap_min = 0x1000;

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.text.start))
        *(.text .text.*)
    }
    .rodata : { *(.rodata .rodata.*) }
    .data : { *(.data .data.*) }
    /* Static constructors have no one to run them: this must stay empty. */
    .init_array : { KEEP(*(.init_array .init_array.* .ctors .ctors.*)) }
    __image_end = .;
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __stack_floor = __bss_end + __heap_min + __stack_size;
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*) }
}

ASSERT(SIZEOF(.init_array) == 0, "static constructors in a .COM program")
ASSERT(__image_end - 0x100 <= 60 * 1024, "program larger than 60 KB")
ASSERT(__stack_floor <= 0xFFF0, "no room for heap and stack in the segment")
