#!/usr/bin/env bash
# What the two programs do with the files and arguments a careless or
# hostile user gives them: for each case its exit status, its wall time,
# its peak memory (GNU time's maximum resident set), the size of what it
# wrote on standard error and the start of that, and what became of a file
# it should have kept. Every run is capped at 4 GiB of address space and
# 120 s, so a program that grows without end is stopped.
#
#   bench/hostile_inputs.sh [BUILD_DIR]   (default build)
set -uo pipefail
build=${1:-build}
runner=$build/vorx-script
game=$build/vorx
[[ -x $runner ]] || { echo "no $runner (build first)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
replay=$'VORX replay 1\n# kept by a player\nseed 3\nkeys\nqxyz{Enter}\n'
# kept FILE: whether FILE still holds $replay.
kept() { if [[ $(cat "$1" 2>/dev/null) == "${replay%$'\n'}" ]]; then echo kept; else echo "changed to $(wc -c <"$1") B"; fi; }

# run NAME NOTE-COMMAND PROGRAM ARGS...: one row of the table. NOTE-COMMAND
# (may be empty) runs afterwards and says what became of a file.
run() {
    local name=$1 note=$2
    shift 2
    (ulimit -v 4194304; exec /usr/bin/time -f '%x %e %M' -o "$tmp/time" timeout -s KILL 120 "$@") \
        </dev/null >/dev/null 2>"$tmp/err"
    read -r status seconds kb < <(tail -1 "$tmp/time")
    local first
    first=$(head -c 300 "$tmp/err" | head -1 | cut -c1-110)
    printf '%-31s %4s %7s s %8.1f MB %9s B  %s%s\n' "$name" "$status" "$seconds" "$(echo "$kb / 1024" | bc -l)" \
        "$(wc -c <"$tmp/err")" "$first" "${note:+  [$(eval "$note")]}"
}

printf 'q' >"$tmp/100mb.keys"
head -c 100000000 /dev/zero | tr '\0' x >>"$tmp/100mb.keys"
{ printf 'VORX replay 1\nseed 1\nkeys\nq'; head -c 100000000 /dev/zero | tr '\0' x; } >"$tmp/100mb.replay"
{ printf '{'; head -c 8000000 /dev/zero | tr '\0' A; printf '}'; } >"$tmp/name.keys"
{ printf 'q'; head -c 8388607 /dev/zero | tr '\0' x; } >"$tmp/full.keys"
printf '\xEF\xBB\xBFVORX replay 1\nseed 1\nkeys\nq\n' >"$tmp/bom.replay"
printf 'VORX replay 99999999999999999999\nseed 1\nkeys\nq\n' >"$tmp/later.replay"
printf 'VORX replay 1\nseed 1\ncreated x\r\r\nkeys\nq\n' >"$tmp/crcr.replay"
printf 'VORX replay 1\nseed 1\nkeys\no{Do\nwn}{Esc}q\n' >"$tmp/split.replay"
mkfifo "$tmp/fifo"
python3 -c "print('s{Enter}{Enter}{Enter}{Enter}45{Enter}70{Enter}{Enter}' + '1{Bksp}' * 1000000)" >"$tmp/long.keys"

run keys-file-100MB "" "$runner" --keys-file "$tmp/100mb.keys"
run replay-100MB "" "$runner" --replay "$tmp/100mb.replay"
run replay-dev-zero "" "$runner" --replay /dev/zero
run replay-dev-urandom "" "$runner" --replay /dev/urandom
run keys-file-dev-zero "" "$runner" --keys-file /dev/zero
run keys-pipe-100MB "" bash -c 'exec "$0" --keys-file <(head -c 100000000 /dev/zero)' "$runner"
run replay-pipe-dev-zero "" bash -c 'exec "$0" --replay <(cat /dev/zero)' "$runner"
run keys-file-8MiB-of-keys "" "$runner" --keys-file "$tmp/full.keys"
run keys-fifo-no-writer "" timeout 3 "$runner" --keys-file "$tmp/fifo"
run key-name-8MB "" "$runner" --keys-file "$tmp/name.keys"
run replay-bom "" "$runner" --replay "$tmp/bom.replay"
run replay-later-format "" "$runner" --replay "$tmp/later.replay"
run replay-value-cr-cr "" "$runner" --replay "$tmp/crcr.replay"
run replay-split-key-name "" "$runner" --replay "$tmp/split.replay"
run seed-with-line-feed "" "$runner" --seed $'5\n'

printf '%s' "$replay" >"$tmp/x.replay"
run replay-onto-itself "kept $tmp/x.replay" \
    "$runner" --replay "$tmp/x.replay" --record "$tmp/x.replay"
printf '%s' "$replay" >"$tmp/old.replay"
run record-existing-file "kept $tmp/old.replay" \
    "$runner" --keys q --record "$tmp/old.replay"
run outputs-missing-folder "" "$runner" --keys-file "$tmp/long.keys" --png "$tmp/none/a.png" \
    --state "$tmp/none/b.json"

# A recording runner killed after half a second, in the middle of a turn.
"$runner" --keys-file "$tmp/long.keys" --record "$tmp/killed.replay" &
pid=$!
sleep 0.5
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
if [[ -e $tmp/killed.replay ]]; then
    run runner-killed-recording "echo \$(wc -c <$tmp/killed.replay) B recorded" "$runner" --replay "$tmp/killed.replay"
else
    printf '%-31s no file left by the killed runner\n' runner-killed-recording
fi

if [[ -x $game ]]; then
    printf '%s' "$replay" >"$tmp/w.replay"
    run window-record-no-display "kept $tmp/w.replay" \
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$game" --record "$tmp/w.replay"
    run window-record-force-no-display "kept $tmp/w.replay" \
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$game" --record "$tmp/w.replay" --force
    printf '%s' "$replay" >"$tmp/wx.replay"
    run window-replay-onto-itself "kept $tmp/wx.replay" \
        env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 "$game" --replay "$tmp/wx.replay" --record "$tmp/wx.replay"
    run window-replay-dev-zero "" env -u DISPLAY -u WAYLAND_DISPLAY "$game" --replay /dev/zero
fi
