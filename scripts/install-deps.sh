#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run twice.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/node-env.sh

packages=(
  cmake g++ make pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev nlohmann-json3-dev libfmt-dev
  libgtest-dev libgmock-dev googletest
  fonts-wqy-microhei
  # Without the accessibility bus GTK waits for one at start where no session bus runs.
  at-spi2-core
)
if [[ "${1:-}" == "--test" ]]; then
  packages+=(xvfb xauth webkit2gtk-driver xdotool socat util-linux mount lrzsz clang-format shellcheck)
fi
# Debian's Node is older than the build needs; its npm serves only to fetch the pinned Node
# when no npm runs here at all.
if ! qel_node_use && ! npm --version >/dev/null 2>&1; then
  packages+=(npm)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  rc=0
  {
    $sudo apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  } || rc=$?
  if ((rc != 0)); then
    echo "apt-get could not install: ${missing[*]} (it needs root or sudo, and Debian's package archive)." >&2
    # Without npm there is no way to the pinned Node either: say which one the build needs.
    if [[ " ${missing[*]} " == *" npm "* ]]; then qel_node_explain; fi
    exit "$rc"
  fi
fi

if ! qel_node_use; then
  if ! qel_node_fetch || ! qel_node_use; then
    qel_node_explain
    exit 1
  fi
fi

if [[ ! -d node_modules ]] || [[ package-lock.json -nt node_modules/.package-lock.json ]]; then
  npm ci --no-audit --no-fund
fi
