# Turns a Lua source file into a C++ source holding its bytes, so the SDK carries its own Lua
# libraries. Run as: cmake -DINPUT=<file.lua> -DOUTPUT=<file.cpp> -P embed_lua.cmake
# The bytes are TS50::kEmbedded_<name>_lua (not NUL-terminated) and kEmbedded_<name>_lua_size.
get_filename_component(name ${INPUT} NAME)
string(MAKE_C_IDENTIFIER ${name} symbol)
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" hexLength)
math(EXPR size "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${name}; do not edit.\n#include <cstddef>\n\nnamespace TS50 {\n\n"
  "extern const char kEmbedded_${symbol}[];\nextern const std::size_t kEmbedded_${symbol}_size;\n"
  "const char kEmbedded_${symbol}[] = {\n  ${bytes}};\n"
  "const std::size_t kEmbedded_${symbol}_size = ${size};\n\n}  // namespace TS50\n")
