my $n = 0; for (1 .. 100000) { eval { my $x = 1 / 0; }; $n = $n + 1 if $@; } print "$n\n";
