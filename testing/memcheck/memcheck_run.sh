#!/usr/bin/env bash
# Runs one end-to-end case of a converter under Valgrind memcheck, in a scratch folder with
# copies of the bundled examples, and fails when memcheck finds an invalid access, a use of
# uninitialised memory or a leak (definite or indirect), or when the program's exit status
# is not the one the case expects.
#   memcheck_run.sh CASE BUILD_DIR SOURCE_DIR
set -euo pipefail
case_name="$1"
build="$2"
source="$3"
examples="$source/examples"
report="$build/pdf3dreport/pdf3dreport"
converter="$build/qvmx2html/qvmx2html"
testdrive="$build/qvmx2html/qvmx2html_testdrive"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
mkdir profile out
cp "$examples/box.u3d" model.u3d
cp "$examples/report_params.txt" params.txt
cp "$examples/views.txt" profile/_zqt_pdf_views_temp_.txt
cp "$examples/bracket.qvmx" model.qvmx
export QUORVIX_TEMP_PATH="$scratch/out"

expected=""
command=()
case "$case_name" in
  report)                 expected=1; command=("$report" model.u3d params.txt out/report.pdf profile) ;;
  # Status 0: libharu refuses the model or the font, so no report is written.
  report_bad_model)       expected=0; head -c 4000 /dev/urandom > model.u3d
                          command=("$report" model.u3d params.txt out/report.pdf profile) ;;
  # The header kept, the blocks garbage: the report is written with the panel, no poster.
  report_damaged_model)   expected=1; head -c 600 /dev/urandom | dd of=model.u3d bs=1 seek=200 conv=notrunc status=none
                          command=("$report" model.u3d params.txt out/report.pdf profile) ;;
  report_garbage_params)  expected=0; head -c 4000 /dev/urandom > params.txt
                          command=("$report" model.u3d params.txt out/report.pdf profile) ;;
  report_garbage_views)   expected=1; head -c 4000 /dev/urandom > profile/_zqt_pdf_views_temp_.txt
                          command=("$report" model.u3d params.txt out/report.pdf profile) ;;
  report_missing_params)  expected=0; command=("$report" model.u3d absent.txt out/report.pdf profile) ;;
  report_too_few_args)    expected=0; command=("$report" model.u3d params.txt) ;;
  page)                   expected=0; command=("$converter" model.qvmx -log out/page.html) ;;
  page_many_blocks)       expected=0; head -c 1000003 /dev/urandom > big.qvmx
                          command=("$converter" big.qvmx out/big.html) ;;
  page_base64_chunks)     expected=0; export QV_TEST_E_FLAG=0 QV_TEST_CHUNKS=3
                          command=("$testdrive" model.qvmx -nofeatureedge out/page.html) ;;
  page_missing_model)     expected=253; command=("$converter" absent.qvmx) ;;
  page_empty_model)       expected=245; : > empty.qvmx; command=("$converter" empty.qvmx) ;;
  page_directory_model)   expected=251; mkdir dir.qvmx; command=("$converter" dir.qvmx) ;;
  page_unwritable_page)   expected=249; mkdir out/taken.html; command=("$converter" model.qvmx out/taken.html) ;;
  *) echo "unknown case: $case_name" >&2; exit 2 ;;
esac

status=0
valgrind --tool=memcheck --error-exitcode=99 --leak-check=full \
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect \
  --track-origins=yes --num-callers=40 \
  --suppressions="$source/testing/memcheck/valgrind.supp" \
  --log-file="$scratch/memcheck.log" \
  "${command[@]}" > "$scratch/stdout.txt" 2>&1 || status=$?

if [ "$status" -eq 99 ] || ! grep -q "ERROR SUMMARY: 0 errors" "$scratch/memcheck.log"; then
  cat "$scratch/memcheck.log"
  echo "memcheck found errors in case $case_name" >&2
  exit 1
fi
if [ "$status" -ne "$expected" ]; then
  cat "$scratch/stdout.txt"
  echo "case $case_name: exit status $status, expected $expected" >&2
  exit 1
fi
grep -E "ERROR SUMMARY|definitely lost|indirectly lost" "$scratch/memcheck.log" || true
