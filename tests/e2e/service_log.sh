# The log of a service start and an orderly stop; the framework loaded with the server process
# type; and a start without the framework library, which logs why and still waits for its quit
# signal.
. "$SANDBOX_LIB/lib.sh"
log=$APP_DIR/$LOG_FILE_NAME
record=$APP_DIR/$STUB_RECORD_NAME

check "no log before the first start" test ! -e "$log"
start_service || { finish; exit 1; }
work=$(working_pid)
check "the log is created" test -f "$log"
check_eq "the log directory is created with mode 0755, though the daemon's umask is 0" 755 \
  "$(stat -c %a "$APP_DIR/Log")"
check_eq "the log file has mode 0644" 644 "$(stat -c %a "$log")"
check "the framework load is logged" grep -qE '\[trace\] server_os install$' "$log"
check "the framework's success is logged" grep -qE '\[trace\] init succ$' "$log"
check_eq "the framework was created with the server process type" \
  "process_type=as.core.processtype.std_srv" "$(grep '^process_type=' "$record")"
kill -TERM "$work"
wait_until 10 no_launcher
check "the quit signal is logged" grep -qE '\[trace\] razuzirovoruza recv a quit signal!$' "$log"
check "the exit is logged last" bash -c "grep -v '^\$' '$log' | tail -n 1 | grep -qE '\[trace\] razuzirovoruza exit!\$'"
bad=$(log_lines_malformed "$log")
check_eq "every log line has the record format" "" "$bad"

# Without the framework library.
mv "$APP_DIR/Frameworks/ascore.so" "$SANDBOX_STATE/ascore.so"
: > "$log"
start_service || { finish; exit 1; }
work=$(working_pid)
check "a missing framework is logged with its path" \
  grep -qE "\[error\] init failed: $APP_DIR/+Frameworks/ascore.so not exist$" "$log"
check "no success is logged" bash -c "! grep -q 'init succ' '$log'"
sleep 2
check "the service still waits for its quit signal" alive "$work"
kill -TERM "$work"
check "and stops on it" wait_until 10 no_launcher
wait_until 5 ended_with "$work" "exit 0" || true
check_eq "with status 0" "exit 0" "$(exit_of "$work")"
bad=$(log_lines_malformed "$log")
check_eq "every log line has the record format" "" "$bad"

# Uninstall mode loads the framework with the uninstall process type, in the foreground.
mv "$SANDBOX_STATE/ascore.so" "$APP_DIR/Frameworks/ascore.so"
: > "$record"
: > "$log"
status=0
timeout 20 "$APP_EXE" uninstall >/dev/null || status=$?
check_eq "uninstall exits 0" 0 "$status"
check_eq "uninstall creates the framework with the uninstall process type" \
  "process_type=as.core.processtype.uninstall" "$(grep '^process_type=' "$record")"
check "uninstall logs the framework's success" grep -qE '\[trace\] init succ$' "$log"
check "uninstall logs its exit" grep -qE '\[trace\] razuzirovoruza exit!$' "$log"
check "uninstall removes its PID file" test ! -e "$APP_DIR/$PID_FILE_NAME"
finish
