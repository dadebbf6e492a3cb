set n 0
for {set i 0} {$i < 100000} {incr i} { if {[catch {expr {1 / 0}}]} { incr n } }
puts $n
