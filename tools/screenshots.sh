#!/usr/bin/env bash
# Screenshots of every window of Velmor and Sondrel under a real X server with
# a window manager (Xvfb + openbox), for a person to look at. Not run by CI.
#
#   bash tools/screenshots.sh [output folder]      (default build/screenshots)
#
# Needs: xvfb openbox xdotool imagemagick x11-utils (apt-get install them).
# The programs run from a scratch copy of build/program: Velmor as a client of
# a fresh database (so no share is made), Sondrel beside that database.
# Each window's frame hints (_MOTIF_WM_HINTS), the actions the window manager
# allows and the window's place go to windows.txt beside the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
OUT="$(realpath -m "${1:-build/screenshots}")"
DISPLAY_NUM="${VELMOR_SHOT_DISPLAY:-:95}"
PROGRAM=build/program
for tool in Xvfb openbox xdotool import xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (apt-get install xvfb openbox xdotool imagemagick x11-utils)"; exit 1; }
done
[ -x "$PROGRAM/Velmor" ] || { echo "build first: bash scripts/setup.sh"; exit 1; }

mkdir -p "$OUT"
WORK="$(mktemp -d)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT

# Runner folder: Sondrel with the database beside it. Admin folder: Velmor,
# pointed at that database by its configuration file.
mkdir -p "$WORK/runner/DBFile" "$WORK/admin/Inifile" "$WORK/admin/Walpaper"
cp "$PROGRAM/Sondrel" "$WORK/runner/"
cp "$PROGRAM/Velmor" "$WORK/admin/"
"$PROGRAM/velmor-createdb" --out "$WORK/runner/DBFile/DBVelmor2010.mdb" >/dev/null
printf '[Lokasi]\nDBFile=%s\n' "$WORK/runner/DBFile/DBVelmor2010.mdb" > "$WORK/admin/Inifile/inifile.ini"

export DISPLAY="$DISPLAY_NUM"
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 & PIDS+=($!)
sleep 1
openbox >/dev/null 2>&1 & PIDS+=($!)
sleep 1
: > "$OUT/windows.txt"

shot() { sleep 0.8; import -window root "$OUT/$1.png"; }
# Waits for a window titled $1 and notes its hints and place.
note() {
  local id=""
  for _ in $(seq 1 50); do id="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | tail -1)" && [ -n "$id" ] && break; sleep 0.2; done
  [ -n "$id" ] || { echo "no window: $1" | tee -a "$OUT/windows.txt"; return 1; }
  sleep 0.5
  {
    echo "== $1"
    xprop -id "$id" _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS _NET_FRAME_EXTENTS
    xwininfo -id "$id" | grep -E "Absolute|Width|Height"
  } >> "$OUT/windows.txt"
  WIN="$id"
}
click() { xdotool mousemove "$1" "$2" click 1; sleep 0.6; }
key() { xdotool key --clearmodifiers "$@"; sleep 0.5; }

(cd "$WORK/admin" && exec ./Velmor) >/dev/null 2>&1 & PIDS+=($!)
note "Velmor - Administrasi Bel Sekolah" || true
shot 01-main
# Login (System page, second button), as the delivered first user.
click 55 100
note "Login"; shot 02-login
key alt+F4; note "Login" && echo "   (still open after Alt+F4)" >> "$OUT/windows.txt"
xdotool type --delay 50 admin; key Return
xdotool type --delay 50 admin; key Return
sleep 1; shot 03-after-login

open_page() { click "$1" 40; }            # ribbon tab
open_button() { click "$1" 100; }          # ribbon button on the page
close_dialog() { key alt+k; }

open_page 157; open_button 55;  note "Master Kategori"; shot 10-master-kategori
# The window manager's close does nothing on a dialog.
key alt+F4; note "Master Kategori" && echo "   (still open after Alt+F4)" >> "$OUT/windows.txt"
# A minimise from the window manager is undone; the main window stays too.
xdotool windowminimize "$WIN"; sleep 1.5
xprop -id "$WIN" WM_STATE | sed -n 2p | sed 's/^/   after minimise: /' >> "$OUT/windows.txt"
shot 14-after-minimise
close_dialog
open_button 160; note "Master Jam"; shot 11-master-jam; close_dialog
open_button 265; note "Input Jam"; shot 12-input-jam; close_dialog
# Second showing of the same window: centred as the first.
open_button 265; note "Input Jam"; shot 13-input-jam-again; close_dialog
open_page 228; open_button 55; note "Set Jam Aktif"; shot 20-set-aktif; close_dialog
open_page 298; open_button 55; note "Set Walpaper"; shot 30-walpaper; close_dialog
open_button 55; note "Set Walpaper"; shot 31-walpaper-again; close_dialog
open_button 160; note "Otoritas User"; shot 32-otoritas-user; close_dialog
open_button 265; note "Identitas"; shot 33-identitas; close_dialog
open_button 265; note "Identitas"; shot 34-identitas-again; close_dialog
open_page 359; open_button 55; note "Info" || true; shot 40-info; key Return

# A message box: the question before the program ends.
xdotool search --name "^Velmor" windowactivate 2>/dev/null || true
key alt+F4; note "Confirm" || true; shot 50-question; key n

# The runner, small and then wide.
(cd "$WORK/runner" && exec ./Sondrel) >/dev/null 2>&1 & PIDS+=($!)
RUNNER_PID=$!
note "Corvane"; shot 60-runner-small
RUNNER="$WIN"
xdotool windowactivate "$RUNNER"; sleep 0.3
xdotool mousemove --window "$RUNNER" 100 199 click 1; sleep 0.5
note "Corvane"; shot 61-runner-wide
# The window manager's close (Alt+F4, the title bar, a taskbar) ends the
# runner as "Keluar" does.
xdotool windowactivate "$RUNNER"; sleep 0.3
key alt+F4
for _ in $(seq 1 50); do kill -0 "$RUNNER_PID" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$RUNNER_PID" 2>/dev/null; then echo "   (runner still running after Alt+F4)"; else echo "   (runner ended by Alt+F4)"; fi >> "$OUT/windows.txt"

echo "pictures and windows.txt in $OUT"
