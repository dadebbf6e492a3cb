local objs = {}
for i = 1, 1000000 do objs[i] = {a = i, b = 2, c = 3} end
local s = 0
for _, o in ipairs(objs) do s = s + o.a end
print(s)
