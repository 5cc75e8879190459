# kestro for WebAssembly, with emscripten (Debian's package `emscripten`):
#
#   cmake -S . -B build-wasm --toolchain cmake/wasm.cmake && cmake --build build-wasm -j4
#
# builds build-wasm/kestro.js, the command under Node (`node build-wasm/kestro.js -f ...`),
# and build-wasm/web/, the browser page (web/README in the top-level README).
find_program(KESTRO_EMCC emcc REQUIRED)
get_filename_component(kestro_emcc_real "${KESTRO_EMCC}" REALPATH)
get_filename_component(kestro_emscripten_root "${kestro_emcc_real}" DIRECTORY)
include("${kestro_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")

# emscripten's JavaScript tools need acorn, which Debian installs for its
# own Node only; another Node on PATH finds it through NODE_PATH.
set(kestro_node_path "/usr/share/nodejs")
if(DEFINED ENV{NODE_PATH})
  string(APPEND kestro_node_path ":$ENV{NODE_PATH}")
endif()
set(ENV{NODE_PATH} "${kestro_node_path}")
set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${kestro_node_path}" CACHE STRING "")
