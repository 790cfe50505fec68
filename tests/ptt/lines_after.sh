# Sourced by the tests of whole processes. lines_after LOG prints "RTS DTR BREAK" (1 asserted)
# as a serial port is left once every process holding it has ended: the levels last set, or
# RTS and DTR dropped when hang-up-on-close was in force at that moment (the kernel's rule).
# Opening a port raises RTS and DTR, as the kernel does.
lines_after() {
    awk '
        function bit(v, b) { return int(v / b) % 2 }
        $2 == "open" { if (!seen++) { rts = 1; dtr = 1 } }
        $2 == "mbis" { if (bit($3, 4)) rts = 1; if (bit($3, 2)) dtr = 1 }
        $2 == "mbic" { if (bit($3, 4)) rts = 0; if (bit($3, 2)) dtr = 0 }
        $2 == "mset" { rts = bit($3, 4); dtr = bit($3, 2) }
        $2 == "sbrk" { brk = 1 }
        $2 == "cbrk" { brk = 0 }
        $2 == "hupcl" { hupcl = $3 }
        END { if (hupcl) { rts = 0; dtr = 0 } print rts + 0, dtr + 0, brk + 0 }
    ' "$1"
}
