// QSNAP: a resident test helper for the web page's test. It hooks INT 16h:
// whenever a program tests for a key (AH=01h or 11h) while the type-ahead
// buffer is empty and DOS is not busy, and video memory or the cursor is not
// what the last snapshot holds, the screen goes to C:\SNAPnn.BIN (a snapshot
// as resident.inc lays it out). Each file is written under another name and
// then renamed, so a reader never sees half of one.
#include "../realmode/resident.inc"

    .code16
    .set SCREEN_BYTES, 4000
    .set MAX_SNAPS, 100

    .section .text.start, "ax", @progbits
    .globl _start
_start:
    hook_int16_and_stay

hook:
    cmp $0x01, %ah
    je 1f
    cmp $0x11, %ah
    je 1f
    ljmp *%cs:old16
1:  pushf
    pushaw
    pushw %ds
    pushw %es
    push %cs
    pop %ds
    cld
    cmpb $0, busy
    jne 2f
    movb $1, busy
    call check
    movb $0, busy
2:  popw %es
    popw %ds
    popaw
    popf
    ljmp *%cs:old16

// Takes a snapshot when the machine is idle and the screen has changed.
check:
    cmpb $MAX_SNAPS, snap_count
    jae .Lcheck_end
    mov $0x40, %ax
    mov %ax, %es
    mov %es:0x1A, %ax
    cmp %es:0x1C, %ax
    jne .Lcheck_end
    les indos_off, %bx
    cmpb $0, %es:(%bx)
    jne .Lcheck_end
    screen_state now
    push %cs
    pop %es
    mov $now, %si
    mov $tail, %di
    mov $5, %cx
    repe cmpsb
    jne .Lchanged
    call video_segment
    push %ds
    mov %ax, %ds
    xor %si, %si
    mov $last, %di
    mov $SCREEN_BYTES, %cx
    repe cmpsb
    pop %ds
    je .Lcheck_end
.Lchanged:
    call snapshot
.Lcheck_end:
    ret

// AX: the text video segment of the mode in now_mode.
video_segment:
    mov $0xB800, %ax
    cmpb $7, now + 4
    jne 1f
    mov $0xB000, %ax
1:  ret

snapshot:
    push %cs
    pop %es
    mov $now, %si
    mov $tail, %di
    mov $5, %cx
    rep movsb
    ports_and_date tail + 6
    call video_segment
    push %cs
    pop %es
    push %ds
    mov %ax, %ds
    xor %si, %si
    mov $last, %di
    mov $SCREEN_BYTES, %cx
    rep movsb
    pop %ds

    mov snap_count, %al
    aam
    add $0x3030, %ax
    mov %ah, snap_name + 7
    mov %al, snap_name + 8
    mov $0x3C00, %ax
    xor %cx, %cx
    mov $temp_name, %dx
    int $0x21
    jc .Lsnap_end
    mov %ax, %bx
    mov $0x4000, %ax
    mov $SCREEN_BYTES + SNAP_TAIL, %cx
    mov $last, %dx
    int $0x21
    mov $0x3E00, %ax
    int $0x21
    push %cs
    pop %es
    mov $temp_name, %dx
    mov $snap_name, %di
    mov $0x5600, %ax
    int $0x21
    jc .Lsnap_end
    incb snap_count
.Lsnap_end:
    ret

old16:       .long 0
indos_off:   .word 0
indos_seg:   .word 0
busy:        .byte 0
snap_count:  .byte 0
now:         .fill 5, 1, 0
temp_name:   .ascii "C:\\SNAP.TMP\0"
snap_name:   .ascii "C:\\SNAP00.BIN\0"
// The last snapshot: cells, then its tail.
last:        .fill SCREEN_BYTES, 1, 0
tail:        .fill SNAP_TAIL, 1, 0
resident_end:

    .section .note.GNU-stack, "", @progbits
