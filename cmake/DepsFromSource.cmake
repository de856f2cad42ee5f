# The phone build's libraries, compiled by this same CMake run from source trees: a phone has no Debian to take
# them from. Each tree is named by a cache variable and nothing is downloaded; docs/android.md says which
# versions. Third-party code is compiled with its warnings off (our -Werror is for our code).
#
# On a PC (G22_PHONE_BUILD=ON there, to check this branch) a tree that is not given is taken from Debian's
# package instead, and the configure log says which came from where.
enable_language(C)
# Everything ends up in the shared library `main`.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)

set(G22_SDL2_SOURCE_DIR "" CACHE PATH "SDL2's source tree (with CMakeLists.txt and include/SDL.h)")
set(G22_BULLET_SOURCE_DIR "" CACHE PATH "Bullet's source tree (with src/btBulletDynamicsCommon.h)")
set(G22_SQLITE_SOURCE_DIR "" CACHE PATH "SQLite's amalgamation (sqlite3.c and sqlite3.h)")
set(G22_ENET_SOURCE_DIR "" CACHE PATH "ENet's source tree (with host.c and include/enet/enet.h)")
set(G22_HTTPLIB_SOURCE_DIR "" CACHE PATH "cpp-httplib's single header (httplib.h)")
set(G22_JSON_SOURCE_DIR "" CACHE PATH "nlohmann-json's include folder (with nlohmann/json.hpp)")
set(G22_STB_SOURCE_DIR "" CACHE PATH "stb's headers (stb_truetype.h and stb_image_write.h)")

# Sets `out` to TRUE when the tree in `var` is given and holds `file`; FALSE when it is not given on a PC (the
# caller takes Debian's); stops on a phone without it, or on a tree without the file.
function(g22_source_tree out var file what)
  if("${${var}}" STREQUAL "")
    if(ANDROID)
      message(FATAL_ERROR "${what}: set ${var} to its source tree; a phone has no system copy to use")
    endif()
    message(STATUS "phone build: ${what} from Debian's package (${var} not set)")
    set(${out} FALSE PARENT_SCOPE)
    return()
  endif()
  if(NOT EXISTS "${${var}}/${file}")
    message(FATAL_ERROR "${what}: ${var}=${${var}} has no ${file}")
  endif()
  message(STATUS "phone build: ${what} from source, ${${var}}")
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# SQLite: the amalgamation, one file.
g22_source_tree(from_source G22_SQLITE_SOURCE_DIR sqlite3.c "SQLite")
if(from_source)
  add_library(g22_sqlite3 STATIC ${G22_SQLITE_SOURCE_DIR}/sqlite3.c)
  target_include_directories(g22_sqlite3 SYSTEM PUBLIC ${G22_SQLITE_SOURCE_DIR})
  target_compile_definitions(g22_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION SQLITE_DQS=0)
  target_compile_options(g22_sqlite3 PRIVATE -w)
  target_link_libraries(g22_sqlite3 PRIVATE Threads::Threads ${CMAKE_DL_LIBS})
  add_library(SQLite::SQLite3 ALIAS g22_sqlite3)
else()
  find_package(SQLite3 REQUIRED)
endif()

# Bullet: the three libraries the game uses, from its src/ folder, in single precision as Debian builds it.
add_library(g22_bullet INTERFACE)
g22_source_tree(from_source G22_BULLET_SOURCE_DIR src/btBulletDynamicsCommon.h "Bullet")
if(from_source)
  file(GLOB_RECURSE g22_bullet_sources CONFIGURE_DEPENDS ${G22_BULLET_SOURCE_DIR}/src/BulletDynamics/*.cpp
       ${G22_BULLET_SOURCE_DIR}/src/BulletCollision/*.cpp ${G22_BULLET_SOURCE_DIR}/src/LinearMath/*.cpp)
  add_library(g22_bullet_src STATIC ${g22_bullet_sources})
  target_include_directories(g22_bullet_src SYSTEM PUBLIC ${G22_BULLET_SOURCE_DIR}/src)
  target_compile_options(g22_bullet_src PRIVATE -w)
  target_link_libraries(g22_bullet INTERFACE g22_bullet_src)
else()
  find_package(Bullet REQUIRED)
  target_include_directories(g22_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
  target_link_libraries(g22_bullet INTERFACE ${BULLET_LIBRARIES})
endif()

# ENet: its C files, with what its own build would find on Linux and Android alike.
g22_source_tree(from_source G22_ENET_SOURCE_DIR include/enet/enet.h "ENet")
if(from_source)
  file(GLOB g22_enet_sources CONFIGURE_DEPENDS ${G22_ENET_SOURCE_DIR}/*.c)
  add_library(g22_enet STATIC ${g22_enet_sources})
  target_include_directories(g22_enet SYSTEM PUBLIC ${G22_ENET_SOURCE_DIR}/include)
  target_compile_definitions(g22_enet PRIVATE HAS_FCNTL=1 HAS_POLL=1 HAS_GETADDRINFO=1 HAS_GETNAMEINFO=1
                                              HAS_INET_PTON=1 HAS_INET_NTOP=1 HAS_MSGHDR_FLAGS=1 HAS_SOCKLEN_T=1)
  target_compile_options(g22_enet PRIVATE -w)
  add_library(PkgConfig::ENET ALIAS g22_enet)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
endif()

# cpp-httplib: its single header, plain HTTP (a phone build carries no OpenSSL).
g22_source_tree(from_source G22_HTTPLIB_SOURCE_DIR httplib.h "cpp-httplib")
if(from_source)
  add_library(g22_httplib INTERFACE)
  target_include_directories(g22_httplib SYSTEM INTERFACE ${G22_HTTPLIB_SOURCE_DIR})
  target_link_libraries(g22_httplib INTERFACE Threads::Threads)
  add_library(PkgConfig::HTTPLIB ALIAS g22_httplib)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)
endif()

# nlohmann-json: headers only.
g22_source_tree(from_source G22_JSON_SOURCE_DIR nlohmann/json.hpp "nlohmann-json")
if(from_source)
  add_library(g22_json INTERFACE)
  target_include_directories(g22_json SYSTEM INTERFACE ${G22_JSON_SOURCE_DIR})
  add_library(nlohmann_json::nlohmann_json ALIAS g22_json)
else()
  find_package(nlohmann_json 3.11 REQUIRED)
endif()

if(G22_BUILD_APP_GL)
  # stb: its headers, and the two implementations the front end uses compiled here once.
  g22_source_tree(from_source G22_STB_SOURCE_DIR stb_truetype.h "stb")
  if(from_source)
    set(g22_stb_impl ${CMAKE_BINARY_DIR}/g22_stb_impl.c)
    file(WRITE ${g22_stb_impl}.in "#define STB_TRUETYPE_IMPLEMENTATION\n#define STB_IMAGE_WRITE_IMPLEMENTATION\n"
                                  "#include <stb_truetype.h>\n#include <stb_image_write.h>\n")
    configure_file(${g22_stb_impl}.in ${g22_stb_impl} COPYONLY)
    add_library(g22_stb STATIC ${g22_stb_impl})
    target_include_directories(g22_stb SYSTEM PUBLIC ${G22_STB_SOURCE_DIR})
    target_compile_options(g22_stb PRIVATE -w)
    target_link_libraries(g22_stb PUBLIC m)
    add_library(PkgConfig::STB ALIAS g22_stb)
  else()
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
  endif()

  # SDL2: its own CMake project, as the shared library that the phone's activity loads first.
  g22_source_tree(from_source G22_SDL2_SOURCE_DIR include/SDL.h "SDL2")
  if(from_source)
    set(SDL_SHARED ON CACHE BOOL "" FORCE)
    set(SDL_STATIC OFF CACHE BOOL "" FORCE)
    set(SDL_TEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(${G22_SDL2_SOURCE_DIR} ${CMAKE_BINARY_DIR}/sdl2 EXCLUDE_FROM_ALL)
    if(NOT TARGET SDL2::SDL2)
      add_library(SDL2::SDL2 ALIAS SDL2)
    endif()
  else()
    find_package(SDL2 REQUIRED CONFIG)
  endif()

  # OpenGL ES 3.0 from the system, never GLEW: Android's GLESv3 and EGL, Mesa's GLESv2 (which holds ES 3) on a PC.
  add_library(g22_gl INTERFACE)
  if(ANDROID)
    find_library(G22_GLES_LIBRARY GLESv3 REQUIRED)
    find_library(G22_EGL_LIBRARY EGL REQUIRED)
  else()
    find_library(G22_GLES_LIBRARY GLESv2 REQUIRED)
    set(G22_EGL_LIBRARY "")
  endif()
  target_link_libraries(g22_gl INTERFACE ${G22_GLES_LIBRARY} ${G22_EGL_LIBRARY})
  target_compile_definitions(g22_gl INTERFACE G22_GLES_ONLY)
endif()
