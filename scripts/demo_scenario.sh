# Runs inside the sandbox (see testing/sandbox/sandbox.sh).
. "$SANDBOX_LIB/lib.sh"
log=$APP_DIR/Log/zirodavuz.log

say() { printf '\n=== %s\n' "$*"; }
show_pid_files() {
  local f
  for f in "$APP_DIR/.razuzirovoruza.ppid" "$APP_DIR/.razuzirovoruza.pid"; do
    if [ -e "$f" ]; then
      printf '    %s = %s (%s)\n' "$f" "$(content "$f")" "$(locked "$f" && echo locked || echo unlocked)"
    else
      printf '    %s: none\n' "$f"
    fi
  done
}
show_log() {
  if [ -f "$log" ]; then
    echo "--- $log:"
    sed 's/^/    /' "$log"
  else
    echo "--- no log yet at $log"
  fi
}

say "installed at $APP_DIR:"
ls -la "$APP_DIR" | sed 's/^/    /'

say "service start: $APP_EXE (no arguments)"
"$APP_EXE"
echo "    returned with status $?"
wait_until 10 working_pid >/dev/null
wait_until 10 handles_quit "$(working_pid)"
show_processes
echo "    watchdog: $(watchdog_pid), working process: $(working_pid)"
show_pid_files

say "a second start while the service runs"
"$APP_EXE"
echo "    returned with status $?"
sleep 0.5
echo "    launcher processes now: $(launcher_pids | tr '\n' ' ')"

old=$(working_pid)
say "crash: SIGKILL to the working process $old"
kill -KILL "$old"
wait_until 10 bash -c '. "$SANDBOX_LIB/lib.sh"; w=$(working_pid) && [ "$w" != '"$old"' ] && handles_quit "$w"'
show_processes
echo "    relaunched: watchdog $(watchdog_pid), working process $(working_pid)"
show_pid_files

work=$(working_pid)
say "orderly stop: SIGTERM to the working process $work"
kill -TERM "$work"
wait_until 10 no_launcher
show_processes
echo "    working process ended with: $(exit_of "$work")"
show_pid_files
say "the launcher's log"
show_log
mkdir -p "$SANDBOX_STATE/Log" && cp -a "$APP_DIR/Log/." "$SANDBOX_STATE/Log/" 2>/dev/null || true
