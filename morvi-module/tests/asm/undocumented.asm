; Undocumented opcodes for the processor tests: each snippet runs from its label to the label
; with "_end"; the tests set registers and memory before and compare after.
!cpu 6510
* = $1000

slo_zp:         slo $10
slo_zp_end:
slo_indy:       slo ($20),y
slo_indy_end:
rla_absx:       rla $1234,x
rla_absx_end:
sre_indx:       sre ($20,x)
sre_indx_end:
rra_zp:         rra $10
rra_zp_end:
sax_zpy:        sax $10,y
sax_zpy_end:
lax_abs:        lax $1234
lax_abs_end:
lax_indy:       lax ($20),y
lax_indy_end:
dcp_abs:        dcp $1234
dcp_abs_end:
isc_zp:         isc $10
isc_zp_end:
anc_imm:        anc #$80
anc_imm_end:
anc2_imm:       !byte $2b, $80      ; the second ANC opcode
anc2_imm_end:
alr_imm:        asr #$03
alr_imm_end:
arr_imm:        arr #$ff
arr_imm_end:
axs_imm:        sbx #$01
axs_imm_end:
sbc_eb:         !byte $eb, $01      ; SBC # under its undocumented opcode
sbc_eb_end:
las_absy:       las $1234,y
las_absy_end:
xaa_imm:        !byte $8b, $0f      ; A = X AND #$0F
xaa_imm_end:
lxa_imm:        !byte $ab, $5a      ; A = X = #$5A
lxa_imm_end:
sha_absy:       sha $1234,y
sha_absy_end:
sha_indy:       sha ($20),y
sha_indy_end:
shx_absy:       shx $1234,y
shx_absy_end:
shy_absx:       shy $1234,x
shy_absx_end:
tas_absy:       tas $1234,y
tas_absy_end:

; Every undocumented NOP once: one, two and three bytes long.
nops:
        !byte $1a, $3a, $5a, $7a, $da, $fa
        !byte $80, $ff, $82, $ff, $89, $ff, $c2, $ff, $e2, $ff
        !byte $04, $10, $44, $10, $64, $10
        !byte $14, $10, $34, $10, $54, $10, $74, $10, $d4, $10, $f4, $10
        !byte $0c, $01, $dc, $1c, $01, $dc, $3c, $01, $dc, $5c, $01, $dc
        !byte $7c, $01, $dc, $dc, $01, $dc, $fc, $01, $dc
nops_end:
