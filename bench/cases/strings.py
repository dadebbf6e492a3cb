parts = []
for i in range(1000000):
    parts.append("line text\n")
s = "".join(parts)
lines = s.strip().split("\n")
print(len(s), len(lines))
