#!/usr/bin/env bash
# Runs a command while other work keeps every core busy, as on a shared machine, and prints how
# long it took and the load it ran under. The busy processes are ended however the command ends.
#   bash bench/busy-machine.sh [-n BUSY] command [args...]
# BUSY defaults to twice the cores.
set -euo pipefail

busy=$((2 * $(nproc)))
if [[ ${1:-} == -n ]]; then
  busy=$2
  shift 2
fi
if (($# == 0)); then
  echo "usage: bash bench/busy-machine.sh [-n BUSY] command [args...]" >&2
  exit 2
fi

pids=()
# shellcheck disable=SC2317 # run by the EXIT trap, which shellcheck does not follow
stop_busy() {
  if ((${#pids[@]})); then
    kill "${pids[@]}" 2>/dev/null || true
    wait "${pids[@]}" 2>/dev/null || true
  fi
  pids=()
}
command_pid=""
# shellcheck disable=SC2317 # run by the signal traps
stop_command() {
  [[ -n $command_pid ]] && kill -TERM -- "-$command_pid" 2>/dev/null
  return 0
}
trap stop_busy EXIT
trap 'stop_command; exit 130' INT
trap 'stop_command; exit 143' TERM

for _ in $(seq "$busy"); do
  # A shell loop that never sleeps: one full core each while the command runs.
  bash -c 'while :; do :; done' &
  pids+=("$!")
done
echo "busy processes ($busy): ${pids[*]}"

load() { cut -d' ' -f1-3 /proc/loadavg; }
samples="$(mktemp)"
# Samples the load average every 5 s; the highest 1-minute figure is reported.
(
  while sleep 5; do load; done
) >"$samples" &
sampler=$!
pids+=("$sampler")

start=$(date +%s)
rc=0
# In a process group of its own and waited for in the background, so that a signal ends the
# command's whole tree at once.
set -m
"$@" &
command_pid=$!
set +m
wait "$command_pid" || rc=$?
command_pid=""
end=$(date +%s)

kill "$sampler" 2>/dev/null || true
peak="$(cut -d' ' -f1 "$samples" | sort -g | tail -1)"
rm -f "$samples"
echo "== $* exited $rc after $((end - start)) s beside $busy busy processes; load average at the end $(load), highest 1-minute load seen ${peak:-none}"
exit "$rc"
