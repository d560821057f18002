# What the window benchmarks share, sourced after `set -euo pipefail` with
# the game's path in $game: the game in its window on a virtual X server,
# and its end by "q". The server and the game are stopped on any exit.

command -v Xvfb >/dev/null || { echo "Xvfb is not installed" >&2; exit 2; }

tmp=$(mktemp -d)
server=""
player=""
cleanup() {
    [[ -n $player ]] && kill "$player" 2>/dev/null || true
    [[ -n $server ]] && kill "$server" 2>/dev/null || true
    rm -rf "$tmp"
}
trap cleanup EXIT

# Starts a virtual X server with one screen of $1 (as 1280x1024x24) and the
# game on it; $player is then the game's process and $window its window.
# Returns once the title is drawn and the game is waiting.
start_game() {
    Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp 3>"$tmp/display" 2>/dev/null &
    server=$!
    for _ in $(seq 100); do [[ -s $tmp/display ]] && break; sleep 0.1; done
    export DISPLAY=":$(tr -d '\n' <"$tmp/display")"

    "$game" >/dev/null &
    player=$!
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^VORX$' | head -1)
    sleep 1
}

# Ends the game with "q", prints its exit status and fails unless it is 0.
quit_game() {
    xdotool windowfocus --sync "$window"
    xdotool key q
    for _ in $(seq 100); do kill -0 "$player" 2>/dev/null || break; sleep 0.1; done
    set +e
    wait "$player"
    status=$?
    set -e
    player=""
    echo "exit status after q: $status"
    [[ $status -eq 0 ]]
}
