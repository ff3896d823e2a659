#!/usr/bin/env bash
# Sets up, builds and runs every test. Sound tests need a sound server: a
# PulseAudio daemon with a null sink is started for them, and stopped after.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

export XDG_RUNTIME_DIR
XDG_RUNTIME_DIR="$(mktemp -d)"
chmod 700 "$XDG_RUNTIME_DIR"
PULSE_STARTED=""
if command -v pulseaudio >/dev/null; then
  if pulseaudio -D --system=false --exit-idle-time=-1 --disallow-exit --log-target=stderr 2>/dev/null; then
    PULSE_STARTED=1
    for _ in $(seq 1 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl load-module module-null-sink sink_name=bell >/dev/null
    pactl set-default-sink bell
    export VELMOR_TEST_SINK=bell
  fi
fi
cleanup() {
  if [ -n "$PULSE_STARTED" ]; then pulseaudio --kill 2>/dev/null || true; fi
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT

cd build
ctest --output-on-failure -j "$(nproc)"
