; The test game's title program (disk file "2"). A BASIC line starts it at $0810 (SYS 2064);
; the unpacker builds the title picture at $2000-$4710 from the packed stream below and then
; jumps to $080E, where the unpacked program would begin. The file is padded to 20088 bytes.
;
; Packed stream, ended by $00:
;   $01-$7F n        n literal bytes follow
;   $80-$FF t lo hi  copy (t AND $7F) + 2 bytes from (lo + 256 hi) bytes behind the output

        !cpu 6502

src     = $fb               ; next packed byte
dst     = $fd               ; next output byte
ref     = $f9               ; next byte of a back reference
picture = $2000
file_end = $5677            ; $0801 + 20086 bytes after the load address

        * = $0801
        !word basic_end, 10 ; 10 SYS 2064
        !byte $9e
        !text "2064"
        !byte 0
basic_end
        !word 0
        !fill $080e - *, 0

unpacked                    ; $080E: the unpacked program's start; here it only idles
        bvc unpacked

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

packed
        !binary "title_packed.bin"
        !if * > picture { !error "the packed picture reaches the area that it unpacks to" }

        !fill file_end - *, 0
