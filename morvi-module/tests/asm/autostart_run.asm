; At $C000: loads the BASIC program STUB to $0801, types RUN and RETURN into the keyboard
; buffer and leaves through BASIC's warm start, as autostart loaders do.
!src "c64.inc"
* = $c000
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
        ldx #3
copy:   lda run,x
        sta KEYS,x
        dex
        bpl copy
        lda #4
        sta NKEYS
        jmp WARM
run:    !byte $52, $55, $4e, $0d
name:   !text "STUB"
