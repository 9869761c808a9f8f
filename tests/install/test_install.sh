#!/usr/bin/env bash
# The installed tree and the Debian package: every file a desktop needs is
# there, each passes its validator, and both programs print the one version.
#   test_install.sh BUILD_DIR VERSION
set -euo pipefail
build=$(cd "$1" && pwd)
version=$2
work=$(mktemp -d -p "$build" install-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr

cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.zentolo.Zentolo
expected=(
  bin/zentolo bin/zentolo-render
  share/applications/$id.desktop
  share/metainfo/$id.metainfo.xml
  share/man/man1/zentolo.1.gz share/man/man1/zentolo-render.1.gz
  share/doc/zentolo/copyright share/doc/zentolo/changelog.gz
)
for size in 16 22 24 32 48 64 128 256 512; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done
fail=0
for f in "${expected[@]}"; do
  if [[ ! -f $prefix/$f ]]; then
    echo "missing: $f"; fail=1
  fi
done
for size in 16 256; do
  got=$(identify -format '%wx%h %[channels]' "$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png")
  [[ $got == "${size}x${size} srgba" ]] || { echo "icon $size is '$got'"; fail=1; }
done

desktop-file-validate "$prefix/share/applications/$id.desktop" || fail=1
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$work/as.txt" 2>&1 \
  || { cat "$work/as.txt"; fail=1; }
for page in zentolo zentolo-render; do
  # groff's warnings are errors here.
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [[ -z $out ]] || { echo "$page.1: $out"; fail=1; }
done

[[ $("$prefix/bin/zentolo" --version) == "zentolo $version" ]] || { echo "zentolo --version"; fail=1; }
[[ $("$prefix/bin/zentolo-render" --version) == "zentolo-render $version" ]] || { echo "zentolo-render --version"; fail=1; }

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
dpkg-deb --info "$deb" >"$work/info.txt"
grep -q "^ Package: zentolo$" "$work/info.txt" || { echo "package name"; fail=1; }
grep -q "^ Version: $version$" "$work/info.txt" || { echo "package version"; fail=1; }
grep -q "^ Depends: .*libqt6widgets6" "$work/info.txt" || { cat "$work/info.txt"; echo "no Qt dependency"; fail=1; }
dpkg-deb --contents "$deb" >"$work/contents.txt"
for f in "${expected[@]}"; do
  grep -q " ./usr/$f\$" "$work/contents.txt" || { echo "package lacks $f"; fail=1; }
done
# Errors only: warnings of a package built outside Debian's tools are expected.
if ! lintian --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" 2>&1; then
  grep '^E:' "$work/lintian.txt" || cat "$work/lintian.txt"
  fail=1
fi
[[ $fail -eq 0 ]] && echo "install: ${#expected[@]} files, validators and package passed"
exit $fail
