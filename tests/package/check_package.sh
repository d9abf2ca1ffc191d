#!/bin/sh
# Packs the build with CPack, checks the package's contents and lintian's
# verdict, installs it into a scratch root and builds the demo paper with the
# installed lumora-paper.
set -eu
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" >/dev/null
deb=$(ls "$scratch"/pkg/lumora_*.deb)

contents=$(dpkg-deb -c "$deb" | awk '{print $NF}')
for want in ./usr/bin/lumora ./usr/bin/lumora-paper ./usr/bin/lumora-collect \
    ./etc/lumora/lumora.conf \
    ./usr/share/man/man1/lumora.1.gz ./usr/share/man/man1/lumora-paper.1.gz \
    ./usr/share/man/man1/lumora-collect.1.gz \
    ./usr/share/lumora/translations/lumora-paper_zh_CN.qm \
    ./usr/share/lumora/translations/lumora-collect_zh_CN.qm \
    ./usr/share/doc/lumora/copyright; do
  echo "$contents" | grep -qx "$want" || fail "$want missing from the package"
done
echo "$contents" | grep -q '^\./usr/share/applications/.*\.desktop$' || fail "no desktop entry"
echo "$contents" | grep -q '^\./usr/share/icons/hicolor/.*/apps/lumora\.\(png\|svg\)$' || fail "no icon"
echo "$contents" | grep -q '^\./usr/share/doc/lumora/examples/server/.*vsftpd' ||
  fail "no vsftpd configuration among the examples"

dpkg-deb -f "$deb" Depends >"$scratch/depends"
for dep in unzip xdg-utils libsqlcipher libcurl libarchive libqt6widgets6; do
  grep -q "$dep" "$scratch/depends" || fail "Depends lacks $dep: $(cat "$scratch/depends")"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles | grep -qx /etc/lumora/lumora.conf ||
  fail "lumora.conf is not a conffile"

# No errors; the warnings left are listed in the output.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The scratch root has none of the libraries installed: the host's serve.
dpkg --root="$root" --log=/dev/null --force-depends --force-not-root \
  --force-script-chrootless -i "$deb" >"$scratch/dpkg.log" 2>&1 || {
  cat "$scratch/dpkg.log" >&2
  fail "dpkg could not install the package"
}
dpkg --root="$root" -s lumora | grep -q '^Status: install ok installed' || fail "not installed"

export XDG_CONFIG_HOME="$scratch/config" LUMORA_CONFIG="$scratch/none.conf"
"$root/usr/bin/lumora-paper" build "$root/usr/share/doc/lumora/examples/demo-paper/paper.json" \
  "$scratch/exam"
[ -s "$scratch/exam/dbf/ExamStuDB.db" ] || fail "the installed lumora-paper built no database"
[ -d "$scratch/exam/dbf/data" ] || fail "the installed lumora-paper built no data folder"
# The installed tool finds its translation beside bin/.
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE= "$root/usr/bin/lumora-paper" 2>&1 | grep -q '^用法' ||
  fail "the installed lumora-paper does not speak Chinese in a Chinese locale"
echo "package checks passed: $(basename "$deb")"
