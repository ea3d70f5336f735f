# Counting loop: 10 million rounds of an addition and a comparison.
n = 0
i = 0
while i < 10000000:
    n = n + i
    i = i + 1
print(n)
