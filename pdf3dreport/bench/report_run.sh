# The one timed report run both pdf3dreport benchmarks make; sourced, not run.
# report_run PROGRAM RUN_DIR: runs PROGRAM on RUN_DIR/model.u3d, RUN_DIR/params.txt and
# RUN_DIR/profile into RUN_DIR/report.pdf (removed first) under GNU time. Sets run_seconds
# (wall time) and run_kib (peak resident memory); a run that prints anything says so on
# standard error, one that writes no report ends the script.
report_run() {
  local program=$1 run=$2 t0 t1
  rm -f "$run/report.pdf"
  t0=$(now)
  /usr/bin/time -f "%M" -o "$run/rss.txt" "$program" "$run/model.u3d" "$run/params.txt" \
    "$run/report.pdf" "$run/profile" > "$run/out.txt" || true
  t1=$(now)
  run_seconds=$(elapsed "$t0" "$t1")
  [ -s "$run/out.txt" ] && { echo "the run printed:" >&2; head -5 "$run/out.txt" >&2; }
  [ -f "$run/report.pdf" ] || { echo "no report written" >&2; exit 1; }
  run_kib=$(tail -1 "$run/rss.txt")
}
