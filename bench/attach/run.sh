#!/usr/bin/env bash
# sp_attach_db's checks beside SQLite's quick check, on a generated database of about 1.1 GiB.
#   BUILD_DIR  build folder (default: build-bench)
#   VOUCHERS   voucher rows of the generated database (default: 16000000)
#   ROUNDS     rounds (default: 5)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target attach_bench make-sample-db
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/bin/make-sample-db" --vouchers "${VOUCHERS:-16000000}" "$scratch/acc.db"
"$build/bin/attach_bench" "$scratch/acc.db" "${ROUNDS:-5}"
