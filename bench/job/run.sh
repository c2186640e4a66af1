#!/usr/bin/env bash
# Builds the job benchmark (Release) and runs it (three rounds by default) twice: in a memory-backed
# folder (/dev/shm) and in a folder on the disk, since a user's disk pays for the commits' syncs.
# Any user can run it; the build folder and the generated files stay out of the source tree's way.
#   BUILD_DIR  build folder (default: build-bench)
#   DISK_DIR   the folder on the disk (default: the build folder)
#   arguments  passed to job_bench: [--vouchers N] [--rounds N] [--dir FOLDER] [--keep]
#              (with --dir: that folder only)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
command -v sqlite3 >/dev/null || { echo "the sqlite3 shell is needed beside the job (apt-get install sqlite3)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time measures the shell's peak memory (apt-get install time)" >&2; exit 1; }
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target job_bench vesk_W7_Sqlserver_Copy
if [[ " $* " == *" --dir "* ]]; then
  exec "$build/bin/job_bench" "$@"
fi
status=0
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  echo "== in memory (/dev/shm)"
  "$build/bin/job_bench" "$@" --dir "$(mktemp -d /dev/shm/vesk-job-bench-XXXXXX)" || status=1
fi
disk=$(cd "${DISK_DIR:-$build}" && pwd)
echo "== on the disk ($disk)"
"$build/bin/job_bench" "$@" --dir "$(mktemp -d "$disk/vesk-job-bench-XXXXXX")" || status=1
exit $status
