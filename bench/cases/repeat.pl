my $s = 0; for my $i (1 .. 10000000) { $s = $s + $i; } print "$s\n";
