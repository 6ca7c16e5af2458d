// The smallest pair of scripts a game needs for the guide's tests: "scripts/globals.lua" defines the
// scripts' side of the game's contract (every table and function the game reads or calls) and nothing
// else; the main script's function waits for messages, so that the game's calls into the scripts run at
// once. A table or function the game comes to read or call joins kMinimalGlobals with its row in the
// reference.
#pragma once

namespace TS50 {

inline constexpr char kMinimalGlobals[] =
    "gApplication = {}\n"
    "gGameWindow = {}\n"
    "gShader = {}\n"
    "gVertexQuad = {}\n"
    "gAnimaction = {}\n"
    "function PostGameMessage(message) if message == 'exitgame' then QuitGame('the window was closed') end end\n"
    "function ProcessGame() end\n"
    "function CreateGameItem(name, x, y, opacity) end\n"
    "function UpdatePlayerChoices(current, count, names) end\n";

inline constexpr char kMinimalMainLoop[] = "return function() while true do WaitForMessage() end end\n";

}  // namespace TS50
