#!/usr/bin/env bash
# Builds the Debian package (preset deb), has lintian judge it, unpacks it
# with dpkg -x as a user without root would and runs the unpacked programs:
# korvent-tool checks the installed default scene it finds beside itself,
# and renders the same frame as the build tree's tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

fail() {
    echo "package: $*" >&2
    exit 1
}

cmake --preset deb >/dev/null
cmake --build --preset deb -j "${JOBS:-4}"
rm -f build/deb/korvent_*_amd64.deb
cpack --preset deb >/dev/null || fail "cpack failed"
version="$(sed -nE 's/^project\(korvent VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)"
deb="build/deb/korvent_${version}_amd64.deb"
[[ -f "$deb" ]] || fail "cpack wrote no $deb"
echo "package: $deb"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
grep -q 'libsdl2-2.0-0' <<<"$depends" || fail "Depends does not name the SDL2 runtime"

echo "lintian (errors fail, the rest is shown):"
lintian_status=0
findings="$(lintian --fail-on error --display-info "$deb" 2>&1)" || lintian_status=$?
grep -v 'running with root privileges' <<<"$findings" || true
[[ $lintian_status -eq 0 ]] || fail "lintian reports errors"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
for path in usr/bin/korvent usr/bin/korvent-tool usr/share/korvent/scenes/default/keys2.txt \
    usr/share/man/man1/korvent.1.gz usr/share/man/man1/korvent-tool.1.gz \
    usr/share/applications/korvent.desktop usr/share/icons/hicolor/48x48/apps/korvent.png \
    usr/share/doc/korvent/copyright; do
    [[ -e "$unpacked/$path" ]] || fail "$path is not in the package"
done
for page in korvent korvent-tool; do
    for section in "EXIT STATUS" "EXAMPLES"; do
        zcat "$unpacked/usr/share/man/man1/$page.1.gz" | grep -q "^\.SH $section" ||
            fail "$page.1 has no $section section"
    done
done
grep -q '^Exec=/usr/bin/korvent --scene /usr/share/korvent/scenes/default --scale ' \
    "$unpacked/usr/share/applications/korvent.desktop" || fail "the desktop entry does not fly the installed scene"

# From somewhere else than the source tree, so that only the installed scene
# can be found.
cd "$unpacked"
tool="$unpacked/usr/bin/korvent-tool"
"$tool" check || fail "the unpacked korvent-tool does not pass its installed scene"
"$tool" check | grep -q "$unpacked/usr/bin/../share/korvent/scenes/default" ||
    fail "the unpacked korvent-tool checked a scene other than the installed one"
"$tool" render --format raw --out "$unpacked/installed.raw" 34000 >/dev/null
"$root/build/deb/korvent-tool" render --scene "$root/scenes/default" --format raw \
    --out "$unpacked/built.raw" 34000 >/dev/null
cmp "$unpacked/installed.raw" "$unpacked/built.raw" || fail "the installed scene renders differently"
[[ "$("$unpacked/usr/bin/korvent" --version)" == "korvent $version" ]] ||
    fail "the unpacked korvent does not say its version"
DISPLAY= "$unpacked/usr/bin/korvent" --help | grep -q -- '--scale N' ||
    fail "the unpacked korvent --help does not list its options"
echo "package: 1 passed, 0 failed"
