-- The main script: its function runs as the game's coroutine, one step per frame. When the setting
-- "quitafterms" is above 0 the game quits once that many milliseconds have passed.

return function()
  local quitAfter = tonumber(GetConfig("quitafterms", "0")) or 0
  local start = GetTimer()
  local frames = 0
  while true do
    frames = frames + 1
    local elapsed = GetTimer() - start
    if quitAfter > 0 and elapsed >= quitAfter then
      QuitGame("quitafterms reached after " .. frames .. " frames in " .. elapsed .. " ms")
      return
    end
    coroutine.yield()
  end
end
