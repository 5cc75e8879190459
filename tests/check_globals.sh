#!/bin/sh
# Fails when an object file of the library holds a writable variable: every
# piece of a translation's state belongs to its translation object, so only
# constants may live at namespace scope or in a function's statics.
# Writable data is what objdump puts in .data, .bss, their thread-local
# forms and common blocks; read-only data after relocation (.data.rel.ro)
# is a constant.
set -eu
found=$(for obj in "$@"; do
  objdump -t -C "$obj" | awk -v obj="$(basename "$obj")" '
    $0 ~ / O / {
      for (i = 1; i <= NF; i++) if ($i == "O") { section = $(i + 1); break }
      if (section ~ /^\.data\.rel\.ro/) next
      if (section ~ /^(\.data|\.bss|\.tdata|\.tbss)/ || section == "*COM*") {
        name = ""; for (j = i + 3; j <= NF; j++) name = name (name == "" ? "" : " ") $j
        if (name ~ /DW\.ref\./) next  # the unwinder'"'"'s references, set at load time
        print obj ": " section ": " name
      }
    }'
done)
if [ -n "$found" ]; then
  echo "writable variables outside the translation object:"
  echo "$found"
  exit 1
fi
echo "no writable variables in $# object files"
