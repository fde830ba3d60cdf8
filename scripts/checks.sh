#!/usr/bin/env bash
# The project's own checks: the page's import rule (dependency-cruiser), ESLint, Prettier,
# clang-format and shellcheck. With --fix it formats instead: ESLint's fixes, then Prettier, then
# clang-format (shellcheck fixes nothing).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=node_modules/.bin
root_configs=(eslint.config.js vite.config.ts .dependency-cruiser.cjs)
lint_paths=(web tests/e2e tests/scripts bench scripts "${root_configs[@]}")
# Prettier also keeps the JSON settings in its form.
prettier_paths=("${lint_paths[@]}" package.json tsconfig.json .prettierrc.json)
shell_files=(scripts/*.sh bench/*.sh tests/e2e/*.sh .ci/run)
mapfile -t cxx_files < <(find src tests/native tools bench -type f \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) | sort)
# Content, not modification time: a fresh checkout or a branch switch touches every file. The
# cache keys on a file's own content, so a type-aware finding caused by a change in another file
# shows once the file itself changes, or without the cache (CI starts without one).
eslint_cache=(--cache --cache-strategy content --cache-location node_modules/.cache/eslint/)
prettier_cache=(--cache --cache-strategy content)

for tool in clang-format shellcheck; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install $tool" >&2
    exit 1
  fi
done

if [[ "${1:-}" == "--fix" ]]; then
  "$bin/eslint" "${eslint_cache[@]}" --fix "${lint_paths[@]}"
  "$bin/prettier" "${prettier_cache[@]}" --write --log-level warn "${prettier_paths[@]}"
  clang-format -i "${cxx_files[@]}"
  exit 0
fi

# The five run side by side; each one's output is shown whole, in a fixed order.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$bin/depcruise" web --config .dependency-cruiser.cjs >"$out/imports" 2>&1 &
imports=$!
"$bin/eslint" "${eslint_cache[@]}" --max-warnings 0 "${lint_paths[@]}" >"$out/eslint" 2>&1 &
eslint=$!
"$bin/prettier" "${prettier_cache[@]}" --check --log-level warn "${prettier_paths[@]}" >"$out/prettier" 2>&1 &
prettier=$!
clang-format --dry-run -Werror "${cxx_files[@]}" >"$out/clang-format" 2>&1 &
clang=$!
# -x follows the files the scripts source, as they name them from the project's root.
shellcheck -x "${shell_files[@]}" >"$out/shellcheck" 2>&1 &
shell=$!

failed=()
for check in imports:$imports eslint:$eslint prettier:$prettier clang-format:$clang shellcheck:$shell; do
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
