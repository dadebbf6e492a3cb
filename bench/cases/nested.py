c = 0
for _ in range(1000):
    j = 0
    for _ in range(10000):
        j = j + 1
        if j > 5000:
            c = c + 1
print(c)
