# emscripten.cmake: the toolchain of the web build, Debian's emscripten. Its JavaScript
# tools look for their node modules where Debian puts them only when NODE_PATH says so, so
# every compile and link is run with it; the rest is emscripten's own toolchain file.
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE NESTMATE_EMSCRIPTEN_ROOT
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
include(${NESTMATE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)
set(NESTMATE_NODE_MODULES /usr/share/nodejs)
set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${NESTMATE_NODE_MODULES})
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${NESTMATE_NODE_MODULES})
