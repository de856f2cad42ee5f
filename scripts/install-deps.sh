#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the game need; silent when they are already there.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  libssl-dev libsqlite3-dev libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev
  libsdl2-dev libglew-dev libgles-dev libgl1-mesa-dri libstb-dev fonts-dejavu-core
  xvfb xauth imagemagick
  clang libclang-rt-14-dev
  libenet-dev libcpp-httplib-dev nlohmann-json3-dev libpq-dev postgresql-15 wrk
  dpkg-dev file desktop-file-utils aapt android-framework-res default-jdk-headless
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -q >/dev/null
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
