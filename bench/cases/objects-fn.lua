local function get_a(self) return self.a end
local objs = {}
for i = 1, 1000000 do objs[i] = {a = i, b = 2, c = 3, get_a = get_a} end
local s = 0
for _, o in ipairs(objs) do s = s + o:get_a() end
print(s)
