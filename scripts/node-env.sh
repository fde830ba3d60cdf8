# shellcheck shell=bash
# Sourced by the scripts that run node or npm. The Node they use must meet every engines.node
# recorded in package-lock.json (scripts/node-fits.cjs checks): the machine's own when it does,
# otherwise the release pinned here, which qel_node_fetch unpacks into .tools/.

qel_node_version=24.24.0
qel_npm_version=11.21.3 # the npm this Node release ships; the registry's Node package has none
# The registry's dist.integrity of each package: a download that does not match is never run.
qel_npm_integrity=sha512-5Cf+jE+XctbhH/zjOOqXC+ity7eec/Tkk4Ql38tf6w+1htp2wYPHmE4c1R1Es3DY227Ac14+SLrlYJwkBicbTg==

qel_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
case "$(uname -m)" in
  x86_64)
    qel_node_arch=x64
    qel_node_integrity=sha512-xYN4A7XAcYxmqIBttSk7fqc+bJzsZoID7vOkRt0Q15P21Sjc9NdoOQWk94YYs8LQNaCUhN7P0Kz0quC7Q6+/TA==
    ;;
  aarch64 | arm64)
    qel_node_arch=arm64
    qel_node_integrity=sha512-pxQg6NSyNSbDkc/kp1M+AiVWL5piml+GwA7qVlho/cwdJ/7EHbxWGlyM4rnaDtsSN6opRIRQb3mt0tzoslDotQ==
    ;;
  *) qel_node_arch="" qel_node_integrity="" ;;
esac
qel_node_home="$qel_root/.tools/node-v$qel_node_version-linux-$qel_node_arch"

# The node on PATH, with an npm beside it, meets the lock.
qel_node_fits() {
  command -v node >/dev/null && command -v npm >/dev/null &&
    node "$qel_root/scripts/node-fits.cjs" "$qel_root/package-lock.json" 2>/dev/null
}

# Keeps a Node that fits, else puts the unpacked pinned one first; fails when neither is there.
qel_node_use() {
  qel_node_fits && return 0
  [[ -x "$qel_node_home/bin/node" ]] || return 1
  PATH="$qel_node_home/bin:$PATH"
  export PATH
  qel_node_fits
}

# Says which Node the lock needs and which one this machine has.
qel_node_explain() {
  local found=none
  command -v node >/dev/null && found="$(node --version 2>/dev/null || echo "$(command -v node), which does not run")"
  {
    echo "qel-tools needs a Node.js that meets every engines.node in package-lock.json, such as $qel_node_version; found: $found."
    [[ $found == v* ]] && { echo "It misses:"; node "$qel_root/scripts/node-fits.cjs" "$qel_root/package-lock.json" || true; }
    if [[ $found == "v$qel_node_version" ]]; then
      echo "Raise qel_node_version in scripts/node-env.sh to a release that meets them."
    else
      echo "Put a suitable node and npm first on PATH, or let scripts/install-deps.sh fetch Node $qel_node_version."
    fi
  } >&2
}

# The file's sha512 is the one in an integrity string ("sha512-<base64>").
qel_integrity_ok() {
  local want
  want="$(printf '%s' "${2#sha512-}" | base64 -d 2>/dev/null | od -An -v -tx1 | tr -d ' \n')"
  [[ -n $want && "$(sha512sum "$1" | cut -d' ' -f1)" == "$want" ]]
}

# Fetches the pinned Node and npm with the npm that runs here (any version will do), checks them
# and unpacks them as one tree, the layout Node's own releases have. The download goes whatever
# ends the fetch: at its end, on INT, TERM or HUP, and, after a kill that cannot be caught, at the
# start of the next fetch.
qel_node_fetch() {
  if [[ -z $qel_node_arch ]]; then
    echo "No Node.js $qel_node_version is pinned for $(uname -m)." >&2
    return 1
  fi
  local tools="$qel_root/.tools" lock rc=0
  echo "Fetching Node.js $qel_node_version and npm $qel_npm_version into .tools/"
  mkdir -p "$tools"
  # One fetch at a time per checkout: a download folder found while holding the lock is left over.
  exec {lock}>"$tools/.fetch.lock"
  flock "$lock"
  rm -rf "$tools"/.fetch-*
  qel_fetch_dir="$(mktemp -d "$tools/.fetch-XXXXXX")"
  # install-deps.sh, the one caller, sets no traps of its own: these are put back to none after.
  trap 'qel_fetch_end; exit 130' INT
  trap 'qel_fetch_end; exit 143' TERM
  trap 'qel_fetch_end; exit 129' HUP
  trap 'qel_fetch_end' EXIT
  # In a process group of its own, so that a signal stops npm too; waited for in the background,
  # so that the signal is handled at once rather than after the download.
  set -m
  qel_fetch_into "$qel_fetch_dir" &
  qel_fetch_pid=$!
  set +m
  wait "$qel_fetch_pid" || rc=$?
  qel_fetch_pid=""
  trap - INT TERM HUP EXIT
  qel_fetch_end
  exec {lock}>&-
  ((rc == 0)) || return "$rc"
  # Releases pinned before this one are not used any more.
  local old
  for old in "$tools"/node-v*; do
    [[ $old == "$qel_node_home" ]] || rm -rf "$old"
  done
}

# Stops a download still running and removes its folder.
qel_fetch_end() {
  if [[ -n ${qel_fetch_pid:-} ]]; then
    kill -TERM -- "-$qel_fetch_pid" 2>/dev/null || true
    wait "$qel_fetch_pid" 2>/dev/null || true
    qel_fetch_pid=""
  fi
  [[ -n ${qel_fetch_dir:-} ]] && rm -rf "$qel_fetch_dir"
  qel_fetch_dir=""
}

# The download itself, in a subshell working in folder $1; the unpacked tree replaces
# $qel_node_home only once it is whole.
qel_fetch_into() (
  local node_pkg="node-linux-$qel_node_arch-$qel_node_version.tgz" npm_pkg="npm-$qel_npm_version.tgz"
  cd "$1" || exit 1
  if ! npm pack "node-linux-$qel_node_arch@$qel_node_version" "npm@$qel_npm_version" >/dev/null 2>npm.log; then
    cat npm.log >&2
    exit 1
  fi
  for pkg in "$node_pkg:$qel_node_integrity" "$npm_pkg:$qel_npm_integrity"; do
    if ! qel_integrity_ok "${pkg%%:*}" "${pkg#*:}"; then
      echo "${pkg%%:*} does not match the sha512 pinned in scripts/node-env.sh; not using it." >&2
      exit 1
    fi
  done
  # errexit does not hold on the left of "||": each step is chained instead.
  mkdir -p home/lib/node_modules/npm &&
    tar -xzf "$node_pkg" -C home --strip-components=1 package/bin/node &&
    tar -xzf "$npm_pkg" -C home/lib/node_modules/npm --strip-components=1 &&
    ln -s ../lib/node_modules/npm/bin/npm-cli.js home/bin/npm &&
    ln -s ../lib/node_modules/npm/bin/npx-cli.js home/bin/npx &&
    rm -rf "$qel_node_home" &&
    mv home "$qel_node_home"
)
