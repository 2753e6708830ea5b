#!/usr/bin/env bash
# Sets up, builds, and runs the launcher's main job in a sandbox at its real paths: a service
# start, its processes and PID files, a crash of the working process and the relaunch, then an
# orderly stop with SIGTERM, with the launcher's log. Nothing on the host is touched.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
bash scripts/deps.sh
bash scripts/build.sh build
state=$(mktemp -d /tmp/razuzirovoruza-demo.XXXXXX)
testing/sandbox/sandbox.sh --exe build/razuzirovoruza --init build/sandbox_init \
  --frameworks build/Frameworks --state "$state" -- scripts/demo_scenario.sh
echo "(the sandbox's state, with its copy of the log, is in $state)"
