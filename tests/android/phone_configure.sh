#!/bin/sh
# The phone build's CMake branch configures on this PC with the source trees that are here (stb, nlohmann-json)
# and Debian's packages for the rest, and refuses clearly what a phone build cannot do without: a source tree
# that is not given, or one that lacks its files. (scripts/check-phone-build.sh builds and runs it.)
# usage: phone_configure.sh SOURCE_ROOT
set -eu
root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "phone configure: $*"
  exit 1
}
configure() {
  dir=$1
  shift
  cmake -S "$root" -B "$work/$dir" -G Ninja -DG22_PHONE_BUILD=ON "$@" >"$work/$dir.log" 2>&1
}

configure ok -DG22_STB_SOURCE_DIR=/usr/include/stb -DG22_JSON_SOURCE_DIR=/usr/include ||
  { tail -n 20 "$work/ok.log"; fail "the phone build does not configure"; }
grep -q 'stb from source, /usr/include/stb' "$work/ok.log" || fail "stb was not taken from its source tree"
grep -q 'SQLite from Debian' "$work/ok.log" || fail "no word on where SQLite comes from"
# The phone build has the game as the library `main`, and no servers or tests.
grep -q 'libmain.so' "$work/ok/build.ninja" || fail "no libmain.so to build"
if grep -q 'garagem22-server' "$work/ok/build.ninja"; then fail "the phone build builds the server"; fi

# A tree that does not hold what it should.
if configure bad -DG22_SQLITE_SOURCE_DIR="$work"; then fail "a SQLite tree without sqlite3.c was taken"; fi
grep -q "G22_SQLITE_SOURCE_DIR=$work has no sqlite3.c" "$work/bad.log" || { cat "$work/bad.log"; fail "unclear refusal"; }
# For Android (set by the NDK's toolchain; only named here) every tree must be given: no system copy to fall to.
if configure phone -DANDROID=ON; then fail "an Android build without source trees configured"; fi
grep -q 'set G22_SQLITE_SOURCE_DIR to its source tree' "$work/phone.log" || { cat "$work/phone.log"; fail "unclear refusal"; }
echo "phone configure: configures here, and refuses missing or wrong source trees"
