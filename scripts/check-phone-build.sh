#!/bin/sh
# The phone build's CMake branch (G22_PHONE_BUILD: libraries from source trees, OpenGL ES only, the game as the
# shared library `main`), configured and built on this PC and then run the way SDL's activity runs it: the
# library is loaded and its SDL_main called. It checks that the library
#   - exports SDL_main, and links OpenGL ES and never desktop GL or GLEW;
#   - prints its version and plays a first session headless;
#   - draws, on ES alone in a window under Xvfb, the same pictures as the look test keeps (tests/app/look).
# The libraries whose source trees are on this machine (stb, nlohmann-json) are built from source; give others
# with -DG22_<NAME>_SOURCE_DIR=... (see cmake/DepsFromSource.cmake); the rest come from Debian's packages.
#
# usage: scripts/check-phone-build.sh [BUILD_DIR [-DG22_..._SOURCE_DIR=... ...]]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-phone-host}
[ $# -gt 0 ] && shift
mkdir -p "$out"
out=$(cd "$out" && pwd)

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DG22_PHONE_BUILD=ON \
  -DG22_STB_SOURCE_DIR=/usr/include/stb -DG22_JSON_SOURCE_DIR=/usr/include "$@" | grep 'phone build' || true
cmake --build "$out" --target main
lib="$out/src/app/libmain.so"

fail() {
  echo "phone build: $*"
  exit 1
}
nm -D --defined-only "$lib" | grep -qw SDL_main || fail "libmain.so does not export SDL_main"
needed=$(readelf -d "$lib" | sed -n 's/.*NEEDED.*\[\(.*\)\]/\1/p')
echo "$needed" | grep -q '^libGLESv2\.so' || fail "libmain.so does not link OpenGL ES: $needed"
if echo "$needed" | grep -qE '^lib(GL|GLEW|OpenGL|GLX)\.so'; then fail "libmain.so links desktop GL: $needed"; fi

# What SDL's Java side does on a phone, in C: load the library, find SDL_main, call it with the arguments.
cat >"$out/load_main.c" <<'C'
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
  if (argc < 2) return 2;
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) { fprintf(stderr, "%s\n", dlerror()); return 2; }
  int (*sdl_main)(int, char**) = (int (*)(int, char**))dlsym(lib, "SDL_main");
  if (!sdl_main) { fprintf(stderr, "no SDL_main\n"); return 2; }
  argv[1] = argv[0];
  return sdl_main(argc - 1, argv + 1);
}
C
cc -O1 -o "$out/load_main" "$out/load_main.c" -ldl
# The game as a program again, for the look test to start.
printf '#!/bin/sh\nexec "%s" "%s" "$@"\n' "$out/load_main" "$lib" >"$out/garagem22-phone"
chmod +x "$out/garagem22-phone"

version=$("$out/garagem22-phone" --version)
echo "$version" | grep -q '^garagem22 ' || fail "--version printed: $version"
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
SDL_AUDIODRIVER=dummy "$out/garagem22-phone" --headless --script "$root/tests/app/first_session.g22" \
  --data-dir "$data" --set backend_url= --set mp_server= >"$out/headless.log" 2>&1 ||
  { tail -n 20 "$out/headless.log"; fail "the headless first session failed"; }
sh "$root/tests/app/look_check.sh" "$out/garagem22-phone" "$out/look" || fail "the look differs on ES alone"
echo "phone build: libmain.so ($version) loads, runs headless and draws the kept pictures on OpenGL ES"
