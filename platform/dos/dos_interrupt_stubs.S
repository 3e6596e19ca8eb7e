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
// While a child runs it is the running program of the child's that ends, with return code 255,
// by DOS's own vector (never this program, should the child have made its prefix the current
// one); otherwise (also while DOS has not yet handed control to the child) the program's own
// handler runs, on the program's own stack: DOS calls INT 23h on the stack of the program
// that made the DOS call, and any DOS call may be made there.
        .globl dos_break_entry
dos_break_entry:
        cmpb $0, %cs:dos_child_running
        je 1f
        call dos_child_prefix_claim
        movw $0x4CFF, %ax
        pushfw
        cli
        lcallw *%cs:dos_previous_dos_call
        // DOS did not end it: the break is ignored.
        iretw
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

// --- execute program: load, INT 21h 4B01h, then enter ---------------------------------------
// uint32_t dos_execute(const char* path, void* parameter_block): AX as DOS returns it, and
// the carry flag in bit 16. The program is loaded, then entered from here, so that the child is
// known by the prefix DOS made for it (dos_child_psp) from its first instruction on. DOS comes
// back to dos_child_return twice: at the return of the load, and as the terminate address
// when the child has ended. DOS may change any register; the stack position is kept in the
// code segment, the one segment that is known there.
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
        movw %bx, %cs:dos_execute_block
        movb $0, %cs:dos_child_running
        movw $0x4B01, %ax
        int $0x21
        .globl dos_child_return
dos_child_return:
        cli
        movw %cs:dos_saved_ss, %ss
        movl %cs:dos_saved_esp, %esp
        pushfw
        cmpb $0, %cs:dos_child_running
        jne 3f
        popfw
        jc 4f
        // Loaded: DOS made the child's prefix the current one.
        movw %cs, %cx
        movw %cx, %ds
        movw %cx, %es
        movb $0x51, %ah
        int $0x21
        movw %bx, dos_child_psp
        // What the load leaves out on some DOSes (DOSBox's): the two FCBs copied into the
        // prefix, and the vectors that the child's end puts back: 22h, the return here; 23h
        // and 24h as they are.
        movw %bx, %es
        movw dos_execute_block, %si
        movw 0x06(%si), %si
        movw $0x5C, %di
        movw $16, %cx
        cld
        rep movsb
        movw dos_execute_block, %si
        movw 0x0A(%si), %si
        movw $0x6C, %di
        movw $16, %cx
        rep movsb
        movw $dos_child_return, %es:0x0A
        movw %cs, %es:0x0C
        xorw %ax, %ax
        movw %ax, %fs
        movl %fs:0x23 * 4, %eax
        movl %eax, %es:0x0E
        movl %fs:0x24 * 4, %eax
        movl %eax, %es:0x12
        movw dos_psp_segment, %ax
        movw %ax, %es:0x16
        movw dos_execute_block, %si
        movl 0x12(%si), %eax
        movl %eax, dos_child_entry
        movw 0x10(%si), %dx
        movzwl 0x0E(%si), %ecx
        movb $1, dos_child_running
        movw %dx, %ss
        movl %ecx, %esp
        // DOS leaves the child's AX on top of its stack.
        popw %ax
        movw %bx, %ds
        movw %bx, %es
        xorw %cx, %cx
        xorw %bp, %bp
        cld
        sti
        ljmpw *%cs:dos_child_entry
        // The child has ended.
3:      popfw
        movb $0, %cs:dos_child_running
        sti
        popw %gs
        popw %fs
        popw %es
        popw %ds
        xorl %eax, %eax
        jmp 5f
4:      sti
        popw %gs
        popw %fs
        popw %es
        popw %ds
        movzwl %ax, %eax
        orl $0x10000, %eax
5:      popl %edi
        popl %esi
        popl %ebx
        popl %ebp
        retl

        .data
dos_saved_ss:
        .word 0
dos_execute_block:
        .word 0
dos_child_entry:
        .word 0, 0
        // Set from the child's first instruction until DOS comes back from its end.
        .globl dos_child_running
dos_child_running:
        .byte 0
        .balign 2
        .globl dos_child_psp
dos_child_psp:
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
