-- The main script: its function runs as the game's coroutine, one step per frame. When the setting
-- "quitafterms" is above 0 the game quits once that many milliseconds have passed. Without a window
-- nobody can close the game, so a headless run falls back to "headlessquitafterms".
-- Calls made into the game while this coroutine is suspended (the window's close request among them) wait
-- in "gCommandQueue"; the loop runs them once a frame.

return function()
  local quitAfter = tonumber(GetConfig("quitafterms", "0")) or 0
  if quitAfter <= 0 and GetConfig("headless", "0") == "1" then
    quitAfter = tonumber(GetConfig("headlessquitafterms", "0")) or 0
  end
  local start = GetTimer()
  local frames = 0
  while true do
    while #gCommandQueue > 0 do
      table.remove(gCommandQueue, 1)()
    end
    frames = frames + 1
    local elapsed = GetTimer() - start
    if quitAfter > 0 and elapsed >= quitAfter then
      QuitGame("quitafterms reached after " .. frames .. " frames in " .. elapsed .. " ms")
      return
    end
    coroutine.yield()
  end
end
