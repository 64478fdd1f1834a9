/* Tests of the caret display: diagnostic_show_locus on rich locations in
   small source files, compared with the exact text it prints, and
   qel_rich_location::add_location_if_nearby.  */

#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "locus-fixture.h"
#include "qel-rich-location.h"

namespace {

/* A label with a fixed text, or with a heap text the display must
   free.  */
class test_label : public range_label
{
public:
  explicit test_label (const char *text, bool caller_owned = false)
    : m_text (text), m_caller_owned (caller_owned)
  {
  }
  label_text
  get_text (unsigned) const override
  {
    label_text result;
    result.m_buffer = m_caller_owned ? xstrdup (m_text) : (char *) m_text;
    result.m_caller_owned = m_caller_owned;
    return result;
  }

private:
  const char *m_text;
  bool m_caller_owned;
};

const char *const sample = "int foo (int x, int y)\n"
			   "{\n"
			   "  return x + y;\n"
			   "}\n";

class ShowLocusTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    memset (&dc, 0, sizeof dc);
    diagnostic_initialize (&dc, 0);
    dc.show_caret = true;
    dc.caret_max_width = 80;
    progname = "prog";
  }

  void
  TearDown () override
  {
    diagnostic_finish (&dc);
  }

  std::string
  show (rich_location &richloc, diagnostic_t kind = DK_ERROR)
  {
    pp_clear_output_area (dc.printer);
    diagnostic_show_locus (&dc, &richloc, kind);
    return pp_formatted_text (dc.printer);
  }

  locus_fixture fx;
  diagnostic_context dc;
};

TEST_F (ShowLocusTest, NothingButTheNewlineWhenOffOrRepeated)
{
  const char *f = fx.add_file ("a.c", sample);
  rich_location richloc (line_table, fx.loc (f, 3, 3));
  dc.show_caret = false;
  EXPECT_EQ (show (richloc), "\n");

  dc.show_caret = true;
  EXPECT_EQ (show (richloc), "\n   return x + y;\n   ^\n");
  /* The same location again, without fix-its.  */
  EXPECT_EQ (show (richloc), "\n");
  /* With a fix-it it is shown again.  */
  richloc.add_fixit_insert_before (fx.loc (f, 3, 3), "x");
  EXPECT_EQ (show (richloc), "\n   return x + y;\n   ^\n   x\n");

  rich_location unknown (line_table, UNKNOWN_LOCATION);
  EXPECT_EQ (show (unknown), "\n");
  rich_location builtin (line_table, BUILTINS_LOCATION);
  EXPECT_EQ (show (builtin), "\n");
}

TEST_F (ShowLocusTest, CaretAndUnderline)
{
  const char *f = fx.add_file ("a.c", sample);
  rich_location richloc (line_table, fx.range (f, 3, 10, 14, 12));
  EXPECT_EQ (show (richloc),
	     "\n"
	     "   return x + y;\n"
	     "          ~~^~~\n");
}

TEST_F (ShowLocusTest, CaretCharactersOfFurtherRanges)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.caret_chars[1] = 'A';
  dc.caret_chars[2] = 'B';
  rich_location richloc (line_table, fx.loc (f, 3, 3));
  richloc.add_range (fx.loc (f, 3, 10), SHOW_RANGE_WITH_CARET);
  richloc.add_range (fx.loc (f, 3, 12), SHOW_RANGE_WITHOUT_CARET);
  richloc.add_range (fx.loc (f, 3, 14), SHOW_RANGE_WITH_CARET);
  EXPECT_EQ (show (richloc),
	     "\n"
	     "   return x + y;\n"
	     "   ^      A ~ ^\n");
}

TEST_F (ShowLocusTest, MultiLineRangeUnderlinesOnlyNonBlankColumns)
{
  const char *f = fx.add_file ("a.c",
			       "int f ()\n"
			       "{\n"
			       "  return (a\n"
			       "          + b\n"
			       "          + c);\n"
			       "}\n");
  rich_location richloc (line_table, fx.range (f, 3, 10, 5, 14, 3, 10));
  EXPECT_EQ (show (richloc),
	     "\n"
	     "   return (a\n"
	     "          ^~\n"
	     "           + b\n"
	     "           ~~~\n"
	     "           + c);\n"
	     "           ~~~~\n");
}

/* A range whose finish precedes its start, by line or on one line by
   column, shows only its caret as the primary range and is dropped as
   another range, whatever its display kind.  */
TEST_F (ShowLocusTest, ReversedRangeShowsOnlyTheCaretOrIsDropped)
{
  const char *f = fx.add_file ("a.c", sample);
  struct
  {
    const char *what;
    location_t reversed;
    const char *as_primary;
  } cases[] = {
    { "finishes on the line before its start",
      fx.range (f, 4, 1, 3, 14, 3, 10),
      "\n"
      "   return x + y;\n"
      "          ^\n" },
    { "finishes on its start line, columns before its start",
      fx.range (f, 3, 14, 3, 10, 3, 12),
      "\n"
      "   return x + y;\n"
      "            ^\n" },
    { "finishes one column before its start",
      fx.range (f, 3, 11, 3, 10, 3, 11),
      "\n"
      "   return x + y;\n"
      "           ^\n" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      rich_location primary (line_table, c.reversed);
      dc.last_location = UNKNOWN_LOCATION;
      EXPECT_EQ (show (primary), c.as_primary);

      for (range_display_kind kind :
	   { SHOW_RANGE_WITHOUT_CARET, SHOW_RANGE_WITH_CARET })
	{
	  rich_location other (line_table, fx.loc (f, 3, 3));
	  other.add_range (c.reversed, kind);
	  dc.last_location = UNKNOWN_LOCATION;
	  EXPECT_EQ (show (other),
		     "\n"
		     "   return x + y;\n"
		     "   ^\n");
	}
    }

  /* A range of one column is not reversed.  */
  rich_location one_column (line_table, fx.range (f, 3, 10, 10));
  dc.last_location = UNKNOWN_LOCATION;
  EXPECT_EQ (show (one_column), "\n   return x + y;\n          ^\n");
  rich_location other (line_table, fx.loc (f, 3, 3));
  other.add_range (fx.range (f, 3, 14, 14), SHOW_RANGE_WITHOUT_CARET);
  dc.last_location = UNKNOWN_LOCATION;
  EXPECT_EQ (show (other), "\n   return x + y;\n   ^          ~\n");
}

/* After a line marker "# 0", the file's map starts at line 0, which has
   no text: a span that starts there shows the lines after it.  */
TEST_F (ShowLocusTest, SpanStartingAtLineZero)
{
  const char *f = fx.add_file ("a.c", sample);
  linemap_add (line_table, LC_RENAME, 0, f, 0);
  unsigned int map = line_table->info_ordinary.used - 1;
  for (unsigned int line = 0; line <= 5; line++)
    linemap_line_start (line_table, line, 100);
  auto at = [&] (int line, int column) {
    return locus_position (line_table, map, line, column);
  };

  struct
  {
    const char *what;
    bool numbers;
    location_t loc;
    const char *expected;
  } cases[] = {
    { "from line 0 to line 3", false,
      make_location (at (3, 10), at (0, 1), at (3, 14)),
      "\n"
      " int foo (int x, int y)\n"
      " ~~~~~~~~~~~~~~~~~~~~~~\n"
      " {\n"
      " ~         \n"
      "   return x + y;\n"
      "   ~~~~~~~^~~~~\n" },
    { "the same with line numbers", true,
      make_location (at (3, 10), at (0, 1), at (3, 14)),
      "\n"
      "1 | int foo (int x, int y)\n"
      "  | ~~~~~~~~~~~~~~~~~~~~~~\n"
      "2 | {\n"
      "  | ~         \n"
      "3 |   return x + y;\n"
      "  |   ~~~~~~~^~~~~\n" },
    { "with its caret at line 0", false,
      make_location (at (0, 1), at (0, 1), at (2, 1)),
      "\n"
      " int foo (int x, int y)\n"
      " ~~~~~~~~~~~~~~~~~~~~~~\n"
      " {\n"
      " ~\n" },
    /* The lines past the end of the file still end the span.  */
    { "from line 0 far past the end", false,
      make_location (at (1, 1), at (0, 1), at (5, 1)),
      "\n"
      " int foo (int x, int y)\n"
      " ^~~~~~~~~~~~~~~~~~~~~~\n"
      " {\n"
      " ~\n"
      "   return x + y;\n"
      "   ~~~~~~~~~~~~~\n"
      " }\n"
      " ~\n" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.what);
      dc.show_line_numbers_p = c.numbers;
      dc.last_location = UNKNOWN_LOCATION;
      rich_location richloc (line_table, c.loc);
      EXPECT_EQ (show (richloc), c.expected);
    }

  /* A further range from line 0 brings in the lines after it.  */
  dc.show_line_numbers_p = false;
  dc.last_location = UNKNOWN_LOCATION;
  rich_location richloc (line_table, at (3, 3));
  richloc.add_range (make_location (at (0, 1), at (0, 1), at (2, 1)),
		     SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (show (richloc),
	     "\n"
	     " int foo (int x, int y)\n"
	     " ~~~~~~~~~~~~~~~~~~~~~~\n"
	     " {\n"
	     " ~  \n"
	     "   return x + y;\n"
	     "   ^\n");
}

/* Fifteen lines "l1" to "l15".  */
std::string
short_lines (int count)
{
  std::string text;
  for (int i = 1; i <= count; i++)
    text += "l" + std::to_string (i) + "\n";
  return text;
}

TEST_F (ShowLocusTest, SpansWithHeadings)
{
  const char *f = fx.add_file ("a.c", short_lines (15));
  rich_location richloc (line_table, fx.loc (f, 1, 1));
  richloc.add_range (fx.range (f, 11, 1, 2), SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (show (richloc),
	     "\n"
	     " l1\n"
	     " ^\n"
	     + std::string (f) + ":11:\n"
	     " l11\n"
	     " ~~\n");

  /* A primary location that is not in the first span gets a heading
     too, with its own line and column.  */
  dc.show_column = true;
  rich_location later (line_table, fx.loc (f, 12, 2));
  later.add_range (fx.loc (f, 2, 1), SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (show (later),
	     "\n"
	     + std::string (f) + ":2:1:\n"
	     " l2\n"
	     " ~ \n"
	     + std::string (f) + ":12:2:\n"
	     " l12\n"
	     "  ^\n");
}

TEST_F (ShowLocusTest, LineNumbersAndGaps)
{
  const char *f = fx.add_file ("a.c", short_lines (15));
  dc.show_line_numbers_p = true;

  /* One hidden line between two spans is shown instead of a gap.  */
  rich_location near (line_table, fx.loc (f, 1, 1));
  near.add_range (fx.loc (f, 3, 2), SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (show (near),
	     "\n"
	     "1 | l1\n"
	     "  | ^\n"
	     "2 | l2\n"
	     "3 | l3\n"
	     "  |  ~\n");

  /* Separate spans: the margin is at least 3 wide and the gap is one
     dot longer.  */
  rich_location far (line_table, fx.loc (f, 1, 2));
  far.add_range (fx.range (f, 12, 1, 3), SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (show (far),
	     "\n"
	     "  1 | l1\n"
	     "    |  ^\n"
	     "....\n"
	     " 12 | l12\n"
	     "    | ~~~\n");

  /* A wider minimum margin.  */
  dc.min_margin_width = 6;
  rich_location wide (line_table, fx.loc (f, 2, 1));
  EXPECT_EQ (show (wide),
	     "\n"
	     "    2 | l2\n"
	     "      | ^\n");
}

TEST_F (ShowLocusTest, LabelsOnSeveralLines)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.show_labels_p = true;
  test_label first ("abcd");
  test_label second ("xy", true);
  rich_location richloc (line_table, fx.loc (f, 1, 5), &first);
  richloc.add_range (fx.loc (f, 1, 8), SHOW_RANGE_WITH_CARET, &second);
  EXPECT_EQ (show (richloc),
	     "\n"
	     " int foo (int x, int y)\n"
	     "     ^  ^\n"
	     "     |  |\n"
	     "     |  xy\n"
	     "     abcd\n");
}

TEST_F (ShowLocusTest, LabelsThatFitShareALine)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.show_labels_p = true;
  dc.show_line_numbers_p = true;
  test_label first ("x");
  test_label second ("y");
  rich_location richloc (line_table, fx.loc (f, 3, 10), &first);
  richloc.add_range (fx.loc (f, 3, 14), SHOW_RANGE_WITH_CARET, &second);
  EXPECT_EQ (show (richloc),
	     "\n"
	     "3 |   return x + y;\n"
	     "  |          ^   ^\n"
	     "  |          |   |\n"
	     "  |          x   y\n");
}

TEST_F (ShowLocusTest, RemovalAndReplacementOfAnUnderlinedRange)
{
  const char *f = fx.add_file ("a.c", sample);
  rich_location removal (line_table, fx.range (f, 3, 10, 14));
  removal.add_fixit_remove (fx.range (f, 3, 10, 14));
  EXPECT_EQ (show (removal),
	     "\n"
	     "   return x + y;\n"
	     "          ^~~~~\n"
	     "          -----\n");

  rich_location replacement (line_table, fx.range (f, 3, 10, 14));
  replacement.add_fixit_replace (fx.range (f, 3, 10, 14), "z");
  EXPECT_EQ (show (replacement),
	     "\n"
	     "   return x + y;\n"
	     "          ^~~~~\n"
	     "          z\n");

  /* A replacement of other columns shows what goes, then the new
     text below it.  */
  rich_location other (line_table, fx.loc (f, 3, 3));
  other.add_fixit_replace (fx.range (f, 3, 3, 8), "yield");
  EXPECT_EQ (show (other),
	     "\n"
	     "   return x + y;\n"
	     "   ^\n"
	     "   ------\n"
	     "   yield\n");
}

TEST_F (ShowLocusTest, InsertionsAndMergedHints)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.show_line_numbers_p = true;
  rich_location richloc (line_table, fx.loc (f, 3, 10));
  richloc.add_fixit_insert_before (fx.loc (f, 3, 10), "(");
  richloc.add_fixit_insert_after (fx.loc (f, 3, 14), ")");
  EXPECT_EQ (show (richloc),
	     "\n"
	     "3 |   return x + y;\n"
	     "  |          ^\n"
	     "  |          (    )\n");

  /* Two hints whose printed texts would collide are shown as one, with
     the source text between them.  */
  rich_location merged (line_table, fx.loc (f, 3, 3));
  merged.add_fixit_replace (fx.range (f, 3, 10, 10), "xxx");
  merged.add_fixit_insert_before (fx.loc (f, 3, 12), "-");
  ASSERT_EQ (merged.get_num_fixit_hints (), 2u);
  EXPECT_EQ (show (merged),
	     "\n"
	     "3 |   return x + y;\n"
	     "  |   ^\n"
	     "  |          --\n"
	     "  |          xxx -\n");
}

/* An insertion inside a replaced range would make a negative gap if it
   were merged; it is shown as a correction of its own.  */
TEST_F (ShowLocusTest, InsertionInsideAReplacementIsNotMerged)
{
  const char *f = fx.add_file ("a.c", "foo (barbaz);\n");
  rich_location richloc (line_table, fx.loc (f, 1, 1));
  richloc.add_fixit_replace (fx.range (f, 1, 6, 11), "ab");
  richloc.add_fixit_insert_before (fx.loc (f, 1, 8), "X");
  ASSERT_EQ (richloc.get_num_fixit_hints (), 2u);
  EXPECT_EQ (show (richloc),
	     "\n"
	     " foo (barbaz);\n"
	     " ^\n"
	     "      ------\n"
	     "      abX\n");
}

/* A hint at column 0 (a location without a column) is never merged with
   the next one: the source text between them would start before the
   line.  */
TEST_F (ShowLocusTest, HintAtColumnZeroIsNotMerged)
{
  const char *f = fx.add_file ("a.c", "text\n");
  rich_location richloc (line_table, fx.loc (f, 1, 1));
  richloc.add_fixit_insert_before (fx.loc (f, 1, 0), "abc");
  richloc.add_fixit_insert_before (fx.loc (f, 1, 1), "x");
  ASSERT_EQ (richloc.get_num_fixit_hints (), 2u);
  EXPECT_EQ (show (richloc),
	     "\n"
	     " text\n"
	     " ^\n"
	     "abc\n"
	     " x\n");
}

TEST_F (ShowLocusTest, InsertedLinePrintsBeforeItsLine)
{
  const char *f = fx.add_file ("a.c", sample);
  rich_location richloc (line_table, fx.loc (f, 4, 1));
  richloc.add_fixit_insert_before (fx.loc (f, 4, 1), "  done ();\n");
  EXPECT_EQ (show (richloc),
	     "\n"
	     "   return x + y;\n"
	     "+  done ();\n"
	     " }\n"
	     " ^\n");

  dc.show_line_numbers_p = true;
  rich_location numbered (line_table, fx.loc (f, 4, 1));
  numbered.add_fixit_insert_before (fx.loc (f, 4, 1), "\n");
  EXPECT_EQ (show (numbered),
	     "\n"
	     "3 |   return x + y;\n"
	     "+ |+\n"
	     "4 | }\n"
	     "  | ^\n");
}

TEST_F (ShowLocusTest, LongLineIsShiftedToKeepTheCaretVisible)
{
  std::string line;
  for (int i = 0; i < 60; i++)
    line += (char) ('a' + i % 26);
  const char *f = fx.add_file ("a.c", line + "\n");
  dc.caret_max_width = 30;
  rich_location richloc (line_table, fx.loc (f, 1, 50));
  /* 10 columns stay right of the caret: the first 30 are cut off.  A
     shifted row always ends with an empty line.  */
  EXPECT_EQ (show (richloc),
	     "\n"
	     " " + line.substr (30) + "\n"
	     " " + std::string (19, ' ') + "^\n"
	     "\n");

  /* Near the start of the line nothing moves.  */
  rich_location early (line_table, fx.loc (f, 1, 5));
  EXPECT_EQ (show (early), "\n " + line + "\n     ^\n");
}

TEST_F (ShowLocusTest, ControlBytesShowAsBlanks)
{
  const char *f = fx.add_file ("a.c", std::string ("a\tb\rc\0d \t\r\n", 11));
  rich_location richloc (line_table, fx.range (f, 1, 1, 7));
  EXPECT_EQ (show (richloc),
	     "\n"
	     " a b c d\n"
	     " ^~~~~~~\n");
}

TEST_F (ShowLocusTest, Ruler)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.show_ruler_p = true;
  dc.caret_max_width = 12;
  rich_location richloc (line_table, fx.loc (f, 2, 1));
  EXPECT_EQ (show (richloc),
	     "\n"
	     "          1  \n"
	     " 123456789012\n"
	     " {\n"
	     " ^\n");

  dc.caret_max_width = 104;
  dc.show_line_numbers_p = true;
  rich_location wide (line_table, fx.loc (f, 4, 1));
  std::string hundreds = "  | ";
  std::string tens = "  | ";
  std::string units = "  | ";
  for (int column = 1; column <= 104; column++)
    {
      hundreds += column % 10 ? ' ' : (char) ('0' + column / 100 % 10);
      tens += column % 10 ? ' ' : (char) ('0' + column / 10 % 10);
      units += (char) ('0' + column % 10);
    }
  EXPECT_EQ (show (wide),
	     "\n" + hundreds + "\n" + tens + "\n" + units + "\n"
	     "4 | }\n"
	     "  | ^\n");
}

TEST_F (ShowLocusTest, Colours)
{
  const char *f = fx.add_file ("a.c", sample);
  dc.printer->show_color = true;
  dc.colorize_source_p = true;
  std::string err = colorize_start (true, "error");
  std::string r1 = colorize_start (true, "range1");
  std::string ins = colorize_start (true, "fixit-insert");
  std::string del = colorize_start (true, "fixit-delete");
  std::string stop = colorize_stop (true);

  rich_location richloc (line_table, fx.range (f, 3, 10, 14, 12));
  richloc.add_range (fx.loc (f, 3, 3), SHOW_RANGE_WITHOUT_CARET);
  richloc.add_fixit_insert_before (fx.loc (f, 3, 15), " + 1");
  richloc.add_fixit_remove (fx.range (f, 2, 1, 1));
  EXPECT_EQ (show (richloc),
	     "\n"
	     " {\n"
	     " " + del + "-" + stop + "\n"
	     "   " + r1 + "r" + stop + "eturn " + err + "x + y" + stop + ";\n"
	     "   " + r1 + "~" + stop + "      " + err + "~~^~~" + stop + "\n"
	     + std::string (15, ' ') + ins + " + 1" + stop + "\n");

  /* A note's primary range takes the note colour.  */
  rich_location note (line_table, fx.loc (f, 2, 1));
  std::string note_color = colorize_start (true, "note");
  EXPECT_EQ (show (note, DK_NOTE),
	     "\n"
	     " " + note_color + "{" + stop + "\n"
	     " " + note_color + "^" + stop + "\n");
}

TEST_F (ShowLocusTest, LocationsBeyondTheSource)
{
  const char *f = fx.add_file ("a.c", "short\n");
  /* Past the end of the line: the caret is still placed.  */
  rich_location past_line (line_table, fx.loc (f, 1, 9));
  EXPECT_EQ (show (past_line), "\n short\n         ^\n");

  /* Past the end of the file, and in a file that vanished: no source
     line.  */
  rich_location past_file (line_table, fx.loc (f, 5, 1));
  EXPECT_EQ (show (past_file), "\n");

  const char *gone = fx.add_file ("gone.c", "text\n");
  location_t loc = fx.loc (gone, 1, 2);
  unlink (gone);
  rich_location vanished (line_table, loc);
  EXPECT_EQ (show (vanished), "\n");
}

/* A range whose finish lies far past the end of the file (a line
   directive can say so) shows the lines that exist and stops.  */
TEST_F (ShowLocusTest, RangeReachingFarPastTheFileEnd)
{
  const char *f = fx.add_file ("a.c", "one\ntwo\n");
  location_t start = fx.loc (f, 1, 1);
  /* "#line 2000000000" in the same file.  */
  linemap_add (line_table, LC_RENAME, 0, f, 2000000000u);
  linemap_line_start (line_table, 2000000000u, 100);
  location_t far = linemap_position_for_column (line_table, 3);
  rich_location richloc (line_table, make_location (start, start, far));
  EXPECT_EQ (show (richloc),
	     "\n"
	     " one\n"
	     " ^~~\n"
	     " two\n"
	     " ~~~\n");
}

TEST_F (ShowLocusTest, RangesOfOtherFilesAreLeftOut)
{
  const char *a = fx.add_file ("a.c", sample);
  const char *b = fx.add_file ("b.c", sample);
  rich_location richloc (line_table, fx.loc (a, 2, 1));
  richloc.add_range (fx.loc (b, 3, 3), SHOW_RANGE_WITH_CARET);
  richloc.add_fixit_insert_before (fx.loc (b, 3, 3), "x");
  EXPECT_EQ (show (richloc), "\n {\n ^\n");
}

TEST_F (ShowLocusTest, AddLocationIfNearby)
{
  const char *f = fx.add_file ("a.c", sample);
  const char *other = fx.add_file ("b.c", sample);
  diagnostic_context *saved = global_dc;
  global_dc = &dc;

  qel_rich_location richloc (fx.loc (f, 3, 3));
  EXPECT_TRUE (richloc.add_location_if_nearby (fx.loc (f, 3, 10)));
  ASSERT_EQ (richloc.get_num_locations (), 2u);
  EXPECT_EQ (richloc.get_range (1)->m_range_display_kind,
	     SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (richloc.get_range (1)->m_label, nullptr);
  /* Another line, or another file, would need a line of its own.  */
  EXPECT_FALSE (richloc.add_location_if_nearby (fx.loc (f, 1, 1)));
  EXPECT_FALSE (richloc.add_location_if_nearby (fx.loc (other, 3, 3)));
  EXPECT_EQ (richloc.get_num_locations (), 2u);

  /* Lines already shown for a multi-line range count.  */
  qel_rich_location multi (fx.range (f, 1, 5, 3, 4, 1, 5));
  EXPECT_TRUE (multi.add_location_if_nearby (fx.loc (f, 2, 1)));

  global_dc = saved;
  EXPECT_EQ (show (richloc),
	     "\n"
	     "   return x + y;\n"
	     "   ^      ~\n");
}

/* Fuzz-like sweep: every combination of a few awkward ranges and hints
   prints without trouble, and what it prints has only the expected
   rows.  */
TEST_F (ShowLocusTest, AwkwardCombinationsStayBounded)
{
  const char *f = fx.add_file ("a.c", std::string ("x\ty\0z\n\n\xff\xfe long\r\n", 16));
  dc.show_labels_p = true;
  test_label label ("label");
  const int cols[] = { 0, 1, 3, 9, 200 };
  for (int line : { 1, 2, 3, 7 })
    for (int c1 : cols)
      for (int c2 : cols)
	for (bool numbers : { false, true })
	  {
	    dc.show_line_numbers_p = numbers;
	    dc.caret_max_width = c2 ? c2 : 1;
	    rich_location richloc (line_table, fx.range (f, line, c1, 3, c2,
							  line, c1), &label);
	    richloc.add_range (fx.loc (f, 3, c2), SHOW_RANGE_WITH_CARET, &label);
	    richloc.add_fixit_replace (fx.range (f, 2, c1, c2), "r");
	    richloc.add_fixit_insert_before (fx.loc (f, line, 1), "line\n");
	    dc.last_location = UNKNOWN_LOCATION;
	    std::string out = show (richloc);
	    EXPECT_LT (out.size (), 4000u);
	  }
}

} // namespace
