a = [i * 2 for i in range(1, 200001)]
b = [i * 3 for i in range(1, 200001)]
u = list(dict.fromkeys(a))
un = list(dict.fromkeys(a + b))
sb = set(b)
it = [x for x in dict.fromkeys(a) if x in sb]
print(len(u), len(un), len(it))
