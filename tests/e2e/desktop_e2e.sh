#!/usr/bin/env bash
# Drives the real desktop program on a virtual X display with the keyboard and mouse, as a user
# would: picks an operation, types both paths, runs it, waits for "Operation complete", opens
# the statistics and the trace log, stops a long run half-way, finds 100,000 hits of a word,
# exits; then checks the files and settings it wrote.
#
#   tests/e2e/desktop_e2e.sh PATH-TO-vazeradav
set -euo pipefail
program=$1
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

for tool in xdpyinfo xauth mcookie; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
attempt=0
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
show_logs() {
    [ -f "$work/app.log" ] && sed 's/^/  program: /' "$work/app.log" >&2
    [ -f "$work/home/log.txt" ] && tail -n 4 "$work/home/log.txt" | sed 's/^/  history: /' >&2
    xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | sed 's/^/  window: /' >&2
    for log in "$work"/xvfb-*.log; do
        [ -f "$log" ] || continue
        local name
        name=$(basename "$log" .log)
        echo "  Xvfb's log of try ${name#xvfb-}:" >&2
        if [ -s "$log" ]; then sed 's/^/    /' "$log" >&2; else echo "    (empty)" >&2; fi
    done
    echo "  display: ${DISPLAY:-none}" >&2
}
fail() {
    echo "FAIL: $*" >&2
    show_logs
    exit 1
}
stop_attempt() {
    [ -n "$app_pid" ] && { kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; } || true
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; } || true
    app_pid=
    xvfb_pid=
}

# A display of our own, and only ours: Xvfb picks a free number itself (so parallel runs never
# collide) and admits only clients that know this run's cookie. Before the program starts, a
# client of our own must find a screen of exactly our odd size there, served by our Xvfb.
readonly screen_size=1279x1021
start_display() {
    rm -f "$work/display"
    export XAUTHORITY=$work/xauthority
    : >"$XAUTHORITY"
    local cookie
    cookie=$(mcookie)
    # The server takes every cookie of its file, whatever display the entry names.
    xauth -q -f "$XAUTHORITY" add :0 . "$cookie" || return 1
    Xvfb -displayfd 3 -screen 0 "${screen_size}x24" -nolisten tcp -auth "$XAUTHORITY" \
        3>"$work/display" >"$work/xvfb-$attempt.log" 2>&1 &
    xvfb_pid=$!
    until [ -s "$work/display" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.1
    done
    export DISPLAY=":$(head -n 1 "$work/display")"
    xauth -q -f "$XAUTHORITY" add "$DISPLAY" . "$cookie" || return 1
    kill -0 "$xvfb_pid" 2>/dev/null || return 1
    xdpyinfo -display "$DISPLAY" >"$work/xdpyinfo" 2>>"$work/xvfb-$attempt.log" || return 1
    grep -q "dimensions: *$screen_size pixels" "$work/xdpyinfo" || return 1
}

home=$work/home
mkdir -p "$home" "$work/config/Rivaduzodad"
# Settings of a user who has switched the tip of the day off and left the window normal.
cat >"$work/config/Rivaduzodad/Vazeradav.conf" <<'CONF'
[Tip]
StartUp=1

[Settings]
Main%20Frame%20State=0
Main%20Frame%20X=0
Main%20Frame%20Y=0
Main%20Frame%20Width=900
Main%20Frame%20Height=700
CONF
printf 'pear\r\napple\r\nfig\r\napple\r\n' >"$work/in.txt"

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
export VAZERADAV_HOME=$home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work

# The window named $1, visible, once it is there; status 2 when the program has ended first. It
# waits as long as the program lives: a busy machine may take many times longer than a quiet one,
# and only ctest's own limit ends a wait for a window that never comes.
find_window() {
    local id
    while :; do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then echo "$id"; return 0; fi
        kill -0 "$app_pid" 2>/dev/null || return 2
        sleep 0.1
    done
}
wait_window() {  # name → window id
    local status=0
    find_window "$1" || status=$?
    case $status in
        0) ;;
        *) status=0
           wait "$app_pid" || status=$?
           app_pid=
           fail "the program ended (status $status) while waiting for \"$1\"" ;;
    esac
}
# Keys typed after a key that opens a menu must wait for the menu: until it is on screen and
# holds the keyboard, they would go to the window below it. A menu is the program's only window
# that bypasses the window manager (tooltips would too, but the pointer is kept off the window).
wait_menu() {
    local id
    while :; do
        for id in $(xdotool search --onlyvisible --class '^vazeradav$' 2>/dev/null || true); do
            if xwininfo -id "$id" 2>/dev/null | grep -q "Override Redirect State: yes"; then
                return 0
            fi
        done
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for a menu"
        sleep 0.1
    done
}

# Up to three tries at a display and the program's main window on it: a display that is not
# ours or that the program cannot reach is dropped for a new one.
main=
for attempt in 1 2 3; do
    if start_display; then
        "$program" >"$work/app.log" 2>&1 &
        app_pid=$!
        main=$(find_window Vazeradav) && break
        main=
        echo "try $attempt: the program did not open its window on $DISPLAY" >&2
    else
        echo "try $attempt: no usable X display of our own" >&2
    fi
    stop_attempt
done
[ -n "$main" ] || fail "gave up after three tries at a display"

focus() { xdotool windowfocus --sync "$1"; }
# Far from every window, so that no tooltip opens.
xdotool mousemove 1270 1010
keys() { xdotool key --delay 60 "$@"; }
type_text() { xdotool type --delay 5 "$1"; }

focus "$main"
# The shipped catalogue selects "Sort lines by text" and gives the tree the focus.
keys shift+F6            # the source box
keys ctrl+a
type_text "$work/in.txt"
keys F6 F6               # past the tree to the target box
keys ctrl+a
type_text "$work/out.txt"
keys F5                  # Run
info=$(wait_window Information)
focus "$info"
keys Return
[ "$(cat "$work/out.txt")" = $'apple\r\napple\r\nfig\r\npear\r' ] || fail "the target is not sorted: $(od -c "$work/out.txt" | head)"
grep -q "> Begin operation : Sort lines by text" "$home/log.txt" || fail "no begin line in log.txt"
grep -q "> End operation : Sort lines by text" "$home/log.txt" || fail "no end line in log.txt"

# The statistics of the source: a click on its "Statistic" button.
focus "$main"
keys shift+F6 shift+F6   # back to the source box
keys Tab Tab Tab space   # browse, System properties, Statistic
stats=$(wait_window Statistic)
[ -s "$home/Stat.html" ] || fail "no Stat.html in the program folder"
grep -q "Statistic for $work/in.txt" "$home/Stat.html" || fail "Stat.html is not about the source"
focus "$stats"
keys Escape

# The trace log, from the View menu.
focus "$main"
keys alt+v
wait_menu
keys l
wait_window "Trace Log" >/dev/null

# A long run, stopped half-way: the target stays as it was and nothing is left behind.
seq 1 30000000 >"$work/big.txt"   # about 260 MB of lines that are not in text order
printf 'keep\r\n' >"$work/stopped.txt"
focus "$main"
keys shift+F6 ctrl+a     # the source box
type_text "$work/big.txt"
keys F6 F6 ctrl+a        # past the tree ("Sort lines by text" still) to the target box
type_text "$work/stopped.txt"
keys F5
progress=$(wait_window 'Processing\.\.\.')
focus "$progress"
keys space               # Stop, the dialog's only button, has the focus
info=$(wait_window Information)
focus "$info"
keys Return
grep -q "> End operation : Sort lines by text (stopped)" "$home/log.txt" ||
    fail "the run was not stopped: $(tail -n 3 "$home/log.txt")"
[ "$(cat "$work/stopped.txt")" = $'keep\r' ] || fail "the stopped run changed its target"
leftovers=$(find "$work" "$home" -name '*.vzd-tmp-*' | head -n 3)
[ -z "$leftovers" ] || fail "the stopped run left temporary files: $leftovers"

# Find with 100,000 hits: one results window, and no box per hit.
seq 1 100000 | sed 's/$/ cat/' >"$work/cats.txt"
focus "$main"
keys shift+F6 shift+F6 ctrl+a   # from the target box back to the source box
type_text "$work/cats.txt"
keys F6                  # the tree
keys O Right Down        # the "Other" folder, opened, and its first item: "Find a word"
keys F5
prompt=$(wait_window "Enter word what need to find")
focus "$prompt"
type_text cat
keys Return
wait_window "Find results - 100,000 hits" >/dev/null
info=$(wait_window Information)
[ -z "$(xdotool search --onlyvisible --name '^ $' 2>/dev/null || true)" ] ||
    fail "a message box per hit was opened"
focus "$info"
keys Return
grep -q "> End operation : Find a word" "$home/log.txt" || fail "Find did not complete"

# Exit from the File menu.
focus "$main"
keys alt+f
wait_menu
keys x
wait "$app_pid" || fail "the program exited with status $?"
app_pid=

conf=$work/config/Rivaduzodad/Vazeradav.conf
grep -q "m_cbSourceFilePath=$work/cats.txt" "$conf" || fail "the source path was not stored: $(cat "$conf")"
grep -q "m_cbTargetFilePath=$work/stopped.txt" "$conf" || fail "the target path was not stored"
grep -q "m_bEnableLog=1" "$conf" || fail "the logging switch was not written at exit"
[ "$(head -c 3 "$home/ExternalTools.ini")" = "1.1" ] || fail "ExternalTools.ini was not written at exit"
[ -d "$home/Logs" ] && [ -d "$home/Temp" ] || fail "the Logs and Temp folders are missing"
echo "PASS: the desktop program ran a sort, showed statistics and the trace log, stopped a long run, listed 100,000 hits in one window, and exited"
