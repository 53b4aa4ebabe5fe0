/* A .COM of the DOS runtime: one 64 KiB segment, loaded at 0x100 after the
   PSP. The file holds code and data; the zeroed data, the near heap and the
   stack follow it in the segment, the stack at its top. */
ENTRY(_start)

dos_stack_size = 0x2000;

SECTIONS
{
    . = 0x100;
    .text : { *(.start) *(.text .text.*) }
    .rodata : { *(.rodata .rodata.*) }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*) .init_array))
        __init_array_end = .;
    }
    .data : { *(.data .data.*) }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(2);
        __bss_end = .;
    }
    __heap_start = ALIGN(__bss_end, 16);
    __heap_end = 0x10000 - dos_stack_size;
    ASSERT(__heap_start <= __heap_end, "the program does not fit in 64 KiB with its stack")
    /DISCARD/ : { *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) }
}
