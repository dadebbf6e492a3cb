for i in range(1, 10000001):
    b = [i, i + 1]
print(b)
