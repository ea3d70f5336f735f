-- Number functions in a loop: one million rounds of sin, sqrt and mod.
local sin, sqrt = math.sin, math.sqrt
local acc = 0.0
local i = 0.0
while i < 1000000 do
  acc = acc + sin(i) * sqrt(i) + i % 7
  i = i + 1
end
print(acc)
