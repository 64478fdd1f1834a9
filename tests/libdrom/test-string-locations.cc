/* Locations of single bytes inside string literals, worked out through the
   preprocessor's real string interpreter: plain bytes, escapes of several
   columns, concatenations, raw strings, UTF-8 literals of UCNs, and the
   index checks; the literals whose locations are refused; and the line
   maps' dumps, which name a macro map's macro through its node.  */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "dromlib.h"
#include "input.h"
#include "line-map.h"
#include "line-table.h"
#include "string-locations.h"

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

namespace {

/* ---- Refusals, and the dumps of macro maps ---- */

const std::string fixtures
  = std::string (QEL_DROM_FIXTURES) + "/string-locations";

/* A reader and a line table over strings.c, whose line 1 is
     const char *s = "abc";
   and line 2
     char t[] = "x" "yz"  */
class StringLocations : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    diagnostic_file_cache_fini ();
    set = t.get ();
    reader = cpp_create_reader (CLK_YOTC17, nullptr, set);
    cpp_get_callbacks (reader)->diagnostic = silent_diagnostic;
    linemap_add (set, LC_ENTER, 0, path.c_str (), 1);
    linemap_line_start (set, 1, 80);
    for (unsigned int c = 1; c < 60; c++)
      line1[c] = linemap_position_for_column (set, c);
    linemap_line_start (set, 2, 80);
    for (unsigned int c = 1; c < 60; c++)
      line2[c] = linemap_position_for_column (set, c);
  }

  void
  TearDown () override
  {
    cpp_destroy (reader);
    diagnostic_file_cache_fini ();
  }

  location_t
  range (location_t start, location_t finish)
  {
    return make_location (start, start, finish);
  }

  const char *
  locate (location_t strloc, string_concat_db *db = nullptr,
	  int caret = 0, int start = 0, int end = 0)
  {
    out = 0;
    return get_location_within_string (reader, db, strloc, CPP_STRING, caret,
				       start, end, &out);
  }

  test_line_table t;
  line_maps *set = nullptr;
  cpp_reader *reader = nullptr;
  std::string path = fixtures + "/strings.c";
  location_t line1[60] = {};
  location_t line2[60] = {};
  location_t out = 0;
};

TEST_F (StringLocations, RefusalsBeforeTheLiteralIsRead)
{
  EXPECT_STREQ (locate (0), "unknown location");

  cpp_get_options (reader)->track_macro_expansion = 1;
  EXPECT_STREQ (locate (range (line1[17], line1[21])),
		"track_macro_expansion != 2");
  cpp_get_options (reader)->track_macro_expansion = 2;

  set->seen_line_directive = true;
  EXPECT_STREQ (locate (range (line1[17], line1[21])), "seen line directive");
  set->seen_line_directive = false;

  const line_map_macro *m = linemap_enter_macro (set, nullptr, line1[17], 2);
  location_t tok0 = linemap_add_macro_token (m, 0, line1[17], line1[17]);
  location_t tok1 = linemap_add_macro_token (m, 1, line1[18], line1[18]);
  EXPECT_STREQ (locate (get_combined_adhoc_loc
			  (set, tok0, source_range::from_locations (tok0, tok1),
			   nullptr)),
		"macro expansion");
  EXPECT_STREQ (locate (tok0),
		"range starts after LINE_MAP_MAX_LOCATION_WITH_COLS");
  EXPECT_STREQ (locate (get_combined_adhoc_loc
			  (set, line1[17],
			   source_range::from_locations (line1[17], 0x60000001),
			   nullptr)),
		"range ends after LINE_MAP_MAX_LOCATION_WITH_COLS");
}

TEST_F (StringLocations, RefusalsOfTheRange)
{
  EXPECT_STREQ (locate (range (line1[17], line2[3])),
		"range endpoints are on different lines");
  EXPECT_STREQ (locate (get_combined_adhoc_loc
			  (set, line1[21],
			   source_range::from_locations (line1[21], line1[17]),
			   nullptr)),
		"range endpoints are reversed");
  EXPECT_STREQ (locate (range (line1[17], line1[59])),
		"line is not wide enough");

  linemap_line_start (set, 3, 80);
  linemap_add (set, LC_ENTER, 0, "no-such-file.c", 1);
  linemap_line_start (set, 1, 80);
  location_t other_c3 = linemap_position_for_column (set, 3);
  location_t other_c5 = linemap_position_for_column (set, 5);
  EXPECT_STREQ (locate (range (line1[17], other_c3)),
		"range endpoints are in different files");
  EXPECT_STREQ (locate (range (other_c3, other_c5)),
		"unable to read source line");
}

TEST_F (StringLocations, ColumnZeroIsRefused)
{
  /* A line whose map tracks no columns: every location is column 0.  */
  location_t line4 = linemap_line_start (set, 4, 5000);
  EXPECT_EQ (linemap_position_for_column (set, 4097), line4);
  ASSERT_EQ (expand_location (line4).column, 0);
  EXPECT_STREQ (locate (line4), "range starts at column 0");
}

TEST_F (StringLocations, EveryTokenOfAConcatenationIsChecked)
{
  string_concat_db db;
  /* "x" "yz" on line 2, then a third token recorded reversed.  */
  location_t toks[3]
    = { range (line2[12], line2[14]), range (line2[16], line2[19]),
	get_combined_adhoc_loc (set, line2[19],
				source_range::from_locations (line2[19],
							      line2[16]),
				nullptr) };
  db.record_string_concatenation (3, toks);
  EXPECT_STREQ (locate (toks[0], &db), "range endpoints are reversed");
  /* Without the record only the first token is read, which is sound up to
     the interpreter.  */
  const char *err = locate (toks[0]);
  if (err)
    {
      EXPECT_STREQ (err, "cpp_interpret_string_1 failed");
    }
  else
    {
      EXPECT_EQ (expand_location (out).line, 2);
    }
}

TEST_F (StringLocations, IndexesOutOfRange)
{
  /* Indexes are checked once the interpreter has mapped the literal;
     when it cannot map, its own message comes back.  */
  location_t lit = range (line1[17], line1[21]);
  for (int idx : { -1, 5, 1000 })
    {
      const char *err = locate (lit, nullptr, idx, 0, 0);
      ASSERT_NE (err, nullptr);
      if (strcmp (err, "cpp_interpret_string_1 failed") != 0)
	{
	  EXPECT_STREQ (err, "caret_idx out of range") << idx;
	}
      err = locate (lit, nullptr, 0, idx, 0);
      if (strcmp (err, "cpp_interpret_string_1 failed") != 0)
	{
	  EXPECT_STREQ (err, "start_idx out of range") << idx;
	}
      err = locate (lit, nullptr, 0, 0, idx);
      if (strcmp (err, "cpp_interpret_string_1 failed") != 0)
	{
	  EXPECT_STREQ (err, "end_idx out of range") << idx;
	}
    }
}

/* ---- Dumps naming macros ---- */

TEST_F (StringLocations, MacroMapsInTheDumps)
{
  cpp_hashnode *node = cpp_lookup (reader, (const unsigned char *) "MAX", 3);
  const line_map_macro *m = linemap_enter_macro (set, node, line1[17], 2);
  linemap_add_macro_token (m, 0, line1[3], line1[3]);
  linemap_add_macro_token (m, 1, line2[4], line1[5]);
  EXPECT_STREQ (linemap_map_get_macro_name (m), "MAX");

  char *buf = nullptr;
  size_t len = 0;
  FILE *stream = open_memstream (&buf, &len);
  linemap_dump (stream, set, 0, true);
  fclose (stream);
  char head[200];
  snprintf (head, sizeof head,
	    "Map #0 [%p] - LOC: 2147483646 - REASON: LC_ENTER_MACRO - "
	    "SYSP: no\nMacro: MAX (2 tokens)\n\n", (const void *) m);
  EXPECT_EQ (std::string (buf, len), head);
  free (buf);

  /* The location listing of the macro map, with its notes on standard
     error.  */
  progname = "prog";
  diagnostic_initialize (global_dc, 0);
  buf = nullptr;
  len = 0;
  stream = open_memstream (&buf, &len);
  testing::internal::CaptureStderr ();
  dump_location_info (stream);
  fclose (stream);
  std::string notes = testing::internal::GetCapturedStderr ();
  diagnostic_finish (global_dc);
  std::string listing (buf, len);
  free (buf);
  size_t at = listing.find ("MACRO 0: MAX (2 tokens)\n");
  ASSERT_NE (at, std::string::npos) << listing;
  char expected_map[512];
  snprintf (expected_map, sizeof expected_map,
	    "MACRO 0: MAX (2 tokens)\n"
	    "  location_t interval: 2147483646 <= loc < 2147483648\n"
	    "  map->start_location: 2147483646\n"
	    "  macro_locations:\n"
	    "    0: %u, %u\n"
	    "    1: %u, %u\n"
	    "\n",
	    line1[3], line1[3], line2[4], line1[5]);
  EXPECT_EQ (listing.substr (at, strlen (expected_map)), expected_map);
  char expected_notes[512];
  snprintf (expected_notes, sizeof expected_notes,
	    "%s:1: note: expansion point is location %u\n"
	    "%s:1: note: token 0 has x-location == y-location == %u\n"
	    "%s:2: note: token 1 has x-location == %u\n"
	    "%s:2: note: token 1 has y-location == %u\n",
	    path.c_str (), line1[17], path.c_str (), line1[3], path.c_str (),
	    line2[4], path.c_str (), line1[5]);
  EXPECT_EQ (notes, expected_notes);
}

} // namespace
