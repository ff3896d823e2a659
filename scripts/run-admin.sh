#!/usr/bin/env bash
# Sets up, creates the delivered database in the program folder if it is
# missing, and starts the administration program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
PROGRAM=build/program
mkdir -p "$PROGRAM/DBFile" "$PROGRAM/Inifile" "$PROGRAM/Walpaper" "$PROGRAM/DBExcel"
"$PROGRAM/velmor-createdb" --if-missing
if [ -x "$PROGRAM/Velmor" ]; then
  exec "$PROGRAM/Velmor"
else
  echo "The database is ready in $PROGRAM/DBFile; the administration program is not built yet."
fi
