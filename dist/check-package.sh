#!/usr/bin/env bash
# Builds the Debian package, lets lintian judge it, installs it into an empty root with
# dpkg and checks that everything lands where a desktop looks for it.
#   dist/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/kvsolvarin_*_"$(dpkg --print-architecture)".deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Architecture Depends Recommends

# Errors and warnings fail the check, and so does any finding about the hardening flags,
# which lintian reports as an info; the other infos are listed.
lintian --display-info --fail-on error,warning --suppress-tags bad-distribution-in-changes-file "$deb" | tee "$work/lintian.log"
! grep -qE ' hardening-' "$work/lintian.log" || { echo "FAIL: built without the distribution's hardening flags"; exit 1; }

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The empty root has none of the libraries the package depends on.
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }

files=(usr/bin/kvsolvarin usr/bin/kvsolvarin-preise
       usr/share/applications/de.korvant.kvsolvarin.desktop
       usr/share/metainfo/de.korvant.kvsolvarin.metainfo.xml
       usr/share/icons/hicolor/scalable/apps/de.korvant.kvsolvarin.svg
       usr/share/man/man1/kvsolvarin.1.gz usr/share/man/man1/kvsolvarin-preise.1.gz
       usr/share/doc/kvsolvarin/copyright
       usr/lib/kvsolvarin/module/kvsolvarin-arbeitsmappen.so)
while read -r size; do
  files+=("usr/share/icons/hicolor/${size}x${size}/apps/de.korvant.kvsolvarin.png")
done <"$(dirname "$0")/icons/sizes"
for f in "${files[@]}"; do
  [ -e "$root/$f" ] || { echo "FAIL: /$f is missing"; exit 1; }
done
"$root/usr/bin/kvsolvarin" --version
"$root/usr/bin/kvsolvarin-preise" --version
echo "ok: installed into a clean root"
