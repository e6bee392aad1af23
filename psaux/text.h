// Character classes of PostScript text.
#ifndef OMBREL_PSAUX_TEXT_H
#define OMBREL_PSAUX_TEXT_H

#include "ombrel/types.h"

namespace ps {

// NUL, TAB, LF, FF, CR and space.
inline bool IsSpace(OB_Byte c) {
  return c == ' ' || c == '\r' || c == '\n' || c == '\t' || c == '\f' || c == '\0';
}

// White space and the characters that end a name.
inline bool IsDelimiter(OB_Byte c) {
  switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return IsSpace(c);
  }
}

// Value of a hexadecimal digit of either case, or -1.
inline int HexDigit(OB_Byte c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace ps

#endif
