#!/usr/bin/env bash
# The sample run: builds the host program, the plug-in and the instance library (Release, into
# build/), writes a sample accounting database and a fresh embedded server folder, points the
# instance library at that server, runs the host program on the sample, and prints the log entries
# of the run, the connection string it received and the rows of the four tables the plug-in built,
# read back from the attached data file with the sqlite3 shell. It says whether the build holds the
# X11 window back-end.
#   VOUCHERS  voucher rows of the sample (default 10000)
#   BUILD_DIR build folder (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF -DVESK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target vesk-host vesk_W7_Sqlserver_Copy Vandrel make-sample-db
if grep -q '^VESK_X11_BACKEND_BUILT:INTERNAL=ON$' "$build/CMakeCache.txt"; then
  echo "X11 window back-end: built (the job window shows on the display that DISPLAY names)"
else
  echo "X11 window back-end: not built (libx11-dev, libxft-dev or libfontconfig-dev was missing)"
fi

run=$(cd "$build" && pwd)/sample-run
rm -rf "$run"
mkdir -p "$run/host-work/TempLateTemp" "$run/server"
"$build/bin/make-sample-db" --vouchers "${VOUCHERS:-10000}" "$run/sample.db"
echo "sample database: $run/sample.db"

export VANDREL_CONNECTION="Provider=EmbeddedSqlServer;Data Source=$run/server;Initial Catalog=master"
set +e
"$build/bin/vesk-host" --log "$run/host.log" "$run/host-work/" "$run/sample.db" >"$run/host.out"
status=$?
set -e
# The log entries, then the result on the last line.
sed '$d' "$run/host.out"
echo "connection string: $(tail -n 1 "$run/host.out")"
if [ "$status" -ne 0 ]; then
  echo "the job failed (vesk-host exit $status); host log: $run/host.log" >&2
  exit "$status"
fi

data_file="$run/host-work/TempLateTemp/SqlCopy.Tmp"
echo "attached data file: $data_file"
for table in PZ vesk_J4_aidInfo vesk_J4_aidVou vesk_J4_aidBal; do
  printf '  %-16s %s rows\n' "$table" "$(sqlite3 -readonly "$data_file" "select count(*) from $table")"
done
