class P:
    __slots__ = ("a", "b", "c")
    def __init__(self, a):
        self.a = a; self.b = 2; self.c = 3
objs = [P(i) for i in range(1, 1000001)]
s = 0
for o in objs:
    s = s + o.a
print(s)
