; Waits for a key with GETIN; the first key loads the file DATA, then it waits on.
!src "c64.inc"
* = $0801
        +basic_stub_2061
wait:   jsr GETIN
        beq wait
        lda loaded
        bne wait
        inc loaded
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
        jmp wait
loaded: !byte 0
name:   !text "DATA"
