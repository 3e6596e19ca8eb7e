// The DOS start-up: makes the one segment the program's code, data and stack, clears the bss,
// and enters the platform layer's dos_main().
        .code16
        .section .start, "ax"
        .globl _start
_start:
        // At entry DS and ES hold the program segment prefix, CS the image.
        movw %es, %bx
        movw %cs, %ax
        cli
        movw %ax, %ss
        movl $__stack_top, %esp
        sti
        movw %ax, %ds
        movw %ax, %es
        cld
        // DOS does not clear the memory beyond the loaded bytes.
        movl $__bss_start, %edi
        movl $__bss_end, %ecx
        subl %edi, %ecx
        xorl %eax, %eax
        rep stosb
        movw %bx, dos_psp_segment
        xorl %ebp, %ebp
        calll dos_main
        // dos_main() does not return; should it, the program ends with 255.
        movw $0x4CFF, %ax
        int $0x21

        .section .note.GNU-stack, "", @progbits
