#!/usr/bin/env bash
# Started by WebKitWebDriver in place of the app: records the app's exit status and, when
# asked, shows a pseudo-terminal as a listed serial device inside a private mount namespace.
set -u
status_file="${QEL_E2E_STATUS_FILE:-/dev/null}"
if [[ -n "${QEL_E2E_BIND:-}" ]]; then
  # QEL_E2E_BIND="pty-path:device-path"
  src="${QEL_E2E_BIND%%:*}"
  dst="${QEL_E2E_BIND#*:}"
  # shellcheck disable=SC2016 # the inner shell expands its own arguments
  unshare -m --propagation private bash -c 'mount --bind "$1" "$2" && exec "$3" "${@:4}"' \
    _ "$src" "$dst" "$QEL_APP" "$@"
else
  "$QEL_APP" "$@"
fi
status=$?
echo "$status" > "$status_file"
exit "$status"
