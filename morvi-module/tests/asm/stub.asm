; A BASIC program that SYS-calls its machine code (SYS 2061), or, with BAD_SYS, the ROM area
; (SYS 49152 is above BASIC's memory).
!src "c64.inc"
* = $0801
        !word stub_end, 10
        !byte $9e
!if BAD_SYS {
        !text "49152"
} else {
        !text "2061"
}
        !byte 0
stub_end:
        !word 0
        jmp READY
