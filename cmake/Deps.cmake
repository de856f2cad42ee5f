# Every dependency comes from Debian's packages (scripts/install-deps.sh installs them).
set(OpenGL_GL_PREFERENCE GLVND)
find_package(SQLite3 REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark REQUIRED)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)

find_package(Bullet REQUIRED)
add_library(g22_bullet INTERFACE)
target_include_directories(g22_bullet SYSTEM INTERFACE ${BULLET_INCLUDE_DIRS})
target_link_libraries(g22_bullet INTERFACE ${BULLET_LIBRARIES})

if(G22_BUILD_APP_GL)
  find_package(SDL2 REQUIRED CONFIG)
  find_package(OpenGL REQUIRED)
  find_package(GLEW REQUIRED)
  # The front end's GL: desktop GL through GLEW, which also loads ES 3.0 (`r_gles 1`).
  add_library(g22_gl INTERFACE)
  target_link_libraries(g22_gl INTERFACE OpenGL::GL GLEW::GLEW)
  pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
endif()

# The backend server and the game's client for it.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET GLOBAL cpp-httplib)   # carries the flags its library was built with
pkg_check_modules(PQ REQUIRED IMPORTED_TARGET GLOBAL libpq)
find_package(nlohmann_json 3.11 REQUIRED)
