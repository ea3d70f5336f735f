# Number functions in a loop: one million rounds of sin, sqrt and mod.
from math import sin, sqrt
acc = 0.0
i = 0.0
while i < 1000000:
    acc = acc + sin(i) * sqrt(i) + i % 7
    i = i + 1
print(acc)
