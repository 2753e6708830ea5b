# Runs inside the sandbox: time from SIGKILL of the working process to a new working process
# holding the PID-file lock, over many relaunches. Prints median and spread.
. "$SANDBOX_LIB/lib.sh"
rounds=${RELAUNCH_ROUNDS:-25}
pid_file=$APP_DIR/$PID_FILE_NAME
start_service || exit 1
times=()
for _ in $(seq "$rounds"); do
  old=$(working_pid)
  t0=$(date +%s%N)
  kill -KILL "$old"
  # New id in the file and the lock held: the new working process has passed its lock stage.
  while :; do
    now=$(content "$pid_file")
    if [ -n "$now" ] && [ "$now" != "$old" ] && locked "$pid_file"; then break; fi
  done
  t1=$(date +%s%N)
  times+=($(((t1 - t0) / 1000)))
  wait_until 10 handles_quit "$(working_pid)"
done
printf '%s\n' "${times[@]}" | sort -n | awk -v n="$rounds" '
  { v[NR] = $1 }
  END {
    printf "relaunch after SIGKILL, %d rounds: median %.1f ms, min %.1f ms, p90 %.1f ms, max %.1f ms\n",
      n, v[int((n + 1) / 2)] / 1000, v[1] / 1000, v[int(n * 0.9)] / 1000, v[n] / 1000
  }'
