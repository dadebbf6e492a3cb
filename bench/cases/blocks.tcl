for {set i 1} {$i <= 10000000} {incr i} { set b [list $i [expr {$i + 1}]] }
puts $b
