// Entry of a .COM program (CS = DS = ES = SS = PSP, IP = 100h), the
// software-interrupt call, program execution and the Ctrl+Break and
// critical-error handlers. The code up to the processor check runs on any
// 8086; everything after it may use 386 instructions.
    .code16

    .section .text.start, "ax", @progbits
    .globl _start
_start:
    // Bits 12-15 of FLAGS stay set on an 8086 and stay clear on a 286 in
    // real mode; only a 386 or later lets them be changed both ways.
    pushf
    pop %ax
    mov %ax, %cx
    and $0x0FFF, %ax
    push %ax
    popf
    pushf
    pop %ax
    and $0xF000, %ax
    cmp $0xF000, %ax
    je .Lold_cpu
    mov %cx, %ax
    or $0x7000, %ax
    push %ax
    popf
    pushf
    pop %ax
    test $0x7000, %ax
    jz .Lold_cpu
    push %cx
    popf

    cld
    // DOS puts the stack at the top of what it gave us: it must lie above
    // the program's data with room for the stack itself.
    mov $__stack_floor, %ax
    cmp %ax, %sp
    jb .Lno_memory

    mov $__bss_start, %di
    mov $__bss_end, %cx
    sub %di, %cx
    xor %al, %al
    rep stosb

    // Keep one 64 KB segment and give the rest back for child programs.
    mov $0x4A00, %ax
    mov $0x1000, %bx
    int $0x21

    movzwl %sp, %esp
    andl $0xFFFC, %esp
    xorl %ebp, %ebp
    calll crt_start
    movw $0x4C01, %ax
    int $0x21

.Lold_cpu:
    mov $.Lold_cpu_text, %dx
    jmp .Lfail
.Lno_memory:
    mov $.Lno_memory_text, %dx
.Lfail:
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21

.Lold_cpu_text:
    .ascii "This program needs an 80386 or later processor.\r\n$"
.Lno_memory_text:
    .ascii "Not enough memory.\r\n$"

// The frame of a routine called from C, and the registers the caller
// keeps (EBP, EBX, ESI, EDI, DS, ES); c_return puts them back and returns.
.macro c_enter
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    push %ds
    push %es
.endm
.macro c_return
    pop %es
    pop %ds
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    retl
.endm

// void int86(int intno, const REGS* in, REGS* out)
// REGS: ax bx cx dx si di cflag flags, one word each (pc/pc.h asserts the
// offsets).
    .section .text.int86, "ax", @progbits
    .globl int86
int86:
    c_enter
    movl 8(%ebp), %eax
    movb %al, .Lint_number
    // A video call, or a key read (the user has seen what was drawn in
    // video memory), puts the next standard output on a line of its own.
    cmpb $0x16, %al
    je .Lint_shown
    cmpb $0x10, %al
    jne .Lint_load
    movb $1, rm_screen_used
.Lint_shown:
    movb $1, rm_video_since_output
    jmp .Lint_load  // a jump empties the prefetch queue after the patch
.Lint_load:
    movl 12(%ebp), %ebx
    movw 0(%ebx), %ax
    movw 4(%ebx), %cx
    movw 6(%ebx), %dx
    movw 8(%ebx), %si
    movw 10(%ebx), %di
    movw 2(%ebx), %bx
    pushl %ebp
    .byte 0xCD
.Lint_number:
    .byte 0
    popl %ebp
    pushf
    push %bx
    mov %cs, %bx
    mov %bx, %ds
    movl 16(%ebp), %ebx
    movw %ax, 0(%ebx)
    pop %ax
    movw %ax, 2(%ebx)
    movw %cx, 4(%ebx)
    movw %dx, 6(%ebx)
    movw %si, 8(%ebx)
    movw %di, 10(%ebx)
    pop %ax
    movw %ax, 14(%ebx)
    andw $1, %ax
    movw %ax, 12(%ebx)
    // The key word 0000h is Ctrl+Break's: a DOS call now lets DOS act on the
    // break it holds at this read, not at whatever call comes next.
    cmpb $0x16, .Lint_number
    jne 1f
    cmpb $0, rm_break_as_key
    jne 1f
    cmpw $0, 0(%ebx)
    jne 1f
    movl 12(%ebp), %eax
    testb $0xEF, 1(%eax)
    jnz 1f
    movw $0x0B00, %ax
    int $0x21
1:  c_return

// int rm_exec(const char* program, void* param_block): INT 21h 4B00h.
// DOS 2 loses every register across EXEC, SS:SP included; all of it is
// kept in the code segment and put back. Returns 0, or DOS's error code.
    .section .text.rm_exec, "ax", @progbits
    .globl rm_exec
rm_exec:
    c_enter
    movl 8(%ebp), %edx
    movl 12(%ebp), %ebx
    movl %esp, %cs:.Lsaved_esp
    movw $0x4B00, %ax
    int $0x21
    cli
    mov %cs, %bx
    mov %bx, %ss
    movl %cs:.Lsaved_esp, %esp
    sti
    mov %bx, %ds
    mov %bx, %es
    cld
    jc 1f
    xor %ax, %ax
1:  movzwl %ax, %eax
    c_return
.Lsaved_esp:
    .long 0

// INT 23h (Ctrl+C, Ctrl+Break), which DOS issues at the first call after
// the keys: ignored while they are keys; while held, remembered; otherwise
// the program ends as at its normal end. DOS has switched back to the
// program's stack, and a handler may call DOS. A child that kept this
// handler has a stack of its own: DOS's handler ends it.
    .section .text.rm_int23, "ax", @progbits
    .globl rm_int23
rm_int23:
    push %ax
    push %bx
    mov %ss, %ax
    mov %cs, %bx
    cmp %ax, %bx
    pop %bx
    pop %ax
    je 3f
    ljmp *%cs:rm_old_int23
3:  cmpb $0, %cs:rm_break_as_key
    jne 1f
    cmpb $0, %cs:rm_break_hold
    je 2f
    movb $1, %cs:rm_break_pending
1:  iret
2:  cld
    mov %cs, %ax
    mov %ax, %ds
    mov %ax, %es
    movzwl %sp, %esp
    andl $0xFFFC, %esp
    calll rm_break_end

// INT 24h (critical error): a read is failed, so that an empty drive never
// stops a program; a write (AH bit 0) goes to the handler the program
// started with, DOS's own question, so the user can mend the cause and retry.
// The error code (DI's low byte) is kept for the failing call's cause, and a
// question asked is noted, for the screen to be painted anew. Once the user
// has answered Fail, the errors that follow (DOS flushing the same buffers
// at the commit and the close) are failed without asking, until the next
// file is opened.
    .section .text.rm_int24, "ax", @progbits
    .globl rm_int24
rm_int24:
    push %ax
    mov %di, %ax
    movb %al, %cs:rm_crit_code
    movb $1, %cs:rm_crit_seen
    pop %ax
    test $0x01, %ah
    jz 4f
    cmpb $0, %cs:rm_crit_failed
    je 1f
4:  mov $3, %al
    iret
1:  movb $1, %cs:rm_dos_asked
    pushf
    lcall *%cs:rm_old_int24
    cmp $3, %al
    jne 5f
    movb $1, %cs:rm_crit_failed
5:  cmp $2, %al
    jne 2f
    // Abort ends the program without dos_exit: INT 1Bh goes back here, and
    // the screen is left as a normal end leaves it.
    cmpb $0, %cs:rm_int1b_hooked
    je 3f
    push %ds
    pushl %ebx
    xor %bx, %bx
    mov %bx, %ds
    movl %cs:rm_old_int1b, %ebx
    cli
    movl %ebx, 0x1B * 4
    popl %ebx
    pop %ds
    movb $0, %cs:rm_int1b_hooked
3:  cmpb $0, %cs:rm_screen_used
    je 2f
    push %ax
    push %bx
    push %cx
    push %dx
    mov $0x0200, %ax
    xor %bx, %bx
    xor %dx, %dx
    int $0x10
    mov $0x0920, %ax
    mov $0x0007, %bx
    mov $2000, %cx
    int $0x10
    mov $0x0100, %ax
    mov $0x0607, %cx
    int $0x10
    pop %dx
    pop %cx
    pop %bx
    pop %ax
2:  iret

// INT 1Bh while Ctrl+Break is a key: DOS is not told, neither through this
// call nor through the BIOS's break flag (bit 7 of 0040:0071h).
    .section .text.rm_int1b, "ax", @progbits
    .globl rm_int1b
rm_int1b:
    push %ds
    push %ax
    mov $0x40, %ax
    mov %ax, %ds
    andb $0x7F, 0x71
    pop %ax
    pop %ds
    iret
    .section .note.GNU-stack, "", @progbits
