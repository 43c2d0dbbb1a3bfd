#!/usr/bin/env bash
# Whole-run measurements of qvmx2html on models of random bytes (Base-122, the default), in
# one run of this script:
#   - the encoders' speed in memory (qvmx2html_payload_benchmark, Google Benchmark);
#   - peak resident memory of qvmx2html for each model size;
#   - wall time against `base64 -w0` on the same 1 GiB model writing its output to the same
#     folder: rounds alternate the two commands, the page cache is flushed (sync, not timed)
#     after each command, and the medians are compared.
#
#   qvmx2html/bench/page_bench.sh [BUILD_DIR]                          (default: ./build)
#   SIZES="256 1024 3072" ROUNDS=3 BENCH_DIR=/some/disk qvmx2html/bench/page_bench.sh build
#
# SIZES are in MiB (default "256 1024"); 3072 stands for the largest model accepted,
# 3,221,225,469 bytes. The wall-time comparison runs at 1024 MiB; give it in SIZES.
# Targets: peak RSS <= 64 MiB at every size; wall time <= 0.75 x that of base64 -w0.
# Needs GNU time (/usr/bin/time, Debian package "time") and room for a model and its page.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
sizes="${SIZES:-256 1024}"
rounds="${ROUNDS:-3}"
program="$build/qvmx2html/qvmx2html"
encoders="$build/qvmx2html/bench/qvmx2html_payload_benchmark"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

dir="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/qvmx2html_bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT

# Runs a command under GNU time; prints "wall_s peak_rss_kib user_s sys_s".
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$dir/time.txt" "$@"
  cat "$dir/time.txt"
}
mib() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.1f", v / d }'; }
source "$root/testing/bench_common.sh"
convert() { QUORVIX_TEMP_PATH="$dir" measure sh -c 'exec "$1" "$2" > /dev/null' sh "$program" "$dir/model.qvmx"; }

echo "== encoders in memory: 64 MiB of random bytes, throughput of the input"
if [ -x "$encoders" ]; then
  "$encoders" --benchmark_format=csv 2> /dev/null |
    awk -F, 'NR > 1 && $1 != "" { gsub(/"/, "", $1); printf "  %-28s %7.2f GB/s\n", $1, $6 / 1e9 }'
else
  echo "  (no $encoders: configure with QV_BUILD_BENCHMARKS=ON)"
fi

declare -A peak
ratio_line=""
for size_mib in $sizes; do
  size=$((size_mib * 1024 * 1024))
  [ "$size_mib" -eq 3072 ] && size=3221225469
  echo
  echo "== model of $size bytes ($size_mib MiB)"
  head -c "$size" /dev/urandom > "$dir/model.qvmx"
  cat "$dir/model.qvmx" > /dev/null # in the page cache for every command
  sync

  if [ "$size_mib" -ne 1024 ]; then
    read -r t m u k < <(convert)
    out=$(stat -c %s "$dir/model.html"); rm -f "$dir/model.html"; sync
    peak[$size_mib]="$m"
    printf '  qvmx2html: wall %s s, user %s s, system %s s, peak RSS %s MiB, page %s MiB\n' \
      "$t" "$u" "$k" "$(mib "$m" 1024)" "$(mib "$out" 1048576)"
    continue
  fi

  b64_times=(); qv_times=(); qv_rss=(); b64_cpu=(); qv_cpu=()
  printf '  %-6s %-10s %8s %8s %8s %14s %12s\n' round command wall_s user_s sys_s peak_rss_MiB output_MiB
  for ((r = 1; r <= rounds; r++)); do
    read -r t m u k < <(measure sh -c 'exec base64 -w0 "$1" > "$2"' sh "$dir/model.qvmx" "$dir/model.b64")
    out=$(stat -c %s "$dir/model.b64"); rm -f "$dir/model.b64"; sync
    b64_times+=("$t"); b64_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')")
    printf '  %-6s %-10s %8s %8s %8s %14s %12s\n' "$r" base64 "$t" "$u" "$k" "$(mib "$m" 1024)" "$(mib "$out" 1048576)"

    read -r t m u k < <(convert)
    out=$(stat -c %s "$dir/model.html"); rm -f "$dir/model.html"; sync
    qv_times+=("$t"); qv_rss+=("$m"); qv_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')")
    printf '  %-6s %-10s %8s %8s %8s %14s %12s\n' "$r" qvmx2html "$t" "$u" "$k" "$(mib "$m" 1024)" "$(mib "$out" 1048576)"
  done
  b64_t=$(median "${b64_times[@]}"); qv_t=$(median "${qv_times[@]}")
  b64_c=$(median "${b64_cpu[@]}"); qv_c=$(median "${qv_cpu[@]}")
  peak[$size_mib]=$(printf '%s\n' "${qv_rss[@]}" | sort -g | tail -1)
  ratio_line=$(awk -v q="$qv_t" -v b="$b64_t" -v n="$rounds" \
    'BEGIN { printf "wall time at 1 GiB, medians of %d alternating rounds: qvmx2html %.2f s, base64 -w0 %.2f s, ratio %.2f (target <= 0.75)", n, q, b, q / b }')
  printf '  %s\n' "$ratio_line"
  awk -v q="$qv_c" -v b="$b64_c" \
    'BEGIN { printf "  CPU time (user + system): qvmx2html %.2f s, base64 -w0 %.2f s, ratio %.2f\n", q, b, q / b }'
  rm -f "$dir/model.qvmx"
done
rm -f "$dir/model.qvmx"

echo
echo "== summary"
for size_mib in $sizes; do
  printf '  peak RSS at %5s MiB: %6s MiB (target <= 64)\n' "$size_mib" "$(mib "${peak[$size_mib]}" 1024)"
done
[ -n "$ratio_line" ] && printf '  %s\n' "$ratio_line"
exit 0
