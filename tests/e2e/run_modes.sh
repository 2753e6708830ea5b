# The three run modes: a daemonised service, a foreground service and uninstall; each quit
# signal ends the service with status 0; autostart is registered once per start.
. "$SANDBOX_LIB/lib.sh"
starts=0

for sig in TERM INT ABRT; do
  starts=$((starts + 1))
  start_service || continue
  ok "SIG$sig: a start without arguments returns at once with status 0"
  work=$(working_pid)
  dog=$(parent_of "$work")
  if [ "$sig" = TERM ]; then
    check_eq "the daemon works in /opt/vuvuvavud/" /opt/vuvuvavud "$(readlink "/proc/$work/cwd")"
    for fd in 0 1 2; do
      check_eq "descriptor $fd of the daemon is /dev/null" /dev/null "$(readlink "/proc/$work/fd/$fd")"
    done
    check "the daemon leads no terminal session of the caller" \
      test "$(awk '{print $6}' "/proc/$work/stat")" != "$(awk '{print $6}' /proc/$$/stat)"
  fi
  kill -s "$sig" "$work"
  check "SIG$sig ends the service" wait_until 10 no_launcher
  wait_until 5 ended_with "$work" "exit 0" || true
  check_eq "SIG$sig: the working process exits with status 0" "exit 0" "$(exit_of "$work")"
  check "SIG$sig: the watchdog is gone too" bash -c "! kill -0 $dog 2>/dev/null"
done

# Any other first argument: service mode in the foreground, no fork.
"$APP_EXE" run-in-foreground &
fg=$!
starts=$((starts + 1))
wait_until 10 handles_quit "$fg" || not_ok "the foreground service never installed its handlers"
check_eq "the foreground service is one process, the one started" "$fg" "$(launcher_pids | tr '\n' ' ' | sed 's/ $//')"
check_eq "the foreground service keeps its parent" "$$" "$(parent_of "$fg")"
kill -INT "$fg"
status=0
wait "$fg" || status=$?
check_eq "SIGINT ends the foreground service with status 0" 0 "$status"

# Uninstall mode: runs in the foreground and ends with status 0.
status=0
timeout 20 "$APP_EXE" uninstall >/dev/null || status=$?
starts=$((starts + 1))
check_eq "uninstall exits with status 0" 0 "$status"
check "uninstall leaves no process behind" no_launcher

calls=$(content "$SANDBOX_STATE/chkconfig.calls")
check_eq "autostart is registered once per start with exactly its arguments" \
  "$(for _ in $(seq "$starts"); do echo "--add servicekovrasafe"; done)" "$calls"
finish
