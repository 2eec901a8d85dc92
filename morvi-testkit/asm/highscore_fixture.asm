; Fixtures for the high-score machine's processor and run loop: one instruction of every
; kind whose cycles the tests time, and small programs that exercise the raster interrupt,
; the native KERNAL routines and the return to the caller. They sit in the address windows
; that the machine executes: $325D-$3611, $41C0-$41C9, $4346-$4A79 and $9F45-$9FAD.

        !cpu 6502
        !source "raster_irq.asm"

zp      = $10
ptr     = $20               ; (ptr),Y and (ptr,X) with X = 0
getin   = $e124
irq_kbd = $ea31
ioinit  = $fda3
save    = $ffd8
unserved = $ffe4
outside = $a000
count   = $0340             ; interrupt counter of the raster program
keys    = $0350             ; characters taken by the GETIN loop, count at keys_n
keys_n  = $034f

; ---------------------------------------------------------------- one instruction per kind
        * = $325e
k_imm           lda #$12
k_zp_read       lda zp
k_zp_write      sta zp
k_zp_rmw        inc zp
k_abs_read      lda $1234
k_abs_write     sta $1234
k_abs_rmw       inc $1234
k_absy_read     lda $1288,y
k_absy_write    sta $1288,y
k_absx_rmw      inc $1234,x
k_indy_read     lda (ptr),y
k_indy_write    sta (ptr),y
k_zpx_read      lda zp,x
k_zpx_rmw       inc zp,x
k_indx_read     lda (ptr,x)
k_pha           pha
k_php           php
k_pla           pla
k_plp           plp
k_jsr           jsr k_rts
k_rts           rts
k_rti           rti
k_jmp           jmp k_imm
k_jmp_ind       jmp ($3000)
k_ack_raster    inc $d019
k_implied       inx
k_nop           nop

; Branches: not taken, taken in the page, taken to the next page.
        * = $33f0
k_beq_not       beq k_beq_not       ; Z clear
k_bne_same      bne k_bne_same      ; taken to itself, same page
k_bne_cross     bne k_cross_target  ; taken from $33F4 on to $3400
        !fill $3400 - *, $ea
k_cross_target  nop

; ---------------------------------------------------------------- run-loop programs
; A raster interrupt at line 100 through $0314; the handler counts, acknowledges and leaves
; through the KERNAL's keyboard scan and interrupt exit. The main line takes the characters
; that the scan puts into the keyboard buffer.
        * = $3480
raster_program
        sei
        +raster_irq raster_handler, 100
        cli
.wait   jsr getin
        beq .wait
        ldx keys_n
        sta keys,x
        inc keys_n
        jmp .wait

raster_handler
        inc $d019
        inc count
        jmp irq_kbd

; Saves $36F7-$376E and returns to the caller.
save_program
        lda #$f7
        sta $02
        lda #$36
        sta $03
        lda #$02
        ldx #$6f
        ldy #$37
        jsr save
        rts

; The KERNAL's I/O set-up, then the return to the caller.
ioinit_program
        jsr ioinit
        rts

; A KERNAL entry that is not served, and a jump out of the code.
unserved_program
        jsr unserved
jump_out_program
        jmp outside

; The sound driver's jump table calls into the driver.
        * = $41c0
k_table         jmp k_driver
        * = $4346
k_driver        lda #$01
                rts

; The game's screen clear and joystick poll.
        * = $9f45
k_clear         sta $d800
                rts
        * = $9f77
k_joystick      lda $dc00
                rts
