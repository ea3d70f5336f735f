-- Building and cutting a long text: 20000 numbers appended one by one,
-- 20000 pieces cut from it, 200 searches for a text near its end.
local s = ""
local i = 0
while i < 20000 do
  s = s .. tostring(i) .. ","
  i = i + 1
end
local total, found = 0, 0
i = 0
while i < 20000 do
  local piece = string.sub(s, (i * 7) % 100000 + 1, (i * 7) % 100000 + 8)
  total = total + #piece + (string.byte(piece, 1) or 0)
  i = i + 1
end
i = 0
while i < 200 do
  found = found + (string.find(s, "19999,", 1, true) - 1)
  i = i + 1
end
print(#s, total, found)
