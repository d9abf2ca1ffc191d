#!/bin/sh
# The version and day of debian/changelog's latest entry are those of
# project(VERSION) and LUMORA_RELEASE_DATE in CMakeLists.txt.
set -eu
changelog=$1 version=$2 day=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

full=$(dpkg-parsechangelog -l "$changelog" -S Version) || fail "cannot read $changelog"
# Without an epoch and a Debian revision: the upstream version.
upstream=${full#*:}
upstream=${upstream%-*}
[ "$upstream" = "$version" ] ||
  fail "$changelog names version $full, CMakeLists.txt's project(VERSION) is $version"

stamp=$(dpkg-parsechangelog -l "$changelog" -S Timestamp)
entry_day=$(date -u -d "@$stamp" +%Y-%m-%d)
[ "$entry_day" = "$day" ] ||
  fail "$changelog's latest entry is of $entry_day, LUMORA_RELEASE_DATE is $day"
echo "debian/changelog names $full of $entry_day"
