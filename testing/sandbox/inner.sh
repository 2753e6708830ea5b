#!/usr/bin/env bash
# First process of the sandbox's PID namespace (see sandbox.sh): lays out the private host,
# then runs the scenario. When this process ends, the kernel kills every process left inside.
set -euo pipefail
state=$1 product=$2
shift 2

# The shared state folder is reachable at a fixed place that the tmpfs over /tmp cannot hide.
mount -t tmpfs sandbox /mnt
mkdir -p /mnt/state /mnt/scratch
mount --bind "$state" /mnt/state
export SANDBOX_STATE=/mnt/state
stage=/mnt/state/.stage

overlay() {  # overlay DIR: changes below DIR stay inside the namespace
  local name=${1//\//_}
  mkdir -p "/mnt/scratch/$name/upper" "/mnt/scratch/$name/work"
  mount -t overlay overlay \
    -o "lowerdir=$1,upperdir=/mnt/scratch/$name/upper,workdir=/mnt/scratch/$name/work" "$1"
}
overlay /etc
overlay /usr/sbin
mkdir -p /var/log
overlay /var/log
mount -t tmpfs sandbox-tmp /tmp
mount -t tmpfs sandbox-opt /opt

if [ "$product" = client ]; then
  export APP_DIR=/opt/duraridadizuzudo APP_EXE=/opt/duraridadizuzudo/zizorazeru
else
  export APP_DIR=/opt/vuvuvavud APP_EXE=/opt/vuvuvavud/razuzirovoruza
fi
mkdir -p "$APP_DIR"
cp "$stage/razuzirovoruza" "$APP_EXE"
chmod 0755 "$APP_EXE"
[ -d "$stage/Frameworks" ] && cp -a "$stage/Frameworks" "$APP_DIR/"

# Fake commands: /sbin is /usr/sbin on this system; a folder first in PATH for the rest.
cp -a "$stage/sbin"/. /usr/sbin/ 2>/dev/null || true
mkdir -p /mnt/fakebin
cp -a "$stage/bin"/. /mnt/fakebin/ 2>/dev/null || true
export PATH="/mnt/fakebin:$PATH"

ip link set lo up 2>/dev/null || true
export SANDBOX_LIB=$stage/lib
cd /
bash "$stage/scenario.sh" "$@"
