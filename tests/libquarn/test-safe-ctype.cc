// Character class, case and hexadecimal tables.

#include "safe-ctype.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <string>

namespace {

// Checks the character tables and macros against expectations built independently of them:
// hand-written entry values, the C library's own tests, and plain arithmetic on character codes.
// Loops run over all 256 byte values wherever a whole table is at stake, so the half above 0x7f is
// covered as well as ASCII. Each test stands alone; only the hexadecimal one makes a setup call,
// before it reads its table.
struct group
{
  const char *members;
  unsigned short entry;
};

TEST (SafeCtype, EntriesByGroup)
{
  std::string punct_but_underscore;
  for (int c = 0x21; c < 0x7f; c++)
    if (!(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z')
        && !(c >= 'A' && c <= 'Z') && c != '_')
      punct_but_underscore += (char) c;
  // 0x21 to 0x7e is 94 characters; less 62 letters and digits and the underscore leaves 31.
  ASSERT_EQ (punct_but_underscore.size (), 31u);

  std::string controls;
  for (int c = 0x01; c <= 0x08; c++)
    controls += (char) c;
  for (int c = 0x0e; c <= 0x1f; c++)
    controls += (char) c;
  controls += '\x7f';

  // The rows borrow the c_str() pointers, so both strings must stay alive and unmodified while the
  // table is in use.
  const group groups[] = {
    {"\t", 0x843},
    {"\n\r", 0x442},
    {"\v\f", 0x842},
    {" ", 0x851},
    {punct_but_underscore.c_str (), 0x30},
    {"_", 0x230},
    {"0123456789", 0x114},
    {"abcdef", 0x318},
    {"ghijklmnopqrstuvwxyz", 0x218},
    {"ABCDEF", 0x390},
    {"GHIJKLMNOPQRSTUVWXYZ", 0x290},
    {controls.c_str (), 0x2},
  };
  // NUL ends the inner loop's strings, so no row can hold it and the count starts with it.
  int seen = 1;  // NUL, checked below
  EXPECT_EQ (_sch_istable[0], 0x802);
  for (const group &g : groups)
    for (const char *p = g.members; *p; p++, seen++)
      EXPECT_EQ (_sch_istable[(unsigned char) *p], g.entry)
        << "character 0x" << std::hex << (int) (unsigned char) *p;
  // 127 characters from the rows plus NUL make up the ASCII half.
  EXPECT_EQ (seen, 128);
  for (int c = 0x80; c < 0x100; c++)
    EXPECT_EQ (_sch_istable[c], 0) << c;
}

// In the C locale the library's tests answer the same for ASCII; the
// tables must agree with them there and put nothing above 0x7f.
TEST (SafeCtype, ClassesAgreeWithTheCLocaleForAscii)
{
  for (int c = 0; c < 256; c++)
    {
      bool ascii = c < 0x80;
      SCOPED_TRACE (c);
      // The macros yield a mask and the library any nonzero value, so both sides are reduced to
      // bool. Testing ascii first keeps the library from being asked about bytes above 0x7f, where
      // the locale decides.
      EXPECT_EQ (!!ISALPHA (c), ascii && isalpha (c));
      EXPECT_EQ (!!ISALNUM (c), ascii && isalnum (c));
      EXPECT_EQ (!!ISBLANK (c), ascii && isblank (c));
      EXPECT_EQ (!!ISCNTRL (c), ascii && iscntrl (c));
      EXPECT_EQ (!!ISDIGIT (c), ascii && isdigit (c));
      EXPECT_EQ (!!ISGRAPH (c), ascii && isgraph (c));
      EXPECT_EQ (!!ISLOWER (c), ascii && islower (c));
      EXPECT_EQ (!!ISPRINT (c), ascii && isprint (c));
      EXPECT_EQ (!!ISPUNCT (c), ascii && ispunct (c));
      EXPECT_EQ (!!ISSPACE (c), ascii && isspace (c));
      EXPECT_EQ (!!ISUPPER (c), ascii && isupper (c));
      EXPECT_EQ (!!ISXDIGIT (c), ascii && isxdigit (c));
      EXPECT_EQ (!!ISIDST (c), ascii && (isalpha (c) || c == '_'));
      EXPECT_EQ (!!ISIDNUM (c), ascii && (isalnum (c) || c == '_'));
      EXPECT_EQ (!!IS_VSPACE (c), c == '\n' || c == '\r');
      // NUL counts as non-vertical space here: its entry 0x802 shares bit 0x800 with tab's 0x843.
      EXPECT_EQ (!!IS_NVSPACE (c),
                 c == 0 || c == '\t' || c == '\v' || c == '\f' || c == ' ');
      EXPECT_EQ (!!IS_SPACE_OR_NUL (c), c == 0 || (ascii && isspace (c)));
      EXPECT_EQ (!!IS_ISOBASIC (c), c == 0 || (ascii && (isprint (c) || isspace (c))));
    }
}

TEST (SafeCtype, CompositesAreTheUnionsOfTheirBits)
{
  // For example, 'A' (0x390) matches through 0x80 and 'a' (0x318) through 0x08.
  EXPECT_EQ (_sch_isalpha, 0x88);
  EXPECT_EQ (_sch_isalnum, 0x8c);
  EXPECT_EQ (_sch_isidnum, 0x204);
  EXPECT_EQ (_sch_isgraph, 0xac);
  EXPECT_EQ (_sch_iscppsp, 0xc00);
  EXPECT_EQ (_sch_isbasic, 0xc10);
}

TEST (SafeCtype, DollarIsPunctuationButNoIdentifierStart)
{
  EXPECT_TRUE (_sch_istable['$'] & _sch_ispunct);
  EXPECT_FALSE (_sch_istable['$'] & _sch_isidst);
  // The entry 0x30 shares no bit with 0x204, whereas '_' (0x230) matches through 0x200.
  EXPECT_FALSE (ISIDNUM ('$'));
}

TEST (SafeCtype, CaseTablesMapOnlyAsciiLetters)
{
  for (int c = 0; c < 256; c++)
    {
      int up = (c >= 'a' && c <= 'z') ? c - 32 : c;
      int low = (c >= 'A' && c <= 'Z') ? c + 32 : c;
      EXPECT_EQ (TOUPPER (c), up) << c;
      EXPECT_EQ (TOLOWER (c), low) << c;
    }
}

// A plain char holding a byte above 0x7f is negative on this platform;
// the macros must still index the table inside its bounds.
TEST (SafeCtype, NegativeCharsIndexTheHighHalf)
{
  const char e_acute = (char) 0xe9;
  EXPECT_FALSE (ISALPHA (e_acute));
  EXPECT_FALSE (ISSPACE (e_acute));
  // The result is the byte value 233, not the negative char -23 that went in.
  EXPECT_EQ (TOUPPER (e_acute), 0xe9);
  EXPECT_EQ (TOLOWER ((char) 0xc9), 0xc9);
  // 0xb1 is '1' (0x31) with the top bit set, so an index cut to seven bits would wrongly find a
  // digit.
  EXPECT_FALSE (hex_p ((char) 0xb1));
}

TEST (Hex, DigitValuesAndTheBadMark)
{
  hex_init ();
  for (int c = 0; c < 256; c++)
    {
      // 99 lies outside the digit values 0 to 15, so it can mark every other character.
      int want = 99;
      if (c >= '0' && c <= '9')
        want = c - '0';
      else if (c >= 'a' && c <= 'f')
        want = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F')
        want = c - 'A' + 10;
      EXPECT_EQ (_hex_value[c], want) << c;
      EXPECT_EQ (!!hex_p (c), want != 99) << c;
    }
  EXPECT_EQ (_hex_value['g'], 99);
  EXPECT_EQ (hex_value ('F'), 15u);
}

} // namespace
