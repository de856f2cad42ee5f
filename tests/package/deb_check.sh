#!/bin/sh
# Builds the .deb from this build tree and checks it as a fresh machine would meet it: what it holds, what
# it depends on, and that the programs unpacked from it start (the game headless on a script, --version).
# usage: deb_check.sh BUILD_DIR SOURCE_DIR VERSION
set -eu
build=$(realpath "$1")
src=$(realpath "$2")
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"
  fail "cpack could not make the package"
}
deb=$(ls "$work"/out/garagem22_"$version"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no garagem22_${version}_*.deb in $(ls "$work/out")"

# The dependencies come from the linked libraries; a build-only package there would drag a compiler in.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libsqlite3-0 libbullet fonts-dejavu-core; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
echo "$depends" | grep -q -- '-dev' && fail "Depends names a -dev package: $depends"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is $(dpkg-deb -f "$deb" Version)"

dpkg-deb -c "$deb" | awk '{print $6}' >"$work/files"
has_server=no
grep -qx './usr/bin/garagem22-server' "$work/files" && has_server=yes
expected="./usr/bin/garagem22 ./usr/share/man/man6/garagem22.6.gz ./usr/share/doc/garagem22/copyright"
expected="$expected ./usr/share/applications/garagem22.desktop ./usr/share/icons/hicolor/256x256/apps/garagem22.png"
expected="$expected ./usr/share/icons/hicolor/48x48/apps/garagem22.png"
if [ "$has_server" = yes ]; then
  expected="$expected ./usr/share/man/man6/garagem22-server.6.gz ./usr/lib/systemd/system/garagem22-server.service"
fi
for f in $expected; do
  grep -qx "$f" "$work/files" || fail "the package lacks $f"
done

root=$work/root
dpkg-deb -x "$deb" "$root"
out=$("$root/usr/bin/garagem22" --version)
[ "$out" = "garagem22 $version" ] || fail "--version printed '$out'"
"$root/usr/bin/garagem22" --help | grep -q -- '--version' || fail "--help does not list --version"
data=$(mktemp -d -p "$work")
HOME=$work XDG_CACHE_HOME=$work/cache "$root/usr/bin/garagem22" --headless --script "$src/tests/app/first_session.g22" \
  --data-dir "$data" >"$work/script.log" 2>&1 || {
  tail -n 20 "$work/script.log"
  fail "the unpacked game did not run the first session's script"
}
[ -s "$data/prefs.sqlite" ] || fail "the unpacked game wrote no save into its data directory"

# The icon is a square PNG of the size its folder names, and not a blank one.
if command -v convert >/dev/null; then
  icon=$root/usr/share/icons/hicolor/256x256/apps/garagem22.png
  [ "$(convert "$icon" -format '%wx%h' info:)" = "256x256" ] || fail "the 256 px icon is not 256x256"
  sd=$(convert "$icon" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  awk -v s="$sd" 'BEGIN { exit !(s > 0.1) }' || fail "the icon is nearly one flat colour (deviation $sd)"
fi
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/garagem22.desktop" || fail "the desktop entry does not validate"
fi
if command -v groff >/dev/null; then
  for page in "$root"/usr/share/man/man6/*.6.gz; do
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
  done
fi

if [ "$has_server" = yes ]; then
  out=$("$root/usr/bin/garagem22-server" --version)
  echo "$out" | grep -q "garagem22-server" || fail "garagem22-server --version printed '$out'"
  # The unpacked server comes up on free ports and says where it listens.
  "$root/usr/bin/garagem22-server" --backend-port 0 --relay-port 0 --data-dir "$work/server" >"$work/server.log" 2>&1 &
  server=$!
  i=0
  until grep -q "backend listening" "$work/server.log" || [ $i -ge 200 ] || ! kill -0 $server 2>/dev/null; do
    sleep 0.1
    i=$((i + 1))
  done
  kill $server 2>/dev/null || true
  wait $server 2>/dev/null || true
  grep -q "backend listening" "$work/server.log" || { cat "$work/server.log"; fail "the unpacked server did not start"; }
  unit=$root/usr/lib/systemd/system/garagem22-server.service
  grep -q '^User=garagem22-server' "$unit" || fail "the unit does not run the server as its own user"
  grep -q '^StateDirectory=garagem22-server' "$unit" || fail "the unit keeps no store under /var/lib"
  grep -q '^ExecStart=/usr/bin/garagem22-server ' "$unit" || fail "the unit starts $(grep ExecStart "$unit")"
  # systemd's own check of the unit, with the program where this scratch root has it.
  if command -v systemd-analyze >/dev/null; then
    mkdir -p "$work/unit"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/unit/garagem22-server.service"
    report=$(systemd-analyze verify --man=no "$work/unit/garagem22-server.service" 2>&1) && [ -z "$report" ] ||
      fail "systemd-analyze: $report"
  fi
  dpkg-deb -e "$deb" "$work/control"
  sh -n "$work/control/postinst" || fail "postinst does not parse"
fi
echo "package ok: $(basename "$deb"), $(wc -l <"$work/files") entries, server: $has_server"
echo "Depends: $depends"
