#!/bin/sh
# Installs everything Sorvane needs to build, run and test on Debian 12 (run as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
pkgs="cmake ninja-build g++ pkg-config qt6-base-dev qt6-base-dev-tools libgl1-mesa-dev \
  nlohmann-json3-dev libssl-dev openssl yt-dlp ffmpeg \
  fonts-roboto fonts-noto-core fonts-dejavu-core fonts-noto-color-emoji \
  xvfb xauth imagemagick xdg-utils dbus procps ca-certificates"
missing=""
for p in $pkgs; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends $missing
fi
