#!/usr/bin/env bash
# What a person feels at start: the program (in-process browser) from its start to its
# icon in the notification area, against KeePassXC from its start to its window with
# the database unlocked, each with 10, 1,000 and 50,000 records (per list for the
# program), and the memory each holds then (resident set, 2 s later). Medians of 5
# starts; prints each figure and the program's share of KeePassXC's.
#
# Needs an X display with a tray (trayer) on DISPLAY, xdotool, x11-utils, keepassxc
# (no other instance of it running), and the benchmarks built:
# bench/app/start_against_keepassxc.sh <build folder>, with the program built in
# build/ (tools/build-and-run).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-rel}
program=build/app/pellix
runs=5
password=compare-start
for tool in xdotool xwininfo keepassxc keepassxc-cli; do
  command -v "$tool" >/dev/null || { echo "start_against_keepassxc: $tool is missing" >&2; exit 2; }
done
if [ ! -x "$program" ] || [ ! -x "$build/bench/app/bench_sample_root" ]; then
  echo "start_against_keepassxc: build $program and $build/bench/app/bench_sample_root first" >&2
  exit 2
fi
panel=$(xdotool search --classname '^panel$' | head -n 1)
[ -n "$panel" ] || { echo "start_against_keepassxc: no tray on $DISPLAY" >&2; exit 2; }
work=$(mktemp -d)
running=  # the process a run cut short would leave behind
# On leaving, that process, killed outright and waited for (KeePassXC asked to end
# writes its settings into the work folder as it ends, and one asked while it starts
# may not end), then the work folder.
clean_up() {
  [ -z "$running" ] || { kill -KILL "$running" && wait "$running"; } 2>/dev/null || true
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 1' INT TERM  # so that a run stopped by a signal cleans up too

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
tray_windows() { xwininfo -tree -id "$panel" | grep -c '^ *0x' || true; }
resident_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
share() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
# Waits in 5 ms steps until the command succeeds; a minute without it ends the run.
wait_for() {
  local deadline=$(($(now_ms) + 60000))
  until "$@"; do
    if [ "$(now_ms)" -ge "$deadline" ]; then
      echo "start_against_keepassxc: no answer to $1 within a minute" >&2
      exit 1
    fi
    sleep 0.005
  done
}

# One start, printed "milliseconds resident-kB": Launch (which execs the program) runs
# in the background, timed until Ready succeeds; the memory is read 2 s later, and Stop
# (given the process) ends it.
timed_start() {
  local launch=$1 ready=$2 stop=$3 start pid
  start=$(now_ms)
  "$launch" >/dev/null 2>&1 &
  pid=$! running=$!
  wait_for "$ready"
  echo -n "$(($(now_ms) - start)) "
  sleep 2
  resident_kb "$pid"
  "$stop" "$pid"
  wait "$pid" 2>/dev/null || true
  running=
}

# The program on the state root $root, shown once its icon joins the $tray_before
# windows the tray held before it.
launch_program() { PELLIX_HOME=$root PELLIX_BROWSER=in-process exec "$program"; }
program_shown() { [ "$(tray_windows)" -gt "$tray_before" ]; }
stop_program() { PELLIX_HOME=$root "$program" stop >/dev/null 2>&1 || kill "$1"; }

# KeePassXC on the database $database, shown once its window names it unlocked.
launch_keepass() { exec keepassxc --pw-stdin "$database" <<<"$password"; }
keepass_unlocked() { xdotool search --name '^compare - KeePassXC$' >/dev/null 2>&1; }
stop_keepass() { kill "$1"; }

# A KeePassXC database of the given number of entries, made from its XML export format,
# its key derived in the 1 s that KeePassXC's new-database window sets by default.
keepass_database() {
  local entries=$1 database=$work/compare-$1.kdbx
  {
    echo '<?xml version="1.0" encoding="UTF-8"?><KeePassFile><Meta><DatabaseName>compare</DatabaseName></Meta>'
    echo '<Root><Group><Name>Root</Name>'
    for ((i = 0; i < entries; i++)); do
      printf '<Entry><String><Key>Title</Key><Value>Shop account %05d</Value></String>' "$i"
      printf '<String><Key>UserName</Key><Value>customer%05d</Value></String>' "$i"
      printf '<String><Key>Password</Key><Value>secret%05d</Value></String>' "$i"
      printf '<String><Key>URL</Key><Value>https://shop%05d.example.com/account/login.php</Value></String></Entry>\n' "$i"
    done
    echo '</Group></Root></KeePassFile>'
  } >"$work/export.xml"
  printf '%s\n%s\n' "$password" "$password" | keepassxc-cli import -q -p -t 1000 "$work/export.xml" "$database" >/dev/null 2>&1
  echo "$database"
}

export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
printf '%-8s %12s %12s %8s %12s %12s %8s\n' records "start (ms)" KeePassXC ratio "memory (kB)" KeePassXC ratio
for records in 10 1000 50000; do
  # Made in the work folder, so that a run cut short leaves no root behind.
  root=$(TMPDIR=$work "$build/bench/app/bench_sample_root" "$records")
  database=$(keepass_database "$records")
  for ((run = 0; run < runs; run++)); do
    tray_before=$(tray_windows)
    timed_start launch_program program_shown stop_program >>"$work/program-$records"
    timed_start launch_keepass keepass_unlocked stop_keepass >>"$work/keepass-$records"
  done
  rm -rf "$root"
  ours_ms=$(cut -d' ' -f1 "$work/program-$records" | median)
  theirs_ms=$(cut -d' ' -f1 "$work/keepass-$records" | median)
  ours_kb=$(cut -d' ' -f2 "$work/program-$records" | median)
  theirs_kb=$(cut -d' ' -f2 "$work/keepass-$records" | median)
  printf '%-8s %12s %12s %8s %12s %12s %8s\n' "$records" "$ours_ms" "$theirs_ms" "$(share "$ours_ms" "$theirs_ms")" \
    "$ours_kb" "$theirs_kb" "$(share "$ours_kb" "$theirs_kb")"
done
