# SIGTERM to the working process: an orderly stop. Both processes end, neither PID file is left,
# and nothing is relaunched.
. "$SANDBOX_LIB/lib.sh"
log=$APP_DIR/Log/zirodavuz.log
start_service || { finish; exit 1; }
work=$(working_pid)
dog=$(watchdog_pid)
kill -TERM "$work"
check "both processes end" wait_until 10 no_launcher
wait_until 5 ended_with "$work" "exit 0" || true
check_eq "the working process exits with status 0" "exit 0" "$(exit_of "$work")"
check_eq "the watchdog was killed" "signal 9" "$(exit_of "$dog")"
check "no PID file is left" test ! -e "$APP_DIR/$PID_FILE_NAME"
check "no parent PID file is left" test ! -e "$APP_DIR/$PPID_FILE_NAME"
sleep 2
check "nothing is relaunched" no_launcher
if [ -f "$log" ]; then
  check "the log shows the watchdog being stopped" grep -qF "stop parent process $dog " "$log"
  check "the log shows the exit" grep -qF "razuzirovoruza exit!" "$log"
else
  not_ok "there is no log at $log"
fi

# A PID file left with a longer number is truncated before the new id is written.
printf '%s' 12345678901234 > "$APP_DIR/$PID_FILE_NAME"
printf '%s' 98765432109876 > "$APP_DIR/$PPID_FILE_NAME"
start_service || { finish; exit 1; }
check_eq "a longer old id leaves no digits in the PID file" "$(working_pid)x" "$(content "$APP_DIR/$PID_FILE_NAME"; echo x)"
check_eq "a longer old id leaves no digits in the parent PID file" "$(watchdog_pid)x" "$(content "$APP_DIR/$PPID_FILE_NAME"; echo x)"
finish
