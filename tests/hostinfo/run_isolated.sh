#!/bin/sh
# Runs a test program in private mount, network and UTS namespaces, so that its cases can create
# interfaces, mount over /etc and rename the host without touching the machine. The namespaces
# the program must not run in are passed on, so it can refuse to run anywhere else.
# Exit status 77 (skipped) where namespaces are refused.
if [ "$#" -lt 1 ]; then
  echo "usage: $0 PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
if ! unshare --mount --net --uts --propagation private true 2>/dev/null; then
  echo "skipped: private mount and network namespaces are refused here (root needed)" >&2
  exit 77
fi
RAZ_HOSTINFO_OUTER_NETNS=$(readlink /proc/self/ns/net)
RAZ_HOSTINFO_OUTER_MNTNS=$(readlink /proc/self/ns/mnt)
export RAZ_HOSTINFO_OUTER_NETNS RAZ_HOSTINFO_OUTER_MNTNS
exec unshare --mount --net --uts --fork --propagation private \
  env RAZ_HOSTINFO_ISOLATED=1 "$@"
