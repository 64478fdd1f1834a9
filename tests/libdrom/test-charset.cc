// Character-set conversion, universal character names and the
// interpretation of literals.

#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "drom-test-support.h"

using drom_test::reader;
using drom_test::diag_texts;

namespace {

// Converts byte strings, literals and identifiers through the library's character-set code and
// compares the resulting bytes, values and diagnostics with exact expectations. The convert and
// interpret helpers handle the raw buffers of the C interface and hand back std::string copies
// made by bytes with an explicit length, since UTF-16 and UTF-32 results contain NUL bytes. The
// two parameterised suites run a table row through a fresh reader in that row's language, because
// the dialect decides what is accepted. Diagnostics land in the shared list drom_test::diags and
// are checked after the call under test. The location tests bring their own reader with a line
// table, so that columns can be compared.
std::string
bytes (const unsigned char *p, size_t n)
{
  return std::string ((const char *) p, n);
}

// Converts TEXT with the converter from FROM to TO; "FAIL:errno" on
// failure.
std::string
convert (const char *to, const char *from, const std::string &text)
{
  reader r (CLK_YOTC17);
  cset_converter cvt = _cpp_init_iconv_desc (r, to, from);
  _cpp_strbuf buf;
  // One byte of room is less than most conversions here need, so the converter has to grow the
  // buffer itself: "A" to UTF-32 already takes four bytes.
  buf.asize = 1;
  buf.len = 0;
  buf.text = (unsigned char *) xmalloc (1);
  bool ok = cvt.func (cvt.cd, (const unsigned char *) text.data (),
		      text.size (), &buf);
  // errno is saved before the strings below are built, because an allocation in between could
  // change it.
  int err = errno;
  std::string out = ok ? bytes (buf.text, buf.len)
		       : "FAIL:" + std::to_string (err);
  // The pointer is taken from buf again, not from the first xmalloc, since growing the buffer may
  // have moved it.
  free (buf.text);
  // A system converter holds a descriptor (the built-in ones hold a
  // byte-order selector of 0 or 1).
  if (cvt.cd != (iconv_t) -1 && cvt.cd != (iconv_t) 0 && cvt.cd != (iconv_t) 1)
    iconv_close (cvt.cd);
  return out;
}

TEST (Charset, BuiltInConversions)
{
  // The two bytes C3 81 decode to (3 << 6) | 1 = 0xC1, so two characters become eight bytes. The
  // expected string needs its explicit length, as a plain literal would end at the first NUL.
  EXPECT_EQ (convert ("UTF-32BE", "UTF-8", "A\xc3\x81"),
	     std::string ("\0\0\0A\0\0\0\xc1", 8));
  EXPECT_EQ (convert ("utf-32le", "utf-8", "A"), std::string ("A\0\0\0", 4));
  // U+1F600 lies above 0xFFFF and needs a surrogate pair: 0x1F600 - 0x10000 = 0xF600, the high
  // unit is 0xD800 + 0x3D and the low unit 0xDC00 + 0x200. The next check runs the same pair
  // backwards in little-endian order.
  EXPECT_EQ (convert ("UTF-16BE", "UTF-8", "\xf0\x9f\x98\x80"),
	     std::string ("\xd8\x3d\xde\x00", 4));
  EXPECT_EQ (convert ("UTF-8", "UTF-16LE", std::string ("\x3d\xd8\x00\xde", 4)),
	     "\xf0\x9f\x98\x80");
  EXPECT_EQ (convert ("UTF-8", "utf-8", "abc"), "abc");
  // Empty input counts as a success with no output, not as a failure.
  EXPECT_EQ (convert ("UTF-16BE", "UTF-8", ""), "");
}

// The errno value tells two kinds of failure apart: EILSEQ for a sequence that can't be valid
// whatever follows, EINVAL for input that stops in the middle of a character.
TEST (Charset, ConversionFailures)
{
  std::string eilseq = "FAIL:" + std::to_string (EILSEQ);
  std::string einval = "FAIL:" + std::to_string (EINVAL);
  // An overlong NUL and an encoded surrogate.
  EXPECT_EQ (convert ("UTF-32BE", "UTF-8", "\xc0\x80"), eilseq);
  EXPECT_EQ (convert ("UTF-32BE", "UTF-8", "\xed\xa0\x80"), eilseq);
  // 0x110000 converts to UTF-32 but not to UTF-16.
  EXPECT_EQ (convert ("UTF-32BE", "UTF-8", "\xf4\x90\x80\x80"),
	     std::string ("\0\x11\0\0", 4));
  // A surrogate pair reaches no further than 0x10FFFF, so the value that fits a UTF-32 unit above
  // has no UTF-16 form.
  EXPECT_EQ (convert ("UTF-16BE", "UTF-8", "\xf4\x90\x80\x80"), eilseq);
  // A truncated sequence, a lone low surrogate, an odd trailing byte.
  EXPECT_EQ (convert ("UTF-32BE", "UTF-8", "\xe2\x82"), einval);
  EXPECT_EQ (convert ("UTF-8", "UTF-16BE", std::string ("\xdc\x00", 2)),
	     eilseq);
  // The first two bytes are a complete 'A'; the third is half a unit, hence EINVAL.
  EXPECT_EQ (convert ("UTF-8", "UTF-16BE", std::string ("\0A\0", 3)),
	     einval);
}

TEST (Charset, SystemConverterAndUnknownPair)
{
  EXPECT_EQ (convert ("UTF-8", "ISO-8859-1", "\xe9"), "\xc3\xa9");
  reader r (CLK_YOTC17);
  // An unknown pair still yields a converter that can be called. It is reported once here, and the
  // conversion below then succeeds and copies the bytes unchanged, so callers need no separate
  // error path.
  cset_converter cvt = _cpp_init_iconv_desc (r, "NO-SUCH-SET", "UTF-8");
  EXPECT_EQ (diag_texts (),
	     "conversion from UTF-8 to NO-SUCH-SET not supported by iconv");
  _cpp_strbuf buf = { (unsigned char *) xmalloc (1), 1, 0 };
  EXPECT_TRUE (cvt.func (cvt.cd, (const unsigned char *) "ab", 2, &buf));
  EXPECT_EQ (bytes (buf.text, buf.len), "ab");
  free (buf.text);
}

// The buffer layout of converted input.
TEST (Charset, InputLayout)
{
  reader r (CLK_YOTC17);
  struct layout_case
  {
    std::string text;
    // Distance from the start of the allocated block to the text: 3 when a complete UTF-8 byte
    // order mark is skipped, otherwise 0. An incomplete mark such as EF BB stays in the text.
    size_t start;
    off_t size;
    // The byte expected right after the text. It is a newline, except after text that ends in a
    // carriage return, where a second '\r' is expected.
    char sentinel;
  } cases[] = {
    { "", 0, 0, '\n' },
    { "a\r", 0, 2, '\r' },
    { "\xef\xbb\xbf" "ab", 3, 2, '\n' },
    { "\xef\xbb", 0, 2, '\n' },
  };
  for (const layout_case &c : cases)
    {
      // The block is 16 bytes longer than the text, which leaves room for the terminator and the
      // zero padding checked below.
      unsigned char *in = (unsigned char *) xmalloc (c.text.size () + 16);
      memcpy (in, c.text.data (), c.text.size ());
      const unsigned char *start;
      off_t size;
      unsigned char *text = _cpp_convert_input (r, "utf-8", in,
						c.text.size () + 16,
						c.text.size (), &start, &size);
      EXPECT_EQ ((size_t) (text - start), c.start);
      EXPECT_EQ (size, c.size);
      EXPECT_EQ (text[size], c.sentinel);
      // The terminator takes the first of the 16 spare bytes; the other 15 have to be zero.
      for (int i = 1; i < 16; i++)
	EXPECT_EQ (text[size + i - (text - start) + (text - start)], 0)
	  << i;
      // The block is released through start, because text may point 3 bytes into it and free
      // accepts just the address of the block itself.
      free ((void *) start);
    }
}

TEST (Charset, FailedInputConversionIsEmpty)
{
  reader r (CLK_YOTC17);
  unsigned char *in = (unsigned char *) xmalloc (4 + 16);
  // The input is declared to be in the set the library works in, so the stray FF byte passes
  // without a diagnostic.
  memcpy (in, "a\xff" "bc", 4);
  const unsigned char *start;
  off_t size;
  unsigned char *text = _cpp_convert_input (r, "UTF-8", in, 20, 4, &start,
					    &size);
  (void) text;
  free ((void *) start);
  EXPECT_EQ (diag_texts (), "");
  in = (unsigned char *) xmalloc (3 + 16);
  // Two bytes form 'A' and the third is the first half of a unit that never ends, so this
  // conversion fails and is reported.
  memcpy (in, "\0A\xd8", 3);
  text = _cpp_convert_input (r, "UTF-16BE", in, 19, 3, &start, &size);
  EXPECT_EQ (diag_texts (), "failure to convert UTF-8 to UTF-8");
  free ((void *) start);
}

TEST (Charset, HostToExec)
{
  reader r (CLK_YOTC17);
  EXPECT_EQ (cpp_host_to_exec_charset (r, 'a'), (cppchar_t) 'a');
  // 0x7f is refused with an internal-error diagnostic and the result 0, whereas the letter above
  // maps to itself.
  EXPECT_EQ (cpp_host_to_exec_charset (r, 0x7f), 0u);
  EXPECT_EQ (drom_test::diags.at (0).level, CPP_DL_ICE);
}

// ---- Strings ----

// Interprets the spelling TEXT of kind TYPE; "ERR" on failure.
std::string
interpret (reader &r, const std::string &text, cpp_ttype type)
{
  // The length covers the quotes and any prefix, as in a lexed token, but not the terminating NUL
  // of the std::string.
  cpp_string from = { (unsigned int) text.size (),
		      (const unsigned char *) text.c_str () };
  cpp_string to;
  if (!cpp_interpret_string (r, &from, 1, &to, type))
    return "ERR";
  std::string out = bytes (to.text, to.len);
  // On success the caller owns the result's text, which is freed here after its bytes have been
  // copied; the cast drops the const of cpp_string.
  free ((void *) to.text);
  return out;
}

struct string_case
{
  c_lang lang;
  const char *spelling;
  cpp_ttype type;
  // Raw bytes of the result, including the terminator the library appends. A std::string built
  // with a length can hold the NULs of that terminator and of wide characters.
  std::string value;
  const char *diagnostics;
};

// Lets gtest name a failing row by language and spelling; without this operator it would fall back
// to dumping the bytes of the struct.
std::ostream &
operator<< (std::ostream &os, const string_case &c)
{
  return os << c.lang << "_" << drom_test::printable (c.spelling);
}

class StringTable : public ::testing::TestWithParam<string_case> {};

TEST_P (StringTable, Interpret)
{
  // The value is compared before the diagnostics, and both checks continue after a mismatch, so
  // one run shows both for a failing row.
  const string_case &c = GetParam ();
  reader r (c.lang);
  EXPECT_EQ (interpret (r, c.spelling, c.type), c.value) << c.spelling;
  EXPECT_EQ (diag_texts (), c.diagnostics) << c.spelling;
}

INSTANTIATE_TEST_SUITE_P (
  Escapes, StringTable,
  ::testing::Values (
    string_case { CLK_YOTC17, "\"a\\n\\t\\\\\"", CPP_STRING,
		  std::string ("a\n\t\\\0", 5), "" },
    string_case { CLK_YOTC17, "\"\\x100\"", CPP_STRING,
		  std::string ("\0\0", 2), "hex escape sequence out of range" },
    string_case { CLK_YOTC17, "\"\\777\"", CPP_STRING,
		  std::string ("\xff\0", 2),
		  "octal escape sequence out of range" },
    string_case { CLK_YOTC17, "\"\\1234\"", CPP_STRING,
		  std::string ("\x53" "4\0", 3), "" },
    string_case { CLK_YOTC17, "\"\\x\"", CPP_STRING, std::string ("\0", 1),
		  "\\x used with no following hex digits" },
    string_case { CLK_YOTC17, "\"\\q\"", CPP_STRING, std::string ("q\0", 2),
		  "unknown escape sequence: '\\q'" },
    string_case { CLK_YOTC17, "\"\\\x01\"", CPP_STRING,
		  std::string ("\x01\0", 2),
		  "unknown escape sequence: '\\001'" },
    string_case { CLK_YOTC17, "\"\\e\\(\"", CPP_STRING,
		  std::string ("\x1b(\0", 3), "" },
    string_case { CLK_YOTC17, "\"\\u0041\"", CPP_STRING,
		  std::string ("\x01\0", 2),
		  "\\u0041 is not a valid universal character" },
    string_case { CLK_YOTCXX17, "\"\\u0041\"", CPP_STRING,
		  std::string ("A\0", 2), "" },
    string_case { CLK_YOTC17, "\"\\u0024\\u00c1\"", CPP_STRING,
		  std::string ("$\xc3\x81\0", 4), "" },
    string_case { CLK_YOTC17, "\"\\uD800\"", CPP_STRING,
		  std::string ("\x01\0", 2),
		  "\\uD800 is not a valid universal character" },
    string_case { CLK_YOTC17, "\"\\U00110000\"", CPP_STRING,
		  std::string ("\xf4\x90\x80\x80\0", 5), "" },
    string_case { CLK_YOTC17, "\"\\u12\"", CPP_STRING,
		  std::string ("\x01\0", 2),
		  "incomplete universal character name \\u12" },
    string_case { CLK_STDC89, "\"\\u00c1\"", CPP_STRING,
		  std::string ("\xc3\x81\0", 3),
		  "universal character names are only valid in C++ and C99" },
    string_case { CLK_YOTC17, "L\"\\x41\"", CPP_WSTRING,
		  std::string ("\0\0\0A\0\0\0\0", 8), "" },
    string_case { CLK_YOTC17, "u\"\xc3\x81\"", CPP_STRING16,
		  std::string ("\0\xc1\0\0", 4), "" },
    string_case { CLK_YOTC17, "u8R\"x(a)x\"", CPP_UTF8STRING,
		  std::string ("a\0", 2), "" },
    string_case { CLK_YOTC17, "abc", CPP_STRING, "ERR",
		  "missing open quote" }));

TEST (Strings, ConcatenatedTokens)
{
  reader r (CLK_YOTC17);
  // The first piece has no prefix and the second has L; the type passed to the call decides the
  // width of both. One terminator follows the joined text, so two characters give 3 * 4 = 12
  // bytes.
  cpp_string from[2] = { { 3, (const unsigned char *) "\"a\"" },
			 { 4, (const unsigned char *) "L\"b\"" } };
  cpp_string to;
  ASSERT_TRUE (cpp_interpret_string (r, from, 2, &to, CPP_WSTRING));
  EXPECT_EQ (bytes (to.text, to.len),
	     std::string ("\0\0\0a\0\0\0b\0\0\0\0", 12));
  free ((void *) to.text);
}

TEST (Strings, NotranslateKeepsBytes)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->narrow_charset = "UTF-16BE"; });
  // The converters are opened from the option set in the callback, so this has to come before the
  // first string is interpreted.
  cpp_init_iconv (r);
  cpp_string from = { 4, (const unsigned char *) "\"ab\"" };
  cpp_string to;
  // Neither the narrow set nor the wide type passed here has an effect: the source bytes come back
  // as they are, plus one NUL.
  ASSERT_TRUE (cpp_interpret_string_notranslate (r, &from, 1, &to,
						  CPP_WSTRING));
  EXPECT_EQ (bytes (to.text, to.len), std::string ("ab\0", 3));
  free ((void *) to.text);
  ASSERT_TRUE (cpp_interpret_string (r, &from, 1, &to, CPP_STRING));
  // The same token now goes through UTF-16BE: two bytes for each letter and a terminator of a
  // single byte, five in all.
  EXPECT_EQ (bytes (to.text, to.len), std::string ("\0a\0b\0", 5));
  free ((void *) to.text);
}

// ---- Character constants ----

struct charconst_case
{
  c_lang lang;
  const char *spelling;
  cpp_ttype type;
  // The value after truncation and sign extension, as a preprocessor expression would use it.
  cppchar_t value;
  // Number of characters that contributed to the value, not the number written: 4 for 'abcde' and
  // 1 for L'ab'.
  unsigned int chars;
  int unsignedp;
  const char *diagnostics;
};

std::ostream &
operator<< (std::ostream &os, const charconst_case &c)
{
  return os << c.lang << "_" << drom_test::printable (c.spelling);
}

class CharconstTable : public ::testing::TestWithParam<charconst_case> {};

TEST_P (CharconstTable, Value)
{
  const charconst_case &c = GetParam ();
  reader r (c.lang);
  cpp_token tok;
  // The token is built by hand, so the fields not set below must start as zero.
  memset (&tok, 0, sizeof tok);
  tok.type = c.type;
  tok.val.str.text = (const unsigned char *) c.spelling;
  tok.val.str.len = strlen (c.spelling);
  unsigned int chars;
  int unsignedp;
  cppchar_t v = cpp_interpret_charconst (r, &tok, &chars, &unsignedp);
  EXPECT_EQ (v, c.value) << c.spelling;
  EXPECT_EQ (chars, c.chars) << c.spelling;
  EXPECT_EQ (unsignedp, c.unsignedp) << c.spelling;
  EXPECT_EQ (diag_texts (), c.diagnostics) << c.spelling;
}

// Plain characters are signed 8-bit values here: '\377' extends to 0xffffffff. Several characters
// are shifted together, so 'ab' is 0x61 << 8 | 0x62 = 0x6162, and of 'abcde' the last four remain.
// A wide constant keeps its last character instead, so L'ab' is 'b'.
INSTANTIATE_TEST_SUITE_P (
  Values, CharconstTable,
  ::testing::Values (
    charconst_case { CLK_YOTC17, "'a'", CPP_CHAR, 'a', 1, 0, "" },
    charconst_case { CLK_YOTC17, "'\\377'", CPP_CHAR, 0xffffffff, 1, 0, "" },
    charconst_case { CLK_YOTC17, "'ab'", CPP_CHAR, 0x6162, 2, 0,
		     "multi-character character constant" },
    charconst_case { CLK_YOTC17, "'abcde'", CPP_CHAR, 0x62636465, 4, 0,
		     "character constant too long for its type" },
    charconst_case { CLK_YOTC17, "''", CPP_CHAR, 0, 0, 0,
		     "empty character constant" },
    charconst_case { CLK_YOTC17, "L'ab'", CPP_WCHAR, 'b', 1, 1,
		     "character constant too long for its type" },
    charconst_case { CLK_YOTC17, "L'\\xffffffff'", CPP_WCHAR, 0xffffffff, 1,
		     1, "" },
    charconst_case { CLK_YOTC17, "u'\\xffff'", CPP_CHAR16, 0xffff, 1, 1, "" },
    charconst_case { CLK_YOTC17, "U'\\U0001F600'", CPP_CHAR32, 0x1f600, 1, 1,
		     "" },
    charconst_case { CLK_YOTCXX17, "u8'a'", CPP_UTF8CHAR, 'a', 1, 0, "" },
    // Only the terminator: the value is read from bytes that are not
    // there, which count as 0.
    charconst_case { CLK_YOTC17, "L'\\x'", CPP_WCHAR, 0, 1, 1,
		     "\\x used with no following hex digits" }));

TEST (Charconst, NarrowWideSetReadsNothingBeforeTheText)
{
  // A wide execution set of 8-bit units: the constant's text is shorter
  // than the 4 bytes the value is read from.
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->wide_charset = "UTF-8"; });
  // Reopens the converters after the option change; otherwise the constant would still be
  // converted with the default wide set.
  cpp_init_iconv (r);
  cpp_token tok;
  memset (&tok, 0, sizeof tok);
  tok.type = CPP_WCHAR;
  tok.val.str.text = (const unsigned char *) "L'a'";
  tok.val.str.len = 4;
  unsigned int chars;
  int unsignedp;
  EXPECT_EQ (cpp_interpret_charconst (r, &tok, &chars, &unsignedp),
	     (cppchar_t) 'a');
}

// ---- Identifiers with universal character names ----

TEST (Ucn, IdentifierSpellingsMapToOneNode)
{
  reader r (CLK_YOTC17);
  // Three spellings: an escape alone, raw UTF-8 bytes followed by x, and an escape followed by x.
  // The raw one splits into two stray bytes and the name x, which makes five tokens.
  r.push ("\\u00c1 \xc3\x81x \\u00c1x");
  std::vector<cpp_token> t = r.tokens ();
  ASSERT_EQ (t.size (), 5u);
  EXPECT_EQ (t[0].type, CPP_NAME);
  EXPECT_EQ (t[0].val.node.node,
	     cpp_lookup (r, (const unsigned char *) "\xc3\x81", 2));
  // Bytes above 127 never enter identifiers: one stray byte each.
  EXPECT_EQ (t[1].type, CPP_OTHER);
  EXPECT_EQ (t[2].type, CPP_OTHER);
  EXPECT_EQ (t[4].val.node.node,
	     cpp_lookup (r, (const unsigned char *) "\xc3\x81x", 3));
  // The node field is the identity, with the escape turned into UTF-8, while spelling keeps the
  // seven characters as written, so output can reproduce the source.
  EXPECT_EQ (t[4].val.node.spelling,
	     cpp_lookup (r, (const unsigned char *) "\\u00c1x", 7));
}

TEST (Ucn, IncompleteNameEndsIdentifier)
{
  reader r (CLK_YOTC17);
  r.push ("a\\u00");
  EXPECT_EQ (r.lex_all (), "NAME a | OTHER \\ | NAME u00");
  EXPECT_EQ (diag_texts (), "");
}

TEST (Ucn, InvalidInIdentifier)
{
  reader r (CLK_YOTC17);
  r.push ("a\\U00110000 \\u0300b");
  r.lex_all ();
  EXPECT_EQ (diag_texts (),
	     "universal character \\U00110000 is not valid in an identifier\n"
	     "universal character \\u0300 is not valid at the start of an "
	     "identifier");
}

TEST (Ucn, Normalisation)
{
  // A combining acute after 'A' composes: the identifier is not in NFC.
  reader r (CLK_YOTC17);
  // There is no composed letter for B with an acute, so the second identifier is already in NFC
  // and draws no warning.
  r.push ("A\\u0301 B\\u0301");
  r.lex_all ();
  EXPECT_EQ (diag_texts (), "`A\\U00000301' is not in NFC");
}

TEST (Ucn, TellingRows)
{
  reader r (CLK_YOTC17);
  struct row
  {
    cppchar_t c;
    // 0 means not valid in an identifier, 1 valid anywhere, 2 valid except as its first character.
    int valid;
  } rows[] = { { 0xA8, 1 }, { 0xAA, 1 }, { 0x300, 2 }, { 0x660, 1 },
	       { 0x4E00, 1 }, { 0xFB1D, 1 }, { 0xD7A3, 1 }, { 0xEFFFE, 0 } };
  for (const row &x : rows)
    {
      // The state carries over from one character to the next within an identifier, so each row
      // starts afresh.
      normalize_state nst = INITIAL_NORMALIZE_STATE;
      EXPECT_EQ (_cpp_ucn_valid_in_identifier (r, x.c, &nst), x.valid)
	<< std::hex << x.c;
    }
  // 0xFB1D is valid in C11 but not in form C.
  normalize_state nst = INITIAL_NORMALIZE_STATE;
  _cpp_ucn_valid_in_identifier (r, 0xFB1D, &nst);
  EXPECT_EQ (nst.level, normalized_none);
  // 0xA8 is in form C but not KC.
  nst = INITIAL_NORMALIZE_STATE;
  _cpp_ucn_valid_in_identifier (r, 0xA8, &nst);
  EXPECT_EQ (nst.level, normalized_C);
}

TEST (Ucn, PedanticDialectRules)
{
  // In pedantic C99 the Arabic digits may not start an identifier, and
  // 0xA8 (only in the C11 ranges) is not valid at all.
  reader r (CLK_STDC99, [] (cpp_options *o) { o->cpp_pedantic = 1; });
  normalize_state nst = INITIAL_NORMALIZE_STATE;
  EXPECT_EQ (_cpp_ucn_valid_in_identifier (r, 0x660, &nst), 2);
  EXPECT_EQ (_cpp_ucn_valid_in_identifier (r, 0xA8, &nst), 0);
  reader cxx (CLK_CXX98, [] (cpp_options *o) { o->cpp_pedantic = 1; });
  EXPECT_EQ (_cpp_ucn_valid_in_identifier (cxx, 0x1161, &nst), 1);
  // Validity differs by dialect: 0xAA is accepted in the default table above, but pedantic C++98
  // refuses it.
  EXPECT_EQ (_cpp_ucn_valid_in_identifier (cxx, 0xAA, &nst), 0);
}

} // namespace

namespace {

// A reader with a line table whose current file is "t.c".
class located_reader
{
public:
  explicit located_reader (c_lang lang)
  {
    // The table comes from zeroed memory without a constructor call, so the destructor below has
    // to run ~line_maps explicitly before freeing it. It is initialised before the reader that is
    // given its address.
    table = (line_maps *) xcalloc (1, sizeof (line_maps));
    linemap_init (table, BUILTINS_LOCATION);
    table->default_range_bits = 5;
    r = cpp_create_reader (lang, NULL, table);
    cpp_get_callbacks (r)->diagnostic = drom_test::collect_diagnostic;
    cpp_post_options (r);
    // The list is shared between tests, so whatever was collected earlier is dropped once the
    // reader is ready.
    drom_test::diags.clear ();
  }
  ~located_reader ()
  {
    // The reader goes first, while the table and the source text it points to still exist. Each
    // macro map's own array is freed before the array of maps that holds its pointer.
    cpp_destroy (r);
    free (table->info_ordinary.maps);
    for (unsigned int i = 0; i < table->info_macro.used; i++)
      free (table->info_macro.maps[i].macro_locations);
    free (table->info_macro.maps);
    free (table->location_adhoc_data_map.data);
    table->~line_maps ();
    free (table);
    free (text);
  }
  std::vector<cpp_token> lex (const std::string &src)
  {
    text = (unsigned char *) xmalloc (src.size () + 1);
    memcpy (text, src.data (), src.size ());
    cpp_push_buffer (r, text, src.size (), 0);
    // Entering the file after the buffer is pushed gives the tokens a line map, without which
    // their columns could not be looked up.
    _cpp_do_file_change (r, LC_ENTER, "t.c", 1, 0);
    std::vector<cpp_token> out;
    for (;;)
      {
	const cpp_token *t = _cpp_lex_token (r);
	if (t->type == CPP_EOF)
	  break;
	out.push_back (*t);
      }
    return out;
  }
  int column (location_t loc)
  {
    return linemap_expand_location (table, linemap_lookup (table, loc),
				    loc).column;
  }

  line_maps *table;
  cpp_reader *r;
  unsigned char *text = nullptr;
};

TEST (StringRanges, OnePerByte)
{
  located_reader lr (CLK_YOTC17);
  std::vector<cpp_token> t = lr.lex ("x = \"ab\\n\\u00c1\";\n");
  ASSERT_EQ (t.size (), 4u);
  cpp_string_location_reader loc_reader (t[2].src_loc, lr.table);
  cpp_substring_ranges ranges;
  EXPECT_EQ (cpp_interpret_string_ranges (lr.r, &t[2].val.str, &loc_reader,
					  1, &ranges, CPP_STRING), nullptr);
  // a, b, the escape \n, the two bytes of U+00C1, the terminator.
  ASSERT_EQ (ranges.get_num_ranges (), 6);
  EXPECT_EQ (lr.column (ranges.get_range (0).m_start), 6);
  EXPECT_EQ (lr.column (ranges.get_range (1).m_start), 7);
  EXPECT_EQ (lr.column (ranges.get_range (2).m_start), 8);
  EXPECT_EQ (lr.column (ranges.get_range (2).m_finish), 9);
  EXPECT_EQ (lr.column (ranges.get_range (3).m_start), 10);
  EXPECT_EQ (lr.column (ranges.get_range (4).m_finish), 15);
  EXPECT_EQ (lr.column (ranges.get_range (5).m_start), 16);
}

TEST (StringRanges, RawStringAndFailures)
{
  located_reader lr (CLK_YOTC17);
  std::vector<cpp_token> t = lr.lex ("u8R\"x(a)x\" 'c'\n");
  ASSERT_EQ (t.size (), 2u);
  {
    cpp_string_location_reader loc_reader (t[0].src_loc, lr.table);
    cpp_substring_ranges ranges;
    EXPECT_EQ (cpp_interpret_string_ranges (lr.r, &t[0].val.str, &loc_reader,
					    1, &ranges, CPP_UTF8STRING),
	       nullptr);
    ASSERT_EQ (ranges.get_num_ranges (), 2);
    // The ranges start at the column of 'a'.
    EXPECT_EQ (lr.column (ranges.get_range (0).m_start), 7);
  }
  {
    cpp_string bad = { 3, (const unsigned char *) "abc" };
    cpp_string_location_reader loc_reader (t[0].src_loc, lr.table);
    cpp_substring_ranges ranges;
    // The return value is a reason for the failure, or null on success. This spelling lacks its
    // opening quote.
    EXPECT_STREQ (cpp_interpret_string_ranges (lr.r, &bad, &loc_reader, 1,
					       &ranges, CPP_STRING),
		  "cpp_interpret_string_1 failed");
    // The failure's own diagnostic is swallowed.
    EXPECT_TRUE (drom_test::diags.empty ());
  }
  {
    cpp_string_location_reader loc_reader (t[0].src_loc, lr.table);
    cpp_substring_ranges ranges;
    // Ranges are tied to bytes of the source, so a type whose execution set differs from the
    // source set is refused even though the string itself is well formed.
    EXPECT_STREQ (cpp_interpret_string_ranges (lr.r, &t[0].val.str,
					       &loc_reader, 1, &ranges,
					       CPP_WSTRING),
		  "execution character set != source character set");
  }
}

TEST (Locations, TokensCarryRangesAndSplicedLines)
{
  located_reader lr (CLK_YOTC17);
  // A diagnostic before the first token carries location 0.
  cpp_error (lr.r, CPP_DL_ERROR, "early");
  EXPECT_EQ (drom_test::diags.at (0).loc, 0u);
  std::vector<cpp_token> t = lr.lex ("abc + \\\n  def\n");
  ASSERT_EQ (t.size (), 3u);
  source_range r0 = get_range_from_loc (lr.table, t[0].src_loc);
  EXPECT_EQ (lr.column (r0.m_start), 1);
  EXPECT_EQ (lr.column (r0.m_finish), 3);
  expanded_location d = linemap_expand_location
    (lr.table, linemap_lookup (lr.table, t[2].src_loc), t[2].src_loc);
  EXPECT_EQ (d.line, 2);
  EXPECT_EQ (d.column, 3);
}

} // namespace
