; Never waits and never gets anywhere: it changes memory above $0800 forever.
!src "c64.inc"
* = $0801
        +basic_stub_2061
loop:   inc $1000
        jmp loop
