; The test game's sound driver: a small two-voice music player with a volume envelope and a
; third voice for sound effects, laid out where the game keeps its own driver so that the
; carried-over routine's rules run on real 6502 code.
;
; Entries (through the jump table at $41C0): play $439E once per frame, init $4346, effect
; $4987 (A = effect), music $49E6 (A = track). The instructions fill $41C0-$41CB,
; $4346-$487E and $4882-$4A79 exactly, 786 in all, using only the instructions that the
; carried-over routine knows; $487F-$4881 hold the effect's state. Unreachable gaps are padded
; with harmless instructions.
;
; Track data, one list per voice: note byte (0 = rest, 1-31 = note of freq_lo/freq_hi) and
; duration in frames; $FE jumps back to the voice's first event, $FF ends the voice.

        !cpu 6502

ptr         = $fb               ; (ptr),Y: the next event of the voice being stepped
probe_ptr   = $f9               ; pointer of the indirect probe

sid         = $d400
cia2_timer_lo = $dd04
cia2_timer_hi = $dd05
cia2_control = $dd0e
sample_player = $ae00           ; outside the routine: reaching it ends a run

release_frames = 2              ; the gate opens this many frames before a note's end
instruction_total = 786
code_instructions = 296      ; the instructions that are not padding

!source "carried_padding.asm"

; ---------------------------------------------------------------- jump table
        * = $41c0
jump_table
        jmp play
        jmp init
        jmp effect
        jmp music

; ---------------------------------------------------------------- state, $41CC-$4345
; Voice arrays are indexed by the voice's SID offset, 0 or 7.
voice_on    !fill 8, 0          ; not 0 while the voice plays
voice_dur   !fill 8, 0          ; frames left of the current event
voice_lo    !fill 8, 0          ; next event
voice_hi    !fill 8, 0
sample_flag !byte 0             ; $41EC: the track is a sample track (played at $AE00)
env_level   !byte 0             ; master volume of the decaying envelope
play_on     !byte 0             ; $41EE: set by a finished init; play does nothing while 0
        !if sample_flag != $41ec { !error "sample_flag must be at $41EC" }
        !if play_on != $41ee { !error "play_on must be at $41EE" }
voice_loop_lo !fill 8, 0        ; first event of the voice, for $FE
voice_loop_hi !fill 8, 0
voice_note  !fill 8, 0          ; note now sounding
voice_pw_lo !fill 8, 0          ; pulse width
voice_pw_hi !fill 8, 0
eff_wave    !byte 0             ; waveform of the running effect
pad_cell    !byte 0             ; read by the padding only
probe_cell  !byte 0             ; operand of the probes
probe_cell2 !byte 0

; Constants that the code reads by address.
gate_bit    !byte $01
env_one     !byte $01
env_sustain !byte $09           ; the envelope decays from 15 to this level
release_at  !byte release_frames
voice_wave  !byte $40, 0, 0, 0, 0, 0, 0, $10     ; pulse lead, triangle bass (gate bit clear)
voice_ad    !byte $09, 0, 0, 0, 0, 0, 0, $08
voice_sr    !byte $a4, 0, 0, 0, 0, 0, 0, $c0
voice_pw_start !byte $04, 0, 0, 0, 0, 0, 0, $08
pw_step     !byte $18, 0, 0, 0, 0, 0, 0, $f0     ; lead widens, bass narrows

; Note frequencies for the PAL clock: note 1 is C-3, note n is n - 1 semitones above.
freq_lo     !byte 0
        !for .n, 0, 30 { !byte <int(130.81 * 2.0 ^ (.n / 12.0) * 16777216.0 / 985248.0 + 0.5) }
freq_hi     !byte 0
        !for .n, 0, 30 { !byte >int(130.81 * 2.0 ^ (.n / 12.0) * 16777216.0 / 985248.0 + 0.5) }

; Tracks 0-7: the event lists of voice 0 (even entries) and voice 7 (odd entries); a high
; byte of 0 leaves the voice silent.
track_lo    !byte 0, 0
            !byte <title_lead, <title_bass
            !byte <tune_lead, 0
            !byte <title_lead, <title_bass
            !byte <jingle_lead, <jingle_bass
            !byte 0, 0
            !byte <fanfare_lead, 0
            !byte <dirge_lead, <dirge_bass
track_hi    !byte 0, 0
            !byte >title_lead, >title_bass
            !byte >tune_lead, 0
            !byte >title_lead, >title_bass
            !byte >jingle_lead, >jingle_bass
            !byte 0, 0
            !byte >fanfare_lead, 0
            !byte >dirge_lead, >dirge_bass
; Sample tracks (played by the routine at $AE00, which is not part of this driver).
track_sample !byte 0, 0, 0, 0, 0, 1, 0, 0

; Effects 0-7: start frequency (high byte), sweep per frame, length in frames, waveform,
; attack/decay and sustain/release of voice 3.
eff_start_tab !byte $30, $10, $08, $40, $20, $60, $18, $50
eff_delta_tab !byte $fd, $04, $01, $f8, $02, $f0, $7f, $81
eff_len_tab   !byte 8, 12, 6, 16, 10, 5, 4, 20
eff_wave_tab  !byte $20, $40, $10, $80, $20, $80, $10, $40
eff_ad_tab    !byte $00, $08, $04, $00, $0a, $00, $02, $0c
eff_sr_tab    !byte $f0, $80, $a0, $f4, $90, $f8, $60, $c8

; ---------------------------------------------------------------- init, $4346
        !if * > $4346 { !error "state runs into init" }
        * = $4346
!zone init
init                            ; silences every voice and resets the player's state
        lda #0
        sta play_on
        sta voice_on
        sta voice_on+7
        sta eff_timer
        ldx #$18
.clear  sta sid,x
        dex
        bpl .clear
        lda #$0f
        sta sid+$18
        sta env_level
        ldx #0
        jsr voice_setup
        ldx #7
        jsr voice_setup
        jmp init_tail

; Sets the hardware envelope and the start pulse width of voice X.
!zone voice_setup
voice_setup
        lda voice_ad,x
        sta sid+5,x
        lda voice_sr,x
        sta sid+6,x
        lda voice_pw_start,x
        sta voice_pw_hi,x
        sta sid+3,x
        lda #0
        sta voice_pw_lo,x
        rts

        +pad_short $4392
!zone init_tail
init_tail
        lda sample_flag
        beq .ready
        !if * != $4397 { !error "the sample JSR must be at $4397" }
        jsr sample_player
.ready  inc play_on
        rts

; ---------------------------------------------------------------- play, $439E
        !if * != $439e { !error "play must be at $439E" }
!zone play
play                            ; one frame of music and effects
        lda play_on
        beq .done
        ldx #0
        jsr voice_step
        ldx #7
        jsr voice_step
        jsr effect_step
        jsr envelope_step
.done   rts

; One frame of voice X: counts the event down, opens the gate shortly before its end, sweeps
; the pulse width, and reads the next event when the current one is over.
!zone voice_step
voice_step
        lda voice_on,x
        beq .off
        dec voice_dur,x
        beq .next
        lda voice_dur,x
        cmp release_at
        bne .sweep
        lda voice_wave,x        ; gate off: the release phase starts
        sta sid+4,x
.sweep  clc
        lda voice_pw_lo,x
        adc pw_step,x
        sta voice_pw_lo,x
        sta sid+2,x
        lda voice_pw_hi,x
        adc #0
        and #$0f
        sta voice_pw_hi,x
        sta sid+3,x
.off    rts

.next   lda voice_lo,x
        sta ptr
        lda voice_hi,x
        sta ptr+1
        ldy #0
        lda (ptr),y
        cmp #$fe
        bcc .event
        beq .loop
        lda #0                  ; $FF: the voice ends with its gate closed
        sta voice_on,x
        lda voice_wave,x
        sta sid+4,x
        rts

.loop   lda voice_loop_lo,x
        sta voice_lo,x
        lda voice_loop_hi,x
        sta voice_hi,x
        jmp .next

.event  pha                     ; the note waits while the duration is read
        iny
        lda (ptr),y
        sta voice_dur,x
        clc
        lda ptr
        adc #2
        sta voice_lo,x
        lda ptr+1
        adc #0
        sta voice_hi,x
        pla
        beq .rest
        sta voice_note,x
        tay
        lda freq_lo,y
        sta sid+0,x
        lda freq_hi,y
        sta sid+1,x
        lda voice_wave,x
        ora gate_bit
        sta sid+4,x
        txa
        bne .done               ; a lead note restarts the volume envelope
        lda #$0f
        sta env_level
.done   rts
.rest   lda voice_wave,x
        sta sid+4,x
        rts

; One frame of the running effect on voice 3: sweeps its pitch and closes its gate at the end.
!zone effect_step
effect_step
        lda eff_timer
        beq .idle
        dec eff_timer
        beq .stop
        clc
        lda eff_freq
        adc eff_delta
        sta eff_freq
        sta sid+15
        lsr
        sta sid+14
.idle   rts
.stop   lda eff_wave
        sta sid+18
        rts

; The master volume decays by one a frame down to the sustain level.
!zone envelope_step
envelope_step
        lda env_level
        cmp env_sustain
        beq .hold
        bcc .hold
        sbc env_one             ; the compare left the carry set
        sta env_level
.hold   lda env_level
        sta sid+$18
        rts

; ---------------------------------------------------------------- probes
; Small routines for the tests of single instructions; nothing in the driver calls them.
probe_pla   pla
            rts
probe_plp   plp
            rts
probe_php_pla php
            pla
            rts
probe_adc   adc probe_cell
            rts
probe_adc_imm adc #$7f
            rts
probe_adc_x adc probe_cell,x
            rts
probe_adc_zp adc probe_ptr
            rts
probe_sbc   sbc probe_cell
            rts
probe_sbc_x sbc probe_cell,x
            rts
probe_cmp   cmp probe_cell
            rts
probe_cmp_x cmp probe_cell,x
            rts
probe_cmp_imm cmp #$40
            rts
probe_and   and #$0f
            rts
probe_ora   ora probe_cell
            rts
probe_ora_x ora probe_cell,x
            rts
probe_asl   asl
            rts
probe_lsr   lsr
            rts
probe_load_indirect lda (probe_ptr),y
            rts
probe_load_x lda $fff0,x
            rts
probe_load_y lda $fff0,y
            rts
probe_store_x sta sid,x
            rts
probe_store_y sta $fff0,y
            rts
probe_inc_x inc sid,x
            rts
probe_dec_x dec sid,x
            rts
probe_inc   inc sid+$1f
            rts
probe_dec   dec probe_cell
            rts
probe_inc_zp inc probe_ptr
            rts
probe_ldx   ldx probe_cell
            ldy probe_cell2
            stx probe_cell2
            sty probe_cell
            rts
probe_ldx_zp ldx probe_ptr
            stx probe_ptr+1
            ldy #$80
            ldy probe_cell,x
            rts
probe_transfer tax
            iny
            tya
            dey
            dey
            tay
            dex
            txa
            rts
!zone probe_branches
probe_branches              ; A = 0 when every branch went the right way
            lda #$80
            bpl .fail
            bmi .neg
            rts
.neg        lda #$01
            bmi .fail
            bpl .pos
            rts
.pos        cmp #$01
            bne .fail
            bcc .fail
            bcs .geq
            rts
.geq        cmp #$02
            bcs .fail
            lda #0
            rts
.fail       lda #$ff
            rts
probe_spin  jmp probe_spin      ; never ends: only the step cap stops it
probe_nested jsr probe_inner    ; pushes, calls and returns nest
            pla
            rts
probe_inner pha
            php
            jsr probe_leave
            plp
            rts
probe_leave jmp $5000           ; not part of the routine

        +pad $487f, 330
; ---------------------------------------------------------------- effect state, $487F-$4881
eff_timer   !byte 0             ; frames left of the running effect
eff_freq    !byte 0             ; its frequency (high byte)
eff_delta   !byte 0             ; added each frame

; ---------------------------------------------------------------- $4882-$4A79
        !if * != $4882 { !error "the second code range must start at $4882" }
; Starts the voice X (0 or 7) of a track from entry Y of the track table.
!zone voice_start
voice_start
        lda track_lo,y
        sta voice_lo,x
        sta voice_loop_lo,x
        lda track_hi,y
        sta voice_hi,x
        sta voice_loop_hi,x
        sta voice_on,x          ; a voice without events stays off
        lda #1
        sta voice_dur,x         ; the first play call reads the first event
        rts

        +pad_short $4987
!zone effect
effect                          ; starts effect A on voice 3
        and #$07
        tax
        lda eff_start_tab,x
        sta eff_freq
        sta sid+15
        lda eff_delta_tab,x
        sta eff_delta
        lda eff_len_tab,x
        sta eff_timer
        lda eff_ad_tab,x
        sta sid+19
        lda eff_sr_tab,x
        sta sid+20
        lda eff_wave_tab,x
        sta eff_wave
        ora gate_bit
        sta sid+18
        rts

        +pad_short $49e6
!zone music
music                           ; starts track A: resets the player, then both voices
        php
        pha
        and #$07
        tax
        lda track_sample,x
        sta sample_flag
        beq .tones
        lda #$7b                ; the sample player's rate
        sta cia2_timer_lo
        lda #0
        sta cia2_timer_hi
        lda #$11
        sta cia2_control
.tones  jsr init
        pla
        pha
        and #$07
        asl
        tay
        ldx #0
        jsr voice_start
        iny
        ldx #7
        jsr voice_start
        pla
        plp
        rts

        +pad_rest $4a7a

; ---------------------------------------------------------------- tracks
title_lead  !byte 13, 12, 17, 12, 20, 12, 25, 24, 24, 12, 20, 12, 22, 24, 0, 12, $fe
title_bass  !byte 1, 24, 6, 24, 8, 24, 1, 24, $fe
tune_lead   !byte 10, 4, 0, 3, 12, 6, $ff
jingle_lead !byte 20, 6, 22, 6, 25, 12, $ff
jingle_bass !byte 8, 24, $ff
fanfare_lead !byte 13, 4, 17, 4, 20, 4, 25, 16, $ff
dirge_lead  !byte 13, 16, 12, 16, 10, 16, 8, 32, $ff
dirge_bass  !byte 1, 64, $ff
driver_end                      ; one past the last byte
