#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a while.
#   bash scripts/fuzz.sh [seconds per target, default 30] [target ...]
# Without target names every fuzz_* target of fuzz/ runs. Each target keeps its corpus in
# build-fuzz/corpus/<target>/, so later runs start where earlier ones stopped; a crashing input
# is saved as build-fuzz/artifacts/<target>-crash-<sha1>.
set -euo pipefail

seconds="${1:-30}"
shift || true
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build-fuzz"

bash "$root/scripts/deps.sh" clang libclang-rt-14-dev

# Coverage and sanitizers in the project's libraries too, not only in the fuzz entry points:
# the parsers under test live there. Optimised a little, with asserts kept.
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja \
  -DRAZ_FUZZ=ON -DRAZ_TESTS=OFF -DRAZ_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE= \
  -DCMAKE_C_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-O1 -g -fsanitize=fuzzer-no-link" >/dev/null

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(sed -n 's/^add_executable(\(fuzz_[A-Za-z0-9_]*\).*/\1/p' \
    "$root"/fuzz/*.cmake | sort)
fi
cmake --build "$build" --target "${targets[@]}"

# The configuration code takes its lock file under the executable's directory.
mkdir -p "$build/fuzz/conf" "$build/artifacts"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz: $target for ${seconds}s"
  if ! "$build/fuzz/$target" "$corpus" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-"; then
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $build/artifacts/)" >&2
  exit 1
fi
echo "fuzz: all ${#targets[@]} targets ran ${seconds}s without a finding"
