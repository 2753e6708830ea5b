#!/usr/bin/env bash
# Builds the benchmarks and runs them; each prints its figures and ratios. Not part of the tests.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh libbenchmark-dev
bash scripts/build.sh build-bench -DRAZ_BENCH=ON -DRAZ_TESTS=ON -DCMAKE_BUILD_TYPE=Release
for b in build-bench/bench/*_bench; do
  [ -x "$b" ] || continue
  echo "=== $(basename "$b")"
  "$b"
done
echo "=== relaunch of the working process"
testing/sandbox/sandbox.sh --exe build-bench/razuzirovoruza --init build-bench/sandbox_init \
  --frameworks build-bench/Frameworks -- bench/relaunch_scenario.sh
