#!/usr/bin/env bash
# Whole-run wall time and peak resident memory of qvmx2html on a model of random bytes
# (Base-122, the default), against `base64 -w0` on the same file writing its output to the
# same directory, in one run of this script. Rounds alternate the two commands; the page
# cache is flushed (sync, not timed) between commands so one command's dirty pages do not
# slow the next.
#
#   qvmx2html/bench/page_bench.sh [SIZE_MIB [BUILD_DIR]]     (defaults: 1024, ./build)
#   ROUNDS=5 BENCH_DIR=/some/disk qvmx2html/bench/page_bench.sh 256
#
# Targets: peak RSS <= 2.4 x model size; wall time <= 0.75 x that of base64 -w0.
# Needs GNU time (/usr/bin/time, Debian package "time").
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
size_mib="${1:-1024}"
build="$(cd "${2:-$root/build}" && pwd)"
rounds="${ROUNDS:-3}"
program="$build/qvmx2html/qvmx2html"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time: apt-get install time" >&2; exit 1; }

dir="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/qvmx2html_bench.XXXXXX")"
trap 'rm -rf "$dir"' EXIT
model="$dir/model.qvmx"
size=$((size_mib * 1024 * 1024))
head -c "$size" /dev/urandom > "$model"
cat "$model" > /dev/null # in the page cache for both commands
sync

# Runs a command under GNU time; prints "wall_s peak_rss_kib user_s sys_s".
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$dir/time.txt" "$@"
  cat "$dir/time.txt"
}
mib() { awk -v v="$1" -v d="$2" 'BEGIN { printf "%.1f", v / d }'; }

b64_times=(); qv_times=(); qv_rss=(); b64_cpu=(); qv_cpu=()
printf '%-6s %-10s %8s %8s %8s %14s %12s\n' round command wall_s user_s sys_s peak_rss_MiB output_MiB
for ((r = 1; r <= rounds; r++)); do
  read -r t m u k < <(measure sh -c 'exec base64 -w0 "$1" > "$2"' sh "$model" "$dir/model.b64")
  out=$(stat -c %s "$dir/model.b64"); rm -f "$dir/model.b64"; sync
  b64_times+=("$t"); b64_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')")
  printf '%-6s %-10s %8s %8s %8s %14s %12s\n' "$r" base64 "$t" "$u" "$k" "$(mib "$m" 1024)" "$(mib "$out" 1048576)"

  read -r t m u k < <(QUORVIX_TEMP_PATH="$dir" measure sh -c 'exec "$1" "$2" > /dev/null' sh "$program" "$model")
  out=$(stat -c %s "$dir/model.html"); rm -f "$dir/model.html"; sync
  qv_times+=("$t"); qv_rss+=("$m"); qv_cpu+=("$(awk -v u="$u" -v k="$k" 'BEGIN { print u + k }')")
  printf '%-6s %-10s %8s %8s %8s %14s %12s\n' "$r" qvmx2html "$t" "$u" "$k" "$(mib "$m" 1024)" "$(mib "$out" 1048576)"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
b64_t=$(median "${b64_times[@]}"); qv_t=$(median "${qv_times[@]}")
qv_m=$(median "${qv_rss[@]}")
b64_c=$(median "${b64_cpu[@]}"); qv_c=$(median "${qv_cpu[@]}")
echo
printf 'model: %d MiB of random bytes, %d rounds, medians\n' "$size_mib" "$rounds"
awk -v q="$qv_t" -v b="$b64_t" 'BEGIN { printf "wall time: qvmx2html %.2f s, base64 -w0 %.2f s, ratio %.2f (target <= 0.75)\n", q, b, q / b }'
awk -v q="$qv_c" -v b="$b64_c" 'BEGIN { printf "CPU time:  qvmx2html %.2f s, base64 -w0 %.2f s, ratio %.2f (user + system; less sensitive to other load)\n", q, b, q / b }'
awk -v m="$qv_m" -v s="$size" 'BEGIN { printf "peak RSS:  qvmx2html %.1f MiB = %.2f x model (target <= 2.4)\n", m / 1024, m * 1024 / s }'
