b = list(range(1, 1000001))
n = 0
for _ in range(100):
    try:
        b.index(0)
    except ValueError:
        n = n + 1
print(n)
