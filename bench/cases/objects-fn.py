class P:
    __slots__ = ("a", "b", "c")
    def __init__(self, a):
        self.a = a; self.b = 2; self.c = 3
    def get_a(self):
        return self.a
objs = [P(i) for i in range(1, 1000001)]
s = 0
for o in objs:
    s = s + o.get_a()
print(s)
