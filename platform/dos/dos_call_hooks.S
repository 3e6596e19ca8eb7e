// The run's hooks on INT 21h, INT 16h and INT 15h, in place while the child runs.
//
// Once the tick handler has asked for the child's end, the child is ended at the entry or the
// return of its next call, by a terminate call made in its place from its own call, where DOS
// is free (dos_call_hook_verdict() decides). A wait for a key or in the BIOS is made here in
// steps of less than a tick, so that the end is looked at on every tick; a key read that DOS
// makes for the child while the end waits gets a CR, which ends every console input, and the
// child is ended at the return of its DOS call.
//
// The program's own calls, and its handlers', run on its own stack: they go straight on.
        .code16
        .section .text.dos_call_hooks, "ax"

VERDICT_END = 1
VERDICT_KEY = 2
// Microseconds of one step of a BIOS wait: less than a tick (54925).
BIOS_WAIT_STEP = 50000
CARRIAGE_RETURN_KEY = 0x1C0D
INTERRUPT_FLAG_HIGH = 0x02
// In a program segment prefix: the terminate address (INT 22h) and the parent's prefix.
PSP_TERMINATE_ADDRESS = 0x0A
PSP_PARENT = 0x16
// Vector 70h, the real-time clock's, in the vector table.
CLOCK_VECTOR = 0x70 * 4
ZERO_FLAG = 0x40

// ZF set when the caller runs on the program's own stack.
.macro on_own_stack
        pushw %ax
        pushw %bx
        movw %ss, %ax
        movw %cs, %bx
        cmpw %ax, %bx
        popw %bx
        popw %ax
.endm

// Interrupts as the caller had them: the called service then returns with the caller's flag.
.macro caller_interrupt_flag
        pushw %bp
        movw %sp, %bp
        testb $INTERRUPT_FLAG_HIGH, 7(%bp)
        popw %bp
        jz 77f
        sti
77:
.endm

// %cs:dos_hook_verdict = dos_call_hook_verdict(), asked on the program's own stack with its
// segments; every register and the flags are kept. While the interrupt stack is in use (a
// handler of the program runs below), the verdict is to go on.
dos_hook_ask:
        pushfw
        movb $0, %cs:dos_hook_verdict
        cmpb $0, %cs:dos_interrupt_stack_in_use
        jne 9f
        pushal
        pushw %ds
        pushw %es
        pushw %fs
        pushw %gs
        movw %ss, %dx
        movl %esp, %ecx
        movw %cs, %ax
        cli
        movw %ax, %ss
        movl $dos_interrupt_stack_top, %esp
        movw %ax, %ds
        movw %ax, %es
        incb dos_interrupt_stack_in_use
        pushl %edx
        pushl %ecx
        cld
        calll dos_call_hook_verdict
        movb %al, dos_hook_verdict
        popl %ecx
        popl %edx
        cli
        decb dos_interrupt_stack_in_use
        movw %dx, %ss
        movl %ecx, %esp
        popw %gs
        popw %fs
        popw %es
        popw %ds
        popal
9:      popfw
        retw

// One less call under way, never below none (a Ctrl-Break may have ended the program inside).
.macro call_done
        cmpw $0, %cs:dos_calls_under_way
        je 78f
        decw %cs:dos_calls_under_way
78:
.endm

// The lines of the run's two clocks (IRQ 0, the cascade IRQ 2, IRQ 8) unmasked at the child's
// every DOS call, should it have masked them all, and the second clock's vector put back: a
// child that stops both clocks and calls DOS gets them back. Every register and the flags are
// kept.
dos_clock_lines_open:
        pushfw
        pushw %ax
        cli
        cmpw $0, %cs:dos_clock_vector + 2
        je 1f
        pushw %ds
        xorw %ax, %ax
        movw %ax, %ds
        movw %cs:dos_clock_vector, %ax
        movw %ax, CLOCK_VECTOR
        movw %cs:dos_clock_vector + 2, %ax
        movw %ax, CLOCK_VECTOR + 2
        popw %ds
1:
        inb $0x21, %al
        testb $0x05, %al
        jz 2f
        andb $0xFA, %al
        outb %al, $0x21
2:      inb $0xA1, %al
        testb $0x01, %al
        jz 3f
        andb $0xFE, %al
        outb %al, $0xA1
3:      popw %ax
        popfw
        retw

// --- INT 21h ---------------------------------------------------------------------------------
        .globl dos_dos_call_hook
dos_dos_call_hook:
        on_own_stack
        je .Lchain_dos
        call dos_clock_lines_open
        cmpb $0x4C, %ah
        je .Lprogram_ends
        testb %ah, %ah
        jz .Lprogram_ends
        cmpb $0, %cs:dos_end_pending
        je 1f
        call dos_hook_ask
        cmpb $VERDICT_END, %cs:dos_hook_verdict
        je .Lend_child
        // Execute program returns when another program has run: not counted as under way.
1:      cmpb $0x4B, %ah
        je .Lchain_dos
        cmpb $0x31, %ah
        je .Lprogram_ends
        incw %cs:dos_calls_under_way
        caller_interrupt_flag
        pushfw
        lcallw *%cs:dos_previous_dos_call
        pushfw
        call_done
        cmpb $0, %cs:dos_end_pending
        je 2f
        call dos_hook_ask
        cmpb $VERDICT_END, %cs:dos_hook_verdict
        jne 2f
        popfw
        jmp .Lend_child
        // DOS's flags are the result.
2:      popfw
        lretw $2

.Lprogram_ends:
        movw $0, %cs:dos_calls_under_way
        cmpb $0, %cs:dos_child_running
        je .Lchain_dos
        call dos_child_prefix_claim
.Lchain_dos:
        ljmpw *%cs:dos_previous_dos_call

// The child ends, as if it had called terminate with return code itself.
.Lend_child:
        movw $0, %cs:dos_calls_under_way
        movb $0x4C, %ah
        movb %cs:dos_end_return_code, %al
        ljmpw *%cs:dos_previous_dos_call

// The child's program made the one that a terminate call ends, and its end made to come back
// here: its prefix current when this program's is (the child may have made it so), its parent
// this program and its terminate address this program's return from the execute call. A
// program the child started keeps its own. Every register and the flags are kept.
        .section .text.dos_child_prefix_claim, "ax"
        .globl dos_child_prefix_claim
dos_child_prefix_claim:
        pushfw
        pushw %ax
        pushw %bx
        pushw %ds
        movb $0x51, %ah
        pushfw
        cli
        lcallw *%cs:dos_previous_dos_call
        cmpw %cs:dos_psp_segment, %bx
        jne 1f
        movw %cs:dos_child_psp, %bx
        movb $0x50, %ah
        pushfw
        cli
        lcallw *%cs:dos_previous_dos_call
1:      movw %cs:dos_child_psp, %ax
        movw %ax, %ds
        movw $dos_child_return, PSP_TERMINATE_ADDRESS
        movw %cs, %ax
        movw %ax, PSP_TERMINATE_ADDRESS + 2
        movw %cs:dos_psp_segment, %ax
        movw %ax, PSP_PARENT
        popw %ds
        popw %bx
        popw %ax
        popfw
        retw

        .section .text.dos_call_hooks, "ax"
// --- INT 16h ---------------------------------------------------------------------------------
        .globl dos_keyboard_hook
dos_keyboard_hook:
        on_own_stack
        je .Lchain_keyboard
        cmpb $0x00, %ah
        je .Lkey_read
        cmpb $0x10, %ah
        je .Lkey_read
        cmpb $0x01, %ah
        je .Lkey_status
        cmpb $0x11, %ah
        je .Lkey_status
.Lchain_keyboard:
        ljmpw *%cs:dos_previous_keyboard

.Lkey_status:
        cmpb $0, %cs:dos_end_pending
        je .Lchain_keyboard
        call dos_hook_ask
        cmpb $VERDICT_END, %cs:dos_hook_verdict
        je .Lend_child
        cmpb $VERDICT_KEY, %cs:dos_hook_verdict
        jne .Lchain_keyboard
        // A CR is there: ZF clear in the caller's flags.
        movw $CARRIAGE_RETURN_KEY, %ax
        pushw %bp
        movw %sp, %bp
        andw $~ZERO_FLAG, 6(%bp)
        popw %bp
        iretw

.Lkey_read:
1:      cmpb $0, %cs:dos_end_pending
        je 2f
        call dos_hook_ask
        cmpb $VERDICT_END, %cs:dos_hook_verdict
        je .Lend_child
        cmpb $VERDICT_KEY, %cs:dos_hook_verdict
        jne 2f
        movw $CARRIAGE_RETURN_KEY, %ax
        iretw
        // Is a key there? The status function is the read's plus one.
2:      pushw %ax
        incb %ah
        incw %cs:dos_calls_under_way
        pushfw
        lcallw *%cs:dos_previous_keyboard
        pushfw
        call_done
        popfw
        popw %ax
        jnz 3f
        sti
        hlt
        cli
        jmp 1b
3:      incw %cs:dos_calls_under_way
        pushfw
        lcallw *%cs:dos_previous_keyboard
        call_done
        iretw

// --- INT 15h ---------------------------------------------------------------------------------
        .globl dos_bios_services_hook
dos_bios_services_hook:
        on_own_stack
        je .Lchain_bios
        cmpb $0x86, %ah
        je .Lbios_wait
.Lchain_bios:
        ljmpw *%cs:dos_previous_bios_services

// Wait CX:DX microseconds, in steps.
.Lbios_wait:
        caller_interrupt_flag
        pushl %esi
        pushl %ebx
        pushw %cx
        pushw %dx
        movzwl %cx, %esi
        shll $16, %esi
        movw %dx, %si
1:      cmpb $0, %cs:dos_end_pending
        je 2f
        call dos_hook_ask
        cmpb $VERDICT_END, %cs:dos_hook_verdict
        jne 2f
        popw %dx
        popw %cx
        popl %ebx
        popl %esi
        jmp .Lend_child
2:      testl %esi, %esi
        jz 4f
        movl %esi, %ebx
        cmpl $BIOS_WAIT_STEP, %ebx
        jbe 3f
        movl $BIOS_WAIT_STEP, %ebx
3:      subl %ebx, %esi
        movw %bx, %dx
        shrl $16, %ebx
        movw %bx, %cx
        movb $0x86, %ah
        incw %cs:dos_calls_under_way
        pushfw
        lcallw *%cs:dos_previous_bios_services
        pushfw
        call_done
        popfw
        jnc 1b
        // The BIOS refused the wait: its carry flag and AH are the result.
4:      popw %dx
        popw %cx
        popl %ebx
        popl %esi
        lretw $2

        .section .data.dos_call_hooks, "aw"
        .globl dos_previous_dos_call
dos_previous_dos_call:
        .word 0, 0
        .globl dos_previous_keyboard
dos_previous_keyboard:
        .word 0, 0
        .globl dos_previous_bios_services
dos_previous_bios_services:
        .word 0, 0
        .globl dos_calls_under_way
dos_calls_under_way:
        .word 0
        .globl dos_end_pending
dos_end_pending:
        .byte 0
        .globl dos_end_return_code
dos_end_return_code:
        .byte 0
dos_hook_verdict:
        .byte 0

        .section .note.GNU-stack, "", @progbits
