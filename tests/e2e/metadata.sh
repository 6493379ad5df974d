#!/usr/bin/env bash
# The menu entry and the AppStream record as desktops and software centres read them: the entry
# valid, the record valid even pedantically, apart from the two notes that stay on purpose.
#   metadata.sh <desktop file> <metainfo file>
set -uo pipefail
desktop=$1 metainfo=$2
fail() { echo "FAIL: $*"; exit 1; }
desktop-file-validate "$desktop" || fail "desktop-file-validate $desktop"
report=$(appstreamcli validate --pedantic --no-net "$metainfo") || fail "appstreamcli validate: $report"
echo "$report"
# cid-contains-uppercase-letter: the id is the reverse-DNS name the entry, the icon and the
#   window class carry; an id is never changed once published.
# unknown-tag developer: <developer id=...> is AppStream 1.0's form, which this validator predates;
#   the <developer_name> beside it is what it reads.
notes=$(grep -E '^[EWIP]: ' <<<"$report" | grep -vE ':[0-9]+: (cid-contains-uppercase-letter|unknown-tag developer)$')
[ -z "$notes" ] || fail "appstreamcli notes: $notes"
echo "menu entry and AppStream record valid"
