#!/usr/bin/python3
"""Writes the seed corpora of fuzz/postscript.cpp and fuzz/afm.cpp: small Type 1
font programs of our own (clear text, then the private part encrypted with the
published eexec cipher, in binary and in hexadecimal form), a text of scanner
corner cases, and AFM texts with metrics, kerning pairs and track kerning.

usage: make_postscript_corpus.py   (run from the repository root)
"""
import os

EEXEC_SEED = 55665

CLEAR = b"""%!PS-AdobeFont-1.0: Seed-Regular 001.000
%%Title: Seed-Regular
11 dict begin
/FontInfo 9 dict dup begin
/version (001.000) readonly def
/Notice (A seed font \\(for fuzzing\\) \\101\\102) readonly def
/FullName (Seed Regular) readonly def
/FamilyName (Seed) readonly def
/Weight (Regular) readonly def
/ItalicAngle -12.5 def
/isFixedPitch false def
/UnderlinePosition -100 def
/UnderlineThickness 50 def
end readonly def
/FontName /Seed-Regular def
/Encoding StandardEncoding def
/PaintType 0 def
/FontType 1 def
/FontMatrix [0.001 0 0 0.001 0 0] readonly def
/FontBBox {-210 -299 1032 1075} readonly def
/UniqueID 16#7FFF def
/XUID [1 2 3] def
/WeightVector [0.25 0.75] def
/BlendDesignPositions [[0] [1]] def
/BlendFontBBox {{-10 -10 100 100} {-20 -20 200 200}} def
/Procedure { (string } with a brace) <41 42> pop } bind def
currentdict end
currentfile eexec
"""

PRIVATE = b"""dup /Private 16 dict dup begin
/RD {string currentfile exch readstring pop} executeonly def
/ND {noaccess def} executeonly def
/BlueValues [-15 0 463 478 722 737] def
/OtherBlues [-200 -190] def
/BlueScale 0.039625 def
/BlueShift 7 def
/BlueFuzz 1 def
/StdHW [54] def
/StdVW [154] def
/StemSnapH [38 43 46 50 54 58 62 66 69 76 79 86 90] def
/ForceBold true def
/ExpansionFactor 6e-2 def
/LanguageGroup 8#1 def
/password 5839 def
/MinFeature {16 16} def
/lenIV 4 def
/Subrs 1 array
dup 0 5 RD \x8f\x1a\x00\xff\x0b NP
ND
2 index /CharStrings 1 dict dup begin
/.notdef 4 RD \x8b\x8b\x0d\x0e ND
end
end
mark currentfile closefile
"""

CORNERS = b"""% scanner corner cases
/a 1e2 /b .5 /c -1.25 /d 0.039625 /e 1e2000000000 /f 1e-999 /g 2#102 /h 36#Z
/i <41 4> /j <<>> /k (nested (parens) \\) \\n \\777) /l [1 [2 [3]] {4}] /m {(})}
/n true /o false /p tru /q [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20
21 22 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40]
/r ( /s < /t { /u [
"""

AFM = b"""StartFontMetrics 4.1
Comment a seed
FontName Seed-Regular
FontBBox -210 -299.5 1032 1075
Ascender 718
Descender -207
IsCIDFont false
MetricsSets 0
StartCharMetrics 3
C 32 ; WX 278 ; N space ; B 0 0 0 0 ;
C 65 ; WX 667 ; N A ; B 14 0 654 718 ;
C 86 ; WX 667 ; N V ; B 6 0 662 718 ;
EndCharMetrics
StartKernData
StartTrackKern 2
TrackKern -1 6 0.5 72 -2
TrackKern 1 6 0 72 0
EndTrackKern
StartKernPairs 4
KPX A V -80
KPX V A -80
KPY A A 10
KP V V -5 5
EndKernPairs
EndKernData
EndFontMetrics
"""


def encrypt(plain, seed):
    r, out = seed, bytearray()
    for p in plain:
        c = p ^ (r >> 8)
        out.append(c)
        r = ((c + r) * 52845 + 22719) & 0xFFFF
    return bytes(out)


def main():
    private = encrypt(b"\x01\x02\x03\x04" + PRIVATE, EEXEC_SEED)
    trailer = b"\n" + b"0" * 64 + b"\ncleartomark\n"
    hex_private = b"\n".join(private.hex().encode()[i:i + 64]
                             for i in range(0, 2 * len(private), 64))
    seeds = {
        "postscript/binary-eexec.t1": CLEAR + private + trailer,
        "postscript/hex-eexec.pfa": CLEAR + hex_private + trailer,
        "postscript/corners.ps": CORNERS,
        "afm/seed.afm": AFM,
        "afm/crlf.afm": AFM.replace(b"\n", b"\r\n"),
        "afm/truncated.afm": AFM[:400],
    }
    for name, data in seeds.items():
        path = os.path.join("fuzz", "corpus", name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
