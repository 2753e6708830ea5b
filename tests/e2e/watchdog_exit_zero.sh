# A working process that ends on its own with status 0, without stopping its watchdog (here the
# stand-in framework ends the process during its creation), is relaunched each time.
. "$SANDBOX_LIB/lib.sh"
record=$APP_DIR/$STUB_RECORD_NAME
settings=$APP_DIR/$STUB_SETTINGS_NAME

echo "framework=exit" > "$settings"
timeout 10 "$APP_EXE"
loads() { local n; n=$(grep -c '^process_type=' "$record" 2>/dev/null); echo "${n:-0}"; }
relaunched_often() { [ "$(loads)" -ge 4 ]; }
check "the working process is relaunched again and again" wait_until 20 relaunched_often
# Let the service come up for good, then look at how the earlier working processes ended.
echo "framework=ok" > "$settings"
check "a relaunch with a working framework stays up" wait_until 20 working_pid
work=$(working_pid)
wait_until 10 handles_quit "$work"
exits=$(awk '$2 == "exit" && $3 == 0' "$SANDBOX_STATE/exits.log" | wc -l)
check "the ended working processes exited with status 0" test "$exits" -ge 3
check_eq "no working process ended by a signal" "" \
  "$(awk '$2 == "signal"' "$SANDBOX_STATE/exits.log")"
check_eq "one pair runs" 2 "$(launcher_count)"
kill -TERM "$work"
check "the service stops in order" wait_until 10 no_launcher
finish
