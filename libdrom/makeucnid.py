#!/usr/bin/env python3
"""Generates ucnid.h: the table of universal character ranges that the
preprocessor consults for identifiers, and the lists of character pairs
that compose under canonical composition.

The identifier ranges of the C99 (Annex D), C++98 (Annex E) and C11
(Annex D) standards are not part of the Unicode data; they are written
out below by hand.  The normalisation properties (whether a character is
in form C or KC, whether it may compose with the character before it)
and the canonical combining classes come from the Unicode Character
Database as Python's unicodedata module holds it; the version is named
in the output.

Usage: makeucnid.py > ucnid.h
"""

import sys
import unicodedata

# Flag bits, as the preprocessor names them.
C99, N99, CXX, C11, N11, CID, NFC, NKC, CTX = (
    1, 2, 4, 8, 16, 32, 64, 128, 256)

# C99 Annex D: characters valid in identifiers.
C99_RANGES = """
00AA 00BA 00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8 1E00-1E9B
1EA0-1EF9 207F
0386 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE 03E0
03E2-03F3 1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57 1F59 1F5B
1F5D 1F5F-1F7D 1F80-1FB4 1FB6-1FBC 1FC2-1FC4 1FC6-1FCC 1FD0-1FD3
1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
0401-040C 040E-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8 04CB-04CC
04D0-04EB 04EE-04F5 04F8-04F9
0531-0556 0561-0587
05B0-05B9 05BB-05BD 05BF 05C1-05C2 05D0-05EA 05F0-05F2
0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06D0-06DC 06E5-06E8
06EA-06ED
0901-0903 0905-0939 093E-094D 0950-0952 0958-0963
0981-0983 0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9
09BE-09C4 09C7-09C8 09CB-09CD 09DC-09DD 09DF-09E3 09F0-09F1
0A02 0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36
0A38-0A39 0A3E-0A42 0A47-0A48 0A4B-0A4D 0A59-0A5C 0A5E 0A74
0A81-0A83 0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3
0AB5-0AB9 0ABD-0AC5 0AC7-0AC9 0ACB-0ACD 0AD0 0AE0
0B01-0B03 0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B36-0B39
0B3E-0B43 0B47-0B48 0B4B-0B4D 0B5C-0B5D 0B5F-0B61
0B82-0B83 0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F
0BA3-0BA4 0BA8-0BAA 0BAE-0BB5 0BB7-0BB9 0BBE-0BC2 0BC6-0BC8 0BCA-0BCD
0C01-0C03 0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C3E-0C44
0C46-0C48 0C4A-0C4D 0C60-0C61
0C82-0C83 0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9 0CBE-0CC4
0CC6-0CC8 0CCA-0CCD 0CDE 0CE0-0CE1
0D02-0D03 0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D3E-0D43 0D46-0D48
0D4A-0D4D 0D60-0D61
0E01-0E3A 0E40-0E5B
0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3 0EA5
0EA7 0EAA-0EAB 0EAD-0EAE 0EB0-0EB9 0EBB-0EBD 0EC0-0EC4 0EC6 0EC8-0ECD
0EDC-0EDD
0F00 0F18-0F19 0F35 0F37 0F39 0F3E-0F47 0F49-0F69 0F71-0F84 0F86-0F8B
0F90-0F95 0F97 0F99-0FAD 0FB1-0FB7 0FB9
10A0-10C5 10D0-10F6
3041-3093 309B-309C
30A1-30F6 30FB-30FC
3105-312C
4E00-9FA5
AC00-D7A3
00B5 00B7 02B0-02B8 02BB 02BD-02C1 02D0-02D1 02E0-02E4 037A 0559 093D
0B3D 1FBE 203F-2040 2102 2107 210A-2113 2115 2118-211D 2124 2126 2128
212A-2131 2133-2138 2160-2182 3005-3007 3021-3029
"""

# C99 Annex D: the digits, valid but not at the start.
C99_DIGITS = """
0660-0669 06F0-06F9 0966-096F 09E6-09EF 0A66-0A6F 0AE6-0AEF 0B66-0B6F
0BE7-0BEF 0C66-0C6F 0CE6-0CEF 0D66-0D6F 0E50-0E59 0ED0-0ED9 0F20-0F33
"""

# C++98 Annex E: characters valid in identifiers.
CXX_RANGES = """
00C0-00D6 00D8-00F6 00F8-01F5 01FA-0217 0250-02A8 1E00-1E9A 1EA0-1EF9
0384 0388-038A 038C 038E-03A1 03A3-03CE 03D0-03D6 03DA 03DC 03DE 03E0
03E2-03F3 1F00-1F15 1F18-1F1D 1F20-1F45 1F48-1F4D 1F50-1F57 1F59 1F5B
1F5D 1F5F-1F7D 1F80-1FB4 1FB6-1FBC 1FC2-1FC4 1FC6-1FCC 1FD0-1FD3
1FD6-1FDB 1FE0-1FEC 1FF2-1FF4 1FF6-1FFC
0401-040D 040F-044F 0451-045C 045E-0481 0490-04C4 04C7-04C8 04CB-04CC
04D0-04EB 04EE-04F5 04F8-04F9
0531-0556 0561-0587
05D0-05EA 05F0-05F4
0621-063A 0640-0652 0670-06B7 06BA-06BE 06C0-06CE 06E5-06E7
0905-0939 0958-0962
0985-098C 098F-0990 0993-09A8 09AA-09B0 09B2 09B6-09B9 09DC-09DD
09DF-09E1 09F0-09F1
0A05-0A0A 0A0F-0A10 0A13-0A28 0A2A-0A30 0A32-0A33 0A35-0A36 0A38-0A39
0A59-0A5C 0A5E
0A85-0A8B 0A8D 0A8F-0A91 0A93-0AA8 0AAA-0AB0 0AB2-0AB3 0AB5-0AB9 0AE0
0B05-0B0C 0B0F-0B10 0B13-0B28 0B2A-0B30 0B32-0B33 0B36-0B39 0B5C-0B5D
0B5F-0B61
0B85-0B8A 0B8E-0B90 0B92-0B95 0B99-0B9A 0B9C 0B9E-0B9F 0BA3-0BA4
0BA8-0BAA 0BAE-0BB5 0BB7-0BB9
0C05-0C0C 0C0E-0C10 0C12-0C28 0C2A-0C33 0C35-0C39 0C60-0C61
0C85-0C8C 0C8E-0C90 0C92-0CA8 0CAA-0CB3 0CB5-0CB9 0CE0-0CE1
0D05-0D0C 0D0E-0D10 0D12-0D28 0D2A-0D39 0D60-0D61
0E01-0E30 0E32-0E33 0E40-0E46 0E4F-0E5B
0E81-0E82 0E84 0E87-0E88 0E8A 0E8D 0E94-0E97 0E99-0E9F 0EA1-0EA3 0EA5
0EA7 0EAA-0EAB 0EAD-0EAE 0EB0 0EB2-0EB3 0EBD 0EC0-0EC4 0EC6
10A0-10C5 10D0-10F6
3041-3094 309B-309E
30A1-30FE
3105-312C
1100-1159 1161-11A2 11A8-11F9
F900-FA2D FB1F-FB36 FB38-FB3C FB3E FB40-FB41 FB42-FB44 FB46-FBB1
FBD3-FD3F FD50-FD8F FD92-FDC7 FDF0-FDFB FE70-FE72 FE74 FE76-FEFC
FF21-FF3A FF41-FF5A FF66-FFBE FFC2-FFC7 FFCA-FFCF FFD2-FFD7 FFDA-FFDC
4E00-9FA5
"""

# C11 Annex D.1: characters valid in identifiers.
C11_RANGES = """
00A8 00AA 00AD 00AF 00B2-00B5 00B7-00BA 00BC-00BE 00C0-00D6 00D8-00F6
00F8-00FF 0100-167F 1681-180D 180F-1FFF 200B-200D 202A-202E 203F-2040
2054 2060-206F 2070-218F 2460-24FF 2776-2793 2C00-2DFF 2E80-2FFF
3004-3007 3021-302F 3031-303F 3040-D7FF F900-FD3D FD40-FDCF FDF0-FE44
FE47-FFFD 10000-1FFFD 20000-2FFFD 30000-3FFFD 40000-4FFFD 50000-5FFFD
60000-6FFFD 70000-7FFFD 80000-8FFFD 90000-9FFFD A0000-AFFFD B0000-BFFFD
C0000-CFFFD D0000-DFFFD E0000-EFFFD
"""

# C11 Annex D.2: valid, but not at the start of an identifier.
C11_NOT_START = """
0300-036F 1DC0-1DFF 20D0-20FF FE20-FE2F
"""

MAX_CODE = 0x10FFFF


def parse_ranges(text):
    for word in text.split():
        if '-' in word:
            lo, hi = word.split('-')
            yield int(lo, 16), int(hi, 16)
        else:
            yield int(word, 16), int(word, 16)


def canonical_pairs():
    """Every precomposed character's two-character canonical
    decomposition, exclusions included: (first, second) pairs."""
    pairs = set()
    for cp in range(MAX_CODE + 1):
        d = unicodedata.decomposition(chr(cp))
        if not d or d.startswith('<'):
            continue
        parts = [int(x, 16) for x in d.split()]
        if len(parts) == 2:
            pairs.add((parts[0], parts[1]))
    return pairs


def main():
    flags = [0] * (MAX_CODE + 1)
    for table, bit in ((C99_RANGES, C99), (CXX_RANGES, CXX),
                       (C11_RANGES, C11)):
        for lo, hi in parse_ranges(table):
            for cp in range(lo, hi + 1):
                flags[cp] |= bit
    for lo, hi in parse_ranges(C99_DIGITS):
        for cp in range(lo, hi + 1):
            flags[cp] |= C99 | N99
    for lo, hi in parse_ranges(C11_NOT_START):
        for cp in range(lo, hi + 1):
            flags[cp] |= N11

    pairs = canonical_pairs()
    # A character may compose with the one before it when it is the
    # second of some canonical pair whose composition is not excluded
    # (the "maybe" answer of the form-C quick check).
    composes_after = set()
    for first, second in pairs:
        composed = unicodedata.normalize('NFC', chr(first) + chr(second))
        if len(composed) == 1:
            composes_after.add(second)
    # Hangul vowel and trailing jamo compose with the syllable before.
    for cp in list(range(0x1161, 0x1176)) + list(range(0x11A8, 0x11C3)):
        composes_after.add(cp)

    combine = [0] * (MAX_CODE + 1)
    for cp in range(MAX_CODE + 1):
        if 0xD800 <= cp <= 0xDFFF:
            # Surrogates are never valid; give them the plain flags.
            flags[cp] |= CID | NFC | NKC
            continue
        ch = chr(cp)
        combine[cp] = unicodedata.combining(ch)
        in_nfc = unicodedata.normalize('NFC', ch) == ch
        in_nfkc = unicodedata.normalize('NFKC', ch) == ch
        if in_nfc:
            flags[cp] |= NFC | CID
        if in_nfkc and in_nfc:
            flags[cp] |= NKC
        if cp in composes_after:
            flags[cp] |= CTX

    rows = []
    for cp in range(MAX_CODE + 1):
        key = (flags[cp], combine[cp])
        if rows and rows[-1][0] == key:
            rows[-1][1] = cp
        else:
            rows.append([key, cp])

    ctx_chars = sorted(cp for cp in composes_after
                       if not (0x1161 <= cp <= 0x1175
                               or 0x11A8 <= cp <= 0x11C2))
    nfc_pairs = sorted((second, first) for first, second in pairs
                       if second in ctx_chars)

    out = sys.stdout
    out.write("/* Generated by makeucnid.py from the identifier annexes of "
              "C99, C++98 and C11\n   and Unicode %s data; do not edit.  */\n\n"
              % unicodedata.unidata_version)
    out.write("#define UCNID_UNICODE_VERSION \"%s\"\n\n"
              % unicodedata.unidata_version)
    out.write("static const struct ucnrange ucnranges[] = {\n")
    names = ((C99, "C99"), (N99, "N99"), (CXX, "CXX"), (C11, "C11"),
             (N11, "N11"), (CID, "CID"), (NFC, "NFC"), (NKC, "NKC"),
             (CTX, "CTX"))
    for (f, comb), end in rows:
        fl = "|".join(n for bit, n in names if f & bit) or "0"
        out.write("  { %s, %d, 0x%x },\n" % (fl, comb, end))
    out.write("};\n\n")
    out.write("/* Pairs (second, first) that a precomposed character "
              "decomposes into,\n   for every character that may compose "
              "with the one before it.  */\n")
    out.write("static const struct nfc_pair nfc_pairs[] = {\n")
    for second, first in nfc_pairs:
        out.write("  { 0x%x, 0x%x },\n" % (second, first))
    out.write("};\n")


if __name__ == '__main__':
    main()
