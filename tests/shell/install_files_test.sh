#!/usr/bin/env bash
# Installs the build under a temporary prefix, as `cmake --install build --prefix ~/.local`
# does, and checks that a desktop finds what it needs there: the program, a valid desktop
# entry and AppStream file under the application id, the icons in the hicolor theme, the
# GNOME Shell extension and the manual page.
# Usage: install_files_test.sh BUILD_DIR APP_ID
set -euo pipefail
build=$1
id=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

failed=0
expect() {
  if [[ ! -e "$prefix/$1" ]]; then
    echo "missing: $1"
    failed=1
  fi
}
expect bin/corvane
expect share/man/man1/corvane.1.gz
expect "share/applications/$id.desktop"
expect "share/metainfo/$id.metainfo.xml"
expect "share/icons/hicolor/scalable/apps/$id.svg"
expect "share/icons/hicolor/symbolic/apps/$id-symbolic.svg"
extension=share/gnome-shell/extensions/corvane@corvane.github.io
expect "$extension/metadata.json"
expect "$extension/extension.js"
[[ $failed -eq 0 ]] || exit 1

# The extension answers our bus name alone, and offers itself to the shells it was written for.
grep -q "const BUS_NAME = '$id';" "$prefix/$extension/extension.js" || { echo "the extension serves another bus name"; exit 1; }
python3 - "$prefix/$extension/metadata.json" <<'PY' || exit 1
import json, sys
meta = json.load(open(sys.argv[1]))
assert meta["uuid"] == "corvane@corvane.github.io", meta["uuid"]
assert meta["shell-version"] == ["43", "44", "45", "46", "47"], meta["shell-version"]
PY

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/$id.metainfo.xml"

# The entry names the icon and the program that were installed.
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || { echo "Icon is not $id"; exit 1; }
grep -qx "Exec=corvane" "$prefix/share/applications/$id.desktop" || { echo "Exec is not corvane"; exit 1; }
"$prefix/bin/corvane" --version >/dev/null

# The manual page renders without a warning (as lintian reads it) and names every command the
# program's own usage names.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  "$prefix/share/man/man1/corvane.1.gz" 2>&1 >/dev/null)
[[ -z $warnings ]] || { echo "the manual page warns: $warnings"; exit 1; }
page=$(MANWIDTH=200 man -l "$prefix/share/man/man1/corvane.1.gz" 2>/dev/null)
for flag in $("$prefix/bin/corvane" --help | grep -o -- '--[a-z-]*' | sort -u); do
  grep -q -- "$flag" <<<"$page" || { echo "the manual page does not name $flag"; exit 1; }
done
for command in list quit; do
  grep -q "^ *corvane $command " <<<"$page" || { echo "the manual page's synopsis lacks corvane $command"; exit 1; }
done
echo "installed files valid"
