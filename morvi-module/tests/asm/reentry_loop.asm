; A game that comes back to its entry after every pass, PASS_THOUSANDS * 1000 passes in all (a
; local count: the symbol list holds 16-bit values); the last pass leaves a marker and jams. The
; first pass puts a character on the screen and the second clears the screen through the
; KERNAL, so the snapshot of a later entry must see the cleared screen.
!src "c64.inc"
CLEAR   = $e544
.passes = PASS_THOUSANDS * 1000
* = $0801
        +basic_stub_2061
        jmp $0820
        !fill $0820 - *, 0
game:   jsr pass
        jmp game
pass:   inc count
        bne +
        inc count+1
        bne +
        inc count+2
+       lda count
        cmp #<.passes
        bne early
        lda count+1
        cmp #>.passes
        bne early
        lda count+2
        cmp #^.passes
        beq last
early:  lda count+1
        ora count+2
        bne done
        lda count
        cmp #1
        bne +
        sta $0400
        rts
+       cmp #2
        bne done
        jsr CLEAR
done:   rts
last:   lda #$aa
        sta marker
jam:    !byte $02
        !align 255, 0
count:  !byte 0, 0, 0
        !align 255, 0
marker: !byte 0
