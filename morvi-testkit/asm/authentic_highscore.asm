; A small high-score program for the AUTHENTIC presentation's tests, in the address windows
; that the high-score machine executes. It keeps a table of ten rows of twelve bytes (the score
; in BCD, low byte first, the stage, the player and a name of seven characters, highest score
; first) and inserts the finished game's row below every row of an equal or higher score, the
; rows under it moving down and the last dropping off. It takes keys through the raster
; interrupt's keyboard scan in a key-wait loop at $33EA and answers them: F1 leaves the loop
; until the next key, S saves the table twice (the second time with the first character of the
; new row's name raised, as if typed in between), RETURN returns to the caller.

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
row_size = 12
rows    = 10
name    = 5                 ; the name's place in a row
blank   = $20               ; a new row's name: seven spaces
row     = $37e4             ; the new row's offset in the table, $ff: it did not make it
seen    = $37e5             ; the last character taken (score area byte 238)
taken   = $37e6             ; characters taken (score area byte 239)

        * = $325e
hs_entry
        sei
        ldx #0
hs_find lda table+2,x       ; the first row of a lower score takes the new one
        cmp score+2
        bcc hs_found
        bne hs_next
        lda table+1,x
        cmp score+1
        bcc hs_found
        bne hs_next
        lda table,x
        cmp score
        bcc hs_found
hs_next txa
        clc
        adc #row_size
        tax
        cpx #rows*row_size
        bne hs_find
        lda #$ff
        sta row
        jmp hs_ready
hs_found
        stx row
        ldy #(rows-1)*row_size
hs_move cpy row             ; the rows from the new one's place move down one
        beq hs_put
        dey
        lda table,y
        sta table+row_size,y
        jmp hs_move
hs_put  lda score
        sta table,x
        lda score+1
        sta table+1,x
        lda score+2
        sta table+2,x
        lda stage
        sta table+3,x
        lda player
        sta table+4,x
        lda #blank
        ldy #row_size-name
hs_name sta table+name,x
        inx
        dey
        bne hs_name
hs_ready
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
        ldx row
        cpx #$ff
        beq hs_again
        inc table+name,x
hs_again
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
