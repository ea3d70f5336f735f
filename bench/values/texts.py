# Building and cutting a long text: 20000 numbers appended one by one,
# 20000 pieces cut from it, 200 searches for a text near its end.
s = ""
i = 0
while i < 20000:
    s = s + str(i) + ","
    i = i + 1
total = 0
found = 0
i = 0
while i < 20000:
    start = (i * 7) % 100000
    piece = s[start:start + 8]
    total = total + len(piece) + (ord(piece[0]) if piece else 0)
    i = i + 1
i = 0
while i < 200:
    found = found + s.find("19999,")
    i = i + 1
print(len(s), total, found)
