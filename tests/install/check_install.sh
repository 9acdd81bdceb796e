#!/usr/bin/env bash
# check_install.sh <build dir>: installs the built program into a temporary
# prefix and builds its Debian package, then checks that each puts the
# program, its menu entry and its icons where desktops look for them.
set -euo pipefail
build=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
id=com.morwick.tessary
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# The files every install holds, relative to its prefix.
expected=(
  bin/tessary
  share/applications/$id.desktop
  share/icons/hicolor/32x32/apps/$id.png
  share/icons/hicolor/128x128/apps/$id.png
  share/icons/hicolor/256x256/apps/$id.png
)

check_entry() {  # <desktop file> <program path it must name>
  local entry=$1 program=$2
  desktop-file-validate "$entry" || fail "$entry does not validate"
  grep -qx "Exec=$program" "$entry" || fail "$entry does not start $program: $(grep '^Exec=' "$entry")"
  grep -qx "Icon=$id" "$entry" || fail "$entry does not name the icon $id"
}

check_icons() {  # <prefix>
  local size
  for size in 32 128 256; do
    identify -format '%wx%h' "$1/share/icons/hicolor/${size}x${size}/apps/$id.png" 2>/dev/null | grep -qx "${size}x${size}" ||
      fail "the ${size}x${size} icon is not ${size} by ${size} pixels"
  done
}

# 1. cmake --install into a prefix of its own.
prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
for f in "${expected[@]}"; do [ -e "$prefix/$f" ] || fail "cmake --install left out $f"; done
[ -x "$prefix/bin/tessary" ] || fail "the installed program is not executable"
if ldd "$prefix/bin/tessary" | grep -q 'not found'; then fail "the installed program misses libraries"; fi
check_entry "$prefix/share/applications/$id.desktop" "$prefix/bin/tessary"
check_icons "$prefix"

# 2. The Debian package.
(cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -B "$tmp/deb" >/dev/null)
deb=$(ls "$tmp"/deb/tessary_*.deb 2>/dev/null | head -1)
if [ -z "$deb" ]; then
  fail "cpack made no .deb"
else
  listing=$(dpkg-deb -c "$deb" | awk '{print $6}')
  for f in "${expected[@]}"; do
    grep -qx "./usr/$f" <<<"$listing" || fail "the package leaves out /usr/$f"
  done
  unexpected=$(grep -v -e '/$' <<<"$listing" | grep -vxF -f <(printf './usr/%s\n' "${expected[@]}") || true)
  [ -z "$unexpected" ] || fail "the package holds more than the program, entry and icons: $unexpected"
  depends=$(dpkg-deb -f "$deb" Depends)
  grep -q 'libwebkit2gtk-4.1' <<<"$depends" || fail "the package does not depend on WebKitGTK: $depends"
  # Opened at run time, not linked: only named by hand.
  grep -q 'libtesseract5' <<<"$depends" || fail "the package does not depend on the recognition engine: $depends"
  dpkg-deb -x "$deb" "$tmp/unpacked"
  check_entry "$tmp/unpacked/usr/share/applications/$id.desktop" /usr/bin/tessary
  check_icons "$tmp/unpacked/usr"
  echo "package $(basename "$deb"): $(wc -l <<<"$listing") entries; Depends: $depends"
fi

[ $failed -eq 0 ] && echo "install layout: prefix and package hold the program, its menu entry and icons"
exit $failed
