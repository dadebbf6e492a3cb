local function f(a, twice) local t = a + 1 if twice then return t * 2 else return t end end
local s = 0
for i = 1, 1000000 do s = s + f(i, true) end
print(s)
