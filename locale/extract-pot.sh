#!/bin/sh
# Extracts the catalogue template locale/default.pot from the main program's
# sources: the texts given to Translate and the labels, tool tips and menu
# entries the forms hand to their widgets, which the form base translates
# (run from the repository root; the Velmar tool has its own texts).
set -e
cd "$(dirname "$0")/.."
find platform plugin-interface corvida plugins \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort |
  xgettext --from-code=UTF-8 --language=C++ --keyword=Translate --keyword=TranslateFormat \
    --keyword=TranslateInto:2 \
    --keyword=wxButton:3 --keyword=wxToggleButton:3 --keyword=wxStaticText:3 --keyword=wxCheckBox:3 \
    --keyword=wxRadioButton:3 --keyword=wxStaticBox:3 --keyword=SetToolTip --keyword=Append:2 \
    --keyword=AppendSubMenu:2 --keyword=AppendRadioItem:2 --keyword=AppendCheckItem:2 --keyword=AddPage:2 \
    --package-name=Corvida --sort-by-file \
    --output=locale/default.pot --files-from=-
