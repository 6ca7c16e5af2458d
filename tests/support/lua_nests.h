// Lua for the tests of deep nests of native calls.
#pragma once

namespace TS50 {

// Deep(f) nests string.gsub callbacks (the heaviest level of all) as deep as a pcall lets it, then calls f
// there: an error of f ends the whole nest and comes out of Deep.
constexpr const char* kDeepLua = R"lua(
function Deep(f)
  local deepest = 0
  local function probe(level)
    deepest = level
    string.gsub("x", "x", function() probe(level + 1) end)
  end
  pcall(probe, 1)
  local function nest(level)
    if level >= deepest - 2 then return f() end
    string.gsub("x", "x", function() nest(level + 1) end)
  end
  nest(1)
end
)lua";

}  // namespace TS50
