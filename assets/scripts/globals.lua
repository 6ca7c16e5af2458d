-- The game's global tables and its handler of system messages. Runs before the main script.

gApplication = {}
gGameWindow = {}
gShader = {}
gVertexQuad = {}
gAnimaction = {}

-- 'pause' (the game lost the focus), 'exitgame' (the window was asked to close) or 'console'.
function PostGameMessage(message)
  if message == "exitgame" then
    QuitGame("the window was closed")
  end
end

function ProcessGame()
end
