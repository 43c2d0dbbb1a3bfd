#!/bin/bash
# Installs the package on a fresh, minimal Debian 12 (bookworm) root and runs both programs
# there, then removes it again: shows that Depends pulls in everything the programs need on
# a system that has none of the build's packages.
# A manual check, run as root; not part of ctest or CI: debootstrap and the Depends download
# about 300 packages from the Debian archive.
# Usage: check_clean_install.sh DEB SCRATCH_DIR [EXAMPLES_DIR]
#   SCRATCH_DIR must be new or empty; the root is left in SCRATCH_DIR/root for inspection.
#   QV_MIRROR overrides the archive (default: the bookworm entry of this machine's apt sources).
set -u
[ $# -ge 2 ] || { echo "usage: $0 DEB SCRATCH_DIR [EXAMPLES_DIR]" >&2; exit 2; }
deb=$(readlink -f -- "$1") scratch=$2
examples=${3:-$(dirname -- "$(readlink -f -- "$0")")/../examples}
[ "$(id -u)" -eq 0 ] || { echo "debootstrap and chroot need root" >&2; exit 2; }
[ -f "$deb" ] && [[ $deb == *.deb ]] || { echo "no package file: $1" >&2; exit 2; }
for f in box.u3d report_params.txt views.txt bracket.qvmx; do
  [ -f "$examples/$f" ] || { echo "no $f in $examples" >&2; exit 2; }
done
command -v debootstrap >/dev/null || { echo "debootstrap is not installed (apt-get install debootstrap)" >&2; exit 2; }
mkdir -p "$scratch" && [ -z "$(ls -A "$scratch")" ] || { echo "$scratch is not a new or empty folder" >&2; exit 2; }
root=$(readlink -f -- "$scratch")/root

# The first URI of this machine's apt sources that serves a suite, one-line or deb822 format.
source_uri() {
  local suite=$1 f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -E 's/\[[^]]*\]//' "$f" | awk -v s="$suite" '$1 == "deb" && $3 == s { print $2; exit }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && awk -v s="$suite" 'BEGIN { RS = "" }
      { uri = ""; hit = 0
        n = split($0, lines, "\n")
        for (i = 1; i <= n; i++) {
          if (lines[i] ~ /^URIs:/) { split(lines[i], w, " "); uri = w[2] }
          if (lines[i] ~ /^Suites:/) { m = split(lines[i], w, " "); for (j = 2; j <= m; j++) if (w[j] == s) hit = 1 }
        }
        if (hit && uri != "") { print uri; exit } }' "$f"
  done
}
mirror=${QV_MIRROR:-$(source_uri bookworm | head -n 1)}
mirror=${mirror:-http://deb.debian.org/debian}
security=$(source_uri bookworm-security | head -n 1)
security=${security:-http://deb.debian.org/debian-security}

# Mounts made below, undone in reverse order on any exit.
mounts=()
cleanup() {
  local i
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || echo "could not unmount ${mounts[i]}" >&2
  done
  mounts=()
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
mount_in_root() { mount "$@" && mounts+=("${!#}"); }

start=$(date +%s)
echo "== debootstrap bookworm (minbase) from $mirror into $root"
debootstrap --variant=minbase bookworm "$root" "$mirror" > "$scratch/debootstrap.log" 2>&1 \
  || { tail -n 20 "$scratch/debootstrap.log"; echo "debootstrap failed (log: $scratch/debootstrap.log)"; exit 1; }
echo "root made in $(($(date +%s) - start)) s"

# The sources a bookworm user has: the release, its updates and the security archive.
cat > "$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null
mkdir -p "$root/tmp/qv"
cp "$deb" "$examples"/{box.u3d,report_params.txt,views.txt,bracket.qvmx} "$root/tmp/qv/"

mount_in_root -t proc proc "$root/proc" || exit 1
mount_in_root --bind /dev "$root/dev" || exit 1
mount_in_root --bind /dev/pts "$root/dev/pts" || exit 1

# Everything below runs inside the root, with a clean environment and no display.
cat > "$root/tmp/qv/inside.sh" <<'INSIDE'
#!/bin/bash
set -u
export DEBIAN_FRONTEND=noninteractive
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
cd /tmp/qv
deb=$(ls quorvix-converters_*.deb)

echo "== apt-get update && apt-get install ./$deb"
apt-get update -q > apt-update.log 2>&1 || { cat apt-update.log; echo "FAIL: apt-get update"; exit 1; }
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
apt-get install -y "./$deb" > apt-install.log 2>&1
status=$?
grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' apt-install.log
[ $status -eq 0 ] || { tail -n 30 apt-install.log; echo "FAIL: apt-get install exited with $status"; exit 1; }
echo "installed: $(dpkg-query -W -f '${Package} ${Version} ${Status}' quorvix-converters)"

echo "== pdf3dreport model.u3d params.txt report.pdf profile"
mkdir -p report/profile
cp box.u3d report/model.u3d
cp report_params.txt report/params.txt
cp views.txt report/profile/_zqt_pdf_views_temp_.txt
out=$(cd report && pdf3dreport model.u3d params.txt report.pdf profile 2>&1)
status=$?
printf 'status %s\n%s\n' "$status" "$out"
[ $status -eq 1 ] || fail "pdf3dreport exited with $status, expected 1 (report run completed)"
[ "$(head -c 5 report/report.pdf 2>/dev/null)" = "%PDF-" ] || fail "pdf3dreport wrote no PDF"
echo "report.pdf: $(stat -c %s report/report.pdf 2>/dev/null || echo 0) bytes"
[ ! -e report/model.u3d ] && [ ! -e report/params.txt ] && [ ! -e report/profile/_zqt_pdf_views_temp_.txt ] \
  || fail "pdf3dreport kept an input: $(ls report report/profile)"
[[ $out != *ERROR:* ]] || fail "libharu reported errors"

echo "== qvmx2html bracket.qvmx (through PATH)"
mkdir -p page
cp bracket.qvmx page/
out=$(cd page && qvmx2html bracket.qvmx 2>&1)
status=$?
printf 'status %s\n%s\n' "$status" "$out"
[ $status -eq 0 ] || fail "qvmx2html exited with $status, expected 0"
if [ -f page/bracket.html ]; then
  echo "bracket.html: $(stat -c %s page/bracket.html) bytes"
  grep -q '<script> var data = \["' page/bracket.html || fail "the page holds no model payload"
else
  fail "qvmx2html wrote no page beside the model: $(ls page)"
fi
[ -z "$(ls page/*.log 2>/dev/null)" ] || fail "a successful run without -log kept its run log"

echo "== manual pages"
if command -v man >/dev/null; then
  man -w pdf3dreport qvmx2html || fail "man does not find the pages"
else
  echo "(man-db is not installed in the minimal root; the package's pages:)"
  dpkg -L quorvix-converters | grep '/man1/' || fail "no manual pages in the package"
fi

echo "== apt-get remove quorvix-converters"
files=$(dpkg -L quorvix-converters)
apt-get remove -y quorvix-converters > apt-remove.log 2>&1 || { tail -n 20 apt-remove.log; fail "apt-get remove failed"; }
grep -E '^[0-9]+ upgraded, .* [0-9]+ to remove' apt-remove.log
dpkg -L quorvix-converters > /dev/null 2>&1 && fail "dpkg still lists the package's files"
echo "dpkg-query: $(dpkg-query -W -f '${db:Status-Abbrev}' quorvix-converters 2>&1)"
[ ! -e /usr/lib/quorvix-converters ] || fail "/usr/lib/quorvix-converters is left behind"
# Every path the package had is gone, except directories other packages share.
while read -r path; do
  [ -e "$path" ] || continue
  if [ -d "$path" ] && dpkg -S "$path" > /dev/null 2>&1; then continue; fi
  fail "left behind: $path"
done <<< "$files"

[ $failures -eq 0 ] && echo "clean install OK" || echo "$failures check(s) failed"
[ $failures -eq 0 ]
INSIDE
chmod 755 "$root/tmp/qv/inside.sh"

chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  HOME=/root LANG=C.UTF-8 TERM=dumb /tmp/qv/inside.sh
status=$?
echo "took $(($(date +%s) - start)) s; the root stays in $root"
exit $status
