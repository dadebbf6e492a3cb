data = open("big.bin", "rb").read()
open("copy.bin", "wb").write(data)
lines = open("lines.txt").read().splitlines()
print(len(data), len(lines))
