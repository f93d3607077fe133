#!/bin/sh
# Extracts the catalogue template locale/default.pot from the main program's
# sources (run from anywhere; the Velmar tool has its own texts):
# 1. xgettext over the texts given to Translate and the labels, tool tips,
#    menu entries, group boxes and column headers the forms hand to their
#    widgets or to the small helpers that make them (the form base translates
#    them), and the names of a bus message's fields (TBusMessage's Byte,
#    Word, Address and Refuse), which a refusal or a read-back's difference
#    shows;
# 2. a second xgettext pass for the helpers whose second text is translated
#    too (a tool button's caption and hint);
# 3. a third pass with the program's own functions that translate a
#    parameter (translated-keywords.pl finds them);
# 4. indirect-texts.pl for texts that reach translation through a variable:
#    form captions, named text constants, text arrays of lists and labels,
#    the text fields of tables whose field is translated, and the device
#    types' descriptions of the delivered database.
# The passes are merged with msgcat, sorted by file.
set -e
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
find platform plugin-interface corvida plugins \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort >"$tmp/files"

xgettext --from-code=UTF-8 --language=C++ --keyword=Translate --keyword=TranslateFormat \
  --keyword=TranslateText --keyword=TranslateFormatText --keyword=FormatTranslated:1 --keyword=Caption:1 \
  --keyword=TranslateInto:2 \
  --keyword=wxButton:3 --keyword=wxToggleButton:3 --keyword=wxStaticText:3 --keyword=wxCheckBox:3 \
  --keyword=wxRadioButton:3 --keyword=wxStaticBox:3 --keyword=wxStaticBoxSizer:3 --keyword=wxRadioBox:3 \
  --keyword=SetToolTip --keyword=Append:2 --keyword=AppendSubMenu:2 --keyword=AppendRadioItem:2 \
  --keyword=AppendCheckItem:2 --keyword=AddPage:2 --keyword=AppendColumn:1 \
  --keyword=Text:1 --keyword=Label:1 --keyword=Group:2 --keyword=FormatOne:1 --keyword=ShowErrorBox:1 \
  --keyword=addToggle:1 --keyword=add:2 \
  --keyword=Byte:1 --keyword=Word:1 --keyword=Address:1 --keyword=Refuse:1 \
  --package-name=Corvida --sort-by-file \
  --output="$tmp/keywords.pot" --files-from="$tmp/files"

xgettext --from-code=UTF-8 --language=C++ --keyword --keyword=addToggle:2 --keyword=add:3 \
  --package-name=Corvida --sort-by-file --output="$tmp/second.pot" --files-from="$tmp/files"

# The program's own functions that translate a parameter, as xgettext
# keywords: one run per line of options.
perl locale/translated-keywords.pl <"$tmp/files" >"$tmp/keywords"
run=0
while read -r options; do
  run=$((run + 1))
  # shellcheck disable=SC2086
  xgettext --from-code=UTF-8 --language=C++ --keyword $options \
    --package-name=Corvida --sort-by-file --output="$tmp/found$run.pot" --files-from="$tmp/files"
done <"$tmp/keywords"

grep -o -- '--keyword=[A-Za-z_]*:[0-9]*' "$0" >"$tmp/all-keywords"
cat "$tmp/keywords" >>"$tmp/all-keywords"
TRANSLATED_KEYWORDS="$tmp/all-keywords" perl locale/indirect-texts.pl <"$tmp/files" >"$tmp/indirect.po"

set -- "$tmp/keywords.pot"
[ -f "$tmp/second.pot" ] && set -- "$@" "$tmp/second.pot"
for found in "$tmp"/found*.pot; do
  [ -f "$found" ] && set -- "$@" "$found"
done
[ -s "$tmp/indirect.po" ] && set -- "$@" "$tmp/indirect.po"
msgcat --use-first --sort-by-file --output-file=locale/default.pot "$@"
