#!/usr/bin/env bash
# Prints print_page.zt's picture on a backend ("headless" or "qt" on Qt's
# offscreen platform) into a PDF named by ZIRKO_PRINT_TO, then checks that
# the file is one A4 page and that its page, rasterised by pdftoppm, shows
# the picture at its scale and place. Without ZIRKO_PRINT_TO the headless
# backend has no printer and the element reports false.
set -u
zirko=$1 backend=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
run() {
  case $backend in
    qt) env -u DISPLAY -u WAYLAND_DISPLAY -u ZIRKO_HEADLESS QT_QPA_PLATFORM=offscreen "$@" ;;
    headless) env ZIRKO_HEADLESS=1 "$@" ;;
  esac
}
out=$(cd "$tmp" && run env ZIRKO_PRINT_TO="$tmp/page.pdf" timeout 60 "$zirko" --virtual-time --dump "$here/print_page.zt" 2>&1)
code=$?
fail=0
[ $code -eq 0 ] || { echo "zirko exited with $code: $out"; fail=1; }
grep -qx 'printed = true' <<<"$out" || { echo "the page was not reported printed: $out"; fail=1; }
grep -qx 'empty_printed = false' <<<"$out" || { echo "the empty picture was reported printed"; fail=1; }
info=$(pdfinfo "$tmp/page.pdf" 2>&1) || { echo "no readable PDF: $info"; exit 1; }
grep -Eq '^Pages: +1$' <<<"$info" || { echo "not one page: $info"; fail=1; }
grep -Eq '^Page size: +595(\.[0-9]+)? x 84[12](\.[0-9]+)? pts' <<<"$info" || { echo "not an A4 page: $info"; fail=1; }
grep -Eq '^Title: +Print test$' <<<"$info" || { echo "the document is not named after the window: $info"; fail=1; }
pdftoppm -r 60 -singlefile "$tmp/page.pdf" "$tmp/page" || { echo "pdftoppm failed"; exit 1; }
python3 "$here/check_page.py" "$tmp/page.ppm" || fail=1
if [ "$backend" = headless ]; then
  none=$(cd "$tmp" && env -u ZIRKO_PRINT_TO ZIRKO_HEADLESS=1 timeout 60 "$zirko" --virtual-time --dump "$here/print_page.zt" 2>&1)
  grep -qx 'printed = false' <<<"$none" || { echo "headless without a file reported a printed page"; fail=1; }
fi
exit $fail
