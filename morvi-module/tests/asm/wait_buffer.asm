; Lets the KERNAL's interrupt run and waits for a character in the keyboard buffer, as BASIC's
; GET does; keeps it at $2000 and returns to BASIC.
!src "c64.inc"
* = $0801
        +basic_stub_2061
        cli
wait:   lda NKEYS
        beq wait
        lda KEYS
        sta $2000
        jmp READY
