/* Locations of single bytes inside string literals, worked out through the
   preprocessor's real string interpreter: plain bytes, escapes of several
   columns, concatenations, raw strings, UTF-8 literals of UCNs, and the
   index checks.  */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dromlib.h"
#include "input.h"
#include "line-map.h"
#include "line-table.h"

namespace {

bool
silent_diagnostic (cpp_reader *, enum cpp_diagnostic_level,
		   enum cpp_warning_reason, rich_location *, const char *,
		   va_list *)
{
  return true;
}

/* The source file of the tests, one literal per line (columns from 1):
     1  x = "ab\ncd";        "ab\ncd" at columns 5-12
     2  y = "x" "yz";        "x" at 5-7, "yz" at 9-12
     3  z = R"d(a\n)d";      the raw string at 5-14
     4  w = u8"\u00e9";      the UTF-8 literal at 5-14
     5  v = L"ab";           the wide literal at 5-9
     6  t = "q\x41\101";     "q\x41\101" at 5-15  */
const char source_text[] = "x = \"ab\\ncd\";\n"
			   "y = \"x\" \"yz\";\n"
			   "z = R\"d(a\\n)d\";\n"
			   "w = u8\"\\u00e9\";\n"
			   "v = L\"ab\";\n"
			   "t = \"q\\x41\\101\";\n";

class StringByteLocations : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    char tmpl[] = "/tmp/string-locations-XXXXXX";
    int fd = mkstemp (tmpl);
    ASSERT_GE (fd, 0);
    path = tmpl;
    ASSERT_EQ (write (fd, source_text, sizeof source_text - 1),
	       (ssize_t) (sizeof source_text - 1));
    close (fd);

    diagnostic_file_cache_fini ();
    set = t.get ();
    reader = cpp_create_reader (CLK_YOTC17, nullptr, set);
    cpp_get_callbacks (reader)->diagnostic = silent_diagnostic;
    linemap_add (set, LC_ENTER, 0, path.c_str (), 1);
    for (int line = 1; line <= 6; line++)
      {
	linemap_line_start (set, line, 80);
	for (unsigned int c = 1; c < 40; c++)
	  cols[line][c] = linemap_position_for_column (set, c);
      }
  }

  void
  TearDown () override
  {
    if (reader)
      cpp_destroy (reader);
    diagnostic_file_cache_fini ();
    if (!path.empty ())
      unlink (path.c_str ());
  }

  /* The location of a token spanning columns FIRST to LAST of LINE.  */
  location_t
  token (int line, int first, int last)
  {
    return make_location (cols[line][first], cols[line][first],
			  cols[line][last]);
  }

  /* Maps bytes CARET, START and END of the literal at STRLOC; on success
     the columns of the result go to caret_col, start_col and finish_col.  */
  const char *
  locate (location_t strloc, int caret, int start, int end,
	  enum cpp_ttype type = CPP_STRING, string_concat_db *db = nullptr)
  {
    location_t out = 0;
    const char *err = get_location_within_string (reader, db, strloc, type,
						  caret, start, end, &out);
    if (err)
      return err;
    expanded_location c = expand_location (out);
    source_range r = get_range_from_loc (set, out);
    caret_line = c.line;
    caret_col = c.column;
    start_col = expand_location (r.m_start).column;
    finish_col = expand_location (r.m_finish).column;
    return nullptr;
  }

  test_line_table t;
  line_maps *set = nullptr;
  cpp_reader *reader = nullptr;
  std::string path;
  location_t cols[7][40] = {};
  int caret_line = 0, caret_col = 0, start_col = 0, finish_col = 0;
};

struct byte_case
{
  const char *what;
  int line, first, last;	/* the token */
  enum cpp_ttype type;
  int index;			/* the byte of the interpreted literal */
  int start, finish;		/* its columns */
};

TEST_F (StringByteLocations, EachByteMapsToItsSourceColumns)
{
  const byte_case cases[] = {
    { "plain byte", 1, 5, 12, CPP_STRING, 0, 6, 6 },
    { "byte after it", 1, 5, 12, CPP_STRING, 1, 7, 7 },
    { "two-column escape", 1, 5, 12, CPP_STRING, 2, 8, 9 },
    { "byte after the escape", 1, 5, 12, CPP_STRING, 3, 10, 10 },
    { "terminator is the closing quote", 1, 5, 12, CPP_STRING, 5, 12, 12 },
    { "hex escape", 6, 5, 15, CPP_STRING, 1, 7, 10 },
    { "octal escape", 6, 5, 15, CPP_STRING, 2, 11, 14 },
    { "raw content starts after the parenthesis", 3, 5, 14, CPP_STRING, 0,
      9, 9 },
    { "a backslash in a raw string is one byte", 3, 5, 14, CPP_STRING, 1,
      10, 10 },
    { "and the n after it another", 3, 5, 14, CPP_STRING, 2, 11, 11 },
    /* The terminator takes the reader's next range, which after raw
       content is the closing parenthesis.  */
    { "raw terminator", 3, 5, 14, CPP_STRING, 3, 12, 12 },
    { "first UTF-8 byte of a UCN", 4, 5, 14, CPP_UTF8STRING, 0, 8, 13 },
    { "second UTF-8 byte of a UCN", 4, 5, 14, CPP_UTF8STRING, 1, 8, 13 },
    { "UTF-8 terminator", 4, 5, 14, CPP_UTF8STRING, 2, 14, 14 },
  };
  for (const byte_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      const char *err = locate (token (c.line, c.first, c.last), c.index,
				c.index, c.index, c.type);
      ASSERT_EQ (err, nullptr) << err;
      EXPECT_EQ (caret_line, c.line);
      EXPECT_EQ (caret_col, c.start);
      EXPECT_EQ (start_col, c.start);
      EXPECT_EQ (finish_col, c.finish);
    }
}

TEST_F (StringByteLocations, ARangeOfBytesSpansTheirColumns)
{
  /* Caret on the escape, range from 'a' to 'd'.  */
  ASSERT_EQ (locate (token (1, 5, 12), 2, 0, 4), nullptr);
  EXPECT_EQ (caret_col, 8);
  EXPECT_EQ (start_col, 6);
  EXPECT_EQ (finish_col, 11);
}

TEST_F (StringByteLocations, AConcatenationIsReadFromEveryToken)
{
  string_concat_db db;
  location_t toks[2] = { token (2, 5, 7), token (2, 9, 12) };
  db.record_string_concatenation (2, toks);

  /* "x" "yz" interprets as x, y, z and the terminator.  */
  const int expected[] = { 6, 10, 11, 12 };
  for (int i = 0; i < 4; i++)
    {
      ASSERT_EQ (locate (toks[0], i, i, i, CPP_STRING, &db), nullptr) << i;
      EXPECT_EQ (caret_col, expected[i]) << i;
    }
  EXPECT_STREQ (locate (toks[0], 4, 0, 0, CPP_STRING, &db),
		"caret_idx out of range");

  /* Without the record only the first token is read.  */
  ASSERT_EQ (locate (toks[0], 1, 1, 1), nullptr);
  EXPECT_EQ (caret_col, 7);
  EXPECT_STREQ (locate (toks[0], 2, 0, 0), "caret_idx out of range");
}

TEST_F (StringByteLocations, IndexesOutsideTheBytesAreRefused)
{
  /* "ab\ncd" has six bytes with its terminator: 0 to 5 are valid, and a
     negative index is out of range as much as a too-large one.  */
  location_t lit = token (1, 5, 12);
  for (int bad : { -1, -1000, 6, 1000 })
    {
      SCOPED_TRACE (bad);
      EXPECT_STREQ (locate (lit, bad, 0, 0), "caret_idx out of range");
      EXPECT_STREQ (locate (lit, 0, bad, 0), "start_idx out of range");
      EXPECT_STREQ (locate (lit, 0, 0, bad), "end_idx out of range");
      /* Checked in the order caret, start, end.  */
      EXPECT_STREQ (locate (lit, bad, bad, bad), "caret_idx out of range");
      EXPECT_STREQ (locate (lit, 0, bad, bad), "start_idx out of range");
    }
  EXPECT_EQ (locate (lit, 5, 0, 5), nullptr);
}

TEST_F (StringByteLocations, ConvertedCharacterSetsAreNotMapped)
{
  /* Wide literals go through a converter that is not the identity.  */
  EXPECT_STREQ (locate (token (5, 5, 9), 0, 0, 0, CPP_WSTRING),
		"execution character set != source character set");
}

TEST_F (StringByteLocations, ATokenThatIsNoLiteralFailsQuietly)
{
  /* Columns 1-3 spell "x =", which has no opening quote; the interpreter's
     own diagnostics are swallowed.  */
  EXPECT_STREQ (locate (token (1, 1, 3), 0, 0, 0),
		"cpp_interpret_string_1 failed");
}

/* The same mapping for literals as the reader lexes them, in a line table
   with range bits as a compiler sets it up: the token's own location and
   the concatenation of adjacent literals.  */
TEST (StringByteLocationsOfLexedTokens, LiteralsFromTheLexer)
{
  char tmpl[] = "/tmp/string-locations-XXXXXX";
  int fd = mkstemp (tmpl);
  ASSERT_GE (fd, 0);
  const char text[] = "char *p =\n  \"a\\tb\" \"cd\";\n";
  ASSERT_EQ (write (fd, text, sizeof text - 1), (ssize_t) (sizeof text - 1));
  close (fd);

  diagnostic_file_cache_fini ();
  {
    test_line_table t (5);
    cpp_reader *reader = cpp_create_reader (CLK_YOTC17, nullptr, t.get ());
    cpp_get_callbacks (reader)->diagnostic = silent_diagnostic;
    cpp_post_options (reader);
    ASSERT_NE (cpp_read_main_file (reader, tmpl), nullptr);

    std::vector<location_t> strings;
    for (;;)
      {
	location_t loc;
	const cpp_token *tok = cpp_get_token_with_location (reader, &loc);
	if (tok->type == CPP_EOF)
	  break;
	if (tok->type == CPP_STRING)
	  strings.push_back (loc);
      }
    ASSERT_EQ (strings.size (), 2u);

    /* Line 2: "a\tb" at columns 3-8, "cd" at 10-13.  */
    string_concat_db db;
    db.record_string_concatenation (2, strings.data ());
    const int starts[] = { 4, 5, 7, 11, 12, 13 };
    const int finishes[] = { 4, 6, 7, 11, 12, 13 };
    for (int i = 0; i < 6; i++)
      {
	location_t out = 0;
	const char *err = get_location_within_string (reader, &db, strings[0],
						      CPP_STRING, i, i, i,
						      &out);
	ASSERT_EQ (err, nullptr) << i << ": " << err;
	source_range r = get_range_from_loc (t.get (), out);
	EXPECT_EQ (expand_location (out).line, 2) << i;
	EXPECT_EQ (expand_location (r.m_start).column, starts[i]) << i;
	EXPECT_EQ (expand_location (r.m_finish).column, finishes[i]) << i;
      }
    location_t out = 0;
    EXPECT_STREQ (get_location_within_string (reader, &db, strings[0],
					      CPP_STRING, 6, 0, 0, &out),
		  "caret_idx out of range");
    EXPECT_STREQ (get_location_within_string (reader, &db, strings[0],
					      CPP_STRING, 0, -1, 0, &out),
		  "start_idx out of range");
    cpp_destroy (reader);
  }
  diagnostic_file_cache_fini ();
  unlink (tmpl);
}

} // namespace
