; Padding of a carried-over routine's code ranges: every covered byte must belong to an
; instruction, so unreachable gaps are filled with harmless ones. A program that sources this
; defines `pad_cell` (a byte read by the padding), `instruction_total` (the routine's
; instructions in all) and `code_instructions` (those that are not padding).

; Fills the bytes up to `.end` with `.count` instructions that never run.
!set padded = 0
!macro pad .end, .count {
        !set padded = padded + .count
        .extra = .end - * - .count
        !if .extra < 0 or .extra > 2 * .count { !error "cannot pad to ", .end }
        .three = .extra >> 1
        .two = .extra & 1
        .one = .count - .three - .two
        !if .three > 0 { !for .i, 1, .three { lda pad_cell } }
        !if .two > 0 { lda #0 }
        !if .one > 0 { !for .i, 1, .one { rts } }
        !if * != .end { !error "padding missed ", .end }
}
; The same with as few instructions as fit.
!macro pad_short .end {
        +pad .end, (.end - * + 2) DIV 3
}
; The last padding: the instructions still missing from the total.
!macro pad_rest .end {
        +pad .end, instruction_total - code_instructions - padded
}
