# Sourced by the scripts that run the Windows build under Wine: the same
# private prefix and settings as the windows presets, and Wine started and
# stopped around the run. Expects $root, the project's folder.
export WINEPREFIX="$root/build/windows-wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Wine's console programs need no display; the e2e tests bring their own.
unset DISPLAY WAYLAND_DISPLAY

# Wine started without address randomization, as the windows preset starts
# it (see cmake/mingw-w64-x86_64.cmake): else now and then a start fails.
wine_launch=()
if setarch -R true 2>/dev/null; then
    wine_launch=(setarch -R)
fi

start_wine() {
    mkdir -p "$WINEPREFIX"
    # Wine's services outlive these commands: not on our output, which may
    # be a pipe that they would hold open.
    "${wine_launch[@]}" wineserver -p
    "${wine_launch[@]}" wineboot -i >/dev/null 2>&1
    # The services start in the background; a program that must end on its
    # own would otherwise wait for them.
    "${wine_launch[@]}" wine cmd /c exit >/dev/null 2>&1
    sleep 2
}

stop_wine() {
    wineserver -k 2>/dev/null || true
}
