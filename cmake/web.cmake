# The browser build: the unchanged game library and the browser host, made
# into vorx.js and vorx.wasm by Emscripten, beside index.html in the folder
# above this build tree (scripts/web.sh builds in build-web/cmake, so the
# page is build-web/). Only Emscripten's own prebuilt libraries are used:
# its ports would download.
#
# The page runs without exceptions. Code built with them reaches every call
# that may throw through a JavaScript wrapper, and Asyncify, which suspends
# the game at every wait and resumes it from the browser's event loop,
# cannot suspend the program through JavaScript frames. So the game and the
# hosts are compiled without: there a catch never catches, and a throw ends
# the program with an error on the page. Only the readers of outside input
# named below, which never wait, throw and catch their own refusals. Hence:
#   - the browser host never throws HostStop: the page's program ends only
#     when runProgram returns;
#   - game code, which runs in the page too, refuses nothing by throwing;
#   - a new reader that the page calls and that throws joins that list,
#     with the one caller that catches it and turns it into a line.
# (The equivalence program for node at the end of this file is no page and
# waits on nothing, so it is built with exceptions throughout.)

# nlohmann/json is headers only: its folder alone joins the include path,
# never the rest of the system's headers.
find_path(VORX_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VORX_WEB_INCLUDE ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${VORX_WEB_INCLUDE})
file(CREATE_LINK ${VORX_NLOHMANN_DIR}/nlohmann ${VORX_WEB_INCLUDE}/nlohmann SYMBOLIC)

set(VORX_WEB_DIR ${CMAKE_BINARY_DIR}/.. CACHE PATH "Where the page's files go")
get_filename_component(VORX_WEB_DIR ${VORX_WEB_DIR} ABSOLUTE)

# The game's folders, from the one list in CMakeLists.txt.
file(GLOB_RECURSE VORX_GAME_SOURCES CONFIGURE_DEPENDS ${VORX_GAME_GLOBS})
add_library(vorx_game STATIC ${VORX_GAME_SOURCES})
target_include_directories(vorx_game PUBLIC src)

file(GLOB VORX_WEB_HOST_SOURCES CONFIGURE_DEPENDS src/host/common/*.cpp src/online/*.cpp src/host/web/*.cpp)
# The native programs' reader of the addresses they are given, on
# Boost.URL: the page reads its own address with the browser's URL.
set(VORX_NATIVE_ADDRESS_SOURCES src/online/url_parts.cpp src/online/room_link.cpp src/online/room_options.cpp)
list(TRANSFORM VORX_NATIVE_ADDRESS_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE VORX_NATIVE_ADDRESS_PATHS)
list(REMOVE_ITEM VORX_WEB_HOST_SOURCES ${VORX_NATIVE_ADDRESS_PATHS})
add_library(vorx_web_host STATIC ${VORX_WEB_HOST_SOURCES})
target_include_directories(vorx_web_host SYSTEM PUBLIC ${VORX_WEB_INCLUDE})
target_link_libraries(vorx_web_host PUBLIC vorx_game)
target_compile_definitions(vorx_web_host PUBLIC VORX_VERSION="${PROJECT_VERSION}")

# The readers that may throw, built with exceptions (see the top of this
# file): the replay reader refuses a bad file by throwing, the key notation
# it uses too, and web_replay.cpp is the page's one call to them that
# catches; the protocol's reader (messages.cpp) catches nlohmann/json's
# refusal of a message that is no JSON itself. None of them ever waits.
set_source_files_properties(src/host/common/replay_file.cpp src/host/common/key_notation.cpp
                            src/host/web/web_replay.cpp src/online/messages.cpp PROPERTIES COMPILE_OPTIONS -fexceptions)

set(VORX_PAGE_LIBRARY ${CMAKE_SOURCE_DIR}/src/host/web/page_library.js)
add_executable(vorx_web app/vorx_web.cpp)
target_link_libraries(vorx_web PRIVATE vorx_web_host)
set_target_properties(vorx_web PROPERTIES OUTPUT_NAME vorx SUFFIX .js RUNTIME_OUTPUT_DIRECTORY ${VORX_WEB_DIR}
                                          LINK_DEPENDS ${VORX_PAGE_LIBRARY})
# The game's waits suspend and resume it through Asyncify; the page's three
# waits are its only asynchronous imports. The program is started by the
# page (vorx_run), not on load. The game needs little memory and never
# grows it; the picture does (below).
target_link_options(vorx_web PRIVATE
  --js-library ${VORX_PAGE_LIBRARY} -fexceptions -lwebsocket.js
  -sASYNCIFY -sASYNCIFY_IMPORTS=[vorx_page_sleep,vorx_page_wait_key,vorx_page_wait_input] -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sINVOKE_RUN=0 -sEXIT_RUNTIME=0 -sINITIAL_MEMORY=16777216 -sTOTAL_STACK=1048576
  -sALLOW_MEMORY_GROWTH=1 -sMAXIMUM_MEMORY=268435456
  -sEXPORTED_FUNCTIONS=[_vorx_prepare,_vorx_prepare_link,_vorx_run,_vorx_key,_vorx_screen,_vorx_state,_vorx_palette,_vorx_key_text,_vorx_replay_address,_vorx_load_replay,_vorx_open_replay,_vorx_check_replay,_vorx_status,_vorx_prepare_link_replay,_vorx_replay_text,_vorx_layout,_vorx_frame,_vorx_online_chat,_vorx_online_takeover,_vorx_online_status,_malloc,_free]
  -sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString,stringToUTF8,lengthBytesUTF8])
# The memory grows only with the picture: its scaled copy is as large as the
# canvas in device pixels (about 5 MB at 1280 x 960, 33 MB on a 4K screen).

# The rest of the page beside vorx.js and vorx.wasm, named for this build
# (a hash of all its files), so that a browser never mixes two builds: the
# page, the panel, the service worker that keeps it all for a visit without
# a network, the manifest and the icons.
file(GLOB VORX_PAGE_SOURCES CONFIGURE_DEPENDS src/host/web/*.html src/host/web/*.js src/host/web/*.webmanifest
     src/host/web/*.svg)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(vorx_page_files ALL
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/web_page_files.py
          --source ${CMAKE_SOURCE_DIR}/src/host/web --page ${VORX_WEB_DIR}
  DEPENDS ${VORX_PAGE_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/web_page_files.py
  COMMENT "Writing the page's files for this build")
add_dependencies(vorx_page_files vorx_web)

# The equivalence check in this same build, under node: the game, the
# headless host and the script runner from the same sources, with the same
# compiler, C library and flags as the page, play every recorded case
# (tools/equivalence_node.js reads the file and takes the digests). The
# runner ends a run by throwing from inside a wait, so this program is
# built with exceptions throughout, and it needs no Asyncify (its waits
# never suspend): those two are all that differs from the page, and
# neither touches arithmetic. It stays in this build tree, out of the
# served page.
file(GLOB VORX_HOST_COMMON_SOURCES CONFIGURE_DEPENDS src/host/common/*.cpp)
# The runner can play in a room, so it brings the online rules along, and
# the reader of room links on Boost.URL: its headers (their folder alone,
# as for nlohmann/json) and its sources (tools/boost_url_node.cpp).
file(GLOB VORX_ONLINE_RULES_SOURCES CONFIGURE_DEPENDS src/online/*.cpp)
find_path(VORX_BOOST_DIR boost/url.hpp PATHS /usr/include /usr/local/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(VORX_NODE_INCLUDE ${CMAKE_BINARY_DIR}/node-include)
file(MAKE_DIRECTORY ${VORX_NODE_INCLUDE})
file(CREATE_LINK ${VORX_BOOST_DIR}/boost ${VORX_NODE_INCLUDE}/boost SYMBOLIC)
add_executable(vorx_equivalence_node tools/equivalence_node.cpp tools/equivalence_cases.cpp tools/launch_speeds.cpp
               tools/boost_url_node.cpp
               ${VORX_GAME_SOURCES} ${VORX_HOST_COMMON_SOURCES} ${VORX_ONLINE_RULES_SOURCES}
               src/host/script/headless_host.cpp
               src/host/script/script_runner.cpp src/host/script/script_state.cpp)
target_include_directories(vorx_equivalence_node PRIVATE src tools)
target_include_directories(vorx_equivalence_node SYSTEM PRIVATE ${VORX_WEB_INCLUDE} ${VORX_NODE_INCLUDE})
target_compile_definitions(vorx_equivalence_node PRIVATE VORX_VERSION="${PROJECT_VERSION}")
target_compile_options(vorx_equivalence_node PRIVATE -fexceptions)
set_target_properties(vorx_equivalence_node PROPERTIES OUTPUT_NAME vorx-equivalence-module SUFFIX .js
                                                       RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
target_link_options(vorx_equivalence_node PRIVATE
  -fexceptions -sENVIRONMENT=node -sMODULARIZE=1 -sEXPORT_NAME=createVorxEquivalence -sALLOW_MEMORY_GROWTH=1
  -sEXPORTED_FUNCTIONS=[_malloc,_free,_vorx_eq_load,_vorx_eq_message,_vorx_eq_seed,_vorx_eq_recorded,_vorx_eq_play,_vorx_eq_screen,_vorx_eq_screen_size,_vorx_eq_state,_vorx_eq_state_size,_vorx_launch_speeds]
  -sEXPORTED_RUNTIME_METHODS=[ccall,UTF8ToString])
configure_file(tools/equivalence_node.js ${CMAKE_BINARY_DIR}/vorx-equivalence.js COPYONLY)

