#!/usr/bin/env bash
# Renders the webs window without a display: DIR/webs-default.png (default skin colour, as the
# main program starts it) and DIR/webs-red.png (CustomColor 255, resizable: all window buttons).
# The build directory is $BUILD_DIR, or build/ beside this script's project.
set -euo pipefail

out=${1:?usage: webs.sh DIR}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake --build "$build" --target webs >/dev/null
bin=$build/bin/webs
mkdir -p "$out"
out=$(cd "$out" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/kf.html" <<'HTML'
<!doctype html>
<html><head><meta charset="utf-8"><title>在线客服</title></head>
<body style="margin:0;font:14px sans-serif;color:#333;background:#fff">
<div style="padding:12px 16px;background:#f3f8fb;border-bottom:1px solid #d5e3ec">
  <b>在线客服</b> &nbsp;<span style="color:#888">工作时间 9:00–18:00</span></div>
<div style="padding:14px 16px;line-height:1.6">
  <p style="margin:0 0 10px">您好，欢迎咨询！请在下方留言，客服人员会尽快回复您。</p>
  <div style="background:#eef5fa;border-radius:6px;padding:8px 10px;margin-bottom:10px;width:70%">
    客服：请问有什么可以帮您？</div>
  <textarea style="width:95%;height:90px;border:1px solid #c9d6df"></textarea><br>
  <button style="margin-top:8px;padding:4px 18px">发送</button>
</div></body></html>
HTML

shoot() {  # file colour-line sizing
  local cfg="$work/cfg-$(basename "$1" .png)"
  mkdir -p "$cfg/webs"
  printf '[Software\\ov\\ux\\'"'"'\\Init]\nCustomColor=%s\n' "$2" > "$cfg/webs/registry.ini"
  rm -f "$1"
  XDG_CONFIG_HOME="$cfg" QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 \
    QT_LOGGING_RULES='qt.*=false' VISTREL_SCREENSHOT="$1" \
    timeout 90 "$bin" "咨询客服" "'" "'" "file://$work/kf.html" 558 455 "$3" >/dev/null 2>&1 || true
  [ -s "$1" ] || { echo "no picture: $1" >&2; return 1; }
  echo "$1"
}

shoot "$out/webs-default.png" "" 0
shoot "$out/webs-red.png" 255 1
