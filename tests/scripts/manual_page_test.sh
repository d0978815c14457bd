#!/usr/bin/env bash
# A manual page against its program: groff renders it with every warning on
# (-ww) and says nothing, and every option the program's --help names (and,
# for a program with commands, every option of each command's --help, and
# every command) stands in the rendered page as a word of its own.  The
# options come from the program, so an option added to it and not to the
# page fails here.
set -uo pipefail
page=$1
program=$2
if ! command -v groff >/dev/null 2>&1; then
  echo "skipped: groff is not installed (package groff-base)"
  exit 77
fi
status=0

warnings=$(groff -ww -z -man "$page" 2>&1)
if [ $? -ne 0 ] || [ -n "$warnings" ]; then
  echo "groff -ww -man $page:"
  echo "$warnings"
  status=1
fi
# no hyphenation and long lines: every word whole, on one line
text=$(groff -man -Tutf8 -rHY=0 -rLL=1000n -P-c "$page" 2>/dev/null | sed 's/.\x08//g')

# the words of the text on standard input that name options: "-o", "--svg"
options_named() {
  tr -c '[:alnum:]-' '\n' | grep -E -- '^--?[[:alpha:]]([[:alnum:]-]*[[:alnum:]])?$' | sort -u
}

help=$("$program" --help) || { echo "$program --help failed"; exit 1; }
# the commands: the lines of the "Commands:" paragraph that begin with a name
commands=$(awk '/^Commands:/ {on = 1; next} /^$/ {on = 0} on && /^  [a-z]/ {print $1}' <<< "$help")
options=$(options_named <<< "$help")
for command in $commands; do
  command_help=$("$program" "$command" --help) || { echo "$program $command --help failed"; status=1; }
  options+=$'\n'$(options_named <<< "$command_help")
done

in_page() { grep -qE -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<< "$text"; }
count=0
for word in $commands $(sort -u <<< "$options"); do
  count=$((count + 1))
  if ! in_page "$word"; then
    echo "$page does not name '$word' (which $program --help names)"
    status=1
  fi
done
[ "$count" -gt 1 ] || { echo "found no options in $program --help"; status=1; }
[ $status -eq 0 ] && echo "$count options and commands of $program, all in $page"
exit $status
