#!/usr/bin/env bash
# Builds and runs the working-copy benchmark: CopySourceFile through the job window beside
# `dd bs=1025` and `cp` on a 1 GiB source, then its peak memory for a 1 GiB and a 4 GiB source.
#   BUILD_DIR   build folder (default: build-bench)
#   BENCH_DIR   where the source and the copies go (default: the system's temporary folder);
#               it needs about 6 GiB free
# Further arguments go to the benchmark (--size-mib, --rounds, --large-gib, --dir).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target copy_bench
exec "$build/bin/copy_bench" --dir "${BENCH_DIR:-${TMPDIR:-/tmp}}" "$@"
