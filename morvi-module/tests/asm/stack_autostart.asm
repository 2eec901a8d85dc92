; Loads over the stack: the KERNAL's return address at $01F5 leads to the program.
* = $01f0
        !fill 5, 0
        !word entry - 1
entry:  jmp $a474
