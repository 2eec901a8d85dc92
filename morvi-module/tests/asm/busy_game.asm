; A loader that enters the game at $0820, and a game that never waits for input: it counts its
; passes in $2000-$2002, 35 cycles a pass.
!src "c64.inc"
* = $0801
        +basic_stub_2061
        jmp $0820
        !fill $0820 - *, 0
game:   jmp pass
pass:   clc
        lda $2000
        adc #1
        sta $2000
        lda $2001
        adc #0
        sta $2001
        lda $2002
        adc #0
        sta $2002
        jmp pass
