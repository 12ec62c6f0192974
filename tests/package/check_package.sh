#!/usr/bin/env bash
# Builds the Debian package from the programs already built in BUILD_DIR, unpacks it and
# checks what an installation gets: the programs in their installation directory and the
# link on the PATH, the menu entry, the icon sizes and the AppStream data, each valid; then
# runs the unpacked programs' --version and --help, without a display.
#   check_package.sh BUILD_DIR
set -euo pipefail
BUILD_DIR=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || {
  cat "$WORK/cpack.log" >&2
  echo "FAIL: cpack" >&2
  exit 1
}
mapfile -t debs < <(find "$WORK/out" -maxdepth 1 -name 'comvesko_*.deb')
if [ ${#debs[@]} -ne 1 ]; then
  echo "FAIL: expected one comvesko_*.deb, found ${#debs[@]}" >&2
  exit 1
fi
DEB=${debs[0]}
version=$(dpkg-deb -f "$DEB" Version)
arch=$(dpkg --print-architecture)
[ "$(basename "$DEB")" = "comvesko_${version}_${arch}.deb" ] || fail "package file name $(basename "$DEB")"
[ "$(dpkg-deb -f "$DEB" Package)" = comvesko ] || fail "package name"

# Dependencies come from the binaries; the plugins they load come from the package's own list.
depends=$(dpkg-deb -f "$DEB" Depends)
for lib in libqt6core6 libqt6widgets6 libqt6webenginewidgets6 libsqlcipher0 libcurl4 libsodium23 \
  qt6-qpa-plugins libqt6webenginecore6-bin; do
  [[ ", $depends," == *", $lib "* || ", $depends," == *", $lib,"* ]] || fail "Depends lacks $lib: $depends"
done

ROOT=$WORK/root
dpkg-deb -x "$DEB" "$ROOT"
APPDIR=/usr/libexec/comvesko
for program in comVesko webs Update; do
  [ -f "$ROOT$APPDIR/$program" ] && [ -x "$ROOT$APPDIR/$program" ] || fail "$APPDIR/$program missing or not executable"
done
[ -L "$ROOT/usr/bin/comVesko" ] || fail "/usr/bin/comVesko is not a link"
[ "$(readlink -f "$ROOT/usr/bin/comVesko")" = "$(readlink -f "$ROOT$APPDIR/comVesko")" ] ||
  fail "/usr/bin/comVesko does not lead to $APPDIR/comVesko"
# The stand-in, the tests and the installation's own settings are not shipped; the example
# keyword list is, beside the program, as UTF-8 text.
unexpected=$(find "$ROOT" -type f \( -name 'standin*' -o -name 'tst_*' -o -name 'install.ini' \
  -o -name 'vesko_render_icons' -o \( -name 'keyword.txt' -not -path "$ROOT$APPDIR/keyword.txt" \) \))
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
if [ -f "$ROOT$APPDIR/keyword.txt" ]; then
  iconv -f UTF-8 -t UTF-8 "$ROOT$APPDIR/keyword.txt" >/dev/null 2>&1 || fail "keyword.txt is not UTF-8"
  [ "$(grep -cv '^\s*$' "$ROOT$APPDIR/keyword.txt")" -ge 2 ] || fail "keyword.txt holds no example"
else
  fail "no example keyword.txt in $APPDIR"
fi
[[ ", $(dpkg-deb -f "$DEB" Recommends)," == *", fonts-noto-color-emoji,"* ]] ||
  fail "Recommends lacks fonts-noto-color-emoji: $(dpkg-deb -f "$DEB" Recommends)"

ID=cn.parlevo.comvesko
DESKTOP=$ROOT/usr/share/applications/$ID.desktop
if [ -f "$DESKTOP" ]; then
  desktop-file-validate "$DESKTOP" || fail "desktop-file-validate $ID.desktop"
  entry() { sed -n "s/^$1=//p" "$DESKTOP"; }
  [ "$(entry Exec)" = comVesko ] || fail "Exec=$(entry Exec)"
  [ "$(entry Path)" = "$APPDIR" ] || fail "Path=$(entry Path), not the installation directory"
  [ "$(entry Icon)" = "$ID" ] || fail "Icon=$(entry Icon)"
  for key in 'Name' 'Name\[zh_CN\]' 'Comment' 'Comment\[zh_CN\]'; do
    [ -n "$(entry "$key")" ] || fail "desktop entry has no $key"
  done
else
  fail "no $ID.desktop in /usr/share/applications"
fi

# Every PNG of the icon theme has the size its folder names (width and height of the IHDR).
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8 }'; }
for size in 16 22 24 32 48 64 128 256; do
  png=$ROOT/usr/share/icons/hicolor/${size}x${size}/apps/$ID.png
  if [ -f "$png" ]; then
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
  else
    fail "no ${size}x${size} icon"
  fi
done
grep -q '<svg' "$ROOT/usr/share/icons/hicolor/scalable/apps/$ID.svg" || fail "no scalable icon"

METAINFO=$ROOT/usr/share/metainfo/$ID.metainfo.xml
if [ ! -f "$METAINFO" ]; then
  fail "no metainfo"
elif command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$METAINFO" >"$WORK/appstream.log" 2>&1 || {
    cat "$WORK/appstream.log" >&2
    fail "appstreamcli validate"
  }
  grep -q "<launchable type=\"desktop-id\">$ID.desktop</launchable>" "$METAINFO" || fail "metainfo names another desktop entry"
else
  echo "note: appstreamcli not installed, metainfo not validated"
fi

# The unpacked programs answer without a display; through the link, comVesko names the
# directory it was unpacked into as its installation directory (where install.ini is read).
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${nodisplay[@]}" "$ROOT/usr/bin/comVesko" --version) || fail "comVesko --version exit code"
[ "$out" = "comVesko $version" ] || fail "comVesko --version said: $out"
out=$("${nodisplay[@]}" "$ROOT/usr/bin/comVesko" --help) || fail "comVesko --help exit code"
[[ "$out" == *"--version"* ]] || fail "comVesko --help names no --version: $out"
[[ "$out" == *"send, resume, log, stats, balance, replies"* ]] || fail "comVesko --help names no command: $out"
[[ "$out" == *"7  被中断"* ]] || fail "comVesko --help explains no exit code: $out"
[[ "$out" == *"Installation directory: $ROOT$APPDIR"$'\n'* ]] || fail "comVesko --help names another installation directory: $out"
out=$("${nodisplay[@]}" "$ROOT$APPDIR/webs" --version) || fail "webs --version exit code"
[ "$out" = "webs $version" ] || fail "webs --version said: $out"
out=$("${nodisplay[@]}" "$ROOT$APPDIR/Update" --version) || fail "Update --version exit code"
[ "$out" = "Update $version" ] || fail "Update --version said: $out"
out=$("${nodisplay[@]}" "$ROOT$APPDIR/Update" --text) || fail "Update --text exit code"
[[ "$out" == *"$version"* && "$out" == *"apt"* ]] || fail "Update --text said: $out"

# The command line: its manual page (with every command word and every exit code) and its
# bash completion, which offers the command words and each command's options.
MAN=$ROOT/usr/share/man/man1/comVesko.1.gz
if [ -f "$MAN" ]; then
  page=$(zcat "$MAN")
  for code in 0 1 2 3 4 5 6 7; do
    grep -qx ".B $code" <<<"$page" || fail "the manual page does not explain exit code $code"
  done
  # As man shows it (UTF-8 through preconv, as man-db does), when groff is installed.
  if command -v groff >/dev/null; then
    page=$(zcat "$MAN" | groff -k -man -Tutf8 -ww -P-cbou 2>"$WORK/groff.err") || fail "groff cannot format the manual page"
    [ ! -s "$WORK/groff.err" ] || fail "groff warns about the manual page: $(cat "$WORK/groff.err")"
  fi
  for word in send resume log stats balance replies COMVESKO_PASSWORD --password-stdin --dry-run; do
    [[ "$page" == *"$word"* ]] || fail "the manual page does not name $word"
  done
else
  fail "no manual page /usr/share/man/man1/comVesko.1.gz"
fi
COMPLETION=$ROOT/usr/share/bash-completion/completions/comVesko
if [ -f "$COMPLETION" ]; then
  complete_words() {
    bash -c '
      _init_completion() { cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}; words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD; }
      _filedir() { :; }
      source "$1"; shift
      COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
      _comVesko; printf "%s\n" "${COMPREPLY[@]}"' _ "$COMPLETION" "$@"
  }
  [ "$(complete_words comVesko se)" = send ] || fail "completion of \"se\": $(complete_words comVesko se)"
  [[ "$(complete_words comVesko send --d)" == *--dry-run* ]] || fail "completion of send --d"
  [[ "$(complete_words comVesko resume --c)" == *--continue* ]] || fail "completion of resume --c"
  [[ "$(complete_words comVesko log --outcome "")" == *未知* ]] || fail "completion of log --outcome"
else
  fail "no bash completion /usr/share/bash-completion/completions/comVesko"
fi
out=$("${nodisplay[@]}" "$ROOT/usr/bin/comVesko" frob 2>&1) && fail "an unknown command word ends with 0"
[[ "$out" == *"退出码"* ]] || fail "an unknown command word does not show the usage: $out"

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "package $(basename "$DEB") checked"
