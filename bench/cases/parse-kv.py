import re
text = open("parse-kv.txt").read()
pairs = re.findall(r"([a-z0-9]+)=([a-z0-9]+);", text)
print(len(pairs) * 2)
