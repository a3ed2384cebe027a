#!/usr/bin/env bash
# Builds the Debian package, lets lintian judge it, installs it into an empty root with
# dpkg and checks that everything lands where a desktop looks for it.
#   dist/check-package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$work" && cpack --config "$build/CPackConfig.cmake" -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/kvsolvarin_*_amd64.deb)
echo "package: $(basename "$deb")"
dpkg-deb --field "$deb" Package Version Depends

if command -v lintian >/dev/null; then
  # Errors fail the check; warnings are listed.
  lintian --fail-on error --suppress-tags bad-distribution-in-changes-file "$deb"
fi

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
# The empty root has none of the libraries the package depends on.
dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$work/dpkg.log" 2>&1 ||
  { cat "$work/dpkg.log"; exit 1; }

for f in usr/bin/kvsolvarin \
         usr/share/applications/de.korvant.kvsolvarin.desktop \
         usr/share/metainfo/de.korvant.kvsolvarin.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/de.korvant.kvsolvarin.svg \
         usr/share/icons/hicolor/48x48/apps/de.korvant.kvsolvarin.png \
         usr/share/icons/hicolor/256x256/apps/de.korvant.kvsolvarin.png \
         usr/share/man/man1/kvsolvarin.1.gz \
         usr/share/doc/kvsolvarin/copyright; do
  [ -e "$root/$f" ] || { echo "FAIL: /$f is missing"; exit 1; }
done
"$root/usr/bin/kvsolvarin" --version
echo "ok: installed into a clean root"
