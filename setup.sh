#!/usr/bin/env bash
# Installs what zevra needs on Debian 12, then builds it (and its tests) in ./build.
set -euo pipefail
cd "$(dirname "$0")"
# libqt6sql6-sqlite stays while the backup check and the tests' fixtures use QtSql.
pkgs=(qt6-base-dev libsqlite3-dev libqt6sql6-sqlite qt6-webengine-dev libsodium-dev
      fonts-liberation cmake ninja-build g++ pkg-config poppler-utils xvfb xauth libbenchmark-dev libgl-dev
      qt6-image-formats-plugins unrtf clang-format dbus-x11 at-spi2-core python3-pyatspi xdotool
      imagemagick libcups2-dev cups-daemon cups-client)
missing=()
for p in "${pkgs[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
# ZEVRA_WERROR=ON in the environment makes every warning an error (CI sets it).
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZEVRA_WERROR="${ZEVRA_WERROR:-OFF}" >/dev/null
cmake --build build -j"$(nproc)"
