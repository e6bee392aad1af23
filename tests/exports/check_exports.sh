#!/usr/bin/env bash
# Compares a deliverable's dynamic exports with its pinned list and checks that it
# links only the C and C++ runtime and libmerid.
set -euo pipefail
lib=$1
expected=$2
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
if ! diff -u <(grep -v '^#' "$expected" | sed '/^$/d' | sort -u) <(echo "$actual"); then
  echo "export list of $lib differs from $expected (- pinned, + built)"
  exit 1
fi
if [[ -z "${OMBREL_SANITIZED:-}" ]]; then
  extra=$(ldd "$lib" | awk '{print $1}' | grep -v -E '^(linux-vdso|/lib64/ld-linux|libc\.so|libm\.so|libstdc\+\+|libgcc_s|libmerid)' || true)
  if [[ -n "$extra" ]]; then
    echo "$lib links more than the runtime and libmerid: $extra"
    exit 1
  fi
fi
echo "exports of $(basename "$lib") match"
