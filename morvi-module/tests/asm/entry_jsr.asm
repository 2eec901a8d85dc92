; 10 SYS 2080 with a JSR at $0820: the start itself is no game entry; the jump back to $0820
; after the first pass is. The second pass ends on a jam opcode.
!src "c64.inc"
* = $0801
        !word stub_end, 10
        !byte $9e
        !text "2080"
        !byte 0
stub_end:
        !word 0
        !fill $0820 - *, 0
game:   jsr count
        lda passes
        cmp #2
        bcc again
jam:    !byte $02
again:  jmp game
count:  inc passes
        rts
passes: !byte 0
