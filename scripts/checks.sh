#!/usr/bin/env bash
# The project's own checks: the page's import rule (dependency-cruiser), ESLint, Prettier and
# clang-format. With --fix it formats instead: ESLint's fixes, then Prettier, then clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=node_modules/.bin
script_dirs=(web tests/e2e bench)
mapfile -t cxx_files < <(find src tests/native tools bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
# Content, not modification time: a fresh checkout or a branch switch touches every file.
eslint_cache=(--cache --cache-strategy content --cache-location node_modules/.cache/eslint/)
prettier_cache=(--cache --cache-strategy content)

if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing: apt-get install clang-format" >&2
  exit 1
fi

if [[ "${1:-}" == "--fix" ]]; then
  "$bin/eslint" "${eslint_cache[@]}" --fix "${script_dirs[@]}"
  "$bin/prettier" "${prettier_cache[@]}" --write --log-level warn "${script_dirs[@]}"
  clang-format -i "${cxx_files[@]}"
  exit 0
fi

# The four run side by side; each one's output is shown whole, in a fixed order.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$bin/depcruise" web --config .dependency-cruiser.cjs >"$out/imports" 2>&1 &
imports=$!
"$bin/eslint" "${eslint_cache[@]}" --max-warnings 0 "${script_dirs[@]}" >"$out/eslint" 2>&1 &
eslint=$!
"$bin/prettier" "${prettier_cache[@]}" --check --log-level warn "${script_dirs[@]}" >"$out/prettier" 2>&1 &
prettier=$!
clang-format --dry-run -Werror "${cxx_files[@]}" >"$out/clang-format" 2>&1 &
clang=$!

failed=()
for check in imports:$imports eslint:$eslint prettier:$prettier clang-format:$clang; do
  name="${check%%:*}"
  if wait "${check##*:}"; then
    echo "-- $name: ok"
  else
    echo "-- $name: FAILED"
    cat "$out/$name"
    failed+=("$name")
  fi
done
if ((${#failed[@]})); then
  echo "checks failed: ${failed[*]}" >&2
  [[ " ${failed[*]} " == *" prettier "* || " ${failed[*]} " == *" clang-format "* ]] &&
    echo "npm run format fixes the formatting" >&2
  exit 1
fi
