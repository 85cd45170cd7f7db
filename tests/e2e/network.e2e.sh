#!/usr/bin/env bash
# This computer off the network, in the running program: a NetworkManager stand-in on a private
# bus given as the system bus says "disconnected" while two loopback web servers go away. The
# log gets one line for the network, none per host, and the hosts read unreachable in the
# metrics; back to "connected" with the servers back, they return silently.
source "$(dirname "$0")/lib.sh"
need xdotool xwininfo xprop python3 curl dbus-daemon
/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null || skip "python3-dbus and python3-gi are needed"

mapfile -t ports < <(python3 -c 'import socket
socks = [socket.socket() for _ in range(3)]
for s in socks: s.bind(("127.0.0.1", 0))
for s in socks: print(s.getsockname()[1])')
[ ${#ports[@]} -eq 3 ] || fail "no free ports"
mport=${ports[2]}
serve() {
    local ready="$WORK/servers.ready"
    rm -f "$ready"
    python3 -c 'import socket, sys, time, select
socks = []
for p in sys.argv[2:]:
    s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", int(p))); s.listen(16); socks.append(s)
open(sys.argv[1], "w").close()
end = time.time() + 200
while time.time() < end:
    for s in select.select(socks, [], [], 0.5)[0]: s.accept()[0].close()' \
        "$ready" "${ports[0]}" "${ports[1]}" >"$WORK/servers.log" 2>&1 &
    SERVERS=$!
    PIDS+=("$SERVERS")
    wait_until 60 test -e "$ready" || fail "the servers did not start: $(tail -n 2 "$WORK/servers.log")"
}

# The private bus and the stand-in, which takes its commands from a pipe.
dbus-daemon --session --nofork --print-address=3 3>"$WORK/bus.address" >/dev/null 2>&1 &
PIDS+=("$!")
wait_until 10 test -s "$WORK/bus.address" || fail "dbus-daemon did not start"
address=$(head -n1 "$WORK/bus.address")
mkfifo "$WORK/standin.in"
/usr/bin/python3 "$(dirname "$0")/../support/system_bus_standin.py" "$address" \
    <"$WORK/standin.in" >"$WORK/standin.out" 2>"$WORK/standin.err" &
PIDS+=("$!")
exec 7>"$WORK/standin.in"
wait_until 30 grep -qx ready "$WORK/standin.out" || fail "the stand-in did not start: $(cat "$WORK/standin.err")"
say() {
    echo "$1" >&7
    wait_until 10 grep -qx "ok $1" "$WORK/standin.out" || fail "the stand-in did not take $1"
    # The next "ok" of the same command must be a new line.
    : >"$WORK/standin.out"
}
export DBUS_SYSTEM_BUS_ADDRESS=$address

dir=$(program_dir hostvane "$(printf '%s\n' "[HostList]" \
    "Web=tcp://127.0.0.1:${ports[0]}" "Mail=tcp://127.0.0.1:${ports[1]}" "" \
    "[CheckParams]" "CheckPeriod=1000" "PopUpInterval=600" "ParallelChecks=2" "WatchNetwork=1" "" \
    "[Metrics]" "Listen=127.0.0.1:$mport" "" \
    "[General]" "Language=English")")
serve
start_own_x tray
start_program "$dir" hostvane
wait_until 15 tray_icon_docked || fail "the icon did not dock"
wait_window 20 balloon_window "$PROG_PID" || fail "no balloon after the first pass"
wait_until 15 window_unmapped "$WIN" || fail "the first balloon did not hide"

states() { curl -sf "http://127.0.0.1:$mport/metrics" | grep -c "^hostvane_host_state{.*state=\"$1\"} 1"; }

say disconnected
kill "$SERVERS"
wait_window 20 balloon_window "$PROG_PID" || fail "no balloon when the network went"
wait_until 10 sh -c "[ \"\$(curl -sf http://127.0.0.1:$mport/metrics | grep -c '^hostvane_host_state{.*state=\"unreachable\"} 1')\" = 2 ]" ||
    fail "the hosts are not both unreachable: $(curl -sf "http://127.0.0.1:$mport/metrics" | grep '^hostvane_host_state.* 1$')"
wait_until 15 window_unmapped "$WIN" || fail "the network's balloon did not hide"

serve
say connected
wait_until 15 sh -c "[ \"\$(curl -sf http://127.0.0.1:$mport/metrics | grep -c '^hostvane_host_state{.*state=\"up\"} 1')\" = 2 ]" ||
    fail "the hosts did not return: $(curl -sf "http://127.0.0.1:$mport/metrics" | grep '^hostvane_host_state.* 1$')"
[ "$(states lost)" = 0 ] || fail "a host reads lost"

save_log_from_tray_menu "$WORK/saved"

mapfile -t changes < <(sed 's/\r$//' "$WORK/saved.log" | tail -n +3 | sed 's/^[0-9:]*\. //')
expected=("Host appeared: Web" "Host appeared: Mail"
    "This computer lost the network: 2 hosts unreachable" "This computer is back on the network")
[ "${changes[*]}" = "${expected[*]}" ] ||
    fail "log lines: $(printf '[%s] ' "${changes[@]}")"
! grep -q WatchNetwork "$WORK/hostvane.err" || fail "stderr: $(cat "$WORK/hostvane.err")"

kill -TERM "$PROG_PID"
wait_exit "$PROG_PID" 10
[ "$RC" -eq 0 ] || fail "exit status $RC"
echo "PASS"
