set s 0
for {set i 1} {$i <= 10000000} {incr i} { set s [expr {$s + $i}] }
puts $s
