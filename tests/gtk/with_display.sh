#!/bin/sh
# Runs a test program of the windows beside the game on a display: a virtual
# one (Xvfb) when xvfb-run is installed, else the display there is. With
# neither, the program is told why and its tests skip themselves, saying so.
case " $* " in
*" --gtest_list_tests"*) exec "$@" ;;
esac
# No desktop session is needed: settings in memory, local files only, no
# accessibility bus.
export GSETTINGS_BACKEND=memory GIO_USE_VFS=local NO_AT_BRIDGE=1
# A critical message of GLib or the toolkit ends the program: none passes
# unnoticed.
export G_DEBUG=fatal-criticals
export SDL_VIDEODRIVER=x11
# Caches, recent files and the media framework's plugin list go to a folder
# of the test runs, not to the home folder.
base="${TMPDIR:-/tmp}/runner-gtk-tests-$(id -u)"
mkdir -p "$base/home" "$base/cache" "$base/data"
export HOME="$base/home" XDG_CACHE_HOME="$base/cache" XDG_DATA_HOME="$base/data"
if command -v xvfb-run >/dev/null 2>&1; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
fi
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
unset SDL_VIDEODRIVER
export RUNNER_TEST_DISPLAY_MISSING="no display and no Xvfb (xvfb-run) on this machine"
exec "$@"
