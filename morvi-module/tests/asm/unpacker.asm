; An "unpacker" below $0820 that runs exactly LOW_RUN instructions (its final jump included)
; and then jumps to $4000, where it has put an endless JMP $4000.
INNER = 120                                 ; 2 * INNER + 3 instructions an outer pass
OUTER = (LOW_RUN - 8) DIV (2 * INNER + 3)
PAD = (LOW_RUN - 8) - OUTER * (2 * INNER + 3)
!if OUTER > 255 { !error "LOW_RUN is too large" }
* = $0200
start:  lda #$4c
        sta $4000
        lda #$00
        sta $4001
        lda #$40
        sta $4002
        ldy #OUTER
outer:  ldx #INNER
inner:  dex
        bne inner
        dey
        bne outer
        !fill PAD, $ea
        jmp $4000
!if * > $0314 { !error "the unpacker overlaps the vectors" }
