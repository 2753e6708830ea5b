# SIGKILL of the working process, twenty times: each time the watchdog relaunches the service,
# a new pair appears under freshly written PID files, and there are never two working processes.
. "$SANDBOX_LIB/lib.sh"
start_service || { finish; exit 1; }

# Samples the process table in the background and remembers the most working processes seen.
monitor() {
  local most=0 n
  while [ ! -e "$SANDBOX_STATE/stop-monitor" ]; do
    n=$(working_pids | grep -c .)
    [ "$n" -gt "$most" ] && most=$n && echo "$most" > "$SANDBOX_STATE/most-working"
    sleep 0.005
  done
}
echo 1 > "$SANDBOX_STATE/most-working"
monitor &
monitor_pid=$!

seen=" $(working_pid) $(watchdog_pid) "
relaunched=0
for round in $(seq 20); do
  old_work=$(working_pid)
  old_dog=$(watchdog_pid)
  kill -KILL "$old_work"
  if ! wait_until 15 bash -c '. "$SANDBOX_LIB/lib.sh"; w=$(working_pid) && [ "$w" != '"$old_work"' ] && handles_quit "$w"'; then
    not_ok "round $round: no new working process after SIGKILL"
    break
  fi
  work=$(working_pid)
  dog=$(watchdog_pid)
  fresh=yes
  case "$seen" in *" $work "*|*" $dog "*) fresh=no ;; esac
  [ "$fresh" = yes ] || not_ok "round $round: the new pair reuses an old id ($dog/$work)"
  [ "$(content "$APP_DIR/$PID_FILE_NAME")" = "$work" ] || not_ok "round $round: PID file holds $(content "$APP_DIR/$PID_FILE_NAME"), not $work"
  [ "$(content "$APP_DIR/$PPID_FILE_NAME")" = "$dog" ] || not_ok "round $round: parent PID file holds $(content "$APP_DIR/$PPID_FILE_NAME"), not $dog"
  locked "$APP_DIR/$PID_FILE_NAME" && locked "$APP_DIR/$PPID_FILE_NAME" || not_ok "round $round: PID files not locked"
  alive "$old_dog" && not_ok "round $round: the old watchdog $old_dog is still alive"
  seen="$seen$work $dog "
  relaunched=$((relaunched + 1))
done
touch "$SANDBOX_STATE/stop-monitor"
wait "$monitor_pid"
check_eq "twenty relaunches, each with a new pair" 20 "$relaunched"
check_eq "never more than one working process at a time" 1 "$(cat "$SANDBOX_STATE/most-working")"
check_eq "one pair at the end" 2 "$(launcher_count)"
finish
