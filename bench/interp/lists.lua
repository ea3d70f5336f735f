-- List access: a list of 1000 numbers written and summed 2000 times.
local list = {}
for i = 0, 999 do list[i] = 0 end
local sum = 0
for r = 1, 2000 do
  for i = 0, 999 do list[i] = list[i] + i end
  for i = 0, 999 do sum = sum + list[i] end
end
print(sum)
