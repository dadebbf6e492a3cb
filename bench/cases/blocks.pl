my $b; for my $i (1 .. 10000000) { $b = [$i, $i + 1]; } print "@$b\n";
