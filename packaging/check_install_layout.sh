#!/bin/bash
# A plain `cmake --install` gives both programs in bin/ with qvmx2html's files beside it,
# and the manual pages; no test, benchmark or test-drive program, nothing of the package's
# own layout. The installed qvmx2html must find its files.
# Usage: check_install_layout.sh BUILD_DIR SCRATCH_DIR WEB_FILE_NAME...
set -u
build=$1 prefix=$2
shift 2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" > /dev/null || { echo "cmake --install failed"; exit 1; }
expected='755 bin/pdf3dreport
755 bin/qvmx2html
644 share/man/man1/pdf3dreport.1.gz
644 share/man/man1/qvmx2html.1.gz'
for web in "$@"; do expected+=$'\n'"644 bin/$web"; done
actual=$(cd "$prefix" && find . -type f -printf '%m %P\n')
if [ "$(sort <<<"$actual")" != "$(sort <<<"$expected")" ]; then
  echo "installed files differ:"; diff <(sort <<<"$expected") <(sort <<<"$actual"); exit 1
fi
printf 'abc' > "$prefix/m.qvmx"
out=$(QUORVIX_TEMP_PATH="$prefix" "$prefix/bin/qvmx2html" "$prefix/m.qvmx")
[[ $out == *"Html file is created successfully" && $out != *"emscript.js is missing"* ]] ||
  { echo "installed qvmx2html: $out"; exit 1; }
rm -rf "$prefix"
echo "install layout OK"
