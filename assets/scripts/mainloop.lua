-- The main script: its function runs as the game's coroutine, waiting for the next message once a frame,
-- so that the game's calls into the scripts (ProcessGame, PostGameMessage) run as they are made. When the
-- setting "quitafterms" is above 0 the game quits once that many milliseconds have passed. Without a
-- window nobody can close the game, so a headless run falls back to "headlessquitafterms".

return function()
  local quitAfter = tonumber(GetConfig("quitafterms", "0")) or 0
  if quitAfter <= 0 and GetConfig("headless", "0") == "1" then
    quitAfter = tonumber(GetConfig("headlessquitafterms", "0")) or 0
  end
  local start = GetTimer()
  local frames = 0
  while true do
    frames = frames + 1
    local elapsed = GetTimer() - start
    if quitAfter > 0 and elapsed >= quitAfter then
      QuitGame("quitafterms reached after " .. frames .. " frames in " .. elapsed .. " ms")
      return
    end
    WaitForMessage()
  end
end
