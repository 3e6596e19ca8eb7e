// The entry points that DOS and the PC reach by interrupt, and the execute program call.
//
// The system's handlers are compiled C++ that expects DS = ES = SS = the program's segment and
// the upper half of ESP clear; an interrupt can arrive on any stack (the child's, DOS's), so
// every entry saves the interrupted program's registers in full width and moves to a stack of
// the program's own first, unless it already runs on one.
        .code16
        .text

// --- handler slots: interrupt_handler_address() hands these out ---------------------------
// In sections of their own, with their stack: a program that installs no handler leaves them
// out of its image.
        .globl dos_handler_slots
        .section .rodata.dos_handler_slots, "a"
dos_handler_slots:
        .word dos_slot_0, dos_slot_1, dos_slot_2, dos_slot_3
        .section .text.dos_handler_slots, "ax"

dos_slot_0:
        pushw $0
        jmp dos_interrupt_common
dos_slot_1:
        pushw $1
        jmp dos_interrupt_common
dos_slot_2:
        pushw $2
        jmp dos_interrupt_common
dos_slot_3:
        pushw $3
        jmp dos_interrupt_common

        .globl dos_do_nothing
dos_do_nothing:
        iretw

dos_interrupt_common:
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movw %sp, %bp
        movzwl 40(%bp), %esi            // the slot number, above the saved registers
        movzwl 44(%bp), %edi            // the interrupted code segment
        movw %ss, %dx
        movl %esp, %ecx
        movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        xorl %ebx, %ebx
        cmpw %ax, %dx
        je 1f
        movw %ax, %ss
        movl $dos_interrupt_stack_top, %esp
        incb dos_interrupt_stack_in_use
        incl %ebx
1:      pushl %ebx
        pushl %edx
        pushl %ecx
        cld
        pushl %edi
        pushl %esi
        calll dos_interrupt_dispatch
        addl $8, %esp
        popl %ecx
        popl %edx
        popl %ebx
        cli
        subb %bl, dos_interrupt_stack_in_use
        movw %dx, %ss
        movl %ecx, %esp
        popw %gs
        popw %fs
        popw %es
        popw %ds
        popal
        addw $2, %sp
        iretw

        // Set while an entry runs on the interrupt stack, which it took from its top: an
        // entry that comes from another stack meanwhile must not take it again.
        .section .data.dos_interrupt_stack, "aw"
        .globl dos_interrupt_stack_in_use
dos_interrupt_stack_in_use:
        .byte 0

        .section .bss.dos_interrupt_stack, "aw", @nobits
        .balign 16
dos_interrupt_stack:
        .skip DOS_INTERRUPT_STACK_SIZE
        .globl dos_interrupt_stack_top
dos_interrupt_stack_top:

        .text
// --- INT 23h, Ctrl-Break and Ctrl-C --------------------------------------------------------
// While a child runs it is the child that ends, with return code 255; otherwise (also while
// DOS has not yet handed control to the child) the program's own handler runs, on the
// program's own stack: DOS calls INT 23h on the stack of the program that made the DOS call,
// and any DOS call may be made there.
        .globl dos_break_entry
dos_break_entry:
        cmpb $0, %cs:dos_child_executing
        je 1f
        movb $0x51, %ah
        int $0x21
        cmpw %cs:dos_psp_segment, %bx
        je 1f
        movw $0x4CFF, %ax
        int $0x21
1:      movw %cs, %ax
        movw %ax, %ds
        movw %ax, %es
        cld
        andl $0xFFFF, %esp
        calll dos_on_break
        movw $0x4CFF, %ax
        int $0x21

// --- INT 24h, critical errors --------------------------------------------------------------
// Never asks the user: the call fails, and the device error number is kept for the caller.
        .globl dos_critical_error_entry
dos_critical_error_entry:
        movw %di, %cs:dos_critical_error_number
        movb $1, %cs:dos_critical_error_seen
        movb $3, %al
        iretw

// --- execute program, INT 21h 4B00h ---------------------------------------------------------
// uint32_t dos_execute(const char* path, const void* parameter_block): AX as DOS returns it,
// and the carry flag in bit 16. DOS may return with any register changed; the stack position
// is kept in the code segment, the one segment that is known on return.
        .globl dos_execute
dos_execute:
        pushl %ebp
        pushl %ebx
        pushl %esi
        pushl %edi
        movl 20(%esp), %edx
        movl 24(%esp), %ebx
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movw %ss, %cs:dos_saved_ss
        movl %esp, %cs:dos_saved_esp
        movw $0x4B00, %ax
        int $0x21
        cli
        movw %cs:dos_saved_ss, %ss
        movl %cs:dos_saved_esp, %esp
        sti
        popw %gs
        popw %fs
        popw %es
        popw %ds
        movzwl %ax, %eax
        jnc 2f
        orl $0x10000, %eax
2:      popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        retl

        .data
dos_saved_ss:
        .word 0
dos_saved_esp:
        .long 0
        .globl dos_critical_error_number
dos_critical_error_number:
        .word 0
        .globl dos_critical_error_seen
dos_critical_error_seen:
        .byte 0

        .section .note.GNU-stack, "", @progbits
