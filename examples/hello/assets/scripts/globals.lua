-- Runs first, before the game's own functions exist. It defines what the game calls into in every run.

-- The game writes the mouse into it (MouseX, MouseY, MouseDeltaX, MouseDeltaY).
gApplication = {}

-- 'exitgame': the window was asked to close, or the program to end. The game leaves quitting to us.
function PostGameMessage(message)
  if message == "exitgame" then
    QuitGame("the window was closed")
  end
end

-- Called every 16 ms while the game runs.
function ProcessGame()
end
