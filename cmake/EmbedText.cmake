# Writes a C++ header that holds a text file's bytes as an array named SYMBOL, ended by
# a zero byte that is not part of the text.
# Called as: cmake -DINPUT=<file> -DOUTPUT=<header> -DSYMBOL=<name> -P EmbedText.cmake
file(READ "${INPUT}" bytes HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
set(source "// Made by the build from ${INPUT}; do not edit.\n#pragma once\n\n")
string(APPEND source "inline constexpr unsigned char ${SYMBOL}[] = {${bytes}0};\n")
file(WRITE "${OUTPUT}.new" "${source}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
