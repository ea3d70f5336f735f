# List access: a list of 1000 numbers written and summed 2000 times.
lst = [0] * 1000
s = 0
for r in range(2000):
    for i in range(1000):
        lst[i] = lst[i] + i
    for i in range(1000):
        s = s + lst[i]
print(s)
