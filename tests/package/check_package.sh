#!/bin/sh
# Packs the build with CPack, checks the package's contents and lintian's
# verdict, installs it into a scratch root (without questions, then with a
# preseeded invigilator password) and builds the demo paper with the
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
    ./usr/share/lumora/lumora.conf \
    ./usr/share/man/man1/lumora.1.gz ./usr/share/man/man1/lumora-paper.1.gz \
    ./usr/share/man/man1/lumora-collect.1.gz \
    ./usr/bin/lumora-monitor ./usr/share/man/man1/lumora-monitor.1.gz \
    ./usr/share/lumora/translations/lumora-paper_zh_CN.qm \
    ./usr/share/lumora/translations/lumora-collect_zh_CN.qm \
    ./usr/share/doc/lumora/copyright; do
  echo "$contents" | grep -qx "$want" || fail "$want missing from the package"
done
echo "$contents" | grep -q '^\./usr/share/applications/.*\.desktop$' || fail "no desktop entry"
echo "$contents" | grep -q '^\./usr/share/icons/hicolor/.*/apps/lumora\.\(png\|svg\)$' || fail "no icon"
echo "$contents" | grep -q '^\./usr/share/doc/lumora/examples/server/.*vsftpd' ||
  fail "no vsftpd configuration among the examples"
for unit in lumora-exam-ftp.socket lumora-exam-ftp@.service; do
  echo "$contents" | grep -qx "./usr/share/doc/lumora/examples/server/$unit" ||
    fail "no $unit among the server examples"
done

dpkg-deb -f "$deb" Depends >"$scratch/depends"
for dep in unzip xdg-utils libsqlcipher libcurl libarchive libqt6widgets6 libqt6httpserver6; do
  grep -q "$dep" "$scratch/depends" || fail "Depends lacks $dep: $(cat "$scratch/depends")"
done
grep -q debconf "$scratch/depends" || fail "Depends lacks debconf"
# The settings file holds the password's hash the postinst writes: it is
# the invigilator's, made by the postinst, never a conffile.
echo "$contents" | grep -q '^\./etc/' && fail "the package ships a file in /etc"
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t)
for want in ./config ./templates ./postinst ./postrm; do
  echo "$control" | grep -qx "$want" || fail "control lacks $want"
done
dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./templates |
  grep -qx 'Template: lumora/password' || fail "no password question"

# No errors; the warnings left are listed in the output.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
# The scratch root has none of the libraries installed: the host's serve.
# debconf keeps its database in the scratch root too (it honours DPKG_ROOT).
mkdir -p "$root/etc" "$root/var/cache/debconf"
cp /etc/debconf.conf "$root/etc/debconf.conf"
install_deb() {
  DEBIAN_FRONTEND=noninteractive dpkg --root="$root" --log=/dev/null --force-depends \
    --force-not-root --force-script-chrootless -i "$deb" >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg could not install the package"
  }
}
conf=$root/etc/lumora/lumora.conf

# Non-interactive: no password is set, and the installation says so.
install_deb
dpkg --root="$root" -s lumora | grep -q '^Status: install ok installed' || fail "not installed"
[ -f "$conf" ] || fail "the postinst made no /etc/lumora/lumora.conf"
[ "$(stat -c %a "$conf")" = 644 ] || fail "lumora.conf has mode $(stat -c %a "$conf")"
grep -q '^[^#]*password_hash' "$conf" && fail "a non-interactive install set a password"
grep -q 'no invigilator password is set' "$scratch/dpkg.log" ||
  fail "the install did not say that no password is set: $(cat "$scratch/dpkg.log")"

# A preseeded password: only its hash reaches the settings, and debconf does
# not keep the password.
printf 'lumora lumora/password password Pre seeded-1\n' |
  DPKG_ROOT=$root debconf-set-selections || fail "debconf-set-selections failed"
echo "# kept by the invigilator" >>"$conf"
install_deb
grep -q 'invigilator password is set' "$scratch/dpkg.log" ||
  fail "the install did not set the password: $(cat "$scratch/dpkg.log")"
[ "$(grep -c '^password_hash="\$argon2id\$' "$conf")" = 1 ] ||
  fail "no single Argon2id hash in lumora.conf: $(cat "$conf")"
grep -q '^\[admin\]' "$conf" || fail "the hash is outside [admin]"
grep -qx '# kept by the invigilator' "$conf" || fail "the postinst lost the invigilator's lines"
grep -rq 'Pre seeded-1' "$conf" "$root/var/cache/debconf" && fail "the password itself was kept"
XDG_CONFIG_HOME="$scratch/config" LUMORA_CONFIG="$conf" "$root/usr/bin/lumora" --settings |
  grep -qx "admin/password_hash = set  ($conf)" || fail "lumora --settings does not see the hash"

# Installed again without an answer: the password stays.
hash_line=$(grep '^password_hash=' "$conf")
install_deb
[ "$(grep '^password_hash=' "$conf")" = "$hash_line" ] || fail "a reinstallation changed the password"

export XDG_CONFIG_HOME="$scratch/config" LUMORA_CONFIG="$scratch/none.conf"
"$root/usr/bin/lumora-paper" build "$root/usr/share/doc/lumora/examples/demo-paper/paper.json" \
  "$scratch/exam"
[ -s "$scratch/exam/dbf/ExamStuDB.db" ] || fail "the installed lumora-paper built no database"
[ -d "$scratch/exam/dbf/data" ] || fail "the installed lumora-paper built no data folder"
# The installed tool finds its translation beside bin/.
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE= "$root/usr/bin/lumora-paper" 2>&1 | grep -q '^用法' ||
  fail "the installed lumora-paper does not speak Chinese in a Chinese locale"
echo "package checks passed: $(basename "$deb")"
