; The test game's title music: a raster-interrupt routine that plays a one-voice tune with a
; filter sweep, and two NMI routines that play a sample through the volume register, laid out
; where the game keeps its own title music so that the carried-over routine's rules (cycle
; counting, the write log, the timer latches, RTI) run on real 6502 code.
;
; It runs at the addresses below in the music's memory; the title program keeps it $4400
; lower (unpacked to $5719-$885D) and its owner copies $4C00-$88FF up to $9000-$CCFF.
;
; Entries: the raster interrupt at $C478 (ends with RTS), the NMI at the word in $0318: $9B19
; plays the low nibble of a sample byte and hands over to $9B4D, which plays the high nibble
; and hands back; both end with RTI. The first raster interrupt programs the CIA 1 timer (one
; interrupt a frame) and the CIA 2 timer (sixteen NMIs a frame). The instructions fill
; $9B19-$9B7C, $C037-$C3B9 and $C478-$CC5D exactly, 1245 in all, using only the instructions
; that the carried-over routine knows; the probes among them serve the tests.
;
; The tune: note byte (bits 0-6 index the frequency table, bit 7 also starts the sample) and
; duration in frames; $FF goes back to the first event.

        !cpu 6502

sid         = $d400
sid_freq_lo = $d400
sid_freq_hi = $d401
sid_pw_hi   = $d403
sid_control = $d404
sid_ad      = $d405
sid_sr      = $d406
sid_cutoff  = $d416
sid_res     = $d417
sid_volume  = $d418
sid_unused  = $d41f             ; past the chip's registers: the timing probe's mark
cia1_timer_lo = $dc04
cia1_timer_hi = $dc05
cia2_timer_lo = $dd04
cia2_timer_hi = $dd05
cia2_icr    = $dd0d
nmi_vector  = $0318

sample_ptr  = $a0               ; (sample_ptr),Y: the sample
sample_pos  = $a2               ; next sample byte
probe_zp    = $a3               ; operand of the probes
probe_ptr   = $a4               ; pointer of the probes

irq_period  = 19655             ; one raster interrupt a frame (the latch is the period - 1)
nmi_period  = 1227              ; sixteen NMIs a frame
release_frames = 2              ; the gate closes this many frames before a note's end
drum_frames = 8                 ; frames that a started sample plays
song_end    = $ff
sweep_table = $ce5b             ; built by the first interrupt, read by the sweep at $C0B1
timing_page = $9f00             ; probe operands on one page, and the next page's first

instruction_total = 1245
code_instructions = 292         ; the instructions that are not padding

!source "carried_padding.asm"

; ---------------------------------------------------------------- NMI routines, $9B19
        * = $9b19
!zone nmi_low
nmi_low                         ; plays the low nibble, then the high half plays next
        pha
        lda cia2_icr            ; acknowledge CIA 2 (the routine reads memory only)
        lda sample_on
        beq .quiet
        ldy sample_pos
        lda (sample_ptr),y
        and #$0f
        sta sid_volume
        lda #<nmi_high
        sta nmi_vector
        jmp .leave
        +pad_short $9b3f
.leave  pla
        rti
        !if * != $9b41 { !error "the low half's RTI must be at $9B40" }
.quiet  lda #<nmi_high          ; no sample: only the hand-over
        sta nmi_vector
        jmp .leave_quiet
        +pad_short $9b4b
.leave_quiet
        pla
        rti
        !if * != $9b4d { !error "the low half's second RTI must be at $9B4C" }

!zone nmi_high
nmi_high                        ; plays the high nibble and steps on, then hands back
        !if <nmi_high != $4d { !error "the high half must start at $xx4D" }
        pha
        lda cia2_icr
        lda #<nmi_low
        sta nmi_vector
        lda sample_on
        beq .quiet
        ldy sample_pos
        lda (sample_ptr),y
        lsr
        lsr
        lsr
        lsr
        sta sid_volume
        iny
        sty sample_pos
.leave  pla
        rti
        !if * != $9b6b { !error "the high half's RTI must be at $9B6A" }
.quiet  lda volume              ; no sample: the tune's volume
        sta sid_volume
        jmp .leave_quiet
        +pad_short $9b7b
.leave_quiet
        pla
        rti
        !if * != $9b7d { !error "the high half's second RTI must be at $9B7C" }

; ---------------------------------------------------------------- tables, $9B7D
; Note frequencies for the PAL clock: note 1 is C-4, note n is n - 1 semitones above.
freq_lo     !byte 0
        !for .n, 0, 23 { !byte <int(261.63 * 2.0 ^ (.n / 12.0) * 16777216.0 / 985248.0 + 0.5) }
freq_hi     !byte 0
        !for .n, 0, 23 { !byte >int(261.63 * 2.0 ^ (.n / 12.0) * 16777216.0 / 985248.0 + 0.5) }

song    !byte $81, 6, $05, 3, $08, 3, $0d, 6, $8a, 6, $08, 12
        !byte $81, 3, $03, 3, $05, 6, song_end

        * = $9c00
sample                          ; 256 bytes of a decaying two-tone sample, two nibbles each
        !for .i, 0, 255 {
                !set .a = 8 + int(7.0 * sin(.i * 0.7) * (256 - .i) / 256.0)
                !set .b = 8 + int(7.0 * sin(.i * 0.7 + 0.35) * (256 - .i) / 256.0)
                !byte (.b << 4) | .a
        }

        * = timing_page
timing_cells
        !fill 256, $5a
        !byte $a5

; ---------------------------------------------------------------- the player, $C037
        * = $c037
!zone set_up
set_up                          ; the first interrupt: timers, voice, sweep table, sample
        lda #<irq_period
        sta cia1_timer_lo
        lda #>irq_period
        sta cia1_timer_hi
        lda #<nmi_period
        sta cia2_timer_lo
        lda #>nmi_period
        sta cia2_timer_hi
        lda #<sample
        sta sample_ptr
        lda #>sample
        sta sample_ptr+1
        ldx #0
.fill   txa
        sta sweep_table,x
        inx
        bne .fill
        lda #$0f
        sta volume
        sta sid_volume
        lda #$09
        sta sid_ad
        lda #$a0
        sta sid_sr
        lda #$08
        sta sid_pw_hi
        lda #$f1
        sta sid_res
        inc started
        rts

        +pad_short $c0b1
!zone filter_sweep
filter_sweep                    ; $C0B1: the cutoff from the sweep table at X
        lda sweep_table,x
        sta sid_cutoff
        rts
        !if filter_sweep != $c0b1 { !error "the sweep must be at $C0B1" }

!zone play_voice
play_voice                      ; one frame of the tune
        dec note_timer
        beq .next
        lda note_timer
        cmp #release_frames
        bne .hold
        lda #$40                ; gate off
        sta sid_control
.hold   rts
.next   ldy song_pos
        lda song,y
        cmp #song_end
        bne .event
        ldy #0                  ; back to the first event
        lda song
.event  pha
        and #$7f
        tax
        lda freq_lo,x
        clc
        adc detune
        sta sid_freq_lo
        lda freq_hi,x
        adc #0
        sta sid_freq_hi
        lda #$41                ; pulse, gate on
        sta sid_control
        pla
        bpl .no_drum
        lda #1                  ; the note also starts the sample
        sta sample_on
        lda #0
        sta sample_pos
        lda #drum_frames
        sta drum_left
.no_drum
        iny
        lda song,y
        sta note_timer
        iny
        sty song_pos
        rts

probe_branch_same               ; taken, it stays on its page
        bne .taken
        rts
.taken  rts

; Probes of the routine's rules for the tests: each works on A, X, Y, the carry, probe_zp
; and probe_cell, and returns.
probe_rol
        rol
        rts
probe_cpx_imm
        cpx #$50
        rts
probe_cpx_abs
        cpx probe_cell
        rts
probe_cmp_zp
        cmp probe_zp
        rts
probe_ora_imm
        ora #$a5
        rts
probe_adc_y
        adc timing_cells+$80,y
        rts
probe_zp_y
        ldy probe_zp
        iny
        sty probe_zp
        inx
        rts
probe_sbc
        sbc probe_cell
        rts
probe_load_indirect
        lda (probe_ptr),y
        rts
probe_store_y
        sta timing_cells,y
        rts
probe_inc_x
        inc timing_cells,x
        dec timing_cells,x
        dec timing_cells,x
        rts
probe_stack
        pha
        txa
        pha
        pla
        tay
        pla
        rts

        +pad_short $c1fc
!zone probe_branch_cross
probe_cross_target
        rts                     ; $C1FC
        rts
probe_branch_cross              ; $C1FE: taken, it lands on the page before its next
        bne probe_cross_target
        rts
        !if * != $c201 { !error "the crossing branch must end at $C200" }

        +pad_short $c3ba

; ---------------------------------------------------------------- variables, $C3BA
started     !byte 0             ; set by the first interrupt
note_timer  !byte 1             ; frames left of the current note
song_pos    !byte 0             ; next event
sweep_pos   !byte $a0           ; index of the sweep table
sample_on   !byte 0             ; not 0 while the sample plays
drum_left   !byte 0             ; frames left of the sample
volume      !byte 0             ; the tune's volume
detune      !byte 0             ; added to every note's frequency
pad_cell    !byte 0             ; read by the padding only
probe_cell  !byte 0

; ---------------------------------------------------------------- raster interrupt, $C478
        * = $c478
!zone irq
irq                             ; one frame: the tune, the sample's end and the sweep
        lda started
        bne .play
        jsr set_up
.play   jsr play_voice
        lda drum_left
        beq .sweep
        dec drum_left
        bne .sweep
        lda #0                  ; the sample has played its frames
        sta sample_on
.sweep  ldx sweep_pos
        jsr filter_sweep
        inc sweep_pos
        rts

!zone probe_timing
; Every form once, each followed by a write to $D41F whose stamp marks the cycle after it.
; X and Y are $F0: indexed operands at timing_cells + $10 cross into the next page.
probe_timing
        ldx #$f0
        ldy #$f0
        lda #<(timing_cells + $10)
        sta probe_ptr
        lda #>timing_cells
        sta probe_ptr+1
        sta sid_unused          ; start: 2 + 2 + 2 + 3 + 2 + 3 + 4
        lda #1
        sta sid_unused
        lda probe_zp
        sta sid_unused
        lda timing_cells
        sta sid_unused
        lda timing_cells,x
        sta sid_unused
        lda timing_cells+$10,x
        sta sid_unused
        lda timing_cells,y
        sta sid_unused
        lda timing_cells+$10,y
        sta sid_unused
        lda (probe_ptr),y
        sta sid_unused
        ldy #0
        lda (probe_ptr),y
        sta sid_unused
        ldy #$f0
        ldx timing_cells
        sta sid_unused
        ldy timing_cells
        sta sid_unused
        ldy probe_zp
        sta sid_unused
        ldx #$f0
        ldy #$f0
        sta probe_zp
        sta sid_unused
        sta probe_cell
        sta sid_unused
        sta timing_cells,x
        sta sid_unused
        sta timing_cells+$10,y
        sta sid_unused
        stx probe_cell
        sta sid_unused
        sty probe_zp
        sta sid_unused
        sty probe_cell
        sta sid_unused
        adc #1
        sta sid_unused
        adc probe_zp
        sta sid_unused
        adc probe_cell
        sta sid_unused
        adc timing_cells+$10,x
        sta sid_unused
        adc timing_cells,y
        sta sid_unused
        sbc probe_cell
        sta sid_unused
        sbc timing_cells+$10,x
        sta sid_unused
        cmp #1
        sta sid_unused
        cmp probe_zp
        sta sid_unused
        cmp probe_cell
        sta sid_unused
        cmp timing_cells,x
        sta sid_unused
        cpx #1
        sta sid_unused
        cpx probe_cell
        sta sid_unused
        and #$ff
        sta sid_unused
        ora #0
        sta sid_unused
        ora probe_cell
        sta sid_unused
        ora timing_cells+$10,x
        sta sid_unused
        inc probe_zp
        sta sid_unused
        inc probe_cell
        sta sid_unused
        inc timing_cells,x
        sta sid_unused
        dec probe_cell
        sta sid_unused
        dec timing_cells,x
        sta sid_unused
        asl
        sta sid_unused
        lsr
        sta sid_unused
        rol
        sta sid_unused
        inx
        iny
        dex
        dey
        sta sid_unused
        tax
        tay
        txa
        clc
        sta sid_unused
        pha
        sta sid_unused
        pla
        sta sid_unused
        jmp .jumped
.jumped sta sid_unused
        jsr .sub
        sta sid_unused
        lda #1
        bne .same               ; taken on its page
.same   sta sid_unused
        beq .same               ; not taken
        sta sid_unused
        rts
.sub    rts

        +pad_rest $cc5e
