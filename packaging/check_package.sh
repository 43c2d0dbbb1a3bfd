#!/bin/bash
# Checks the built package as a user gets it: unpacked with dpkg -x into a scratch root,
# its file list and modes, its Depends, and both programs run from there on copies of
# the bundled examples.
# Usage: check_package.sh PACKAGE_DIR SOURCE_DIR WEB_FILE...
#   WEB_FILE: qvmx2html's files as the build made them (the package must carry them unchanged)
set -u
pkgdir=$1 source=$2
shift 2
web_files=("$@")
examples=$source/examples
deb=$(ls "$pkgdir"/quorvix-converters_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "no package in $pkgdir"; exit 1; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

root=$pkgdir/root work=$pkgdir/work
rm -rf "$root" "$work"
mkdir -p "$root" "$work"
dpkg -x "$deb" "$root" || { echo "dpkg -x failed"; exit 1; }

# Every file with its mode: programs 0755, data 0644, nothing else.
expected='755 usr/bin/pdf3dreport
755 usr/bin/qvmx2html
755 usr/lib/quorvix-converters/qvmx2html
644 usr/share/doc/quorvix-converters/changelog.Debian.gz
644 usr/share/doc/quorvix-converters/copyright
644 usr/share/man/man1/pdf3dreport.1.gz
644 usr/share/man/man1/qvmx2html.1.gz'
for web in "${web_files[@]}"; do expected+=$'\n'"644 usr/lib/quorvix-converters/$(basename "$web")"; done
expected=$(sort -k2 <<<"$expected")
actual=$(cd "$root" && find . -type f -printf '%m %P\n' | sort -k2)
[ "$actual" = "$expected" ] || fail "file list differs:"$'\n'"$(diff <(echo "$expected") <(echo "$actual"))"
bad_dirs=$(cd "$root" && find . -type d ! -perm 755 -printf '%m %P\n')
[ -z "$bad_dirs" ] || fail "directories not 0755: $bad_dirs"
for web in "${web_files[@]}"; do
  cmp -s "$root/usr/lib/quorvix-converters/$(basename "$web")" "$web" || fail "$(basename "$web") is not the one the build made"
done
for page in pdf3dreport qvmx2html; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.SH EXIT STATUS' || fail "$page.1.gz is not the manual page"
done

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libhpdf- libqt5core5a libqt5widgets5 libboost-filesystem; do
  [[ $depends == *"$lib"* ]] || fail "Depends lacks $lib: $depends"
done

# pdf3dreport deletes its inputs: run it on copies, as the host does.
mkdir -p "$work/report/profile"
cp "$examples/box.u3d" "$work/report/model.u3d"
cp "$examples/report_params.txt" "$work/report/params.txt"
cp "$examples/views.txt" "$work/report/profile/_zqt_pdf_views_temp_.txt"
# No platform is chosen for it: the installed program must need no display of its own.
out=$(cd "$work/report" && env -u QT_QPA_PLATFORM "$root/usr/bin/pdf3dreport" model.u3d params.txt report.pdf profile 2>&1)
status=$?
[ $status -eq 1 ] || fail "pdf3dreport exited with $status (1 = report run completed): $out"
[ "$(head -c 5 "$work/report/report.pdf" 2>/dev/null)" = "%PDF-" ] || fail "pdf3dreport wrote no PDF"
[ "$(stat -c %s "$work/report/report.pdf" 2>/dev/null || echo 0)" -gt 10000 ] || fail "the PDF is too small to hold the model"
[ ! -e "$work/report/model.u3d" ] && [ ! -e "$work/report/params.txt" ] || fail "pdf3dreport kept its inputs"
[ -z "$out" ] || fail "pdf3dreport printed something on a run that succeeded: $out"

# qvmx2html the three ways a user starts it: by the full path, through PATH and through
# a symbolic link elsewhere; the script in usr/bin must start the program beside its files.
mkdir -p "$work/links" "$work/logs"
ln -s "$root/usr/bin/qvmx2html" "$work/links/qvmx2html"
model_size=$(stat -c %s "$examples/bracket.qvmx")
while read -r how command; do
  dir=$work/page-$how
  mkdir -p "$dir"
  cp "$examples/bracket.qvmx" "$dir/bracket.qvmx"
  out=$(cd "$dir" && PATH="$root/usr/bin:$PATH" QUORVIX_TEMP_PATH="$work/logs" $command bracket.qvmx -log)
  status=$?
  if [ $status -ne 0 ]; then fail "qvmx2html ($how) exited with $status: $out"; continue; fi
  page=$dir/bracket.html
  grep -q '<script> var encoding = 1;</script>' "$page" 2>/dev/null || fail "qvmx2html ($how): no encoding marker in the page"
  grep -q '<script> var data = \["' "$page" 2>/dev/null || fail "qvmx2html ($how): no model payload in the page"
  [ "$(stat -c %s "$page" 2>/dev/null || echo 0)" -gt $((model_size + 40000)) ] || fail "qvmx2html ($how): page smaller than template and model"
  [[ $out == *"Html file is created successfully" ]] || fail "qvmx2html ($how) did not end in success: $out"
  [[ $out != *"emscript.js is missing"* ]] || fail "qvmx2html ($how) did not find emscript.js"
done <<EOF2
full-path $root/usr/bin/qvmx2html
path qvmx2html
link $work/links/qvmx2html
EOF2
[ -n "$(ls "$work/logs")" ] || fail "no run log kept in QUORVIX_TEMP_PATH"

if [ $failures -eq 0 ]; then echo "package OK: $deb"; rm -rf "$root" "$work"; fi
[ $failures -eq 0 ]
