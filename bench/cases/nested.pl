my $c = 0; for (1 .. 1000) { my $j = 0; for (1 .. 10000) { $j = $j + 1; if ($j > 5000) { $c = $c + 1; } } } print "$c\n";
