-- Runs last, once the whole game is in place. The function it returns is the main coroutine: it shows
-- the one screen, waits until its button closes it, and quits.
return function()
  DoModal("dialogs/hello.lua")
  QuitGame("goodbye pressed")
end
