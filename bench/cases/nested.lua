local c = 0
for _ = 1, 1000 do local j = 0 for _ = 1, 10000 do j = j + 1 if j > 5000 then c = c + 1 end end end
print(c)
