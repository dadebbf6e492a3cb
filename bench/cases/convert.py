s = 0
for i in range(1, 1000001):
    s = s + int(str(int(float(i))))
print(s)
