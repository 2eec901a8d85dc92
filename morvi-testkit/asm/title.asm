; The test game's title program (disk file "2"). A BASIC line starts it at $0810 (SYS 2064);
; the unpacker builds the title picture at $2000-$4710 from the packed stream below and then
; jumps to $080E, where the unpacked program begins: its set-up draws the first screen (a
; multicolour bitmap at $E000 with its screen at $DC00 and colours at $D800, through which
; the raster bars show) and arrives at $0AB2, where the title machine takes over; the raster
; bars' colour table lies at $0963-$09A2. The file is padded to 20088 bytes.
;
; Packed stream, ended by $00:
;   $01-$7F n        n literal bytes follow
;   $80-$FF t lo hi  copy (t AND $7F) + 2 bytes from (lo + 256 hi) bytes behind the output

        !cpu 6502

src     = $fb               ; next packed byte; also the set-up's fill pointer
dst     = $fd               ; next output byte
ref     = $f9               ; next byte of a back reference
picture = $2000
file_end = $5677            ; $0801 + 20086 bytes after the load address
bar_colours = $0963         ; 64 colours of the raster bars
stop    = $0ab2             ; where the title machine takes the program's memory

        * = $0801
        !word basic_end, 10 ; 10 SYS 2064
        !byte $9e
        !text "2064"
        !byte 0
basic_end
        !word 0
        !fill $080e - *, 0

unpacked                    ; $080E: the unpacked program's start
        bvc to_setup

entry                       ; $0810
        !if entry != $0810 { !error "the entry must be at $0810" }
        lda #<packed
        sta src
        lda #>packed
        sta src+1
        lda #<picture
        sta dst
        lda #>picture
        sta dst+1
        ldy #0              ; Y stays 0: every pointer is stepped instead

next_token
        lda (src),y
        beq done
        tax
        jsr step_src
        txa
        bmi back_reference

literal                     ; X = number of literal bytes
        lda (src),y
        sta (dst),y
        jsr step_src
        jsr step_dst
        dex
        bne literal
        beq next_token

back_reference
        and #$7f
        clc
        adc #2
        tax                 ; X = length, 2..129
        lda dst             ; ref = dst - distance (INC and JSR keep the carry)
        sec
        sbc (src),y
        sta ref
        jsr step_src
        lda dst+1
        sbc (src),y
        sta ref+1
        jsr step_src
copy
        lda (ref),y
        sta (dst),y
        inc ref
        bne copy_stepped
        inc ref+1
copy_stepped
        jsr step_dst
        dex
        bne copy
        beq next_token

done
        clv
        jmp unpacked

step_src
        inc src
        bne src_stepped
        inc src+1
src_stepped
        rts

step_dst
        inc dst
        bne dst_stepped
        inc dst+1
dst_stepped
        rts

to_setup
        jmp setup

; ---------------------------------------------------------------- the raster bars' colours
        !fill bar_colours - *, 0
        ; first half: warm colours up and down
        !byte 0, 9, 2, 8, 10, 7, 1, 7, 10, 8, 2, 9, 0, 9, 2, 8
        !byte 10, 7, 1, 7, 10, 8, 2, 9, 0, 11, 12, 15, 1, 15, 12, 11
        ; second half: cool colours up and down
        !byte 0, 6, 14, 3, 1, 3, 14, 6, 0, 11, 5, 13, 1, 13, 5, 11
        !byte 0, 6, 4, 14, 3, 1, 3, 14, 4, 6, 0, 12, 15, 1, 15, 12

; ---------------------------------------------------------------- the first screen
bitmap  = $e000
screen  = $dc00
colours = $d800
band_first = bitmap + 8 * 40 * 9   ; character rows 9..15 carry the name band
band_size = 8 * 40 * 7

setup
        lda #<bitmap            ; clear the bitmap: the bars show through everywhere
        ldx #>bitmap
        ldy #$20
        jsr fill_zero
        lda #$e6                ; pair 01 light blue, pair 10 blue
        ldx #>screen
        ldy #4
        jsr fill_pages
        lda #$01                ; pair 11 white
        ldx #>colours
        ldy #4
        jsr fill_pages
        ldx #0                  ; the band: four colour stripes per cell, a plain row between
.band   txa
        and #7
        tay
        lda band_pattern,y
        sta band_first,x
        sta band_first + $100,x
        sta band_first + $200,x
        sta band_first + $300,x
        sta band_first + $400,x
        sta band_first + $500,x
        sta band_first + $600,x
        sta band_first + $700,x
        cpx #<band_size         ; the seventh row's last 192 bytes
        bcs .band_next
        sta band_first + $800,x
.band_next
        inx
        bne .band
        jmp stop

; Fills Y pages from X*256 + A with the value in fill_value.
fill_zero
        pha
        lda #0
        sta fill_value
        pla
        jmp fill
fill_pages
        sta fill_value
        lda #0
fill
        sta src
        stx src+1
        ldx #0
.page   lda fill_value
.next   sta (src,x)
        inc src
        bne .next
        inc src+1
        dey
        bne .page
        rts

fill_value
        !byte 0
band_pattern
        !byte $55, $aa, $ff, $1b, $1b, $ff, $aa, $00

        !fill stop - *, $ea
        jmp stop                ; the title machine stops the run here

packed
        !binary "title_packed.bin"
        !if * > picture { !error "the packed picture reaches the area that it unpacks to" }

        !fill file_end - *, 0
