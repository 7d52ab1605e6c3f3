#!/usr/bin/env bash
# Makes the catalogue's template from the program's sources: every text
# written _("...") or N_("...") in app/, gui/, client/, json/ and base/
# (platform/ holds none of the program's texts), its place as
# folder/file:line, in the order of the files; then the desktop entry's
# name, comment, keywords and action, and the AppStream metadata's name,
# summary and description (packaging/).
#     bash po/template.sh <source folder> <template to write>
set -euo pipefail
src=$1
out=$2
version=$(sed -n 's/^#define TOLKARA_VERSION "\(.*\)"$/\1/p' "$src/base/version.h")
cd "$src"
mapfile -t files < <(find app gui client json base -type f \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
xgettext --language=C++ --from-code=UTF-8 --keyword=_ --keyword=N_ \
         --add-comments=TRANSLATORS: --no-wrap --force-po \
         --package-name=Tolkara --package-version="$version" \
         --msgid-bugs-address=tolkara@example.org \
         -o "$out" "${files[@]}"
xgettext --join-existing --language=Desktop --from-code=UTF-8 --no-wrap -o "$out" \
         packaging/tolkara.desktop
xgettext --join-existing --from-code=UTF-8 --no-wrap -o "$out" \
         packaging/org.example.tolkara.metainfo.xml.in
# No date in the header: it would change each catalogue's header at every
# update, and two branches' updates would meet on that line.
sed -i '/^"POT-Creation-Date: /d' "$out"
