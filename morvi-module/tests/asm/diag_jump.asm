; Runs about 2,000 instructions below $0820, then jumps to $FFFC with the KERNAL switched out,
; where a jam opcode waits.
* = $0200
        sei
        lda #$35
        sta $01
        lda #$02
        sta $fffc
        ldy #4
outer:  ldx #0
inner:  dex
        bne inner
        dey
        bne outer
last:   jmp $fffc
