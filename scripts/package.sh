#!/usr/bin/env bash
# Builds the Debian package into build/ (installing what the build needs) and prints its path.
# With --try-install, as root on a throwaway machine: removes every build package again, installs the .deb
# with apt (which must find every library it needs on its own) and starts what it installed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
(cd build && cpack -G DEB >/dev/null)
deb=$(ls "$PWD"/build/garagem22_*.deb | head -n 1)
echo "$deb"
[ "${1:-}" = "--try-install" ] || exit 0

mapfile -t buildPackages < <(sed -n '/^packages=(/,/^)/p' scripts/install-deps.sh | sed '1d;$d' | tr ' ' '\n' | grep .)
# The checkout's own clone, cmake's cache and the script stay; the packages that built them go.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q --autoremove "${buildPackages[@]}" >/dev/null
echo "left after removing the build packages: $(dpkg-query -W -f='${Package}\n' | wc -l) packages"
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >/dev/null
echo "installed: $(dpkg-query -W -f='${Package} ${Version}' garagem22)"
echo "Depends: $(dpkg-query -W -f='${Depends}' garagem22)"
garagem22 --version
data=$(mktemp -d)
garagem22 --headless --script tests/app/first_session.g22 --data-dir "$data" >"$data/script.txt" 2>&1 ||
  { tail -n 20 "$data/script.txt"; exit 1; }
echo "headless script: $(tail -n 1 "$data/script.txt")"
if command -v garagem22-server >/dev/null; then
  garagem22-server --version
  getent passwd garagem22-server
  ls -ld /var/lib/garagem22-server
  # Free ports: the machine's network may be shared with others.
  timeout 3 garagem22-server --backend-port 0 --relay-port 0 --data-dir "$data/server" >"$data/server.txt" 2>&1 || true
  grep -i "listening" "$data/server.txt" || { cat "$data/server.txt"; exit 1; }
fi
echo "man: $(ls /usr/share/man/man6/garagem22*); desktop: $(ls /usr/share/applications/garagem22.desktop)"
