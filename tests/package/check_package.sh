#!/bin/sh
# Builds the three Debian packages with scripts/package (dpkg-buildpackage,
# lintian), checks their contents, version and descriptions, and installs,
# reconfigures, removes and purges each in a scratch root.
# Usage: check_package.sh SOURCE_DIR PACKAGE_DIR VERSION
set -eu
top=$1 out=$2 version=$3
scratch=$(mktemp -d)
monitor_pid=""
trap '[ -z "$monitor_pid" ] || kill "$monitor_pid" 2>/dev/null; rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

LUMORA_PACKAGE_DIR=$out "$top/scripts/package" >"$scratch/debs" ||
  fail "scripts/package failed (dpkg-buildpackage or lintian)"
deb_of() { grep "/$1_${version}_[a-z0-9]*\.deb\$" "$scratch/debs" || fail "no package $1 $version"; }
client=$(deb_of lumora)
office=$(deb_of lumora-office)
server=$(deb_of lumora-server)
[ "$(wc -l <"$scratch/debs")" = 3 ] || fail "not three packages: $(cat "$scratch/debs")"

# What each package holds: PACKAGE PATH (a shell pattern).
while read -r pkg want; do
  deb=$(deb_of "$pkg")
  dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$scratch/$pkg.list"
  found=""
  while read -r path; do
    # shellcheck disable=SC2254
    case $path in $want) found=1; break ;; esac
  done <"$scratch/$pkg.list"
  [ -n "$found" ] || fail "$want missing from $pkg"
done <<'TABLE'
lumora /usr/bin/lumora
lumora /usr/share/man/man1/lumora.1.gz
lumora /usr/share/applications/lumora.desktop
lumora /usr/share/icons/hicolor/*/apps/lumora.png
lumora /usr/share/icons/hicolor/scalable/apps/lumora.svg
lumora /usr/share/metainfo/*.metainfo.xml
lumora /usr/share/lumora/lumora.conf
lumora /usr/share/doc/lumora/copyright
lumora-office /usr/bin/lumora-paper
lumora-office /usr/bin/lumora-collect
lumora-office /usr/bin/lumora-monitor
lumora-office /usr/share/man/man1/lumora-paper.1.gz
lumora-office /usr/share/man/man1/lumora-collect.1.gz
lumora-office /usr/share/man/man1/lumora-monitor.1.gz
lumora-office /usr/share/lumora/translations/lumora-paper_zh_CN.qm
lumora-office /usr/share/lumora/translations/lumora-collect_zh_CN.qm
lumora-office /usr/share/doc/lumora-office/examples/demo-paper/paper.json
lumora-server /etc/lumora-server/vsftpd.conf
lumora-server /etc/default/lumora-server
lumora-server /lib/systemd/system/lumora-exam-ftp.socket
lumora-server /lib/systemd/system/lumora-exam-ftp@.service
lumora-server /lib/systemd/system/lumora-monitor.service
TABLE
# The client's settings file holds the password's hash its postinst writes:
# the invigilator's, never a conffile.
grep -q '^/etc/' "$scratch/lumora.list" && fail "lumora ships a file in /etc"
# Every program is in exactly one package.
for program in lumora lumora-paper lumora-collect lumora-monitor; do
  n=$(cat "$scratch"/*.list | grep -cx "/usr/bin/$program") || true
  [ "$n" = 1 ] || fail "/usr/bin/$program is in $n packages"
done

# Every package's description names the programs it holds.
for deb in "$client" "$office"; do
  description=$(dpkg-deb -f "$deb" Description)
  for program in $(dpkg-deb -c "$deb" | awk '{print $6}' | sed -n 's|^\./usr/bin/||p'); do
    printf '%s\n' "$description" | grep -qw -- "$program" ||
      fail "$(dpkg-deb -f "$deb" Package)'s description does not name $program"
  done
done
dpkg-deb -f "$server" Description | grep -qw lumora-monitor ||
  fail "lumora-server's description does not name the monitor it runs"

# Dependencies: PACKAGE FIELD WORD.
while read -r pkg field want; do
  dpkg-deb -f "$(deb_of "$pkg")" "$field" | grep -q -- "$want" ||
    fail "$pkg's $field lacks $want: $(dpkg-deb -f "$(deb_of "$pkg")" "$field")"
done <<'TABLE'
lumora Depends unzip
lumora Depends xdg-utils
lumora Depends libsqlcipher
lumora Depends libcurl
lumora Depends libarchive
lumora Depends libqt6widgets6
lumora Depends debconf
lumora-office Depends libqt6httpserver6
lumora-office Depends libsqlcipher
lumora-server Depends vsftpd
lumora-server Depends lumora-office
TABLE
dpkg-deb --ctrl-tarfile "$client" | tar -xO ./templates >"$scratch/templates"
grep -qx 'Template: lumora/password' "$scratch/templates" || fail "no password question"
# The labs' administrators read Chinese: the translation reached the templates.
grep -qx 'Description-zh_CN.UTF-8: 监考密码：' "$scratch/templates" ||
  fail "the password question has no Chinese text"

# The version of project() in every package, binary and manual page.
for deb in "$client" "$office" "$server"; do
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "$deb has version $(dpkg-deb -f "$deb" Version), the project $version"
done
mkdir "$scratch/x"
for deb in "$client" "$office"; do dpkg-deb -x "$deb" "$scratch/x"; done
"$scratch/x/usr/bin/lumora" --version | grep -qx "Lumora $version" ||
  fail "lumora --version: $("$scratch/x/usr/bin/lumora" --version)"
for page in "$scratch"/x/usr/share/man/man1/*.1.gz; do
  zcat "$page" | head -n 1 | grep -q "\"Lumora $version\"" ||
    fail "$page names another version: $(zcat "$page" | head -n 1)"
done
appstreamcli validate --no-net "$scratch"/x/usr/share/metainfo/*.metainfo.xml ||
  fail "appstreamcli rejects the AppStream metadata"
grep -q "<release version=\"$version\"" "$scratch"/x/usr/share/metainfo/*.metainfo.xml ||
  fail "the AppStream metadata names another release"

# The scratch root has none of the libraries installed: the host's serve.
# dpkg's maintainer scripts and debconf honour DPKG_ROOT.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/etc" \
  "$root/var/cache/debconf"
: >"$root/var/lib/dpkg/status"
: >"$root/var/lib/dpkg/available"
cp /etc/debconf.conf "$root/etc/debconf.conf"
dpkg_root() {
  DEBIAN_FRONTEND=noninteractive dpkg --root="$root" --log=/dev/null --force-depends \
    --force-not-root --force-script-chrootless "$@" >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "dpkg $* failed"
  }
}
status_of() { dpkg --root="$root" -s "$1" 2>/dev/null | sed -n 's/^Status: //p'; }
# What dpkg-reconfigure does (it knows no --root): the config script, run
# first by debconf, and the postinst with the installed version.
reconfigure() {
  DPKG_ROOT=$root DEBIAN_FRONTEND=noninteractive DEBCONF_RECONFIGURE=1 \
    DPKG_MAINTSCRIPT_PACKAGE=$1 DPKG_MAINTSCRIPT_NAME=postinst \
    "$root/var/lib/dpkg/info/$1.postinst" configure "$version" >"$scratch/dpkg.log" 2>&1 || {
    cat "$scratch/dpkg.log" >&2
    fail "reconfiguring $1 failed"
  }
}
export XDG_CONFIG_HOME="$scratch/config" LUMORA_CONFIG="$scratch/none.conf"

# lumora-office: the tools work from where the package put them.
dpkg_root -i "$office"
[ "$(status_of lumora-office)" = "install ok installed" ] || fail "lumora-office not installed"
examples=$root/usr/share/doc/lumora-office/examples
"$root/usr/bin/lumora-paper" build "$examples/demo-paper/paper.json" "$scratch/exam" >/dev/null
[ -s "$scratch/exam/dbf/ExamStuDB.db" ] || fail "the installed lumora-paper built no database"
LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 LANGUAGE= "$root/usr/bin/lumora-paper" 2>&1 | grep -q '^用法' ||
  fail "the installed lumora-paper does not find its translation"
"$root/usr/bin/lumora-collect" --help >/dev/null 2>&1 || fail "the installed lumora-collect does not run"
dpkg_root -r lumora-office
[ -e "$root/usr/bin/lumora-paper" ] && fail "removing lumora-office left lumora-paper"
dpkg_root -P lumora-office
[ -z "$(status_of lumora-office)" ] || fail "lumora-office still known after purge"

# lumora: the invigilator password through debconf.
conf=$root/etc/lumora/lumora.conf
dpkg_root -i "$client"
[ "$(status_of lumora)" = "install ok installed" ] || fail "lumora not installed"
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
dpkg_root -i "$client"
grep -q 'invigilator password is set' "$scratch/dpkg.log" ||
  fail "the install did not set the password: $(cat "$scratch/dpkg.log")"
[ "$(grep -c '^password_hash="\$argon2id\$' "$conf")" = 1 ] ||
  fail "no single Argon2id hash in lumora.conf: $(cat "$conf")"
grep -q '^\[admin\]' "$conf" || fail "the hash is outside [admin]"
grep -qx '# kept by the invigilator' "$conf" || fail "the postinst lost the invigilator's lines"
grep -rq 'Pre seeded-1' "$conf" "$root/var/cache/debconf" && fail "the password itself was kept"
LUMORA_CONFIG="$conf" "$root/usr/bin/lumora" --settings |
  grep -qx "admin/password_hash = set  ($conf)" || fail "lumora --settings does not see the hash"

# Reconfigured without an answer the password stays; with one it changes.
hash_line=$(grep '^password_hash=' "$conf")
reconfigure lumora
[ "$(grep '^password_hash=' "$conf")" = "$hash_line" ] || fail "an empty answer changed the password"
printf 'lumora lumora/password password Another-2\n' |
  DPKG_ROOT=$root debconf-set-selections || fail "debconf-set-selections failed"
reconfigure lumora
new_line=$(grep '^password_hash=' "$conf")
[ "$new_line" != "$hash_line" ] || fail "reconfiguring with a new password kept the old hash"
grep -rq 'Another-2' "$conf" "$root/var/cache/debconf" && fail "the new password itself was kept"

# Removed, the settings stay; purged, they and debconf's answers go.
dpkg_root -r lumora
[ -e "$root/usr/bin/lumora" ] && fail "removing lumora left the client"
[ "$(grep '^password_hash=' "$conf")" = "$new_line" ] || fail "removing lumora lost the settings"
dpkg_root -P lumora
[ -e "$conf" ] && fail "purging lumora left $conf"
[ -d "$root/etc/lumora" ] && fail "purging lumora left /etc/lumora"
# debconf's databases, not the copies (*-old) it keeps of their last state.
for db in config templates passwords; do
  [ -f "$root/var/cache/debconf/$db.dat" ] || continue
  grep -q '^Name: lumora/' "$root/var/cache/debconf/$db.dat" &&
    fail "purging lumora left debconf's questions in $db.dat"
done
[ -z "$(status_of lumora)" ] || fail "lumora still known after purge"

# lumora-server: nothing enabled, the exam folder made, papers kept.
dpkg_root -i "$office" "$server"
[ "$(status_of lumora-server)" = "install ok installed" ] || fail "lumora-server not installed"
dpkg --root="$root" -s lumora-server | grep -q '^ /etc/lumora-server/vsftpd.conf ' ||
  fail "vsftpd.conf is not a conffile of lumora-server"
exam=$root/srv/lumora-exam
[ "$(stat -c %a "$exam")" = 755 ] || fail "the exam folder is missing or not 755"
[ -d "$exam/0" ] || fail "no folder 0 for the notices of students without a class"
if [ "$(id -u)" = 0 ] && getent passwd ftp >/dev/null; then
  [ "$(stat -c %U "$exam/0")" = ftp ] || fail "folder 0 belongs to $(stat -c %U "$exam/0"), not ftp"
  [ "$(stat -c %U "$exam")" = root ] || fail "the exam folder belongs to $(stat -c %U "$exam")"
fi
for unit in lumora-exam-ftp.socket lumora-monitor.service; do
  find "$root/etc/systemd" -name "$unit" 2>/dev/null | grep -q . && fail "$unit was enabled"
done
units=$root/lib/systemd/system
# systemd reads every line of the units (it names file and line of what it
# does not know; that the programs are not on this machine is expected).
if command -v systemd-analyze >/dev/null 2>&1; then
  systemd-analyze verify --man=no "$units/lumora-exam-ftp.socket" \
    "$units/lumora-exam-ftp@.service" "$units/lumora-monitor.service" >"$scratch/verify" 2>&1 || true
  grep -F "$units/" "$scratch/verify" && fail "systemd does not read the units as written"
fi
# The files the units name are those the packages install.
config=$(sed -n 's/^ExecStart=[^ ]* \([^ ]*\).*/\1/p' "$units/lumora-exam-ftp@.service")
[ -f "$root$config" ] || fail "the FTP session's configuration $config is not installed"
grep -qx "anon_root=${exam#"$root"}" "$root$config" ||
  fail "vsftpd's anon_root is not the exam folder of /etc/default/lumora-server"
env_file=$(sed -n 's/^EnvironmentFile=//p' "$units/lumora-monitor.service")
[ -f "$root$env_file" ] || fail "the monitor's $env_file is not installed"

# The monitor's command line, as systemd expands it from the settings file
# (on another port and paper), runs the installed monitor.
exec_start=$(sed -n 's/^ExecStart=//p' "$units/lumora-monitor.service")
mkdir -p "$exam/2101"
(
  set -a
  . "$root$env_file"
  LUMORA_EXAM_DIR=$exam LUMORA_MONITOR_PAPER=$examples/demo-paper/paper.json LUMORA_MONITOR_PORT=0
  # What StateDirectory= gives the service: its token is kept there.
  STATE_DIRECTORY=$scratch/monitor-state
  set +a
  mkdir -p "$STATE_DIRECTORY"
  eval "exec $root$exec_start"
) >"$scratch/monitor.out" 2>&1 &
monitor_pid=$!
i=0
until grep -q '^lumora-monitor: http://127\.0\.0\.1:[0-9]*/?token=' "$scratch/monitor.out"; do
  i=$((i + 1))
  if [ $i -gt 100 ] || ! kill -0 "$monitor_pid" 2>/dev/null; then
    fail "the monitor's unit command does not start it: $exec_start: $(cat "$scratch/monitor.out")"
  fi
  sleep 0.1
done
kill "$monitor_pid"
wait "$monitor_pid" 2>/dev/null || true
monitor_pid=""

# Reconfigured with another exam folder, the postinst makes that one.
sed -i "s|^LUMORA_EXAM_DIR=.*|LUMORA_EXAM_DIR=/srv/exam-b|" "$root/etc/default/lumora-server"
reconfigure lumora-server
[ -d "$root/srv/exam-b/0" ] || fail "reconfiguring did not make the folder of LUMORA_EXAM_DIR"
echo paper >"$exam/2101/2301001-pc.exe"
dpkg_root -r lumora-server
[ -e "$units/lumora-monitor.service" ] && fail "removing lumora-server left its units"
[ -f "$root/etc/lumora-server/vsftpd.conf" ] || fail "removing lumora-server lost its configuration"
dpkg_root -P lumora-server
[ -e "$root/etc/lumora-server/vsftpd.conf" ] && fail "purging lumora-server left vsftpd.conf"
[ -e "$root/etc/default/lumora-server" ] && fail "purging lumora-server left its settings"
[ -f "$exam/2101/2301001-pc.exe" ] || fail "purging lumora-server deleted a received paper"
[ -z "$(status_of lumora-server)" ] || fail "lumora-server still known after purge"
echo "package checks passed: $(tr '\n' ' ' <"$scratch/debs")"
