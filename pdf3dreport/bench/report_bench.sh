#!/usr/bin/env bash
# Whole-run measurements of pdf3dreport on large models made on the fly (a U3D file
# header that states the file's size, followed by filler blocks of a type readers skip).
# For each size: the median of ROUNDS wall times of the report run against the median of
# `cp` of the same model in the same rounds (the cp that lays out each round's model,
# which the run deletes), as a ratio, and the largest peak resident memory of the runs
# (GNU time's maximum resident set size). Each round starts with the disk synced; the run
# follows its cp at once, as it follows the viewer's export of the model. What deleting a
# model costs once it has reached the disk (more on a file system mounted with discard)
# is printed beside: `rm` of a synced copy.
#
#   pdf3dreport/bench/report_bench.sh [BUILD_DIR]                         (default: ./build)
#   SIZES="200 1024" ROUNDS=3 BENCH_DIR=/some/disk pdf3dreport/bench/report_bench.sh build
#
# SIZES are in MiB (default "200 1024"). Targets: peak RSS <= 64 MiB, wall time <= 1.5 x cp.
# Needs GNU time (/usr/bin/time, Debian package "time") and room for three times the model.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
sizes="${SIZES:-200 1024}"
rounds="${ROUNDS:-3}"
program="$build/pdf3dreport/pdf3dreport"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

dir="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/pdf3dreport_bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT

source "$root/testing/bench_common.sh"
source "$root/pdf3dreport/bench/report_run.sh"
# n as 8 bytes little-endian, as printf escapes.
le64() { local n=$1 i out=""; for i in 1 2 3 4 5 6 7 8; do out+=$(printf '\\%03o' $((n % 256))); n=$((n / 256)); done; printf '%s' "$out"; }
le32() { le64 "$1" | cut -c1-16; }

# The file header block (36 bytes) and size_mib filler blocks of 1 MiB each.
make_model() {
  local blocks=$1 out=$2 size=$((36 + $1 * 1048576))
  {
    printf 'U3D\000'; printf "$(le32 24)$(le32 0)"           # block type, data and metadata size
    printf "$(le32 256)$(le32 0)$(le32 36)$(le64 "$size")$(le32 106)" # version, profile, declaration size, file size, encoding
  } > "$out"
  { printf "\026\377\377\377$(le32 $((1048576 - 12)))$(le32 0)"; head -c $((1048576 - 12)) /dev/zero; } > "$dir/filler"
  local i
  for ((i = 0; i < blocks; i++)); do cat "$dir/filler"; done >> "$out"
  [ "$(stat -c %s "$out")" -eq "$size" ]
}

mkdir -p "$dir/run/profile"
printf 'Large model\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n' > "$dir/params.txt"
printf '1\nFront 0 0 0 0 0 -1 100 0 0\n' > "$dir/views.txt"

for size_mib in $sizes; do
  make_model "$size_mib" "$dir/model.u3d"
  size=$(stat -c %s "$dir/model.u3d")
  cat "$dir/model.u3d" > /dev/null # in the page cache for every command
  cps=() runs=() peak=0
  for ((r = 0; r < rounds; r++)); do
    rm -f "$dir/run/report.pdf"
    sync
    t0=$(now); cp "$dir/model.u3d" "$dir/run/model.u3d"; t1=$(now)
    cps+=("$(elapsed "$t0" "$t1")")
    cp "$dir/params.txt" "$dir/run/params.txt"
    cp "$dir/views.txt" "$dir/run/profile/_zqt_pdf_views_temp_.txt"
    report_run "$program" "$dir/run"
    runs+=("$run_seconds")
    [ "$run_kib" -gt "$peak" ] && peak=$run_kib
  done
  cp "$dir/model.u3d" "$dir/synced.u3d"
  sync
  t0=$(now); rm "$dir/synced.u3d"; t1=$(now)
  rm_synced=$(elapsed "$t0" "$t1")
  cp_median=$(median "${cps[@]}")
  run_median=$(median "${runs[@]}")
  printf '%5d MiB model (%d bytes): report %s s, cp %s s (medians of %d), ratio %s (target <= 1.5); peak RSS %s MiB (target <= 64); rm of a synced copy %s s\n' \
    "$size_mib" "$size" "$run_median" "$cp_median" "$rounds" \
    "$(awk -v a="$run_median" -v b="$cp_median" 'BEGIN { printf "%.2f", a / b }')" \
    "$(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }')" "$rm_synced"
done
