; The benchmark's boot: a BASIC loader that loads GAME (16 KB at $2000), decodes it 64 times
; into $6000 the way a decruncher walks its data, and enters the game at $0820, whose title
; screen polls GETIN.
!src "c64.inc"
PASSES = 64
* = $0801
        +basic_stub_2061
        jmp load
        !fill $0820 - *, 0
game:   jmp title
title:  jsr GETIN
        beq title
        jmp title
load:   lda #1
        ldx #8
        ldy #1
        jsr SETLFS
        lda #4
        ldx #<name
        ldy #>name
        jsr SETNAM
        lda #0
        jsr LOAD
        ldx #PASSES
pass:   lda #$00
        sta $fb
        sta $fd
        lda #$20
        sta $fc
        lda #$60
        sta $fe
        ldy #0
decode: lda ($fb),y
        eor key,x
        clc
        adc #$37
        sta ($fd),y
        iny
        bne decode
        inc $fc
        inc $fe
        lda $fc
        cmp #$60
        bne decode
        sed
        lda $0400
        adc #$01
        sta $0400
        cld
        dex
        bne pass
        jmp game
name:   !text "GAME"
; A different key each pass, so that every pass changes the decoded bytes.
key:    !for i, 0, PASSES { !byte (i * 37 + 11) & $ff }
