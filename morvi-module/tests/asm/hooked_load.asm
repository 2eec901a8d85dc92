; A loader that hooks the LOAD vector, loads through the KERNAL and then gives up to BASIC.
!src "c64.inc"
* = $0801
        +basic_stub_2061
        lda #<hook
        sta $0330
        lda #>hook
        sta $0331
        lda #1
        ldx #8
        ldy #1
        jsr SETLFS
        lda #1
        ldx #<star
        ldy #>star
        jsr SETNAM
        lda #0
        jsr LOAD
        jmp READY
hook:   rts
star:   !text "*"
