import zlib
text = open("text50.txt", "rb").read()
packed = zlib.compress(text, 6)
print(len(zlib.decompress(packed)))
