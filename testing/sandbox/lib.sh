# Helpers for sandbox scenarios. Source it: . "$SANDBOX_LIB/lib.sh"
# Each check prints "ok - ..." or "not ok - ..." and remembers a failure; `finish` prints the
# closing count and sets the exit status.

passed=0
failed=0

ok() { passed=$((passed + 1)); echo "ok - $*"; }
not_ok() { failed=$((failed + 1)); echo "not ok - $*"; }
check() {  # check "what" command...
  local what=$1; shift
  if "$@"; then ok "$what"; else not_ok "$what"; fi
}
check_eq() {  # check_eq "what" expected actual
  if [ "$2" = "$3" ]; then ok "$1"; else not_ok "$1 (expected '$2', got '$3')"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" = 0 ]
}

# wait_until SECONDS command...: polls every 50 ms; false when time runs out.
wait_until() {
  local limit=$1; shift
  local deadline=$((SECONDS + limit))
  while ! "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The launcher's process name as the kernel keeps it (at most 15 characters).
launcher_comm=${APP_EXE##*/}
launcher_comm=${launcher_comm:0:15}

# "pid ppid" of every live (not zombie) launcher process. Shell built-ins only: scenarios poll
# this in tight loops.
launcher_table() {
  local f line pid name rest state ppid
  for f in /proc/[0-9]*/stat; do
    { read -r line < "$f"; } 2>/dev/null || continue
    pid=${line%% *}
    name=${line#*\(}
    name=${name%\)*}
    [ "$name" = "$launcher_comm" ] || continue
    rest=${line##*\) }
    state=${rest%% *}
    rest=${rest#* }
    ppid=${rest%% *}
    [ "$state" = Z ] && continue
    echo "$pid $ppid"
  done
}
launcher_pids() { local pid ppid; launcher_table | while read -r pid ppid; do echo "$pid"; done; }
launcher_count() { local n=0 pid ppid; while read -r pid ppid; do n=$((n + 1)); done < <(launcher_table); echo "$n"; }
no_launcher() { [ "$(launcher_count)" = 0 ]; }

parent_of() { local line; { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1; line=${line##*) }; line=${line#* }; echo "${line%% *}"; }
alive() { local line; { read -r line < "/proc/$1/stat"; } 2>/dev/null || return 1; line=${line##*) }; [ "${line%% *}" != Z ]; }

# Working processes: launchers whose parent is a launcher too (the watchdog). One a line.
working_pids() {
  local table pid ppid
  table=$(launcher_table)
  while read -r pid ppid; do
    [ -n "$pid" ] || continue
    case $'\n'"$table" in *$'\n'"$ppid "*) echo "$pid" ;; esac
  done <<< "$table"
}
working_pid() { local w; w=$(working_pids); [ -n "$w" ] || return 1; echo "${w%%$'\n'*}"; }
watchdog_pid() { local w; w=$(working_pid) && parent_of "$w"; }

# A file's content exactly as it is (no newline added).
content() { cat "$1" 2>/dev/null; }

# True when some process holds a lock on FILE (a non-blocking flock from here fails).
locked() { ! flock -n "$1" true 2>/dev/null; }

show_processes() {
  echo "--- processes in the sandbox:"
  ps -eo pid,ppid,stat,args | sed 's/^/    /'
}

# True once PID catches SIGINT, SIGABRT and SIGTERM (its quit handlers are installed), so a quit
# signal sent now is handled rather than killing it.
handles_quit() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && [ $((0x$mask & 0x4022)) = $((0x4022)) ]
}

# How a process that ended in the sandbox ended, as recorded by sandbox_init: "exit N" or
# "signal N"; empty while it is unknown.
exit_of() { awk -v p="$1" '$1 == p {print $2, $3}' "$SANDBOX_STATE/exits.log" 2>/dev/null | tail -n 1; }
ended_with() { [ "$(exit_of "$1")" = "$2" ]; }

# Starts the service (no arguments), checks that the command returns 0, and waits until a
# working process handles quit signals. Prints nothing on success.
start_service() {
  local status=0
  timeout 10 "$APP_EXE" >/dev/null 2>&1 || status=$?
  [ "$status" = 0 ] || not_ok "a service start returned $status"
  wait_until 10 working_pid >/dev/null || { not_ok "no working process appeared"; return 1; }
  wait_until 10 handles_quit "$(working_pid)" || { not_ok "quit handlers never installed"; return 1; }
}

PID_FILE_NAME=.razuzirovoruza.pid
PPID_FILE_NAME=.razuzirovoruza.ppid

LOG_FILE_NAME=Log/zirodavuz.log
STUB_SETTINGS_NAME=Frameworks/stub_settings.conf
STUB_RECORD_NAME=Frameworks/stub_record.log

# Every non-empty log line is a record: "YYYY-MM-DD HH:MM:SS.ffffff [level] message". (A
# message that ends in a newline leaves an empty line after its record.) Prints offenders.
log_lines_malformed() {
  grep -v -E '^$|^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6} \[(error|warning|trace|debug|diagnose|-?[0-9]+)\] ' "$1"
}
