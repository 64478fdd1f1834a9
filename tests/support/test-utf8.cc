/* Tests of the UTF-8 decoder and the conversion of identifiers for
   display.  */

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pretty-print.h"

namespace {

struct utf8_case
{
  const char *name;
  std::vector<unsigned char> bytes;
  size_t length;	/* expected length used; 0 for invalid */
  unsigned int value;	/* expected value when valid */
};

TEST (Utf8Decode, Table)
{
  const utf8_case cases[] = {
    /* Valid forms, at the boundaries of each length.  */
    { "NUL", { 0x00 }, 1, 0 },
    { "ASCII", { 'A', 'B' }, 1, 'A' },
    { "DEL", { 0x7F }, 1, 0x7F },
    { "two bytes, lowest", { 0xC2, 0x80 }, 2, 0x80 },
    { "two bytes, e acute", { 0xC3, 0xA9 }, 2, 0xE9 },
    { "two bytes, highest", { 0xDF, 0xBF }, 2, 0x7FF },
    { "three bytes, lowest", { 0xE0, 0xA0, 0x80 }, 3, 0x800 },
    { "before the surrogates", { 0xED, 0x9F, 0xBF }, 3, 0xD7FF },
    { "after the surrogates", { 0xEE, 0x80, 0x80 }, 3, 0xE000 },
    { "three bytes, highest", { 0xEF, 0xBF, 0xBF }, 3, 0xFFFF },
    { "four bytes, lowest", { 0xF0, 0x90, 0x80, 0x80 }, 4, 0x10000 },
    { "four bytes, highest", { 0xF7, 0xBF, 0xBF, 0xBF }, 4, 0x1FFFFF },
    { "five bytes", { 0xF8, 0x88, 0x80, 0x80, 0x80 }, 5, 0x200000 },
    { "six bytes", { 0xFC, 0x84, 0x80, 0x80, 0x80, 0x80 }, 6, 0x4000000 },
    { "six bytes, highest", { 0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF }, 6,
      0x7FFFFFFF },
    { "trailing bytes ignored", { 0xC3, 0xA9, 0xC3 }, 2, 0xE9 },

    /* Over-long forms.  */
    { "over-long NUL", { 0xC0, 0x80 }, 0, 0 },
    { "over-long two", { 0xC1, 0xBF }, 0, 0 },
    { "over-long three", { 0xE0, 0x9F, 0xBF }, 0, 0 },
    { "over-long four", { 0xF0, 0x8F, 0xBF, 0xBF }, 0, 0 },
    { "over-long five", { 0xF8, 0x87, 0xBF, 0xBF, 0xBF }, 0, 0 },
    { "over-long six", { 0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF }, 0, 0 },

    /* Surrogates.  */
    { "first surrogate", { 0xED, 0xA0, 0x80 }, 0, 0 },
    { "last surrogate", { 0xED, 0xBF, 0xBF }, 0, 0 },

    /* Truncated sequences.  */
    { "truncated two", { 0xC3 }, 0, 0 },
    { "truncated three", { 0xE2, 0x82 }, 0, 0 },
    { "truncated six", { 0xFC, 0x84, 0x80, 0x80, 0x80 }, 0, 0 },

    /* Malformed bytes.  */
    { "bad continuation", { 0xC3, 0x28 }, 0, 0 },
    { "bad third byte", { 0xE2, 0x82, 0xC0 }, 0, 0 },
    { "lone continuation", { 0x80 }, 0, 0 },
    { "seven ones", { 0xFE, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 }, 0, 0 },
    { "all ones", { 0xFF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80 }, 0,
      0 },
  };

  for (const auto &c : cases)
    {
      /* A heap copy of exactly the bytes, so that reading past them is
	 caught by the sanitizers.  */
      unsigned char *bytes = (unsigned char *) malloc (c.bytes.size ());
      memcpy (bytes, c.bytes.data (), c.bytes.size ());
      unsigned int value = 12345;
      size_t used = decode_utf8_char (bytes, c.bytes.size (), &value);
      EXPECT_EQ (used, c.length) << c.name;
      unsigned int expected = c.length ? c.value : 0xFFFFFFFFu;
      EXPECT_EQ (value, expected) << c.name;
      free (bytes);
    }
}

struct identifier_case
{
  const char *ident;
  bool utf8_locale;
  const char *expected;	/* null: the identifier itself */
};

TEST (IdentifierToLocale, Table)
{
  const identifier_case cases[] = {
    { "", false, nullptr },
    { "plain_name", false, nullptr },
    { "caf\xC3\xA9", true, nullptr },
    { "caf\xC3\xA9", false, "caf\\U000000e9" },
    { "\xE2\x82\xAC" "x", false, "\\U000020acx" },
    /* Not valid, or not printable: octal escapes of every byte outside
       printable ASCII, existing backslashes kept as they are.  */
    { "a\xFF", false, "a\\377" },
    { "a\xFF", true, "a\\377" },
    { "a\\b\x01", false, "a\\b\\001" },
    { "x\x7F", false, "x\\177" },
    { "x\xC2\x85", false, "x\\302\\205" },
    { "\xC0\x80", false, "\\300\\200" },
    { "\xC3", false, "\\303" },
  };

  for (const auto &c : cases)
    {
      locale_utf8 = c.utf8_locale;
      const char *result = identifier_to_locale (c.ident);
      if (c.expected == nullptr)
	{
	  EXPECT_EQ (result, c.ident) << c.ident;
	}
      else
	{
	  EXPECT_NE (result, c.ident) << c.ident;
	  EXPECT_STREQ (result, c.expected) << c.ident;
	  identifier_to_locale_free (const_cast<char *> (result));
	}
    }
  locale_utf8 = false;
}

} // namespace
