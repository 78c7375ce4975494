#!/bin/sh
# Runs the start-up benchmark several times for Sorvane and for the minimal Qt window, and prints
# the median and spread of each. Usage: bench/startup.sh [runs] (needs a built tree in build/).
set -eu
cd "$(dirname "$0")/.."
runs=${1:-15}
bin=build/bench/bench_startup
[ -x "$bin" ] || { echo "build first: cmake --build build --target bench_startup" >&2; exit 1; }
if [ -z "${DISPLAY:-}" ]; then
  Xvfb :97 -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb' EXIT
  export DISPLAY=:97
  sleep 1
fi
export LOCALAPPDATA="$(mktemp -d)" SORVANE_SERVER_URL=http://127.0.0.1:9
measure() {
  for i in $(seq "$runs"); do
    BENCH_T0=$(date +%s%N) "$bin" "$@" 2>/dev/null
  done
}
summary() {
  sort -n | awk '{v[NR]=$1} END {printf "median %.1f  min %.1f  max %.1f  (n=%d)\n", v[int((NR+1)/2)], v[1], v[NR], NR}'
}
cd resources
minimal=$(cd .. && measure --minimal)
full=$(cd .. && measure)
echo "minimal window  first paint ms: $(echo "$minimal" | awk '{print $2}' | summary)"
echo "minimal window  peak RSS MB:    $(echo "$minimal" | awk '{print $4}' | summary)"
echo "Sorvane         first paint ms: $(echo "$full" | awk '{print $2}' | summary)"
echo "Sorvane         peak RSS MB:    $(echo "$full" | awk '{print $4}' | summary)"
