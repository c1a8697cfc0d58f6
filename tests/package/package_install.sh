#!/usr/bin/env bash
# package_install.sh BUILD_DIR VERSION
# Builds the .deb of a built tree with CPack, checks its control data and its
# files (lintian, desktop-file-validate), unpacks it into a throw-away root and
# runs the programs from there with a fresh home folder: the GUI fills its
# workspace and starts, imagewright-cli makes the sample package, unpacks and
# packs it, and another program builds against the installed vellum library.
# Nothing of the build tree may be needed: it is kept off PATH, and no
# installed file may name it. KEEP_PACKAGE_TEST=1 keeps the temporary folder.
set -euo pipefail
build="$(cd "$1" && pwd)"
version="$2"
tmp="$(mktemp -d)"
gui_pid=
cleanup() {
  if [ -n "$gui_pid" ]; then kill "$gui_pid" 2>/dev/null || true; fi
  [ -n "${KEEP_PACKAGE_TEST:-}" ] || rm -rf "$tmp"
}
trap cleanup EXIT
fail() { echo "package_install: $*" >&2; exit 1; }
step() { echo "== $*" >&2; }

step "cpack"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 \
  || { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$tmp"/pkg/imagewright_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one imagewright_*.deb, got: ${debs[*]}"
deb="${debs[0]}"
[ "$(basename "$deb")" = "imagewright_${version}_$(dpkg --print-architecture).deb" ] \
  || fail "package file name $(basename "$deb")"

step "control data"
depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends" >&2
# From dpkg-shlibdeps (what the programs link) and from the package's own list
# (what they start or load by name).
for need in libc6 libqt6core6 libqt6widgets6 \
            default-jre-headless apktool aapt signapk device-tree-compiler adb e2fsprogs mtools \
            dosfstools imagemagick fonts-liberation; do
  grep -Eq "(^|[ ,|])$need( |,|$)" <<<"$depends" || fail "Depends lacks $need"
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version is not $version"

step "lintian"
command -v lintian >/dev/null || fail "lintian missing (scripts/setup installs it)"
lintian --fail-on error --tag-display-limit 0 "$deb" >&2 || fail "lintian reports errors"

step "files"
root="$tmp/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"
libdir="lib/$(gcc -print-multiarch)"
for f in bin/imagewright bin/imagewright-cli \
         lib/imagewright/orv_make_ext4fs lib/imagewright/libmkfatimg.so \
         "$libdir/libvellum.so" "$libdir/pkgconfig/vellum.pc" include/vellum.h \
         share/imagewright/res/KeyMap.db share/imagewright/res/KeyMap_4.3.db \
         share/imagewright/res/sample/tarvo_target.dtd \
         share/applications/imagewright.desktop \
         share/icons/hicolor/scalable/apps/imagewright.svg \
         share/icons/hicolor/48x48/apps/imagewright.png \
         share/man/man1/imagewright-cli.1.gz share/man/man1/imagewright.1.gz \
         share/doc/imagewright/copyright; do
  [ -e "$usr/$f" ] || fail "the package lacks /usr/$f"
done
# What a build tree gathers as a workspace never ships: keys, logs, work trees.
for d in security log tmp; do
  [ ! -e "$usr/share/imagewright/$d" ] || fail "the package ships share/imagewright/$d"
done
[ -z "$(find "$root" -name '*.pk8' -o -name '*.x509.pem')" ] || fail "the package ships signing keys"
desktop-file-validate "$usr/share/applications/imagewright.desktop" || fail "desktop entry not valid"
if grep -rlF "$build" "$root" >&2; then fail "installed files name the build tree $build"; fi
while IFS= read -r elf; do
  runpath="$(readelf -d "$elf" | sed -n 's/.*(R\(UN\)\?PATH).*\[\(.*\)\]/\2/p')"
  # shellcheck disable=SC2016
  case "$runpath" in "" | '$ORIGIN'*) ;; *) fail "$elf has the run path $runpath" ;; esac
done < <(find "$root" -type f -exec sh -c 'head -c4 "$1" | grep -q "ELF"' _ {} \; -print)

# From here on the installed files alone: a fresh home, nothing of the build
# tree on PATH, a user folder that is not a workspace.
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run"
unset XDG_DATA_HOME XDG_CONFIG_HOME QT_QPA_PLATFORM
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$tmp/user"
chmod 700 "$XDG_RUNTIME_DIR"
PATH="$(tr ':' '\n' <<<"$PATH" | grep -vxF "$build" | paste -sd:)"
export PATH
! command -v orv_make_ext4fs >/dev/null || fail "orv_make_ext4fs is on PATH: $(command -v orv_make_ext4fs)"
cd "$tmp/user"

step "--version"
[ "$("$usr/bin/imagewright-cli" --version)" = "imagewright-cli $version" ] || fail "imagewright-cli --version"
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/imagewright" --version)" = "imagewright $version" ] \
  || fail "imagewright --version"

step "the program fills its workspace and starts"
ws="$HOME/.local/share/imagewright"
QT_QPA_PLATFORM=offscreen "$usr/bin/imagewright" >"$tmp/gui.log" 2>&1 &
gui_pid=$!
for _ in $(seq 300); do
  grep -qs "Imagewright v$version start" "$ws"/log/*/*.txt && grep -qs "JDK environment" "$ws"/log/*/*.txt && break
  kill -0 "$gui_pid" 2>/dev/null || { cat "$tmp/gui.log" >&2; fail "the program ended at start"; }
  sleep 0.2
done
grep -qs "Have JDK environment" "$ws"/log/*/*.txt || { cat "$tmp/gui.log" "$ws"/log/*/*.txt >&2; fail "no start in the run log"; }
kill -0 "$gui_pid" 2>/dev/null || fail "the program did not keep running"
kill "$gui_pid"; wait "$gui_pid" 2>/dev/null || true; gui_pid=
diff -r "$usr/share/imagewright/res" "$ws/res" >&2 || fail "the workspace's res/ differs from the installed one"
[ -z "$(ls -A "$tmp/user")" ] || fail "the program left files in the folder it was started from"

step "imagewright-cli: sample, unpack, pack"
cli="$usr/bin/imagewright-cli"
work="$tmp/work"
# sample takes its output path from the workspace: give it whole.
"$cli" --workdir "$work" sample "$tmp/user/sample.img" >/dev/null 2>"$tmp/sample.log" || { cat "$tmp/sample.log" >&2; fail "sample failed"; }
"$cli" --workdir "$work" unpack sample.img >/dev/null 2>"$tmp/unpack.log" || { cat "$tmp/unpack.log" >&2; fail "unpack failed"; }
"$cli" --workdir "$work" pack new.img >/dev/null 2>"$tmp/pack.log" || { cat "$tmp/pack.log" >&2; fail "pack failed"; }
"$cli" --workdir "$work" package check "$tmp/user/new.img" >/dev/null || fail "the packed package does not pass its check"
# The same entries in the same order (sizes and checksums change with the
# rebuilt partitions).
names() { "$cli" --workdir "$work" package list "$tmp/user/$1" | awk '{print $NF}'; }
[ "$(names sample.img)" = "$(names new.img)" ] || fail "the packed package lists other entries"
diff -r "$usr/share/imagewright/res" "$work/res" >/dev/null || fail "the CLI's workspace res/ differs from the installed one"
grep -qF "Cmd: $usr/lib/imagewright/orv_make_ext4fs" "$work"/log/*/*.txt \
  || fail "the pack did not run the installed orv_make_ext4fs"
[ "$(ls -A "$tmp/user" | sort | paste -sd' ')" = "new.img sample.img" ] \
  || fail "the commands left more than their outputs in the user's folder: $(ls -A "$tmp/user")"

step "a program built against the installed vellum"
export PKG_CONFIG_PATH="$usr/$libdir/pkgconfig"
cat >"$tmp/client.cpp" <<'CPP'
#include <vellum.h>
#include <cstdio>
int main(int argc, char **argv)
{
    dtd_parser parser;
    if (argc != 2 || parser.init(argv[1]) != 0)
        return 1;
    std::printf("%zu\n", parser.getModules()->size());
    return 0;
}
CPP
# A library of a sanitized build loads only into a program built with the
# same sanitizers (their runtime must come first).
sanitize=()
if readelf -d "$usr/$libdir"/libvellum.so.* 2>/dev/null | grep -q 'libasan'; then
  sanitize=(-fsanitize=address,undefined)
fi
# shellcheck disable=SC2046
g++ -std=c++20 "${sanitize[@]}" -o "$tmp/client" "$tmp/client.cpp" $(pkg-config --cflags --libs vellum) \
  -Wl,-rpath,"$usr/$libdir" || fail "cannot build against the installed vellum"
printf '%s\n' '//$$ MODULE = m' '/ {' '//$$ DEVICE = d' '//$$ PROP_STR 1 = status' \
  '	dev {' '		status = "okay";' '	};' '};' >"$tmp/board.dtd"
modules="$("$tmp/client" "$tmp/board.dtd")" || fail "the vellum client failed"
[ "$modules" = 1 ] || fail "the vellum client found $modules modules, not 1"

echo "package_install: ok ($(basename "$deb"))" >&2
