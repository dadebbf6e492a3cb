n = 0
for _ in range(100000):
    try:
        1 / 0
    except ZeroDivisionError:
        n = n + 1
print(n)
