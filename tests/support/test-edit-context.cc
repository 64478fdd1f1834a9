/* Tests of the edit context: the splay tree it keeps files and lines in,
   applying hints with the column mapping after earlier edits, edited
   content, and the unified diff with its hunks.  */

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic-color.h"
#include "edit-context.h"
#include "input.h"
#include "locus-fixture.h"
#include "pretty-print.h"

namespace {

/* ---- Splay tree ---- */

int
int_cmp (int a, int b)
{
  return (a > b) - (a < b);
}

std::vector<int> deleted_values;

void
record_delete (int *value)
{
  deleted_values.push_back (*value);
  delete value;
}

int
collect (int key, int *value, void *data)
{
  std::vector<std::pair<int, int>> *out
    = (std::vector<std::pair<int, int>> *) data;
  out->push_back (std::make_pair (key, *value));
  return 0;
}

int
stop_at_three (int key, int *, void *data)
{
  ++*(int *) data;
  return key == 3 ? 42 : 0;
}

TEST (SplayTree, AgreesWithAnOrderedMapUnderMixedOperations)
{
  for (int order = 0; order < 3; order++)
    {
      deleted_values.clear ();
      std::map<int, int> reference;
      {
	typed_splay_tree<int, int *> tree (int_cmp, nullptr, record_delete);
	std::vector<int> keys;
	for (int i = 0; i < 500; i++)
	  keys.push_back (i * 3);
	if (order == 1)
	  std::reverse (keys.begin (), keys.end ());
	if (order == 2)
	  std::shuffle (keys.begin (), keys.end (), std::mt19937 (7));
	for (int key : keys)
	  {
	    tree.insert (key, new int (key + 1));
	    reference[key] = key + 1;
	  }

	EXPECT_EQ (*tree.min (), 1);
	for (int probe = -2; probe < 1505; probe++)
	  {
	    int *found = tree.lookup (probe);
	    auto it = reference.find (probe);
	    if (it == reference.end ())
	      EXPECT_EQ (found, nullptr) << probe;
	    else
	      {
		ASSERT_NE (found, nullptr) << probe;
		EXPECT_EQ (*found, it->second);
	      }
	    int *next = tree.successor (probe);
	    auto up = reference.upper_bound (probe);
	    if (up == reference.end ())
	      EXPECT_EQ (next, nullptr) << probe;
	    else
	      {
		ASSERT_NE (next, nullptr) << probe;
		EXPECT_EQ (*next, up->second) << probe;
	      }
	  }

	/* Replacing a value deletes the old one.  */
	tree.insert (30, new int (-5));
	ASSERT_EQ (deleted_values.size (), 1u);
	EXPECT_EQ (deleted_values[0], 31);
	reference[30] = -5;

	std::vector<std::pair<int, int>> walked;
	EXPECT_EQ (tree.foreach (collect, &walked), 0);
	std::vector<std::pair<int, int>> expected (reference.begin (),
						   reference.end ());
	EXPECT_EQ (walked, expected);
	int visits = 0;
	EXPECT_EQ (tree.foreach (stop_at_three, &visits), 42);
	EXPECT_EQ (visits, 2);
      }
      /* Destruction deletes every remaining value once.  */
      EXPECT_EQ (deleted_values.size (), 501u);
    }
}

TEST (SplayTree, EmptyTree)
{
  typed_splay_tree<int, int *> tree (int_cmp, nullptr, record_delete);
  EXPECT_EQ (tree.lookup (1), nullptr);
  EXPECT_EQ (tree.successor (1), nullptr);
  EXPECT_EQ (tree.min (), nullptr);
  int visits = 0;
  EXPECT_EQ (tree.foreach (stop_at_three, &visits), 0);
  EXPECT_EQ (visits, 0);
}

/* ---- Edits ---- */

/* Twenty numbered lines, "line 1" to "line 20".  */
std::string
numbered_lines (int count)
{
  std::string text;
  for (int i = 1; i <= count; i++)
    text += "line " + std::to_string (i) + "\n";
  return text;
}

std::string
take (char *text)
{
  std::string result = text ? text : "<null>";
  free (text);
  return result;
}

/* Writes TEXT to PATH.  */
void
write_file (const std::string &path, const std::string &text)
{
  std::ofstream out (path, std::ios::binary | std::ios::trunc);
  out << text;
}

std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  return std::string (std::istreambuf_iterator<char> (in),
		      std::istreambuf_iterator<char> ());
}

bool
have_patch ()
{
  return system ("command -v patch >/dev/null 2>&1") == 0;
}

/* ORIGINAL with DIFF applied by the patch program, with no fuzz, working
   in DIR; "<patch failed>" when patch refuses the diff.  */
std::string
patched (const std::string &dir, const std::string &original,
	 const std::string &diff)
{
  std::string orig = dir + "/orig.c", out = dir + "/out.c";
  std::string patch_file = dir + "/edits.diff";
  write_file (orig, original);
  write_file (patch_file, diff);
  std::string cmd = "patch --quiet --force --fuzz=0 --no-backup-if-mismatch"
		    " -o '" + out + "' '" + orig + "' '" + patch_file
		    + "' >/dev/null 2>&1";
  std::string result
    = system (cmd.c_str ()) == 0 ? read_file (out) : "<patch failed>";
  unlink (orig.c_str ());
  unlink (out.c_str ());
  unlink (patch_file.c_str ());
  unlink ((out + ".rej").c_str ());
  return result;
}

/* One hint on one line: [START, NEXT) becomes TEXT.  */
struct hint_on_line
{
  int line, start, next;
  const char *text;
};

/* Adds HINT to EC through a rich location of its own, as one
   diagnostic's fix-it reaches the edit context.  */
void
add_through_diagnostic (edit_context &ec, locus_fixture &fx, const char *f,
			const hint_on_line &h)
{
  rich_location richloc (line_table, fx.loc (f, h.line, h.start));
  if (h.start == h.next)
    richloc.add_fixit_insert_before (fx.loc (f, h.line, h.start), h.text);
  else
    richloc.add_fixit_replace (fx.range (f, h.line, h.start, h.next - 1),
			       h.text);
  ASSERT_EQ (richloc.get_num_fixit_hints (), 1u);
  ec.add_fixits (&richloc);
}

class EditContextTest : public ::testing::Test
{
protected:
  /* Applies the hint [START_COLUMN, NEXT_COLUMN) -> TEXT on LINE of F.  */
  bool
  apply (const char *f, int line, int start_column, int next_column,
	 const char *text)
  {
    fixit_hint hint (fx.loc (f, line, start_column),
		     fx.loc (f, line, next_column), text);
    return ec.apply_fixit (&hint);
  }

  /* Applies the hint through a rich location, as the diagnostic core
     does.  */
  void
  add (const char *f, int line, int start_column, int next_column,
       const char *text)
  {
    rich_location richloc (line_table, fx.loc (f, line, start_column));
    if (start_column == next_column)
      richloc.add_fixit_insert_before (fx.loc (f, line, start_column), text);
    else
      richloc.add_fixit_replace (fx.range (f, line, start_column,
					   next_column - 1), text);
    ASSERT_EQ (richloc.get_num_fixit_hints (), 1u);
    ec.add_fixits (&richloc);
  }

  std::string
  content (const char *f)
  {
    return take (ec.get_content (f));
  }

  locus_fixture fx;
  edit_context ec;
};

TEST_F (EditContextTest, LaterColumnsAreMappedThroughEarlierEdits)
{
  const char *f = fx.add_file ("a.c", "0123456789abc\n");
  /* Columns 5 to 7 ("456") become "XY": later columns move left by one.  */
  add (f, 1, 5, 8, "XY");
  EXPECT_EQ (ec.get_effective_column (f, 1, 4), 4);
  EXPECT_EQ (ec.get_effective_column (f, 1, 9), 8);
  /* An insertion at unedited column 9 lands at column 8.  */
  add (f, 1, 9, 9, "!");
  EXPECT_TRUE (ec.valid_p ());
  EXPECT_EQ (content (f), "0123XY7!89abc\n");

  /* Lines and files without edits keep their columns.  */
  EXPECT_EQ (ec.get_effective_column (f, 2, 9), 9);
  EXPECT_EQ (ec.get_effective_column ("other.c", 1, 9), 9);
}

/* Hints at or inside text that an earlier hint replaced or removed.  An
   insertion at the start of the replaced text goes before the new text;
   a hint that starts or ends strictly inside it fails, and so does the
   whole context.  */
TEST (EditContextColumns, HintsMeetingEarlierReplacements)
{
  struct hint_spec
  {
    int start, next;
    const char *text;
  };
  struct
  {
    const char *name;
    hint_spec first, second;
    const char *content; /* null: the second hint fails */
  } cases[] = {
    { "insertion at the start of a replacement", { 5, 8, "XY" }, { 5, 5, "!" },
      "0123!XY789\n" },
    { "insertion at the end of a replacement", { 5, 8, "XY" }, { 8, 8, "!" },
      "0123XY!789\n" },
    { "insertion at the start of a removal", { 5, 8, "" }, { 5, 5, "!" },
      "0123!789\n" },
    { "insertion after an insertion", { 5, 5, "ab" }, { 5, 5, "!" },
      "0123ab!456789\n" },
    { "replacement ending where a replacement starts", { 5, 8, "XY" },
      { 3, 5, "ab" }, "01abXY789\n" },
    { "replacement covering a replacement", { 5, 8, "XY" }, { 5, 11, "Z" },
      "0123Z\n" },
    { "replacement around a replacement", { 5, 8, "XY" }, { 4, 9, "Z" },
      "012Z89\n" },
    { "insertion inside a replacement", { 5, 8, "XY" }, { 6, 6, "!" },
      nullptr },
    { "insertion at the last replaced column", { 5, 8, "XY" }, { 7, 7, "!" },
      nullptr },
    { "insertion inside a removal", { 5, 8, "" }, { 6, 6, "!" }, nullptr },
    { "replacement ending inside a replacement", { 5, 8, "XY" },
      { 3, 6, "ab" }, nullptr },
    { "replacement starting inside a replacement", { 5, 8, "XY" },
      { 7, 10, "ab" }, nullptr },
  };
  for (const auto &c : cases)
    {
      locus_fixture fx;
      const char *f = fx.add_file ("a.c", "0123456789\n");
      edit_context ec;
      for (const hint_spec *h : { &c.first, &c.second })
	{
	  rich_location richloc (line_table, fx.loc (f, 1, h->start));
	  if (h->start == h->next)
	    richloc.add_fixit_insert_before (fx.loc (f, 1, h->start), h->text);
	  else
	    richloc.add_fixit_replace (fx.range (f, 1, h->start, h->next - 1),
				       h->text);
	  ec.add_fixits (&richloc);
	}
      if (c.content)
	{
	  EXPECT_TRUE (ec.valid_p ()) << c.name;
	  EXPECT_EQ (take (ec.get_content (f)), c.content) << c.name;
	}
      else
	{
	  EXPECT_FALSE (ec.valid_p ()) << c.name;
	  EXPECT_EQ (ec.get_content (f), nullptr) << c.name;
	  EXPECT_EQ (ec.generate_diff (false), nullptr) << c.name;
	}
    }
}

/* Hints meeting text that earlier hints inserted, each hint from a
   diagnostic of its own.  A replacement or removal that ends where text
   was inserted leaves that text, also when earlier edits brought its end
   and the insertion point together; a hint starting there, and an
   insertion there, go after it, so insertions at one point keep their
   order; a range around the insertion point takes the text with it.  The
   diff of each applies with patch to give the same content.  */
TEST (EditContextColumns, HintsMeetingEarlierInsertions)
{
  struct
  {
    const char *name;
    const char *file;
    std::vector<hint_on_line> hints;
    const char *content;
  } cases[] = {
    { "removal ending at an insertion", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 2, 3, "" } }, "aXcd\n" },
    { "removal of two columns ending at an insertion", "abcdef\n",
      { { 1, 4, 4, "!" }, { 1, 2, 4, "" } }, "a!def\n" },
    { "replacement ending at an insertion", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 2, 3, "B" } }, "aBXcd\n" },
    { "columns brought together by a removal", "uj3\n",
      { { 1, 2, 4, "" }, { 1, 4, 4, "gcn" }, { 1, 1, 1, "0pcf" },
	{ 1, 1, 2, "" } },
      "0pcfgcn\n" },
    { "removal starting at an insertion", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 3, 4, "" } }, "abXd\n" },
    { "replacement starting at an insertion", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 3, 4, "C" } }, "abXCd\n" },
    { "removal around an insertion", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 2, 4, "" } }, "ad\n" },
    { "insertions at one column", "abcd\n",
      { { 1, 3, 3, "X" }, { 1, 3, 3, "Y" }, { 1, 3, 3, "Z" } },
      "abXYZcd\n" },
    { "insertions at both ends of a removal", "abcd\n",
      { { 1, 2, 4, "" }, { 1, 4, 4, "Y" }, { 1, 2, 2, "X" } }, "aYXd\n" },
    { "removed text removed again after an insertion", "abc\n",
      { { 1, 2, 3, "" }, { 1, 3, 3, "X" }, { 1, 2, 3, "" } }, "aXc\n" },
    { "removed text replaced after an insertion", "abc\n",
      { { 1, 2, 3, "" }, { 1, 3, 3, "X" }, { 1, 2, 3, "Y" } }, "aXYc\n" },
    { "removal ending at an insertion after a replacement", "abcdef\n",
      { { 1, 2, 3, "BB" }, { 1, 5, 5, "!" }, { 1, 3, 5, "" } },
      "aBB!ef\n" },
  };
  bool check_patch = have_patch ();
  for (const auto &c : cases)
    {
      locus_fixture fx;
      const char *f = fx.add_file ("a.c", c.file);
      edit_context ec;
      for (const hint_on_line &h : c.hints)
	add_through_diagnostic (ec, fx, f, h);
      ASSERT_TRUE (ec.valid_p ()) << c.name;
      EXPECT_EQ (take (ec.get_content (f)), c.content) << c.name;
      std::string diff = take (ec.generate_diff (true));
      if (check_patch)
	{
	  EXPECT_EQ (patched (fx.dir (), c.file, diff), c.content)
	    << c.name << ", diff:\n" << diff;
	}
    }
}

TEST_F (EditContextTest, SecondInsertionAtTheSameColumnGoesAfterTheFirst)
{
  const char *f = fx.add_file ("a.c", "ab\n");
  add (f, 1, 2, 2, "1");
  add (f, 1, 2, 2, "2");
  EXPECT_EQ (content (f), "a12b\n");
}

TEST_F (EditContextTest, HintsThatCannotBeAppliedAreRefused)
{
  struct
  {
    const char *name;
    int start, next;
    const char *text;
  } cases[] = {
    { "start after next", 5, 3, "x" },
    /* The line "short" has 5 columns; column 6 is just past its end.  */
    { "more than one column past the end", 7, 7, "x" },
    { "replacement ending past the end", 3, 8, "x" },
    /* A whole-line text may only be inserted at column 1 ...  */
    { "line inserted inside the line", 3, 3, "new line\n" },
    /* ... and never replace anything.  */
    { "replacement ending in a newline", 1, 3, "new line\n" },
    { "one-byte newline replacing text", 1, 3, "\n" },
    { "newline inside the text", 2, 2, "a\nb" },
  };
  for (const auto &c : cases)
    {
      locus_fixture local_fx;
      const char *f = local_fx.add_file ("a.c", "short\nsecond\n");
      edit_context local;
      fixit_hint hint (local_fx.loc (f, 1, c.start),
		       local_fx.loc (f, 1, c.next), c.text);
      EXPECT_FALSE (local.apply_fixit (&hint)) << c.name;
      /* Nothing was changed by the refused hint.  */
      EXPECT_EQ (take (local.get_content (f)), "short\nsecond\n") << c.name;
    }
}

TEST_F (EditContextTest, InvalidContextProducesNothing)
{
  const char *f = fx.add_file ("a.c", "short\n");
  add (f, 1, 1, 1, "x");
  rich_location richloc (line_table, fx.loc (f, 1, 1));
  richloc.add_fixit_replace (fx.range (f, 1, 4, 9), "y");
  ec.add_fixits (&richloc);
  EXPECT_FALSE (ec.valid_p ());
  EXPECT_EQ (ec.generate_diff (true), nullptr);
  EXPECT_EQ (ec.get_content (f), nullptr);
  pretty_printer pp;
  ec.print_diff (&pp, true);
  EXPECT_STREQ (pp_formatted_text (&pp), "");

  /* Later hints are ignored.  */
  add (f, 1, 2, 2, "z");
  EXPECT_FALSE (ec.valid_p ());
}

TEST_F (EditContextTest, RichLocationThatRefusedAFixitInvalidatesTheContext)
{
  const char *f = fx.add_file ("a.c", "one\ntwo\n");
  rich_location richloc (line_table, fx.loc (f, 1, 1));
  /* A replacement over two lines cannot be a hint.  */
  richloc.add_fixit_replace (fx.range (f, 1, 2, 2, 2, 1, 2), "x");
  ASSERT_TRUE (richloc.seen_impossible_fixit_p ());
  ec.add_fixits (&richloc);
  EXPECT_FALSE (ec.valid_p ());
}

/* After an edit that shortened the line, a hint inside the removed text
   has no column left; it must fail instead of writing before the line's
   buffer.  */
TEST_F (EditContextTest, ColumnMappedBelowTheLineStartFails)
{
  const char *f = fx.add_file ("a.c", "abcdefghij\n");
  ASSERT_TRUE (apply (f, 1, 1, 9, ""));
  EXPECT_EQ (ec.get_effective_column (f, 1, 3), 0);
  EXPECT_FALSE (apply (f, 1, 3, 5, "X"));
  EXPECT_FALSE (apply (f, 1, 2, 2, "X"));
  EXPECT_EQ (content (f), "ij\n");
}

/* A text ending in a newline that replaces something is refused rather
   than turned into an added line that silently keeps the replaced
   text.  */
TEST_F (EditContextTest, ReplacementEndingInNewlineFails)
{
  const char *f = fx.add_file ("a.c", "abcdef\n");
  EXPECT_FALSE (apply (f, 1, 1, 4, "xyz\n"));
  EXPECT_EQ (content (f), "abcdef\n");
}

/* A lone "\n" inserted at column 1 is an empty line before the line, as
   a longer line would be; the diff counts it as one more line.  */
TEST_F (EditContextTest, LoneNewlineAtColumnOneIsAnInsertedLine)
{
  const char *f = fx.add_file ("a.c", "one\ntwo\nthree\n");
  add (f, 2, 1, 1, "\n");
  ASSERT_TRUE (ec.valid_p ());
  EXPECT_EQ (content (f), "one\n\ntwo\nthree\n");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -1,3 +1,4 @@\n"
	     " one\n"
	     "+\n"
	     " two\n"
	     " three\n");
}

TEST_F (EditContextTest, InsertedLineHunk)
{
  const char *f = fx.add_file ("a.c", numbered_lines (20));
  add (f, 10, 1, 1, "inserted\n");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -7,6 +7,7 @@\n"
	     " line 7\n"
	     " line 8\n"
	     " line 9\n"
	     "+inserted\n"
	     " line 10\n"
	     " line 11\n"
	     " line 12\n");
}

/* A line that only has a line inserted before it, followed by an edited
   line: the edited line's old text must come after the earlier line,
   or the hunk is not a valid diff.  */
TEST_F (EditContextTest, InsertedLineBeforeAnEditedLineKeepsTheOldOrder)
{
  const char *f = fx.add_file ("a.c", "line 01\nline 02\nline 03\nline 04\n");
  add (f, 2, 1, 1, "X\n");
  add (f, 3, 1, 5, "LINE");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -1,4 +1,5 @@\n"
	     " line 01\n"
	     "+X\n"
	     " line 02\n"
	     "-line 03\n"
	     "+LINE 03\n"
	     " line 04\n");
}

TEST_F (EditContextTest, EditsCloseTogetherShareAHunk)
{
  const char *f = fx.add_file ("a.c", numbered_lines (20));
  add (f, 10, 6, 8, "ten");
  add (f, 16, 6, 8, "sixteen");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -7,13 +7,13 @@\n"
	     " line 7\n"
	     " line 8\n"
	     " line 9\n"
	     "-line 10\n"
	     "+line ten\n"
	     " line 11\n"
	     " line 12\n"
	     " line 13\n"
	     " line 14\n"
	     " line 15\n"
	     "-line 16\n"
	     "+line sixteen\n"
	     " line 17\n"
	     " line 18\n"
	     " line 19\n");
}

TEST_F (EditContextTest, EditsFurtherApartGetTwoHunksWithShiftedStart)
{
  const char *f = fx.add_file ("a.c", numbered_lines (20));
  add (f, 10, 1, 1, "new\n");
  add (f, 10, 6, 8, "ten");
  add (f, 17, 6, 8, "17");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -7,7 +7,8 @@\n"
	     " line 7\n"
	     " line 8\n"
	     " line 9\n"
	     "-line 10\n"
	     "+new\n"
	     "+line ten\n"
	     " line 11\n"
	     " line 12\n"
	     " line 13\n"
	     "@@ -14,7 +15,7 @@\n"
	     " line 14\n"
	     " line 15\n"
	     " line 16\n"
	     "-line 17\n"
	     "+line 17\n"
	     " line 18\n"
	     " line 19\n"
	     " line 20\n");
}

TEST_F (EditContextTest, HunksStopAtTheFileEnds)
{
  const char *f = fx.add_file ("a.c", "a\nb\nc\n");
  add (f, 1, 1, 2, "A");
  add (f, 3, 2, 2, ";");
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -1,3 +1,3 @@\n"
	     "-a\n"
	     "+A\n"
	     " b\n"
	     "-c\n"
	     "+c;\n");
}

TEST_F (EditContextTest, FileWithoutFinalNewlineKeepsLackingIt)
{
  const char *f = fx.add_file ("a.c", "one\ntwo");
  add (f, 2, 1, 2, "T");
  EXPECT_EQ (content (f), "one\nTwo");
  /* Every line of the diff ends with a newline; the last line of each
     side is marked as lacking it in the file.  */
  EXPECT_EQ (take (ec.generate_diff (false)),
	     "@@ -1,2 +1,2 @@\n"
	     " one\n"
	     "-two\n"
	     "\\ No newline at end of file\n"
	     "+Two\n"
	     "\\ No newline at end of file\n");
}

/* The last line of a file without a final newline is marked wherever a
   hunk prints it: as context, as an old and a new line, or as the line
   after inserted lines.  Hunks that end before it carry no mark.  */
TEST (EditContextNoNewline, LastLineIsMarkedInEveryForm)
{
  struct
  {
    const char *name;
    const char *file;
    int line, start, next;
    const char *text;
    const char *diff;
  } cases[] = {
    { "last line as context", "a\nb\nc", 1, 1, 2, "A",
      "@@ -1,3 +1,3 @@\n-a\n+A\n b\n c\n\\ No newline at end of file\n" },
    { "last line edited", "a\nb", 2, 2, 2, "!",
      "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n"
      "+b!\n\\ No newline at end of file\n" },
    { "lines inserted before the last line", "a\nb", 2, 1, 1, "X\n",
      "@@ -1,2 +1,3 @@\n a\n+X\n b\n\\ No newline at end of file\n" },
    { "hunk ending before the last line", "1\n2\n3\n4\n5\n6", 1, 1, 1, "0",
      "@@ -1,4 +1,4 @@\n-1\n+01\n 2\n 3\n 4\n" },
    { "file with a final newline", "a\nb\n", 2, 1, 2, "B",
      "@@ -1,2 +1,2 @@\n a\n-b\n+B\n" },
  };
  for (const auto &c : cases)
    {
      locus_fixture fx;
      const char *f = fx.add_file ("a.c", c.file);
      edit_context ec;
      fixit_hint hint (fx.loc (f, c.line, c.start), fx.loc (f, c.line, c.next),
		       c.text);
      ASSERT_TRUE (ec.apply_fixit (&hint)) << c.name;
      EXPECT_EQ (take (ec.generate_diff (false)), c.diff) << c.name;
    }
}

/* A last line without a newline that the edits leave empty is no line
   of the new file: the new file ends with the newline of the line before
   it (or of lines added before it), so the hunk counts no new line for
   it, prints no "+" line and no marker on the new side.  Each diff
   applies with patch to give the edited content.  */
TEST (EditContextNoNewline, EmptiedLastLineIsNoLine)
{
  struct
  {
    const char *name;
    const char *file;
    std::vector<hint_on_line> hints;
    const char *content;
    const char *diff;
  } cases[] = {
    { "last line removed", "a\nb", { { 2, 1, 2, "" } }, "a\n",
      "@@ -1,2 +1,1 @@\n a\n-b\n\\ No newline at end of file\n" },
    { "last line removed with a line added before it", "a\nb",
      { { 2, 1, 1, "c\n" }, { 2, 1, 2, "" } }, "a\nc\n",
      "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n+c\n" },
    { "last line removed in two pieces", "a\nbc",
      { { 2, 2, 3, "" }, { 2, 1, 2, "" } }, "a\n",
      "@@ -1,2 +1,1 @@\n a\n-bc\n\\ No newline at end of file\n" },
    { "last line removed after context", "1\n2\n3\n4\n5\n6",
      { { 6, 1, 2, "" } }, "1\n2\n3\n4\n5\n",
      "@@ -3,4 +3,3 @@\n 3\n 4\n 5\n-6\n"
      "\\ No newline at end of file\n" },
    { "last line removed with an earlier line edited", "a\nb\nc",
      { { 2, 1, 2, "B" }, { 3, 1, 2, "" } }, "a\nB\n",
      "@@ -1,3 +1,2 @@\n a\n-b\n-c\n\\ No newline at end of file\n"
      "+B\n" },
    { "the only line removed", "b", { { 1, 1, 2, "" } }, "",
      "@@ -1,1 +0,0 @@\n-b\n\\ No newline at end of file\n" },
    { "last line with a final newline stays a line", "a\nb\n",
      { { 2, 1, 2, "" } }, "a\n\n", "@@ -1,2 +1,2 @@\n a\n-b\n+\n" },
    { "last line emptied and filled again", "a\nb",
      { { 2, 1, 2, "" }, { 2, 2, 2, "x" } }, "a\nx",
      "@@ -1,2 +1,2 @@\n a\n-b\n\\ No newline at end of file\n"
      "+x\n\\ No newline at end of file\n" },
  };
  bool check_patch = have_patch ();
  for (const auto &c : cases)
    {
      locus_fixture fx;
      const char *f = fx.add_file ("a.c", c.file);
      edit_context ec;
      for (const hint_on_line &h : c.hints)
	add_through_diagnostic (ec, fx, f, h);
      ASSERT_TRUE (ec.valid_p ()) << c.name;
      EXPECT_EQ (take (ec.get_content (f)), c.content) << c.name;
      EXPECT_EQ (take (ec.generate_diff (false)), c.diff) << c.name;
      if (check_patch)
	{
	  EXPECT_EQ (patched (fx.dir (), c.file,
			      take (ec.generate_diff (true))),
		     c.content)
	    << c.name;
	}
    }
}

/* Files of more than 100 lines without a final newline, where the source
   cache finds lines from its sparse record: the edited content keeps
   lacking the newline, the diff marks the last line, and patch gives the
   same content, whether the content or the diff is asked for first.  */
TEST (EditContextNoNewline, LongFilesKeepLackingTheNewline)
{
  struct
  {
    const char *name;
    int line_from_end; /* 0: the last line */
    int start, next;
    const char *text;
  } edits[] = {
    { "last line edited", 0, 3, 3, "!" },
    { "last line replaced", 0, 1, 5, "LINE" },
    { "last line emptied", 0, 1, 0, "" },
    { "line before the last edited", 1, 1, 1, "// " },
    { "line inserted before the last", 0, 1, 1, "new\n" },
    { "line far from the end edited", 50, 1, 1, "// " },
  };
  bool check_patch = have_patch ();
  for (int n_lines : { 100, 101, 102, 150, 1000 })
    for (const auto &e : edits)
      for (bool content_first : { false, true })
	{
	  std::vector<std::string> lines;
	  for (int i = 1; i <= n_lines; i++)
	    lines.push_back ("line " + std::to_string (i));
	  std::string text;
	  for (int i = 0; i < n_lines; i++)
	    text += lines[i] + (i + 1 < n_lines ? "\n" : "");
	  SCOPED_TRACE (std::string (e.name) + ", " + std::to_string (n_lines)
			+ " lines" + (content_first ? ", content first" : ""));

	  locus_fixture fx;
	  const char *f = fx.add_file ("a.c", text);
	  edit_context ec;
	  int line = n_lines - e.line_from_end;
	  std::string &old_line = lines[line - 1];
	  int next = e.next ? e.next : (int) old_line.size () + 1;
	  add_through_diagnostic (ec, fx, f, { line, e.start, next, e.text });
	  ASSERT_TRUE (ec.valid_p ());

	  bool whole_line = strchr (e.text, '\n') != nullptr;
	  if (!whole_line)
	    old_line.replace (e.start - 1, next - e.start, e.text);
	  std::string expected;
	  for (int i = 0; i < n_lines; i++)
	    {
	      if (i + 1 == line && whole_line)
		expected += e.text;
	      expected += lines[i] + (i + 1 < n_lines ? "\n" : "");
	    }

	  std::string content, diff;
	  if (content_first)
	    content = take (ec.get_content (f));
	  diff = take (ec.generate_diff (true));
	  if (!content_first)
	    content = take (ec.get_content (f));
	  EXPECT_EQ (content, expected);
	  bool last_line_in_hunk = e.line_from_end < 3;
	  bool last_line_emptied = e.line_from_end == 0 && !*e.text;
	  EXPECT_EQ (diff.find ("\\ No newline at end of file\n")
		     != std::string::npos,
		     last_line_in_hunk);
	  /* The new side ends with the marked last line.  */
	  if (last_line_in_hunk && !last_line_emptied)
	    {
	      EXPECT_EQ (diff.substr (diff.size () - 29),
			 "\n\\ No newline at end of file\n");
	    }
	  if (check_patch)
	    {
	      EXPECT_EQ (patched (fx.dir (), text, diff), expected)
		<< "diff:\n" << diff;
	    }
	}
}

TEST_F (EditContextTest, ContentOfAFileWithoutEdits)
{
  const char *f = fx.add_file ("a.c", "x\n\ny\n");
  EXPECT_EQ (content (f), "x\n\ny\n");
  /* Entering the file to read it does not put it into the diff.  */
  EXPECT_EQ (take (ec.generate_diff (true)), "");
  EXPECT_EQ (content ("/nonexistent/file.c"), "");
}

TEST_F (EditContextTest, FilesAreDiffedInNameOrderWithColours)
{
  const char *b = fx.add_file ("b.c", "bbb\n");
  const char *a = fx.add_file ("a.c", "aaa\n");
  add (b, 1, 1, 2, "B");
  add (a, 1, 4, 4, "!");
  std::string dir = fx.dir ();
  EXPECT_EQ (take (ec.generate_diff (true)),
	     "--- " + dir + "/a.c\n+++ " + dir + "/a.c\n"
	     "@@ -1,1 +1,1 @@\n-aaa\n+aaa!\n"
	     "--- " + dir + "/b.c\n+++ " + dir + "/b.c\n"
	     "@@ -1,1 +1,1 @@\n-bbb\n+Bbb\n");

  pretty_printer pp;
  pp.show_color = true;
  ec.print_diff (&pp, true);
  std::string bold = colorize_start (true, "diff-filename");
  std::string hunk = colorize_start (true, "diff-hunk");
  std::string del = colorize_start (true, "diff-delete");
  std::string ins = colorize_start (true, "diff-insert");
  std::string stop = colorize_stop (true);
  std::string expected_a
    = bold + "--- " + dir + "/a.c\n+++ " + dir + "/a.c\n" + stop
      + hunk + "@@ -1,1 +1,1 @@\n" + stop
      + del + "-aaa\n" + stop + ins + "+aaa!\n" + stop;
  EXPECT_EQ (std::string (pp_formatted_text (&pp)).substr (0, expected_a.size ()),
	     expected_a);
}

/* A file that lost lines on disk after edits were made to them: no diff
   or content could be right, so the context fails as a whole instead of
   printing a hunk with a negative line count.  */
TEST_F (EditContextTest, FileThatLostEditedLinesInvalidatesTheContext)
{
  for (int ask_content_first = 0; ask_content_first < 2; ask_content_first++)
    {
      locus_fixture local_fx;
      const char *f = local_fx.add_file ("a.c", numbered_lines (10));
      edit_context local;
      fixit_hint hint (local_fx.loc (f, 8, 1), local_fx.loc (f, 8, 5), "LINE");
      ASSERT_TRUE (local.apply_fixit (&hint));

      {
	std::ofstream out (f, std::ios::binary | std::ios::trunc);
	out << numbered_lines (4);
      }
      diagnostic_file_cache_fini ();

      if (ask_content_first)
	{
	  EXPECT_EQ (local.get_content (f), nullptr);
	}
      EXPECT_EQ (local.generate_diff (true), nullptr);
      EXPECT_EQ (local.get_content (f), nullptr);
      EXPECT_FALSE (local.valid_p ());
    }
}

/* ---- Diffs that patch applies ---- */

/* A random line of up to MAX_LEN letters and digits.  */
std::string
random_line (std::mt19937 &rng, int min_len, int max_len)
{
  static const char chars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  int len = std::uniform_int_distribution<int> (min_len, max_len) (rng);
  std::string line;
  for (int i = 0; i < len; i++)
    line += chars[std::uniform_int_distribution<int> (0, 35) (rng)];
  return line;
}

/* Random insertions (also of whole lines), replacements and removals
   over a generated file, some of them without a final newline: the diff
   of each set, applied by patch with no fuzz to the original file, gives
   exactly the edited content.  Some files have more than 100 lines (the
   source cache then keeps a sparse line record), with edits near their
   end; hints often start or end at a column where an earlier hint on the
   line started or ended, which brings replacements and removals up to
   earlier insertions and columns together after removals; some remove
   a whole line, the last one included.

   Each insertion puts in a letter of its own that no other text has, so
   the content also shows which insertions survived: text inserted at a
   column stays unless a later hint replaced or removed a range that has
   that column strictly inside it.  */
TEST (EditContextPatch, RandomEditsGiveDiffsThatPatchApplies)
{
  if (!have_patch ())
    GTEST_SKIP () << "no patch program to apply the diffs with";

  for (unsigned int seed = 1; seed <= 300; seed++)
    {
      std::mt19937 rng (seed);
      auto pick = [&] (int lo, int hi) {
	return std::uniform_int_distribution<int> (lo, hi) (rng);
      };

      bool long_file = pick (0, 3) == 0;
      int num_lines = long_file ? pick (98, 130) : pick (1, 14);
      std::vector<std::string> lines;
      for (int i = 0; i < num_lines; i++)
	lines.push_back (random_line (rng, 0, 10));
      bool final_newline = pick (0, 2) != 0;
      if (!final_newline && lines.back ().empty ())
	lines.back () = "end";
      std::string text;
      for (int i = 0; i < num_lines; i++)
	{
	  text += lines[i];
	  if (i + 1 < num_lines || final_newline)
	    text += "\n";
	}

      locus_fixture fx;
      const char *f = fx.add_file ("a.c", text);
      edit_context ec;
      /* The hints applied, in order, and the columns used on each line.  */
      std::vector<hint_on_line> applied;
      std::vector<std::string> texts;
      std::map<int, std::vector<int>> used_columns;
      int num_hints = pick (1, 10);
      for (int h = 0; h < num_hints; h++)
	{
	  int line = (long_file || pick (0, 2) == 0)
		     ? pick (std::max (1, num_lines - 4), num_lines)
		     : pick (1, num_lines);
	  int len = (int) lines[line - 1].size ();
	  std::vector<int> &used = used_columns[line];
	  /* A column from 1 to LEN + 1, often one used before.  */
	  auto column = [&] () {
	    if (!used.empty () && pick (0, 1))
	      return used[pick (0, (int) used.size () - 1)];
	    return pick (1, len + 1);
	  };
	  int start = 1, next = 1;
	  std::string new_text;
	  switch (pick (0, 4))
	    {
	    case 0: /* a whole line */
	      new_text = "added " + std::to_string (h) + "\n";
	      break;
	    case 1: /* an insertion, of a letter of its own */
	      start = next = column ();
	      new_text = std::string (pick (1, 3), 'A' + h);
	      break;
	    case 2: /* a whole line's text removed */
	      if (len == 0)
		continue;
	      next = len + 1;
	      break;
	    default: /* a replacement or a removal */
	      if (len == 0)
		continue;
	      start = column ();
	      next = column ();
	      if (start > next)
		std::swap (start, next);
	      if (start == next)
		{
		  if (start > len)
		    continue;
		  next = start + 1;
		}
	      new_text = random_line (rng, 0, 4);
	      break;
	    }
	  fixit_hint hint (fx.loc (f, line, start), fx.loc (f, line, next),
			   new_text.c_str ());
	  /* Hints inside text that an earlier hint replaced fail and change
	     nothing.  */
	  if (ec.apply_fixit (&hint))
	    {
	      texts.push_back (new_text);
	      applied.push_back ({ line, start, next, nullptr });
	      used.push_back (start);
	      used.push_back (next);
	    }
	}
      if (applied.empty ())
	continue;

      std::string expected = take (ec.get_content (f));
      std::string diff = take (ec.generate_diff (true));
      EXPECT_EQ (patched (fx.dir (), text, diff), expected)
	<< "seed " << seed << ", diff:\n" << diff;

      for (size_t i = 0; i < applied.size (); i++)
	{
	  const hint_on_line &ins = applied[i];
	  if (ins.start != ins.next || texts[i].back () == '\n')
	    continue;
	  bool removed = false;
	  for (size_t j = i + 1; j < applied.size (); j++)
	    if (applied[j].line == ins.line && applied[j].start < ins.start
		&& ins.start < applied[j].next)
	      removed = true;
	  if (!removed)
	    {
	      EXPECT_EQ (std::count (expected.begin (), expected.end (),
				     texts[i][0]),
			 (long) texts[i].size ())
		<< "seed " << seed << ": the text inserted by hint " << i
		<< " is lost from:\n" << expected;
	    }
	}
    }
}

TEST_F (EditContextTest, VanishedFileMakesTheHintFail)
{
  const char *f = fx.add_file ("gone.c", "text\n");
  location_t start = fx.loc (f, 1, 1);
  unlink (f);
  fixit_hint hint (start, start, "x");
  EXPECT_FALSE (ec.apply_fixit (&hint));
}

TEST_F (EditContextTest, HintsOutsideAnyFileFail)
{
  fixit_hint unknown (UNKNOWN_LOCATION, UNKNOWN_LOCATION, "x");
  EXPECT_FALSE (ec.apply_fixit (&unknown));
  fixit_hint builtin (BUILTINS_LOCATION, BUILTINS_LOCATION, "x");
  EXPECT_FALSE (ec.apply_fixit (&builtin));

  const char *f = fx.add_file ("a.c", "one\ntwo\n");
  fixit_hint two_lines (fx.loc (f, 1, 1), fx.loc (f, 2, 1), "x");
  EXPECT_FALSE (ec.apply_fixit (&two_lines));
  fixit_hint column0 (fx.loc (f, 1, 0), fx.loc (f, 1, 0), "x");
  EXPECT_FALSE (ec.apply_fixit (&column0));
  fixit_hint past_end (fx.loc (f, 9, 1), fx.loc (f, 9, 1), "x");
  EXPECT_FALSE (ec.apply_fixit (&past_end));
}

} // namespace
