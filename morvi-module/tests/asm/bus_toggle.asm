; Drives the serial bus itself, as a fast loader does: 48 changes of CLOCK out.
!src "c64.inc"
* = $0801
        +basic_stub_2061
        ldx #48
toggle: lda $dd00
        eor #$10
        sta $dd00
        dex
        bne toggle
        jmp *
