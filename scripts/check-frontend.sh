#!/bin/sh
# The desktop front end (src/app) is a platform backend and a renderer, nothing of the game's: it may include
# the engine's headers and the scene's entry point only, and it names no game component in a string (it
# reaches the game through the engine's UI and input models). Exits 1 with the offending lines.
# usage: check-frontend.sh [SOURCE_ROOT]
set -eu
root=${1:-$(dirname "$0")/..}
app="$root/src/app"
status=0

# Allowed: engine/*, app/*, the scene's entry point, and the car's drawn state that the scene renderer reads
# (the physics layer's vehicle, until the car's look has a model of its own in the engine).
bad=$(grep -n '#include "' "$app"/*.cpp "$app"/*.h |
  grep -v -e '#include "engine/' -e '#include "app/' -e '#include "scene/Session.h"' \
    -e '#include "physics/VehicleController.h"' || true)
if [ -n "$bad" ]; then
  echo "src/app includes a header of the game's layers:"
  echo "$bad"
  status=1
fi

# Every component class of the layers above the engine, by the name it registers.
names=$(grep -rhoE 'G22_COMPONENT\([A-Za-z_0-9]+\)' "$root/src/game" "$root/src/scene" "$root/src/services" \
  "$root/src/physics" | sed -E 's/G22_COMPONENT\((.*)\)/\1/' | sort -u)
for n in $names; do
  hits=$(grep -n "\"$n\"" "$app"/*.cpp "$app"/*.h || true)
  if [ -n "$hits" ]; then
    echo "src/app names the component $n in a string:"
    echo "$hits"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "src/app: engine and scene entry point only, no component names"
exit "$status"
