#!/usr/bin/env bash
# Builds the Debian package (preset deb), has lintian judge it, unpacks it
# with dpkg -x as a user without root would and runs the unpacked programs:
# korvent-tool checks the installed default scene it finds beside itself,
# and renders the same frame as the build tree's tool. Then, in a copy of
# the tree, builds what the run command builds and installs that with
# cmake --install --prefix, as the README says.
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

echo "lintian, pedantic (errors fail, and the tags below; the rest is shown):"
lintian_status=0
findings="$(lintian --fail-on error --display-info --pedantic "$deb" 2>&1)" || lintian_status=$?
grep -v 'running with root privileges' <<<"$findings" || true
[[ $lintian_status -eq 0 ]] || fail "lintian reports errors"
# Findings below error that a package of ours has no reason to carry.
for tag in binary-has-unneeded-section; do
    ! grep -q ": $tag " <<<"$findings" || fail "lintian reports $tag"
done

# What an install holds, relative to its prefix.
installed=(bin/korvent bin/korvent-tool share/korvent/scenes/default/keys2.txt
    share/man/man1/korvent.1.gz share/man/man1/korvent-tool.1.gz
    share/applications/korvent.desktop share/icons/hicolor/48x48/apps/korvent.png
    share/doc/korvent/copyright share/doc/korvent/changelog.gz)

# Fails unless the manual pages of the install under PREFIX name its
# default scene, SCENE as a reader sees it.
pages_name_scene() {
    local prefix="$1" scene="$2" page text
    for page in korvent korvent-tool; do
        text="$(MANWIDTH=200 man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null)"
        awk '/^FILES/ { on = 1; next } /^[A-Z]/ { on = 0 } on' <<<"$text" | grep -qF "$scene" ||
            fail "$page.1 under $prefix does not name $scene in FILES"
    done
    grep -qF -- "--scene $scene --scale 3" <<<"$(MANWIDTH=200 man -l "$prefix/share/man/man1/korvent.1.gz")" ||
        fail "korvent.1 under $prefix has no example flying $scene"
}

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg -x "$deb" "$unpacked"
for path in "${installed[@]}"; do
    [[ -e "$unpacked/usr/$path" ]] || fail "usr/$path is not in the package"
done
pages_name_scene "$unpacked/usr" /usr/share/korvent/scenes/default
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

# The run command's build, in a copy of the tree so that the build folders
# here stay as they are, and its install to a prefix with a blank and a
# hyphen, which the pages and the desktop entry must name as they are.
copy="$unpacked/tree"
mkdir "$copy"
tar -C "$root" --exclude=./build --exclude=./.git --exclude=node_modules -cf - . | tar -C "$copy" -xf -
(cd "$copy" && CMAKE_BUILD_PARALLEL_LEVEL="${JOBS:-4}" scripts/run-demo.sh --help >/dev/null) ||
    fail "the run command does not build"
prefix="$unpacked/my prefix"
cmake --install "$copy/build/release" --prefix "$prefix" >/dev/null ||
    fail "cmake --install after the run command's build fails"
for path in "${installed[@]}"; do
    [[ -e "$prefix/$path" ]] || fail "$path is not installed under --prefix"
done
pages_name_scene "$prefix" "'$prefix/share/korvent/scenes/default'"
grep -qF "Exec=\"$prefix/bin/korvent\" --scene \"$prefix/share/korvent/scenes/default\" " \
    "$prefix/share/applications/korvent.desktop" ||
    fail "the desktop entry does not fly the scene installed under --prefix"
echo "package: 1 passed, 0 failed"
