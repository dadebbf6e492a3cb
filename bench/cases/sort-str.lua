math.randomseed(2)
local b = {}
for i = 1, 200000 do
    local t = {}
    for k = 1, 8 do t[k] = string.char(96 + math.random(1, 26)) end
    b[i] = table.concat(t)
end
table.sort(b)
print(#b)
