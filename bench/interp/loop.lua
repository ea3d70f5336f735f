-- Counting loop: 10 million rounds of an addition and a comparison.
local n = 0
local i = 0
while i < 10000000 do
  n = n + i
  i = i + 1
end
print(n)
