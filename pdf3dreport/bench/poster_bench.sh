#!/usr/bin/env bash
# What the poster costs a report run: pdf3dreport on a sphere of TRIANGLES triangles (made
# by the tests' U3D writer, as one base mesh and as a progressive mesh), against the same
# run on the same file made unreadable for the poster (its first block's data size set
# beyond the file, which the report still carries but the poster reader refuses at once):
# the same bytes copied into the PDF, everything the same but the poster.
# For each form: the median wall time of ROUNDS runs of each and the difference (the
# poster's time), and the peak resident memory (GNU time): what the picture itself takes
# (the run on a 12-triangle box, whose poster is the same size, against the refused model)
# and, beyond it, what the model's triangles take, per triangle.
#
#   pdf3dreport/bench/poster_bench.sh [BUILD_DIR]                       (default: ./build)
#   TRIANGLES=2000000 ROUNDS=5 pdf3dreport/bench/poster_bench.sh build
#
# Targets: at most 1 s and 100 bytes per triangle (beyond the picture) for 1,000,000
# triangles. Needs GNU time (/usr/bin/time, Debian package "time") and a build with the
# tests (the writer is build/u3d/tests/writer/u3d_make_model).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
triangles="${TRIANGLES:-1000000}"
rounds="${ROUNDS:-5}"
program="$build/pdf3dreport/pdf3dreport"
writer="$build/u3d/tests/writer/u3d_make_model"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -x "$writer" ] || { echo "no $writer: build with the tests" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

dir="$(mktemp -d "${TMPDIR:-/tmp}/pdf3dreport_poster_bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT

source "$root/testing/bench_common.sh"
source "$root/pdf3dreport/bench/report_run.sh"
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

mkdir -p "$dir/run/profile"
printf 'Poster benchmark\n0 0 0 0 0 0 0 0\nHelvetica\n10\n0\n' > "$dir/params.txt"

# Runs the report on model $1 ROUNDS times; sets seconds (median) and kib (largest peak).
measure() {
  local times=() r
  kib=0
  for ((r = 0; r < rounds; r++)); do
    cp "$1" "$dir/run/model.u3d"
    cp "$dir/params.txt" "$dir/run/params.txt"
    report_run "$program" "$dir/run"
    times+=("$run_seconds")
    [ "$run_kib" -gt "$kib" ] && kib=$run_kib
  done
  seconds=$(median "${times[@]}")
}

measure "$root/examples/box.u3d"
box_kib=$kib

for form in base progressive; do
  "$writer" "$dir/model.u3d" "$triangles" "$form" > /dev/null
  # The same file with the first block after the file header claiming more data than the file has.
  cp "$dir/model.u3d" "$dir/refused.u3d"
  header=$((12 + ($(u32 "$dir/model.u3d" 4) + 3) / 4 * 4 + ($(u32 "$dir/model.u3d" 8) + 3) / 4 * 4))
  printf '\360\377\377\177' | dd of="$dir/refused.u3d" bs=1 seek=$((header + 4)) conv=notrunc status=none

  measure "$dir/model.u3d"
  poster_s=$seconds poster_kib=$kib
  pixels=$(pdfimages -list "$dir/run/report.pdf" 2>/dev/null | awk 'NR > 2 { print $4 * $5; exit }')
  [ -n "$pixels" ] || { echo "the report of the $form model has no poster" >&2; exit 1; }
  measure "$dir/refused.u3d"
  if pdfimages -list "$dir/run/report.pdf" 2>/dev/null | awk 'NR > 2 { found = 1 } END { exit !found }'; then
    echo "the refused $form model was drawn" >&2; exit 1
  fi
  printf '%s, %d triangles, %d bytes: report with the poster %s s, without %s s (medians of %d): poster %s s (target <= 1); peak RSS %.1f MiB, without the poster %.1f MiB, with the poster of a 12-triangle box %.1f MiB: the picture of %d pixels %.1f MiB, the triangles %.1f bytes each (target <= 100)\n' \
    "$form" "$triangles" "$(stat -c %s "$dir/model.u3d")" "$poster_s" "$seconds" "$rounds" \
    "$(awk -v a="$poster_s" -v b="$seconds" 'BEGIN { printf "%.3f", a - b }')" \
    "$(awk -v k="$poster_kib" 'BEGIN { print k / 1024 }')" "$(awk -v k="$kib" 'BEGIN { print k / 1024 }')" \
    "$(awk -v k="$box_kib" 'BEGIN { print k / 1024 }')" "$pixels" \
    "$(awk -v a="$box_kib" -v b="$kib" 'BEGIN { print (a - b) / 1024 }')" \
    "$(awk -v a="$poster_kib" -v b="$box_kib" -v t="$triangles" 'BEGIN { print (a - b) * 1024 / t }')"
done
