#!/usr/bin/env bash
# Makes the built client the opener of the application's links (pendrak:
# and tavenmore:) for this user only: its desktop entry, with the client's
# full path, goes to the user's applications folder, and xdg-mime names it
# the handler of both schemes. A link opened while a client runs is shown
# in that client (the one used last).
#
#   scripts/register-links.sh
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

client="$(pwd)/build/default/src/app/quorvane"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"

# The path inside the entry's double quotes: backslash, double quote,
# backquote and dollar are escaped, and each backslash once more for the
# entry's own string escapes; a percent sign is doubled.
quoted=$(printf '%s' "$client" | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
while IFS= read -r line; do
  case "$line" in
    Exec=*) printf 'Exec="%s" %%u\n' "$quoted" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < dist/quorvane.desktop > "$apps/quorvane.desktop"

update-desktop-database "$apps"
xdg-mime default quorvane.desktop x-scheme-handler/pendrak x-scheme-handler/tavenmore
echo "register-links: $apps/quorvane.desktop opens pendrak: and tavenmore: links"
