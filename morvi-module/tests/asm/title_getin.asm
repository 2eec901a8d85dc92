; A title screen that polls GETIN and never accepts what it gets.
!src "c64.inc"
* = $0801
        +basic_stub_2061
wait:   jsr GETIN
        beq wait
        jmp wait
