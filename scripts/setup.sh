#!/usr/bin/env bash
# Installs what the build needs from Debian and builds into build/.
# The program folder (Velmor, Sondrel, DBFile/...) is build/program.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

# fonts-dejavu-core: the fallback for Verdana, Tahoma and MS Sans Serif.
# libxcb1-dev: the dialogs write their window-manager hints themselves.
# pipewire, wireplumber, pipewire-pulse, dbus: the sound tests also run on a
# PipeWire server of their own, whose session manager needs a session bus
# (dbus-run-session). libfaketime: tests that run the runner on a clock of
# their own.
PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libsqlcipher-dev libgsf-1-dev
          libsodium-dev libsndfile1-dev libsoxr-dev libpulse-dev pulseaudio pulseaudio-utils sox fonts-dejavu-core libxcb1-dev
          pipewire wireplumber pipewire-pulse dbus libfaketime)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)"
