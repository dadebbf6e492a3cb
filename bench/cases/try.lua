local n = 0
for _ = 1, 100000 do if not pcall(function() error("zero") end) then n = n + 1 end end
print(n)
