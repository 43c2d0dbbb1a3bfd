# Shell helpers the benchmark scripts share; sourced, not run.
# now: the time in seconds with nanoseconds. elapsed A B: B - A to the millisecond.
# median X...: the median of numbers (the mean of the middle two for an even count).
now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
