// The start of a .COM built by the DOS runtime, and its interrupt entries.
//
// DOS loads the file at offset 0x100 of a segment whose first 256 bytes
// are the PSP, with CS = DS = ES = SS. The code from here on until the
// processor is known to be a 386 uses 8086 instructions alone, so that an
// older machine gets a message, not a crash. Then the program keeps one
// 64 KiB segment, gives the rest back to DOS, which hands it out again
// for dos_allocate, clears its zeroed data, and calls dos_start on the stack
// at the segment's top, which runs main and ends the run.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        cld
        // A 386 lets the flags' bits 12 to 14 be set in real mode; an 8086
        // keeps bits 12 to 15 set, a 286 keeps them clear.
        pushf
        pushf
        pop     %ax
        and     $0x0fff, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        and     $0xf000, %ax
        cmp     $0xf000, %ax
        je      .Lno_386
        mov     $0x7000, %ax
        push    %ax
        popf
        pushf
        pop     %ax
        test    $0x7000, %ax
        jz      .Lno_386
        popf
        // The paragraphs DOS gave, from the PSP's word at 2: 64 KiB at least.
        mov     2, %ax
        mov     %cs, %bx
        sub     %bx, %ax
        cmp     $0x1000, %ax
        jb      .Lno_memory
        mov     $0x1000, %bx
        mov     $0x4a, %ah
        int     $0x21
        movl    $0xfffc, %esp
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        calll   dos_start

.Lno_386:
        popf
        mov     $.Lcpu_text, %dx
        jmp     .Lstop
.Lno_memory:
        mov     $.Lmemory_text, %dx
.Lstop:
        mov     $0x09, %ah
        int     $0x21
        mov     $0x4c01, %ax
        int     $0x21

.Lcpu_text:
        .ascii  "a 386 or later is needed\r\n$"
.Lmemory_text:
        .ascii  "out of memory\r\n$"

// Ctrl-C and Ctrl-Break (int 23h): DOS calls this on the program's own
// stack, in the middle of a DOS call; dos_break undoes what the program
// asked and ends the run.
        .text
        .globl dos_break_entry
dos_break_entry:
        push    %cs
        pop     %ds
        push    %cs
        pop     %es
        cld
        movzwl  %sp, %esp
        calll   dos_break

// A critical error (int 24h): the DOS call that met it fails, where DOS
// allows that (bit 3 of AH); else the run is aborted, as DOS does.
        .globl dos_critical_entry
dos_critical_entry:
        movb    $1, %cs:dos_critical_flag
        test    $0x08, %ah
        jz      1f
        mov     $3, %al
        iret
1:      mov     $2, %al
        iret
