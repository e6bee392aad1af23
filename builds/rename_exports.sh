#!/usr/bin/env bash
# Copies a static archive, renaming every KZ_-prefixed symbol to its unprefixed
# form (C names and C++ type-decorated names alike).
set -euo pipefail
in=$1
out=$2
map=$(mktemp)
trap 'rm -f "$map"' EXIT
nm -g "$in" 2>/dev/null | awk 'NF >= 2 {print $NF}' | sort -u | while read -r sym; do
  if [[ $sym =~ ^KZ_(.+)$ ]]; then
    echo "$sym ${BASH_REMATCH[1]}"
  elif [[ $sym =~ ^_Z([0-9]+)KZ_(.+)$ ]]; then
    echo "$sym _Z$((BASH_REMATCH[1] - 3))${BASH_REMATCH[2]}"
  fi
done >"$map"
objcopy --redefine-syms="$map" "$in" "$out.tmp"
mv "$out.tmp" "$out"
