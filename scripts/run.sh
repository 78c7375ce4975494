#!/bin/sh
# Installs what is missing, builds Sorvane and starts it (an optional start URL is passed on).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target sorvane
# The resource folder is the working directory: the icon and logo are looked up there.
cd resources
exec ../build/sorvane "$@"
