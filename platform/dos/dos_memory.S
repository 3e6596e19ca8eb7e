// The memory routines that the compiler may call in any program: memcpy, memmove, memset,
// memcmp and memchr, for code, data and stack in the one segment (DS = ES = SS).
        .code16
        .text

        .globl memcpy
memcpy:
        pushl %esi
        pushl %edi
        movl 12(%esp), %edi
        movl 16(%esp), %esi
        movl 20(%esp), %ecx
        movl %edi, %eax
        cld
        rep movsb
        popl %edi
        popl %esi
        retl

        .globl memmove
memmove:
        pushl %esi
        pushl %edi
        movl 12(%esp), %edi
        movl 16(%esp), %esi
        movl 20(%esp), %ecx
        movl %edi, %eax
        cmpl %esi, %edi
        jbe 1f
        // An overlapping copy to a higher address runs from the end down.
        leal -1(%esi,%ecx), %esi
        leal -1(%edi,%ecx), %edi
        std
        rep movsb
        cld
        jmp 2f
1:      cld
        rep movsb
2:      popl %edi
        popl %esi
        retl

        .globl memset
memset:
        pushl %edi
        movl 8(%esp), %edi
        movl 12(%esp), %eax
        movl 16(%esp), %ecx
        pushl %edi
        cld
        rep stosb
        popl %eax
        popl %edi
        retl

        .globl memcmp
memcmp:
        pushl %esi
        pushl %edi
        movl 12(%esp), %esi
        movl 16(%esp), %edi
        movl 20(%esp), %ecx
        xorl %eax, %eax
        jecxz 1f
        cld
        repe cmpsb
        je 1f
        movzbl -1(%esi), %eax
        movzbl -1(%edi), %ecx
        subl %ecx, %eax
1:      popl %edi
        popl %esi
        retl

        .globl memchr
memchr:
        pushl %edi
        movl 8(%esp), %edi
        movl 12(%esp), %eax
        movl 16(%esp), %ecx
        jecxz 1f
        cld
        repne scasb
        jne 1f
        leal -1(%edi), %eax
        popl %edi
        retl
1:      xorl %eax, %eax
        popl %edi
        retl

        .section .note.GNU-stack, "", @progbits
