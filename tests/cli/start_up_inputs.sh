#!/usr/bin/env bash
# The game binary meeting odd command lines, config files and data directories: each one ends in a clear
# message and the exit code that goes with it, or in a fallback that the log names — never a hang or an abort.
# Usage: start_up_inputs.sh GAME_BINARY
set -u
game=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fails=0
printf 'run 0.1\n' >"$work/ok.g22"
printf '# only a comment\n\n' >"$work/empty.g22"
mkdir "$work/adir"

# expect CODE TEXT -- ARGS...: runs the game (20 s at most) and checks its exit code and that TEXT is in
# what it wrote on stdout, stderr or its log.
expect() {
  local code=$1 text=$2
  shift 3
  local out="$work/out.txt"
  timeout 20 "$game" "$@" >"$out" 2>&1
  local got=$?
  if [ "$got" != "$code" ] || ! grep -qF -- "$text" "$out"; then
    echo "FAIL: garagem22 $* -> exit $got (want $code), wanted \"$text\" in:"
    head -5 "$out"
    fails=$((fails + 1))
  fi
}

expect 2 "it is a directory" -- --headless --script "$work/adir"
expect 2 "it is not a regular file" -- --headless --script /dev/null
expect 2 "it holds no command" -- --headless --script "$work/empty.g22"
expect 2 "+set needs NAME VALUE, got only r_width" -- --headless +set r_width
expect 2 "--script needs a value" -- --headless --script
expect 2 "--set needs NAME=VALUE" -- --headless --set r_width --script "$work/ok.g22"

# Config files that are no plain file are left unread, with a log line, and the game starts.
mkdir "$work/fifo" "$work/zero" "$work/loop" "$work/bom"
mkfifo "$work/fifo/garagem22.cfg"
ln -s /dev/zero "$work/zero/garagem22.cfg"
ln -s loop2 "$work/loop/garagem22.cfg"
ln -s garagem22.cfg "$work/loop/loop2"
expect 0 "garagem22.cfg is not a regular file; using the defaults" -- --headless --script "$work/ok.g22" --data-dir "$work/fifo"
expect 0 "garagem22.cfg is not a regular file; using the defaults" -- --headless --script "$work/ok.g22" --data-dir "$work/zero"
expect 0 "Too many levels of symbolic links; using the defaults" -- --headless --script "$work/ok.g22" --data-dir "$work/loop"

# A byte-order mark before the first setting is not part of its name.
printf '\xEF\xBB\xBFads_fillRate 0.25\n' >"$work/bom/garagem22.cfg"
expect 0 "all held" -- --headless --script "$work/ok.g22" --data-dir "$work/bom"
if grep -q "config:" "$work/bom/garagem22.log"; then
  echo "FAIL: the byte-order mark spoiled the first config line:"; grep "config:" "$work/bom/garagem22.log"
  fails=$((fails + 1))
fi

# Data directories that cannot be made: the game plays without saving and says so.
long=$(printf 'x%.0s' $(seq 300))
expect 0 "File name too long; the game is played without saving" -- --headless --script "$work/ok.g22" --data-dir "$work/$long"
touch "$work/afile"
expect 0 "the game is played without saving" -- --headless --script "$work/ok.g22" --data-dir "$work/afile/data"

if [ "$fails" -ne 0 ]; then
  echo "$fails start-up case(s) failed"
  exit 1
fi
echo "start-up inputs: all held"
