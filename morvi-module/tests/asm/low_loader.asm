; A loader in low memory that loads the large program GAME with its own address and jumps in.
!src "c64.inc"
* = $0200
        lda #1
        ldx #8
        ldy #1
        jsr SETLFS
        lda #4
        ldx #<name
        ldy #>name
        jsr SETNAM
        lda #0
        jsr LOAD
        jmp $1000
name:   !text "GAME"
