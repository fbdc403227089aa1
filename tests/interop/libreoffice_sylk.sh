#!/bin/sh
# Manual interoperability check: does LibreOffice Calc read our SYLK export as the spreadsheet
# launcher hands it over (a UTF-8 copy, in a UTF-8 locale)? Converts the Korean golden export
# of the tests (byte for byte what the export writes) to CSV headless and looks for its texts.
# Runs only where soffice is installed; exits 77 (skipped) elsewhere. Not part of ctest.
#
# Usage: tests/interop/libreoffice_sylk.sh [export.SLK]
set -eu

tests=$(cd "$(dirname "$0")/.." && pwd -P)
src=${1:-$tests/shared/data/sylk_korean.slk}

soffice=$(command -v soffice || command -v libreoffice || true)
if [ -z "$soffice" ]; then
    echo "libreoffice_sylk: soffice is not installed; skipped" >&2
    exit 77
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/moxe-interop.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
iconv -f CP949 -t UTF-8 "$src" >"$tmp/export.slk"

# A profile of its own, so a running office or a first-start dialog cannot get in the way.
LC_ALL=C.UTF-8 "$soffice" --headless --norestore --nolockcheck \
    "-env:UserInstallation=file://$tmp/profile" \
    --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir "$tmp" "$tmp/export.slk" \
    >"$tmp/convert.log" 2>&1 || true
csv="$tmp/export.csv"
if [ ! -s "$csv" ]; then
    echo "libreoffice_sylk: FAILED: no CSV came out" >&2
    cat "$tmp/convert.log" >&2
    exit 1
fi

status=0
expect() {
    if grep -qF -- "$1" "$csv"; then
        printf 'ok      %s\n' "$1"
    else
        printf 'MISSING %s\n' "$1"
        status=1
    fi
}
# Only the default export is checked text by text; another file is checked for a CSV at all.
if [ $# -eq 0 ]; then
    expect '설문결과 통계 조회 (연령)(MOXET250Q)'
    expect ',10대,20대,30대,40대,50대,60대,70대,80대,90대,합계'
    expect '1.서비스 만족도 - 매우 만족,12,"1,234",0,5,0,0,0,0,0,"1,251"'
    # The doubled semicolon of the file is one semicolon in the cell.
    expect '1.서비스 만족도 - 보통;불만,0,3,,7,0,0,0,0,0,10'
    expect '합계,12,"1,237",0,12,0,0,0,0,0,"1,261"'
fi
if [ $status -ne 0 ]; then
    echo "--- CSV:" >&2
    cat "$csv" >&2
fi
exit $status
