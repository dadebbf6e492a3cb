set c 0
for {set a 0} {$a < 1000} {incr a} { set j 0; for {set b 0} {$b < 10000} {incr b} { incr j; if {$j > 5000} { incr c } } }
puts $c
