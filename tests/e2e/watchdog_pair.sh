# A service start gives a watchdog and a working process under locked PID files; a second start
# changes nothing.
. "$SANDBOX_LIB/lib.sh"
start_service || { finish; exit 1; }
work=$(working_pid)
dog=$(watchdog_pid)
check "the watchdog is a launcher process" bash -c "readlink /proc/$dog/exe | grep -q razuzirovoruza"
check_eq "the watchdog is the working process's parent" "$dog" "$(parent_of "$work")"
check_eq "exactly two launcher processes" 2 "$(launcher_count)"
check_eq "the parent PID file holds the watchdog's id, no newline" "${dog}x" "$(content "$APP_DIR/$PPID_FILE_NAME"; echo x)"
check_eq "the PID file holds the working process's id, no newline" "${work}x" "$(content "$APP_DIR/$PID_FILE_NAME"; echo x)"
check "the parent PID file is locked" locked "$APP_DIR/$PPID_FILE_NAME"
check "the PID file is locked" locked "$APP_DIR/$PID_FILE_NAME"
check_eq "PID files have mode 0644" "644 644" \
  "$(stat -c %a "$APP_DIR/$PPID_FILE_NAME") $(stat -c %a "$APP_DIR/$PID_FILE_NAME")"

status=0
timeout 10 "$APP_EXE" || status=$?
check_eq "a second start returns 0" 0 "$status"
sleep 1
check_eq "still one pair, the same processes" "$dog $work" "$(watchdog_pid) $(working_pid)"
check_eq "still exactly two launcher processes" 2 "$(launcher_count)"
check_eq "the parent PID file is unchanged" "${dog}x" "$(content "$APP_DIR/$PPID_FILE_NAME"; echo x)"
check_eq "the PID file is unchanged" "${work}x" "$(content "$APP_DIR/$PID_FILE_NAME"; echo x)"

# Uninstall mode and a foreground start while the pair runs end at once, touching nothing.
for args in uninstall foreground; do
  status=0
  timeout 10 "$APP_EXE" "$args" >/dev/null 2>&1 || status=$?
  check_eq "'$args' while the service runs exits 0 at once" 0 "$status"
  check_eq "'$args' left the pair alone" "$dog $work" "$(watchdog_pid) $(working_pid)"
  check_eq "'$args' left the PID file alone" "${work}x" "$(content "$APP_DIR/$PID_FILE_NAME"; echo x)"
  check "'$args' left the parent PID file locked" locked "$APP_DIR/$PPID_FILE_NAME"
done
finish
