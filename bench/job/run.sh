#!/usr/bin/env bash
# Builds the job benchmark (Release) and runs it once (three rounds by default). Any user can run it;
# the build folder and the generated files stay out of the source tree's way.
#   BUILD_DIR  build folder (default: build-bench)
#   arguments  passed to job_bench: [--vouchers N] [--rounds N] [--dir FOLDER] [--keep]
#              (without --dir: a fresh folder under /dev/shm when there is one, else under /tmp)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed beside the job (apt-get install sqlite3)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target job_bench vesk_W7_Sqlserver_Copy
# Both the job and the shell write their tables into one folder; a memory-backed one keeps the
# disk's sync times, which vary widely from run to run, out of the comparison.
args=("$@")
if [[ " $* " != *" --dir "* ]] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  args+=(--dir "$(mktemp -d /dev/shm/vesk-job-bench-XXXXXX)")
fi
exec "$build/bin/job_bench" "${args[@]}"
