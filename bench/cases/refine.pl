sub f { my ($a, $twice) = @_; my $t = $a + 1; return $twice ? $t * 2 : $t; }
my $s = 0; for my $i (1 .. 1000000) { $s = $s + f($i, 1); } print "$s\n";
