# Writes the layout file IN as a C++ source OUT that defines `const char* const SYMBOL`.
file(READ ${IN} content HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE ${OUT} "// Generated from ${IN}; do not edit.\nstatic const char kBytes[] = {${bytes} '\\0'};\nextern const char* const ${SYMBOL};\nconst char* const ${SYMBOL} = kBytes;\n")
