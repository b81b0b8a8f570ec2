# web.cmake: the web build's two programs, linked from the same objects: nestmate.js, the
# tool for node, which reads and writes real files and its redirected standard streams as the
# terminal tool does; and nestmate.html, the page, one file with the program, its data and
# its script inside, which opens from a file or any static server and fetches nothing.
set(NESTMATE_DATA_FROM_BINDIR nestmate.dat)  # the page's data lies beside its program
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/data_location.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_DATA_FROM_BINDIR="${NESTMATE_DATA_FROM_BINDIR}")
set_property(SOURCE ${CMAKE_SOURCE_DIR}/app/options.cpp APPEND PROPERTY
             COMPILE_DEFINITIONS NESTMATE_VERSION="${PROJECT_VERSION}")

set(NESTMATE_WEB_DIR ${CMAKE_SOURCE_DIR}/platform/web)
# Both: the waits for keys and the sleeps hand the browser (or node) its time back until
# they end (asyncify), and the memory grows with what the run asks for.
set(NESTMATE_WEB_LINK -sASYNCIFY=1 -sALLOW_MEMORY_GROWTH=1)

# node: one file, real files (NODERAWFS), its environment, and a synchronous start, which
# node 20 needs.
target_link_options(nestmate PRIVATE ${NESTMATE_WEB_LINK} -sSINGLE_FILE=1 -sENVIRONMENT=node -sNODERAWFS=1
                    -sWASM_ASYNC_COMPILATION=0 --pre-js ${NESTMATE_WEB_DIR}/node_environment.js)
set_target_properties(nestmate PROPERTIES LINK_DEPENDS ${NESTMATE_WEB_DIR}/node_environment.js)

# The page: the program linked for the browser (its data file embedded), then put with the
# page's template, style and script into one file by web_page.py (python3 is emcc's own).
set(NESTMATE_PAGE_SOURCES ${NESTMATE_WEB_DIR}/page.html ${NESTMATE_WEB_DIR}/page.css ${NESTMATE_WEB_DIR}/page.js)
add_executable(nestmate_page app/main.cpp)
target_link_libraries(nestmate_page PRIVATE nestmate_core)
target_link_options(nestmate_page PRIVATE ${NESTMATE_WEB_LINK} -sENVIRONMENT=web
                    -sMODULARIZE=1 -sEXPORT_NAME=Nestmate -sEXPORTED_RUNTIME_METHODS=FS
                    --embed-file ${CMAKE_SOURCE_DIR}/data/nestmate.dat@/page/nestmate.dat)
set_target_properties(nestmate_page PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/page
                      LINK_DEPENDS ${CMAKE_SOURCE_DIR}/data/nestmate.dat)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/nestmate.html
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/packaging/web_page.py ${NESTMATE_PAGE_SOURCES}
          $<TARGET_FILE:nestmate_page> ${CMAKE_BINARY_DIR}/page/nestmate_page.wasm ${CMAKE_BINARY_DIR}/nestmate.html
  DEPENDS nestmate_page ${NESTMATE_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/packaging/web_page.py
  COMMENT "Making nestmate.html" VERBATIM)
add_custom_target(web_page ALL DEPENDS ${CMAKE_BINARY_DIR}/nestmate.html)
