; A small high-score program for the AUTHENTIC presentation's tests, in the address windows
; that the high-score machine executes. It heads its table with the finished game's score,
; stage and player, takes keys through the raster interrupt's keyboard scan in a key-wait loop
; at $33EA, and answers them: F1 leaves the loop until the next key, S saves the table twice
; (the second time with its first byte raised), RETURN returns to the caller.

        !cpu 6502
        !source "raster_irq.asm"

getin   = $e124
irq_kbd = $ea31
save    = $ffd8
keys_waiting = $c6
stage   = $20
score   = $0435
player  = $1568
table   = $36f7
seen    = $37e5             ; the last character taken (score area byte 238)
taken   = $37e6             ; characters taken (score area byte 239)

        * = $325e
hs_entry
        sei
        lda score
        sta table
        lda score+1
        sta table+1
        lda score+2
        sta table+2
        lda stage
        sta table+3
        lda player
        sta table+4
        +raster_irq hs_irq, 100
        cli
        jmp hs_wait

hs_irq  inc $d019
        jmp irq_kbd

hs_key  sta seen
        inc taken
        cmp #$85
        beq hs_busy
        cmp #$53
        beq hs_save
        cmp #$0d
        beq hs_end
        jmp hs_wait
hs_busy lda keys_waiting
        beq hs_busy
        jmp hs_wait
hs_save jsr hs_save_once
        inc table
        jsr hs_save_once
        jmp hs_wait
hs_save_once
        lda #<table
        sta $02
        lda #>table
        sta $03
        lda #$02
        ldx #$6f
        ldy #$37
        jmp save
hs_end  sei
        rts
hs_entry_end

        * = $33ea
hs_wait jsr getin
        beq hs_wait
        jmp hs_key
hs_wait_end
