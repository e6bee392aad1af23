#!/usr/bin/env bash
# Compares a deliverable's dynamic exports with its pinned list and checks that it
# links only the C and C++ runtime and libmerid (the legacy deliverable: only the
# runtime, 32-bit).
set -euo pipefail
lib=$1
expected=$2
# A sanitized build adds the sanitizer's own markers of exported variables.
actual=$(nm -D --defined-only "$lib" | awk '{print $NF}' | grep -v -E '^(_init|_fini|_edata|_end|__bss_start|__odr_asan\..*)$' | sort -u)
if ! diff -u <(grep -v '^#' "$expected" | sed '/^$/d' | sort -u) <(echo "$actual"); then
  echo "export list of $lib differs from $expected (- pinned, + built)"
  exit 1
fi
allowed='^(linux-vdso|linux-gate|/lib64/ld-linux|/lib/ld-linux|libc\.so|libm\.so|libstdc\+\+|libgcc_s|libmerid)'
if [[ $(basename "$lib") == ombrel_legacy.so ]]; then
  allowed='^(linux-gate|/lib/ld-linux\.so\.2|libc\.so|libm\.so|libstdc\+\+|libgcc_s)'
  file -L "$lib" | grep -q 'ELF 32-bit' || { echo "$lib is not a 32-bit library"; exit 1; }
fi
extra=$(ldd "$lib" | awk '{print $1}' | grep -v -E "$allowed" || true)
if [[ -n "$extra" ]]; then
  echo "$lib links more than it may: $extra"
  exit 1
fi
echo "exports of $(basename "$lib") match"
