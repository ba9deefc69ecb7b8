// QKEYS: a resident test helper. It reads KEYS.BIN (16-bit BIOS key
// words) and hooks INT 16h: on every keyboard read or peek it tops up the BIOS
// type-ahead buffer from that queue (INT 16h AH=05h). The word FFFFh is a
// snapshot mark: once every key before it has been taken and DOS is not
// busy, the screen goes to SNAPnn.BIN (a snapshot as resident.inc lays it
// out).
#include "../resident.inc"

    .code16
    .set QUEUE_WORDS, 1024
    .set SNAP_MARK, 0xFFFF

    .section .text.start, "ax", @progbits
    .globl _start
_start:
    mov $0x3D00, %ax
    mov $keys_name, %dx
    int $0x21
    jc .Lno_keys
    mov %ax, %bx
    mov $0x3F00, %ax
    mov $QUEUE_WORDS * 2, %cx
    mov $queue, %dx
    int $0x21
    jc .Lno_keys
    shr $1, %ax
    mov %ax, queue_len
    mov $0x3E00, %ax
    int $0x21

    hook_int16_and_stay

.Lno_keys:
    mov $no_keys_text, %dx
    mov $0x09, %ah
    int $0x21
    mov $0x4C01, %ax
    int $0x21

hook:
    cmp $0x00, %ah
    je .Lserve
    cmp $0x01, %ah
    je .Lserve
    cmp $0x10, %ah
    je .Lserve
    cmp $0x11, %ah
    je .Lserve
    ljmp *%cs:old16
.Lserve:
    pushw %ax
    pushw %bx
    pushw %cx
    pushw %dx
    pushw %si
    pushw %di
    pushw %ds
    pushw %es
    push %cs
    pop %ds
    cmpb $0, busy
    jne .Ldone
    movb $1, busy
    call top_up
    movb $0, busy
.Ldone:
    popw %es
    popw %ds
    popw %di
    popw %si
    popw %dx
    popw %cx
    popw %bx
    popw %ax
    ljmp *%cs:old16

// Moves queued keys into the BIOS buffer until it is full, the queue is
// empty, or a snapshot mark waits for the keys before it to be read.
top_up:
    mov queue_pos, %si
    cmp queue_len, %si
    jae .Ltop_end
    shl $1, %si
    mov queue(%si), %cx
    cmp $SNAP_MARK, %cx
    jne .Lstuff
    mov $0x40, %ax
    mov %ax, %es
    mov %es:0x1A, %ax
    cmp %es:0x1C, %ax
    jne .Ltop_end
    les indos_off, %bx
    cmpb $0, %es:(%bx)
    jne .Ltop_end
    call snapshot
    incw queue_pos
    jmp top_up
.Lstuff:
    mov $0x0500, %ax
    pushf
    lcall *old16
    cmp $0, %al
    jne .Ltop_end
    incw queue_pos
    jmp top_up
.Ltop_end:
    ret

snapshot:
    mov snap_count, %al
    aam
    add $0x3030, %ax
    mov %ah, snap_name + 4
    mov %al, snap_name + 5
    incb snap_count
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $snap_name, %dx
    int $0x21
    jc .Lsnap_end
    mov %ax, %bx
    screen_state tail
    push %bx
    ports_and_date tail + 6
    pop %bx
    mov tail + 4, %al
    mov $0xB800, %dx
    cmp $7, %al
    jne 1f
    mov $0xB000, %dx
1:  push %ds
    mov %dx, %ds
    xor %dx, %dx
    mov $4000, %cx
    mov $0x40, %ah
    int $0x21
    pop %ds
    mov $0x40, %ah
    mov $SNAP_TAIL, %cx
    mov $tail, %dx
    int $0x21
    mov $0x3E, %ah
    int $0x21
.Lsnap_end:
    ret

old16:       .long 0
indos_off:   .word 0
indos_seg:   .word 0
queue_pos:   .word 0
queue_len:   .word 0
busy:        .byte 0
snap_count:  .byte 0
snap_name:   .ascii "SNAP00.BIN\0"
tail:        .fill SNAP_TAIL, 1, 0
keys_name:   .ascii "KEYS.BIN\0"
no_keys_text: .ascii "QKEYS: cannot read KEYS.BIN\r\n$"
queue:       .fill QUEUE_WORDS, 2, 0
resident_end:

    .section .note.GNU-stack, "", @progbits
