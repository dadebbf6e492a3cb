local b
for i = 1, 10000000 do b = {i, i + 1} end
print(b[1], b[2])
