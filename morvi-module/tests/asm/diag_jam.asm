; Nine NOPs, then a jam opcode as the tenth instruction.
* = $0200
        !fill 9, $ea
jam:    !byte $02
