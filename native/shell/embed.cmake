# Turns the page script and the window icon into C++ sources at configure time.
file(READ ${SCRIPT} script_text)
file(WRITE ${OUT_DIR}/shell/page_bridge_script.hpp
  "#pragma once\n// Generated from page_bridge.js.\nnamespace kestrelin::shell {\ninline constexpr const char page_bridge_script[] = R\"__js__(${script_text})__js__\";\n}\n")
file(READ ${ICON} icon_hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," icon_bytes "${icon_hex}")
file(WRITE ${OUT_DIR}/shell/window_icon.hpp
  "#pragma once\n// Generated from resources/icon-32.rgba.\nnamespace kestrelin::shell {\ninline constexpr int window_icon_size = 32;\ninline const unsigned char window_icon_rgba[] = {${icon_bytes}};\n}\n")
