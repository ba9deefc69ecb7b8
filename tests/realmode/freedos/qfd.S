// QFD: a test helper for runs on a real DOS kernel in a virtual machine,
// whose test reads guest memory. Resident, it hooks INT 16h and counts in
// the BIOS data area's communication bytes (0040:00F0):
//   F0h word  key words taken (INT 16h 00h/10h)
//   F2h word  polls made outside DOS with the buffer empty: a program
//             polling then waits for a key
//   F4h word  "QF" once resident
// "QFD n" stores n at F6h as the run's end code, sets F7h to 1 and halts,
// so that the screen stays as the command left it.
#include "../resident.inc"

    .code16
    .set ICA, 0xF0

    .section .text.start, "ax", @progbits
    .globl _start
_start:
    mov $0x81, %si
1:  lodsb
    cmp $' ', %al
    je 1b
    cmp $'0', %al
    jb .Linstall
    cmp $'9', %al
    ja .Linstall
    xor %bx, %bx
2:  sub $'0', %al
    mov %bl, %cl
    shl $2, %bl
    add %cl, %bl
    shl $1, %bl
    add %al, %bl
    lodsb
    cmp $'0', %al
    jb 3f
    cmp $'9', %al
    jbe 2b
3:  mov $0x40, %ax
    mov %ax, %es
    mov %bl, %es:ICA + 6
    movb $1, %es:ICA + 7
4:  sti
    hlt
    jmp 4b

.Linstall:
    mov $0x40, %ax
    mov %ax, %es
    cmpw $0x4651, %es:ICA + 4
    je .Lquit
    movl $0, %es:ICA
    movw $0x4651, %es:ICA + 4
    movw $0, %es:ICA + 6
    hook_int16_and_stay
.Lquit:
    mov $0x4C00, %ax
    int $0x21

hook:
    cmp $0x00, %ah
    je .Lcount
    cmp $0x01, %ah
    je .Lcount
    cmp $0x10, %ah
    je .Lcount
    cmp $0x11, %ah
    je .Lcount
    ljmp *%cs:old16
.Lcount:
    push %bx
    push %ds
    push %es
    mov $0x40, %bx
    mov %bx, %ds
    mov 0x1A, %bx
    cmp 0x1C, %bx
    jne 1f
    les %cs:indos_off, %bx
    cmpb $0, %es:(%bx)
    jne 1f
    incw ICA + 2
1:  pop %es
    pop %ds
    pop %bx
    test $0xEF, %ah
    jz .Lread
    ljmp *%cs:old16
.Lread:
    pushf
    lcall *%cs:old16
    push %ds
    push %bx
    mov $0x40, %bx
    mov %bx, %ds
    incw ICA
    pop %bx
    pop %ds
    iret

old16:     .long 0
indos_off: .word 0
indos_seg: .word 0
resident_end:

    .section .note.GNU-stack, "", @progbits
