import random
random.seed(2)
b = ["".join(chr(96 + random.randint(1, 26)) for _ in range(8)) for _ in range(200000)]
b = sorted(b, key=str.lower)
print(len(b))
