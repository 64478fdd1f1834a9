/* Tests of location expansion, the source-file cache (against fixture
   files and files made and changed by the tests), the concatenation
   record of string literals, the line-table dumps and the file:line
   prefixes of diagnostics.  */

#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "input.h"
#include "line-map.h"
#include "line-table.h"

namespace {

const std::string fixtures = QEL_INPUT_FILES;

int
remove_entry (const char *path, const struct stat *, int, struct FTW *)
{
  remove (path);
  return 0;
}

/* A fresh directory removed with its files at the end of the test; the
   file cache is closed before and after each test.  */
class SourceCache : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    diagnostic_file_cache_fini ();
    char tmpl[] = "/tmp/qel-input-XXXXXX";
    ASSERT_NE (mkdtemp (tmpl), nullptr);
    m_dir = tmpl;
  }

  void
  TearDown () override
  {
    diagnostic_file_cache_fini ();
    nftw (m_dir.c_str (), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
  }

  /* Writes CONTENT to NAME in the directory; returns the path.  */
  std::string
  write (const std::string &name, const std::string &content)
  {
    std::string path = m_dir + "/" + name;
    FILE *f = fopen (path.c_str (), "w");
    EXPECT_NE (f, nullptr);
    fwrite (content.data (), 1, content.size (), f);
    fclose (f);
    return path;
  }

  static std::string
  line (const std::string &path, int n)
  {
    char_span s = location_get_source_line (path.c_str (), n);
    return s ? std::string (s.get_buffer (), s.length ()) : "<none>";
  }

  std::string m_dir;
};

TEST_F (SourceCache, LinesOfAFile)
{
  std::string f = fixtures + "/three-lines.c";
  EXPECT_EQ (line (f, 1), "int a;");
  EXPECT_EQ (line (f, 3), "int c;");
  EXPECT_EQ (line (f, 2), "int b;");
  EXPECT_EQ (line (f, 4), "<none>");
  EXPECT_FALSE (location_missing_trailing_newline (f.c_str ()));
  /* Lines below 1 are never read.  */
  EXPECT_EQ (line (f, 0), "<none>");
  EXPECT_EQ (line (f, -1), "<none>");
  char_span s = location_get_source_line (f.c_str (), 2);
  EXPECT_EQ (s.length (), 6u);
  EXPECT_EQ (s[4], 'b');
  char *copy = s.subspan (4, 2).xstrdup ();
  EXPECT_STREQ (copy, "b;");
  free (copy);
}

TEST_F (SourceCache, UnreadableFiles)
{
  std::string missing = m_dir + "/missing.c";
  EXPECT_EQ (line (missing, 1), "<none>");
  EXPECT_FALSE (location_missing_trailing_newline (missing.c_str ()));
  /* A directory is not a source file.  */
  EXPECT_EQ (line (m_dir, 1), "<none>");
  EXPECT_EQ (location_get_source_line (nullptr, 1).length (), 0u);
  EXPECT_EQ (line (fixtures + "/empty.c", 1), "<none>");
}

TEST_F (SourceCache, MissingFinalNewline)
{
  std::string f = fixtures + "/no-final-newline.c";
  /* A new entry counts as missing the newline until a line has ended
     with one.  */
  EXPECT_TRUE (location_missing_trailing_newline (f.c_str ()));
  EXPECT_EQ (line (f, 1), "first");
  EXPECT_FALSE (location_missing_trailing_newline (f.c_str ()));
  EXPECT_EQ (line (f, 2), "last without newline");
  EXPECT_TRUE (location_missing_trailing_newline (f.c_str ()));
  EXPECT_EQ (line (f, 3), "<none>");
}

TEST_F (SourceCache, OddBytesStayInTheLine)
{
  /* Only the newline ends a line: carriage returns stay in the text.  */
  std::string crlf = fixtures + "/crlf.c";
  EXPECT_EQ (line (crlf, 1), "one\r");
  EXPECT_EQ (line (crlf, 2), "two\rstill two\r");
  EXPECT_EQ (line (crlf, 3), "three");
  std::string nul = fixtures + "/nul-bytes.c";
  EXPECT_EQ (line (nul, 1), std::string ("a\0b", 3));
  EXPECT_EQ (line (nul, 2), std::string ("c\0", 2));
  EXPECT_EQ (line (nul, 3), std::string ("\0", 1));
}

TEST_F (SourceCache, VeryLongLines)
{
  std::string big (1536 * 1024, 'x');
  std::string f = write ("long.c", "short\n" + big + "\nend\n" + big);
  EXPECT_EQ (line (f, 3), "end");
  EXPECT_EQ (line (f, 2), big);
  EXPECT_EQ (line (f, 4), big);
  EXPECT_TRUE (location_missing_trailing_newline (f.c_str ()));
  EXPECT_EQ (line (f, 1), "short");
}

/* Every line of a file read in a shuffled order, with the line table
   knowing the file with TABLE_LINES lines (0: not at all).  */
void
check_random_access (const std::string &path, int n_lines, int table_lines)
{
  test_line_table t;
  if (table_lines)
    {
      linemap_add (t.get (), LC_ENTER, 0, path.c_str (), 1);
      linemap_line_start (t.get (), table_lines, 80);
    }
  std::vector<int> order;
  for (int i = 1; i <= n_lines + 3; i++)
    order.push_back (i);
  std::mt19937 rng (n_lines * 31 + table_lines);
  for (int round = 0; round < 3; round++)
    {
      std::shuffle (order.begin (), order.end (), rng);
      /* Forward and backward runs too.  */
      if (round == 1)
	std::sort (order.begin (), order.end ());
      if (round == 2)
	std::sort (order.rbegin (), order.rend ());
      for (int n : order)
	{
	  char_span s = location_get_source_line (path.c_str (), n);
	  std::string got = s ? std::string (s.get_buffer (), s.length ())
			      : "<none>";
	  std::string want = n <= n_lines
			     ? "line " + std::to_string (n)
				 + std::string (n % 7, '.')
			     : "<none>";
	  ASSERT_EQ (got, want) << "line " << n << " of " << n_lines
				<< " with " << table_lines << " known";
	}
      diagnostics_file_cache_forcibly_evict_file (path.c_str ());
    }
}

TEST_F (SourceCache, EarlierLinesFromTheLineRecord)
{
  for (int n_lines : { 7, 50, 100, 101, 250, 2000 })
    {
      std::string text;
      for (int i = 1; i <= n_lines; i++)
	text += "line " + std::to_string (i) + std::string (i % 7, '.') + "\n";
      std::string f = write ("lines" + std::to_string (n_lines) + ".c", text);
      /* Unknown to the table, known with the right count, and known with
	 counts that disagree with the file.  */
      check_random_access (f, n_lines, 0);
      check_random_access (f, n_lines, n_lines);
      check_random_access (f, n_lines, n_lines / 2 + 1);
      check_random_access (f, n_lines, n_lines * 3);
    }
}

/* The text of line N of the files below.  */
std::string
numbered_line (int n)
{
  return "line " + std::to_string (n) + std::string (n % 7, '.');
}

std::string
numbered_lines (int count)
{
  std::string text;
  for (int i = 1; i <= count; i++)
    text += numbered_line (i) + "\n";
  return text;
}

/* The line table knows FILE with TABLE_LINES lines (0: not at all), as a
   preprocessor that has read that far; returns the table's map.  */
void
enter_into_table (test_line_table &t, const std::string &path,
		  int table_lines)
{
  if (table_lines == 0)
    return;
  linemap_add (t.get (), LC_ENTER, 0, path.c_str (), 1);
  linemap_line_start (t.get (), table_lines, 80);
}

/* The flag of a missing final newline speaks of the line returned last,
   however the cache found it: read from the file, taken from the line
   record, or the line returned just before; a request that fails (a line
   past the end) leaves it as the last line returned made it.  Files of
   more than 100 lines have a sparse line record, so lines come from all
   three places there.  Lines are asked for in the order that counting
   the lines of a file uses (1, 2, ... until one fails), again from the
   start, backwards, twice each, and at random with requests past the
   end mixed in.  */
TEST_F (SourceCache, MissingNewlineFlagDescribesTheLineReturned)
{
  for (int n_lines : { 1, 2, 100, 101, 102, 250, 2000 })
    for (bool final_newline : { false, true })
      for (bool known : { false, true })
	{
	  std::string text = numbered_lines (n_lines);
	  if (!final_newline)
	    text.pop_back ();
	  std::string name = "flag" + std::to_string (n_lines)
			     + (final_newline ? "nl" : "") + ".c";
	  std::string f = write (name, text);
	  SCOPED_TRACE (std::to_string (n_lines) + " lines, "
			+ (final_newline ? "with" : "without")
			+ " a final newline, "
			+ (known ? "known to" : "unknown to") + " the table");
	  test_line_table t;
	  enter_into_table (t, f, known ? n_lines : 0);

	  std::vector<int> order;
	  for (int n = 1; n <= n_lines + 1; n++)
	    order.push_back (n);
	  for (int n = 1; n <= n_lines; n++)
	    order.push_back (n);
	  for (int n = n_lines + 2; n >= 1; n--)
	    {
	      order.push_back (n);
	      order.push_back (n);
	    }
	  std::mt19937 rng (n_lines * 2 + final_newline);
	  std::uniform_int_distribution<int> pick (1, n_lines + 3);
	  for (int i = 0; i < 3 * n_lines + 20; i++)
	    order.push_back (pick (rng));

	  /* Before any line is returned the file counts as lacking it.  */
	  EXPECT_TRUE (location_missing_trailing_newline (f.c_str ()));
	  bool expected = true;
	  for (size_t i = 0; i < order.size (); i++)
	    {
	      int n = order[i];
	      std::string want = n <= n_lines ? numbered_line (n) : "<none>";
	      ASSERT_EQ (line (f, n), want) << "request " << i;
	      if (n <= n_lines)
		expected = n == n_lines && !final_newline;
	      ASSERT_EQ (location_missing_trailing_newline (f.c_str ()),
			 expected)
		<< "request " << i << ", line " << n;
	    }
	  diagnostics_file_cache_forcibly_evict_file (f.c_str ());
	}
}

/* A file quoted line after line, each line asked for twice (as the caret
   display does), while the line table learns of the lines one by one:
   every line is scanned once, however few lines the table knew when the
   file entered the cache.  */
TEST_F (SourceCache, ReadingOnScansEachLineOnce)
{
  const int n_lines = 3000;
  std::string f = write ("warnings.c", numbered_lines (n_lines));
  for (int known : { 0, 1, n_lines })
    {
      SCOPED_TRACE ("table knows " + std::to_string (known) + " lines");
      test_line_table t;
      enter_into_table (t, f, known);
      size_t before = diagnostic_file_cache_lines_scanned ();
      for (int n = 1; n <= n_lines; n++)
	{
	  if (known && n > known)
	    linemap_line_start (t.get (), n, 80);
	  ASSERT_EQ (line (f, n), numbered_line (n));
	  ASSERT_EQ (line (f, n), numbered_line (n));
	}
      EXPECT_EQ (diagnostic_file_cache_lines_scanned () - before,
		 (size_t) n_lines);
      /* Skipping ahead scans only the lines up to the one asked for.  */
      diagnostics_file_cache_forcibly_evict_file (f.c_str ());
      before = diagnostic_file_cache_lines_scanned ();
      EXPECT_EQ (line (f, 10), numbered_line (10));
      EXPECT_EQ (line (f, 10), numbered_line (10));
      EXPECT_EQ (line (f, 15), numbered_line (15));
      EXPECT_EQ (diagnostic_file_cache_lines_scanned () - before, 15u);
      diagnostics_file_cache_forcibly_evict_file (f.c_str ());
    }
}

/* After a whole file was read, lines asked for in any order are found
   from a recorded line close before each, in a small file and in a large
   one alike, and a line found that way is the place to read on from.  */
TEST_F (SourceCache, EarlierLinesResumeCloseBeforeThem)
{
  for (int n_lines : { 3000, 200000 })
    for (int known : { 1, n_lines })
      {
	SCOPED_TRACE (std::to_string (n_lines) + " lines, table knows "
		      + std::to_string (known));
	std::string f = write ("big.c", numbered_lines (n_lines));
	test_line_table t;
	enter_into_table (t, f, known);
	ASSERT_EQ (line (f, n_lines), numbered_line (n_lines));
	ASSERT_EQ (line (f, n_lines + 1), "<none>");

	std::mt19937 rng (n_lines + known);
	std::uniform_int_distribution<int> pick (1, n_lines);
	size_t most = 0;
	for (int i = 0; i < 2000; i++)
	  {
	    int n = pick (rng);
	    size_t before = diagnostic_file_cache_lines_scanned ();
	    ASSERT_EQ (line (f, n), numbered_line (n));
	    size_t scanned = diagnostic_file_cache_lines_scanned () - before;
	    most = std::max (most, scanned);
	    /* The next line and the same line again read on from there.  */
	    if (n < n_lines)
	      {
		before = diagnostic_file_cache_lines_scanned ();
		ASSERT_EQ (line (f, n), numbered_line (n));
		ASSERT_EQ (line (f, n + 1), numbered_line (n + 1));
		ASSERT_LE (diagnostic_file_cache_lines_scanned () - before, 1u);
	      }
	  }
	/* A recorded line lies within a few KiB before any line.  */
	EXPECT_LE (most, 300u);
	diagnostic_file_cache_fini ();
      }
}

TEST_F (SourceCache, LeastUsedEntryIsReplaced)
{
  std::vector<std::string> files;
  for (int i = 0; i < 17; i++)
    files.push_back (write ("f" + std::to_string (i) + ".c",
			    "old " + std::to_string (i) + "\n"));
  for (int i = 0; i < 16; i++)
    EXPECT_EQ (line (files[i], 1), "old " + std::to_string (i));
  /* Use counts are now 1 to 16; each hit adds 2: f0 and f2 share the
     lowest count (3), f1 is raised above it.  */
  line (files[0], 1);
  line (files[1], 1);

  /* The files change on disk; cached entries keep what they read.  */
  for (int i = 0; i < 16; i++)
    write ("f" + std::to_string (i) + ".c", "new\n");
  EXPECT_EQ (line (files[16], 1), "old 16");
  /* f0, the earlier of the two least used, was replaced.  */
  EXPECT_EQ (line (files[2], 1), "old 2");
  EXPECT_EQ (line (files[1], 1), "old 1");
  EXPECT_EQ (line (files[15], 1), "old 15");
  EXPECT_EQ (line (files[0], 1), "new");
}

TEST_F (SourceCache, ForcedEvictionAndVanishingFiles)
{
  std::string f = write ("a.c", "one\ntwo\n");
  EXPECT_EQ (line (f, 1), "one");
  write ("a.c", "uno\ndos\n");
  EXPECT_EQ (line (f, 2), "two");
  diagnostics_file_cache_forcibly_evict_file (f.c_str ());
  EXPECT_EQ (line (f, 2), "dos");
  /* Evicting a file that is not cached does nothing.  */
  diagnostics_file_cache_forcibly_evict_file ((m_dir + "/none.c").c_str ());

  /* A file removed after it was read is still served from the cache,
     and is gone once evicted.  */
  unlink (f.c_str ());
  EXPECT_EQ (line (f, 1), "uno");
  diagnostics_file_cache_forcibly_evict_file (f.c_str ());
  EXPECT_EQ (line (f, 1), "<none>");
}

TEST_F (SourceCache, FileShrinkingWhileRead)
{
  std::string text;
  for (int i = 1; i <= 3000; i++)
    text += "line " + std::to_string (i) + "\n";
  std::string f = write ("shrink.c", text);
  EXPECT_EQ (line (f, 1), "line 1");
  /* The file loses most of its bytes before the rest is read.  */
  ASSERT_EQ (truncate (f.c_str (), 100), 0);
  EXPECT_EQ (line (f, 2900), "<none>");
  EXPECT_EQ (line (f, 2), "line 2");
}

TEST_F (SourceCache, CacheReopensAfterClosing)
{
  std::string f = fixtures + "/three-lines.c";
  EXPECT_EQ (line (f, 1), "int a;");
  diagnostic_file_cache_fini ();
  diagnostic_file_cache_fini ();
  EXPECT_EQ (line (f, 2), "int b;");
}

/* ---- Expansion ---- */

TEST (Expansion, ReservedLocations)
{
  expanded_location x = expand_location (UNKNOWN_LOCATION);
  EXPECT_EQ (x.file, nullptr);
  EXPECT_EQ (x.line, 0);
  EXPECT_EQ (x.column, 0);
  x = expand_location (BUILTINS_LOCATION);
  EXPECT_STREQ (x.file, "<built-in>");
  EXPECT_EQ (x.line, 0);
  /* Without a line table a location expands like the unknown one.  */
  line_maps *saved = line_table;
  line_table = nullptr;
  EXPECT_EQ (expand_location (1234).file, nullptr);
  EXPECT_EQ (expand_location_to_spelling_point (1234).line, 0);
  line_table = saved;
}

class ExpansionTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    set = t.get ();
    linemap_add (set, LC_ENTER, 0, main_c, 1);
    linemap_line_start (set, 1, 80);
    def = linemap_position_for_column (set, 12);
    linemap_line_start (set, 3, 80);
    c3 = linemap_position_for_column (set, 3);
    c4 = linemap_position_for_column (set, 4);
    c6 = linemap_position_for_column (set, 6);
    m = linemap_enter_macro (set, nullptr, c3, 2);
    tok0 = linemap_add_macro_token (m, 0, def, def);
    tok1 = linemap_add_macro_token (m, 1, BUILTINS_LOCATION,
				    BUILTINS_LOCATION);
  }

  test_line_table t { 5 };
  line_maps *set = nullptr;
  const char *main_c = "main.c";
  location_t def = 0, c3 = 0, c4 = 0, c6 = 0, tok0 = 0, tok1 = 0;
  const line_map_macro *m = nullptr;
};

TEST_F (ExpansionTest, ExpansionAndSpellingPoints)
{
  expanded_location x = expand_location (c4);
  EXPECT_EQ (x.file, main_c);
  EXPECT_EQ (x.line, 3);
  EXPECT_EQ (x.column, 4);
  EXPECT_FALSE (x.sysp);

  x = expand_location (tok0);
  EXPECT_EQ (x.line, 3);
  EXPECT_EQ (x.column, 3);
  x = expand_location_to_spelling_point (tok0);
  EXPECT_EQ (x.line, 1);
  EXPECT_EQ (x.column, 12);
  /* A token spelt at the built-in location is placed at its
     expansion.  */
  x = expand_location_to_spelling_point (tok1);
  EXPECT_EQ (x.line, 3);
  EXPECT_EQ (x.column, 3);
  EXPECT_TRUE (is_location_from_builtin_token (tok1));
  EXPECT_FALSE (is_location_from_builtin_token (tok0));
  EXPECT_EQ (expansion_point_location (tok0), c3);
  EXPECT_EQ (expansion_point_location_if_in_system_header (tok0), tok0);
  EXPECT_EQ (LOCATION_LINE (tok0), 3);
  EXPECT_EQ (LOCATION_FILE (c4), main_c);
}

TEST_F (ExpansionTest, RangesAndAspects)
{
  location_t ranged = make_location (c4, c3, c6);
  EXPECT_TRUE (IS_ADHOC_LOC (ranged));
  EXPECT_EQ (get_start (ranged), c3);
  EXPECT_EQ (get_finish (ranged), c6);
  EXPECT_EQ (expand_location (ranged).column, 4);
  /* An ad-hoc location is reduced to its caret before its range is
     looked at: every aspect gives the caret.  */
  EXPECT_EQ (expand_location_to_spelling_point (ranged,
						LOCATION_ASPECT_START).column,
	     4);
  EXPECT_EQ (expand_location_to_spelling_point (ranged,
						LOCATION_ASPECT_FINISH).column,
	     4);
  EXPECT_EQ (linemap_client_expand_location_to_spelling_point
	       (ranged, LOCATION_ASPECT_CARET).column, 4);

  /* With the caret at the start the range is packed.  */
  location_t packed = make_location (c3, c3, c6);
  EXPECT_FALSE (IS_ADHOC_LOC (packed));
  EXPECT_EQ (get_finish (packed), c6);
  EXPECT_EQ (expand_location_to_spelling_point (packed,
						LOCATION_ASPECT_FINISH).column,
	     6);
  /* The start and finish of ranged endpoints are taken.  */
  location_t wide = make_location (c4, ranged, make_location (c6, c6, c6));
  EXPECT_EQ (get_start (wide), c3);
  EXPECT_EQ (get_finish (wide), c6);
  EXPECT_EQ (make_location (c4, source_range::from_locations (c3, c6)),
	     ranged);

  /* Data of an ad-hoc location comes with its expansion.  */
  int datum;
  location_t with_data
    = get_combined_adhoc_loc (set, c4, source_range::from_location (c4),
			      &datum);
  EXPECT_EQ (expand_location (with_data).data, &datum);
  EXPECT_EQ (expand_location (with_data).column, 4);
}

TEST_F (ExpansionTest, SystemHeaderExpansionPoint)
{
  linemap_line_start (set, 4, 80);
  linemap_add (set, LC_ENTER, 1, "sys.h", 1);
  linemap_line_start (set, 1, 80);
  location_t sys = linemap_position_for_column (set, 2);
  linemap_add (set, LC_LEAVE, 0, nullptr, 0);
  linemap_line_start (set, 6, 80);
  location_t use = linemap_position_for_column (set, 5);
  const line_map_macro *mm = linemap_enter_macro (set, nullptr, use, 1);
  location_t tok = linemap_add_macro_token (mm, 0, sys, sys);
  EXPECT_EQ (expansion_point_location_if_in_system_header (tok), use);
  EXPECT_TRUE (expand_location (sys).sysp);
  EXPECT_TRUE (in_system_header_at (tok));
  EXPECT_TRUE (from_macro_expansion_at (tok));
}

/* ---- The concatenation record ---- */

TEST_F (ExpansionTest, StringConcatenations)
{
  string_concat_db db;
  location_t locs[3] = { c3, c4, c6 };
  int num = 0;
  location_t *out = nullptr;
  EXPECT_FALSE (db.get_string_concatenation (c3, &num, &out));
  db.record_string_concatenation (3, locs);
  locs[1] = 0;
  ASSERT_TRUE (db.get_string_concatenation (c3, &num, &out));
  EXPECT_EQ (num, 3);
  EXPECT_EQ (out[0], c3);
  EXPECT_EQ (out[1], c4);
  EXPECT_EQ (out[2], c6);
  /* The key is the start of the spelling range.  */
  EXPECT_TRUE (db.get_string_concatenation (make_location (c3, c3, c6), &num,
					    &out));
  EXPECT_FALSE (db.get_string_concatenation (c4, &num, &out));
  /* A second record under the same key replaces the first.  */
  location_t two[2] = { c3, c6 };
  db.record_string_concatenation (2, two);
  ASSERT_TRUE (db.get_string_concatenation (c3, &num, &out));
  EXPECT_EQ (num, 2);
  EXPECT_EQ (out[1], c6);
}

/* ---- Dumps ---- */

std::string
read_stream (const std::function<void (FILE *)> &fn)
{
  char *buf = nullptr;
  size_t len = 0;
  FILE *stream = open_memstream (&buf, &len);
  fn (stream);
  fclose (stream);
  std::string result (buf, len);
  free (buf);
  return result;
}

TEST (LineTableDumps, LocationListing)
{
  test_line_table t;
  line_maps *set = t.get ();
  std::string path = fixtures + "/two-short-lines.c";
  linemap_add (set, LC_ENTER, 0, path.c_str (), 1);
  linemap_line_start (set, 1, 80);
  linemap_position_for_column (set, 3);
  linemap_line_start (set, 2, 80);
  linemap_position_for_column (set, 2);
  ASSERT_EQ (set->highest_location, 132u);

  std::string pad (path.size () + 3 + 5 + 6, ' ');
  std::string expected
    = "RESERVED LOCATIONS\n"
      "  location_t interval: 0 <= loc < 2\n"
      "\n"
      "ORDINARY MAP: 0\n"
      "  location_t interval: 2 <= loc < 132\n"
      "  file: " + path + "\n"
      "  starting at line: 1\n"
      "  column and range bits: 7\n"
      "  column bits: 7\n"
      "  range bits: 0\n"
      "  reason: 0 (LC_ENTER)\n"
      "  included from location: 0\n"
      + path + ":  1|loc:    2|ab\n"
      + pad + "|00\n" + pad + "|00\n" + pad + "|34\n"
      + path + ":  2|loc:  130|cd\n"
      + pad + "|11\n" + pad + "|33\n" + pad + "|12\n"
      "\n"
      "UNALLOCATED LOCATIONS\n"
      "  location_t interval: 132 <= loc < 2147483648\n"
      "\n"
      "MAX_LOCATION_T\n"
      "  location_t interval: 2147483647 <= loc < 2147483648\n"
      "\n"
      "AD-HOC LOCATIONS\n"
      "  location_t interval: 2147483648 <= loc < 4294967295\n"
      "\n";
  EXPECT_EQ (read_stream ([] (FILE *s) { dump_location_info (s); }),
	     expected);
  diagnostic_file_cache_fini ();
}

/* The listing once location space has run out: the main file's map ends
   at the highest location and lists its lines; the maps added at 0 after
   it hold no location.  The second of them names its includer, a map
   at 0 too, by index.  */
TEST (LineTableDumps, LocationListingAfterLocationSpaceRanOut)
{
  test_line_table t;
  line_maps *set = t.get ();
  std::string path = fixtures + "/two-short-lines.c";
  linemap_add (set, LC_ENTER, 0, path.c_str (), 1);
  linemap_line_start (set, 1, 80);
  linemap_position_for_line_and_column (set, LINEMAPS_LAST_ORDINARY_MAP (set),
					0xE00001, 0);
  ASSERT_EQ (set->highest_location, 0x70000002u);
  linemap_add (set, LC_ENTER, 0, "a.h", 1);
  linemap_add (set, LC_ENTER, 0, "b.h", 4);

  std::string pad (path.size () + 3 + 5 + 6, ' ');
  std::string expected
    = "RESERVED LOCATIONS\n"
      "  location_t interval: 0 <= loc < 2\n"
      "\n"
      "ORDINARY MAP: 0\n"
      "  location_t interval: 2 <= loc < 1879048194\n"
      "  file: " + path + "\n"
      "  starting at line: 1\n"
      "  column and range bits: 7\n"
      "  column bits: 7\n"
      "  range bits: 0\n"
      "  reason: 0 (LC_ENTER)\n"
      "  included from location: 0\n"
      + path + ":  1|loc:    2|ab\n"
      + pad + "|00\n" + pad + "|00\n" + pad + "|00\n" + pad + "|34\n"
      + path + ":  2|loc:  130|cd\n"
      + pad + "|00\n" + pad + "|11\n" + pad + "|33\n" + pad + "|12\n"
      "\n"
      "ORDINARY MAP: 1\n"
      "  location_t interval: 0 <= loc < 0\n"
      "  file: a.h\n"
      "  starting at line: 1\n"
      "  column and range bits: 0\n"
      "  column bits: 0\n"
      "  range bits: 0\n"
      "  reason: 0 (LC_ENTER)\n"
      "  included from location: 2 (in ordinary map 0)\n"
      "\n"
      "ORDINARY MAP: 2\n"
      "  location_t interval: 0 <= loc < 0\n"
      "  file: b.h\n"
      "  starting at line: 4\n"
      "  column and range bits: 0\n"
      "  column bits: 0\n"
      "  range bits: 0\n"
      "  reason: 0 (LC_ENTER)\n"
      "  included from location: 1879048193 (in ordinary map 1)\n"
      "\n"
      "UNALLOCATED LOCATIONS\n"
      "  location_t interval: 1879048194 <= loc < 2147483648\n"
      "\n"
      "MAX_LOCATION_T\n"
      "  location_t interval: 2147483647 <= loc < 2147483648\n"
      "\n"
      "AD-HOC LOCATIONS\n"
      "  location_t interval: 2147483648 <= loc < 4294967295\n"
      "\n";
  EXPECT_EQ (read_stream ([] (FILE *s) { dump_location_info (s); }),
	     expected);
  diagnostic_file_cache_fini ();
}

TEST (LineTableDumps, Statistics)
{
  static_assert (sizeof (line_map_ordinary) == 24, "record sizes below");
  static_assert (sizeof (line_map_macro) == 32, "record sizes below");
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  location_t loc = linemap_line_start (set, 1, 80);
  /* 2000 tokens with both locations 0: 16000 bytes, 8000 of them
     duplicated.  */
  linemap_enter_macro (set, nullptr, loc, 2000);

  testing::internal::CaptureStderr ();
  dump_line_table_statistics ();
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
	     "Number of expanded macros:                         0\n"
	     "\nLine Table allocations during the compilation process\n"
	     "Number of ordinary maps used:            1 \n"
	     "Ordinary map used size:                 24 \n"
	     "Number of ordinary maps allocated:     256 \n"
	     "Ordinary maps allocated size:         6144 \n"
	     "Number of macro maps used:               1 \n"
	     "Macro maps used size:                   32 \n"
	     "Macro maps locations size:              15k\n"
	     "Macro maps size:                        15k\n"
	     "Duplicated maps locations size:       8000 \n"
	     "Total allocated maps size:              29k\n"
	     "Total used maps size:                   15k\n"
	     "Ad-hoc table size:                       0 \n"
	     "Ad-hoc table entries used:               0 \n"
	     "optimized_ranges:                        0 \n"
	     "unoptimized_ranges:                      0 \n"
	     "\n");
}

size_t
round_to_11m (size_t size)
{
  return size < 11 * 1048576 ? 11 * 1048576 : size;
}

TEST (LineTableDumps, StatisticsInMegabytes)
{
  test_line_table t;
  line_maps *set = t.get ();
  set->round_alloc_size = round_to_11m;
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  testing::internal::CaptureStderr ();
  dump_line_table_statistics ();
  std::string out = testing::internal::GetCapturedStderr ();
  /* 11 MiB / 24 = 480597 maps (469k) of 11534328 bytes (10M).  */
  EXPECT_NE (out.find ("Number of ordinary maps allocated:     469k\n"),
	     std::string::npos) << out;
  EXPECT_NE (out.find ("Ordinary maps allocated size:           10M\n"),
	     std::string::npos) << out;
}

/* ---- Diagnostics with real locations ---- */

class LocatedDiagnostics : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    progname = "prog";
    diagnostic_initialize (global_dc, 0);
    m_stream = open_memstream (&m_buf, &m_len);
    global_dc->printer->buffer->stream = m_stream;

    set = t.get ();
    linemap_add (set, LC_ENTER, 0, "main.c", 1);
    linemap_line_start (set, 3, 80);
    main_loc = linemap_position_for_column (set, 7);
    linemap_add (set, LC_ENTER, 0, "inc.h", 1);
    linemap_line_start (set, 2, 80);
    inc_loc = linemap_position_for_column (set, 4);
  }

  void
  TearDown () override
  {
    diagnostic_finish (global_dc);
    fclose (m_stream);
    free (m_buf);
  }

  std::string
  output ()
  {
    fflush (m_stream);
    return std::string (m_buf, m_len);
  }

  test_line_table t;
  line_maps *set = nullptr;
  location_t main_loc = 0, inc_loc = 0;
  FILE *m_stream = nullptr;
  char *m_buf = nullptr;
  size_t m_len = 0;
};

TEST_F (LocatedDiagnostics, FileAndLinePrefixes)
{
  error_at (main_loc, "bad %d", 1);
  global_dc->show_column = true;
  warning_at (main_loc, 0, "odd");
  inform (BUILTINS_LOCATION, "built in");
  EXPECT_EQ (output (), "main.c:3: error: bad 1\n"
			"main.c:3:7: warning: odd\n"
			"<built-in>: note: built in\n");
}

TEST_F (LocatedDiagnostics, IncludeChain)
{
  global_dc->show_column = true;
  error_at (inc_loc, "in the header");
  error_at (inc_loc, "again");
  EXPECT_EQ (output (), "In file included from main.c:3:\n"
			"inc.h:2:4: error: in the header\n"
			"inc.h:2:4: error: again\n");
}

} // namespace
