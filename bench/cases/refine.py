def f(a, twice=False):
    t = a + 1
    return t * 2 if twice else t
s = 0
for i in range(1, 1000001):
    s = s + f(i, twice=True)
print(s)
