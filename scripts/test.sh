#!/usr/bin/env bash
# Runs every test: native suites under the sanitizers, the front-end's type check and
# unit tests, then the end-to-end suites against the real binary under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --test
source scripts/node-env.sh
qel_node_use
jobs="$(nproc)"

echo "== native tests"
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQEL_SANITIZE=ON -DQEL_BUILD_APP=OFF
cmake --build build-test -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-test --output-on-failure -j"$jobs"

echo "== front-end type check and unit tests"
npx vue-tsc --noEmit -p tsconfig.json
bash scripts/checks.sh
npx vitest run
node --test tests/scripts/*.test.mjs

echo "== end-to-end tests"
cmake -S . -B build-e2e -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQEL_AUTOMATION=ON -DQEL_BUILD_TESTS=OFF
cmake --build build-e2e -j"$jobs"
QEL_APP="$PWD/build-e2e/qel-tools" xvfb-run -a -s "-screen 0 1600x1200x24" \
  node --test --test-concurrency=1 tests/e2e/*.test.mjs
