#!/usr/bin/env bash
# Runs a scenario against the real launcher at its real host paths, inside private mount, PID
# and network namespaces. Nothing on the host changes: /opt is a tmpfs, /etc, /usr/sbin (and so
# /sbin) and /var/log are overlays whose changes vanish with the namespace, /tmp is private, and
# every process the scenario starts is killed when the namespace's first process ends.
#
#   sandbox.sh --exe BUILT_EXE [--init SANDBOX_INIT] [--frameworks DIR] [--fake-sbin DIR] [--fake-bin DIR]
#              [--state DIR] [--product server|client] -- SCENARIO [ARGS...]
#
# Inside, SCENARIO runs with bash and these variables:
#   SANDBOX_STATE  a directory shared with the caller (--state, or a fresh temporary one), so
#                  results can be read after the run
#   APP_DIR        the install directory, /opt/vuvuvavud (or /opt/duraridadizuzudo)
#   APP_EXE        the installed executable
#   SANDBOX_LIB    the folder holding lib.sh, helpers for scenarios
# Exit status: the scenario's; 77 when this machine refuses namespaces (the test is skipped).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exe="" init="" frameworks="" fake_sbin="" fake_bin="" state="" product=server
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift 2 ;;
    --init) init=$2; shift 2 ;;
    --frameworks) frameworks=$2; shift 2 ;;
    --fake-sbin) fake_sbin=$2; shift 2 ;;
    --fake-bin) fake_bin=$2; shift 2 ;;
    --state) state=$2; shift 2 ;;
    --product) product=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "sandbox: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -ge 1 ] || { echo "sandbox: no scenario given" >&2; exit 2; }
[ -x "$exe" ] || { echo "sandbox: no executable at '$exe'" >&2; exit 2; }
scenario=$1; shift

if [ "$(id -u)" != 0 ]; then
  echo "sandbox: skipped: needs root for private namespaces and mounts" >&2
  exit 77
fi
if ! unshare --mount --pid --fork --net true 2>/dev/null; then
  echo "sandbox: skipped: this machine refuses private namespaces (unshare failed)" >&2
  exit 77
fi

own_state=""
if [ -z "$state" ]; then
  state=$(mktemp -d /tmp/sandbox-state.XXXXXX)
  own_state=$state
fi
# A state folder starts empty, so that results of an earlier run never count.
mkdir -p "$state"
state=$(cd "$state" && pwd)
find "$state" -mindepth 1 -delete

# Everything the inside needs is staged in the state folder first: the caller's paths may lie
# under /tmp, which the inside replaces with a private tmpfs.
stage="$state/.stage"
mkdir -p "$stage/lib" "$stage/sbin" "$stage/bin"
cp "$exe" "$stage/razuzirovoruza"
cp "$here/lib.sh" "$here/inner.sh" "$stage/lib/"
cp "$here"/fake/sbin/* "$stage/sbin/" 2>/dev/null || true
[ -n "$fake_sbin" ] && cp -a "$fake_sbin"/. "$stage/sbin/"
[ -n "$fake_bin" ] && cp -a "$fake_bin"/. "$stage/bin/"
if [ -n "$frameworks" ] && [ -d "$frameworks" ]; then
  mkdir -p "$stage/Frameworks"
  cp -a "$frameworks"/. "$stage/Frameworks/"
fi
cp "$scenario" "$stage/scenario.sh"

# sandbox_init (built beside the launcher) reaps orphans and records how each process ended in
# exits.log; without it, bash is the first process and nothing is recorded.
first=()
[ -n "$init" ] && { cp "$init" "$stage/lib/sandbox_init"; first=("$stage/lib/sandbox_init"); }
status=0
unshare --mount --pid --fork --mount-proc --net --propagation private --kill-child \
  "${first[@]}" bash "$stage/lib/inner.sh" "$state" "$product" "$@" || status=$?
[ -n "$own_state" ] && [ "$status" = 0 ] && rm -rf "$own_state"
exit "$status"
