; Points the interrupt vector at $0314 to a handler and enables the VIC's raster interrupt at
; a line, with the screen on; the caller has interrupts disabled and enables them afterwards.
!macro raster_irq .handler, .line {
        lda #<.handler
        sta $0314
        lda #>.handler
        sta $0315
        lda #$1b
        sta $d011
        lda #.line
        sta $d012
        lda #$01
        sta $d01a
}
