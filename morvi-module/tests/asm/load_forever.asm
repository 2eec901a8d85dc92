; Calls LOAD again and again.
!src "c64.inc"
* = $0801
        +basic_stub_2061
again:  lda #0
        jsr LOAD
        jmp again
