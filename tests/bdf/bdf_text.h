// Small BDF texts for the parser and driver tests.
#ifndef OMBREL_TESTS_BDF_BDF_TEXT_H
#define OMBREL_TESTS_BDF_BDF_TEXT_H

#include <string>

namespace bdftest {

// The header up to CHARS: STARTFONT, FONT, SIZE, FONTBOUNDINGBOX and the
// properties given (one "NAME value" a line).
inline std::string Header(const std::string& properties = "", const std::string& size = "10 75 75",
                          const std::string& box = "8 12 0 -2") {
  int count = 0;
  for (char c : properties) count += c == '\n';
  return "STARTFONT 2.1\nFONT -Test-Fixed-Medium-R-Normal--12-120-75-75-C-80-ISO10646-1\nSIZE " +
         size + "\nFONTBOUNDINGBOX " + box + "\nSTARTPROPERTIES " + std::to_string(count) + "\n" +
         properties + "ENDPROPERTIES\n";
}

// One glyph record.
inline std::string Glyph(int encoding, const std::string& bbx = "8 2 0 0",
                         const std::string& rows = "FF\n81\n", const std::string& extra = "") {
  return "STARTCHAR g" + std::to_string(encoding) + "\nENCODING " + std::to_string(encoding) +
         "\nSWIDTH 500 0\nDWIDTH 8 0\n" + extra + "BBX " + bbx + "\nBITMAP\n" + rows + "ENDCHAR\n";
}

// A whole font: header, CHARS with the given count, the glyphs and ENDFONT.
inline std::string Font(const std::string& glyphs, int chars, const std::string& properties = "",
                        const std::string& size = "10 75 75") {
  return Header(properties, size) + "CHARS " + std::to_string(chars) + "\n" + glyphs + "ENDFONT\n";
}

}  // namespace bdftest

#endif
