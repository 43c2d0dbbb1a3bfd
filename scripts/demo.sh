#!/usr/bin/env bash
# Runs both converters on copies of the bundled examples (the report writer
# deletes its inputs) and says where the outputs are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
out="$root/demo-out"
rm -rf "$out"
mkdir -p "$out/profile"

# pdf3dreport: U3D model, parameter file, output PDF, profile directory holding the views file.
cp "$root/examples/box.u3d" "$out/model.u3d"
cp "$root/examples/report_params.txt" "$out/report_params.txt"
cp "$root/examples/views.txt" "$out/profile/_zqt_pdf_views_temp_.txt"
status=0
"$build/pdf3dreport/pdf3dreport" "$out/model.u3d" "$out/report_params.txt" "$out/report.pdf" "$out/profile" || status=$?
echo "pdf3dreport exited with $status (1 means the report run completed)"
[ -f "$out/report.pdf" ] && echo "PDF report: $out/report.pdf"

# qvmx2html: the page goes beside the model unless a page path is given.
if [ -x "$build/qvmx2html/qvmx2html" ]; then
  for model in "$root"/examples/*.qvmx; do
    [ -e "$model" ] || continue
    name="$(basename "$model" .qvmx)"
    cp "$model" "$out/$name.qvmx"
    status=0
    "$build/qvmx2html/qvmx2html" "$out/$name.qvmx" || status=$?
    echo  # the program's last message ends without a line feed
    echo "qvmx2html exited with $status (0 means success)"
    [ -f "$out/$name.html" ] && echo "Web viewer page: $out/$name.html"
  done
fi
