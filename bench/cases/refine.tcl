proc f {a {twice 0}} { set t [expr {$a + 1}]; if {$twice} { return [expr {$t * 2}] } else { return $t } }
set s 0
for {set i 1} {$i <= 1000000} {incr i} { set s [expr {$s + [f $i 1]}] }
puts $s
