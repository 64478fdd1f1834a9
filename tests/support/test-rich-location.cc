/* Tests of rich locations: ranges, labels, the expansion of the primary
   location, and the rules for adding, merging and refusing fix-it
   hints.  */

#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "input.h"
#include "line-map.h"
#include "line-table.h"

namespace {

/* Two lines of one file, 128 columns each, with range bits.  */
class RichLocation : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    set = t.get ();
    linemap_add (set, LC_ENTER, 0, file, 1);
    linemap_line_start (set, 1, 80);
    for (unsigned int c = 1; c < 128; c++)
      line1[c] = linemap_position_for_column (set, c);
    linemap_line_start (set, 2, 80);
    for (unsigned int c = 1; c < 128; c++)
      line2[c] = linemap_position_for_column (set, c);
  }

  /* The column of LOC.  */
  int
  col (location_t loc)
  {
    return expand_location (loc).column;
  }

  test_line_table t { 5 };
  line_maps *set = nullptr;
  // The same pointer is given to the line map and later compared with expanded locations, so the
  // tests check identity, not spelling.
  const char *file = "src.c";
  location_t line1[128] = {};
  location_t line2[128] = {};
};

TEST_F (RichLocation, RangesAndLabels)
{
  // The location keeps only a pointer to the label, so the label is declared first and outlives
  // it.
  text_range_label label ("here");
  rich_location richloc (set, line1[4], &label);
  EXPECT_EQ (richloc.get_num_locations (), 1u);
  EXPECT_EQ (richloc.get_loc (), line1[4]);
  EXPECT_EQ (richloc.get_range (0)->m_range_display_kind,
	     SHOW_RANGE_WITH_CARET);
  EXPECT_EQ (richloc.get_range (0)->m_label, &label);
  EXPECT_EQ (richloc.get_num_fixit_hints (), 0u);
  EXPECT_EQ (richloc.get_last_fixit_hint (), nullptr);
  EXPECT_FALSE (richloc.seen_impossible_fixit_p ());
  EXPECT_TRUE (richloc.fixits_can_be_auto_applied_p ());

  /* Ranges move to the heap after three, grow from 16 to 32, and stay
     readable.  */
  for (unsigned int i = 1; i < 40; i++)
    richloc.add_range (line2[i], SHOW_RANGE_WITHOUT_CARET, nullptr);
  ASSERT_EQ (richloc.get_num_locations (), 40u);
  for (unsigned int i = 1; i < 40; i++)
    EXPECT_EQ (richloc.get_loc (i), line2[i]);

  /* set_range overwrites and keeps the label, or appends at the end.  */
  richloc.set_range (0, line1[9], SHOW_RANGE_WITHOUT_CARET);
  EXPECT_EQ (richloc.get_loc (0), line1[9]);
  EXPECT_EQ (richloc.get_range (0)->m_label, &label);
  // Index 40 equals the current count, which is what makes this an append.
  richloc.set_range (40, line1[2], SHOW_LINES_WITHOUT_RANGE);
  EXPECT_EQ (richloc.get_num_locations (), 41u);
  EXPECT_EQ (richloc.get_range (40)->m_label, nullptr);

  label_text text = label.get_text (0);
  EXPECT_STREQ (text.m_buffer, "here");
  EXPECT_FALSE (text.m_caller_owned);
  // The index is ignored: every range using this label gets the same text. The text is borrowed
  // from the label, so maybe_free leaves it alone.
  EXPECT_STREQ (label.get_text (17).m_buffer, "here");
  text.maybe_free ();
}

TEST_F (RichLocation, ExpandedLocationAndColumnOverride)
{
  rich_location richloc (set, line2[6]);
  richloc.add_range (line1[3]);
  // This first call caches the expansion of the primary location, which the later overrides and
  // the new primary location must not leave stale.
  expanded_location x = richloc.get_expanded_location (0);
  EXPECT_EQ (x.file, file);
  EXPECT_EQ (x.line, 2);
  EXPECT_EQ (x.column, 6);
  EXPECT_EQ (richloc.get_expanded_location (1).line, 1);

  richloc.override_column (42);
  EXPECT_EQ (richloc.get_expanded_location (0).column, 42);
  /* The override is for the primary location only.  */
  EXPECT_EQ (richloc.get_expanded_location (1).column, 3);
  /* A new primary location drops the cached expansion.  */
  richloc.override_column (0);
  richloc.set_range (0, line1[8], SHOW_RANGE_WITH_CARET);
  EXPECT_EQ (richloc.get_expanded_location (0).column, 8);
}

TEST_F (RichLocation, AdjacentEditsMerge)
{
  rich_location richloc (set, line1[5]);
  /* Replace columns 5 to 7, then insert at column 8.  */
  richloc.add_fixit_replace (source_range::from_locations (line1[5], line1[7]),
			     "foo");
  // The replaced range is inclusive, 5 to 7, but the hint stores the column after it, 8. The
  // insertion starts exactly there, so its text is joined on to give "foobar". The merged hint
  // still covers columns, so it is not an insertion.
  richloc.add_fixit_insert_before (line1[8], "bar");
  ASSERT_EQ (richloc.get_num_fixit_hints (), 1u);
  const fixit_hint *hint = richloc.get_fixit_hint (0);
  EXPECT_EQ (col (hint->get_start_loc ()), 5);
  EXPECT_EQ (col (hint->get_next_loc ()), 8);
  EXPECT_STREQ (hint->get_string (), "foobar");
  EXPECT_EQ (hint->get_length (), 6u);
  EXPECT_FALSE (hint->insertion_p ());
  EXPECT_TRUE (hint->affects_line_p (file, 1));
  EXPECT_FALSE (hint->affects_line_p (file, 2));
  /* File names are compared by pointer.  */
  std::string copy (file);
  EXPECT_FALSE (hint->affects_line_p (copy.c_str (), 1));

  /* A separate edit further on is a second hint.  */
  richloc.add_fixit_remove (line1[20]);
  // Removal is a replacement by empty text, covering column 20 up to 21.
  ASSERT_EQ (richloc.get_num_fixit_hints (), 2u);
  EXPECT_STREQ (richloc.get_last_fixit_hint ()->get_string (), "");
  EXPECT_EQ (col (richloc.get_last_fixit_hint ()->get_next_loc ()), 21);
  /* Hints beyond two live on the heap.  */
  richloc.add_fixit_insert_after (line1[30], ";");
  richloc.add_fixit_insert_before (line1[40], "(");
  ASSERT_EQ (richloc.get_num_fixit_hints (), 4u);
  // Inserting after column 30 is stored as an insertion before column 31.
  EXPECT_EQ (col (richloc.get_fixit_hint (2)->get_start_loc ()), 31);
  EXPECT_TRUE (richloc.get_fixit_hint (2)->insertion_p ());
}

TEST_F (RichLocation, RangesCarriedByLocations)
{
  /* A location carrying the range 3..6: insert before its start, after
     its finish, replace it.  */
  location_t ranged = make_location (line1[4], line1[3], line1[6]);
  rich_location richloc (set, ranged);
  richloc.add_fixit_insert_before ("<");
  richloc.add_fixit_insert_after (">");
  richloc.add_fixit_replace ("x");
  // None of these merge, because each starts somewhere other than where the one before it ended:
  // the first ends at 3, the second starts at 7, and the third goes back to 3.
  ASSERT_EQ (richloc.get_num_fixit_hints (), 3u);
  EXPECT_EQ (col (richloc.get_fixit_hint (0)->get_start_loc ()), 3);
  EXPECT_EQ (col (richloc.get_fixit_hint (1)->get_start_loc ()), 7);
  EXPECT_EQ (col (richloc.get_fixit_hint (2)->get_start_loc ()), 3);
  EXPECT_EQ (col (richloc.get_fixit_hint (2)->get_next_loc ()), 7);
  richloc.add_fixit_remove ();
  EXPECT_EQ (richloc.get_num_fixit_hints (), 4u);
}

TEST_F (RichLocation, NewlinesOnlyAtTheEndOfAnInsertionAtColumnOne)
{
  rich_location richloc (set, line2[1]);
  richloc.add_fixit_insert_before (line2[1], "#include <stdio.h>\n");
  richloc.add_fixit_insert_before (line2[1], "int x;");
  // Both insertions are at the same place and would otherwise merge. The newline ending the first
  // keeps them apart, so each stays a hint of its own.
  ASSERT_EQ (richloc.get_num_fixit_hints (), 2u);
  EXPECT_TRUE (richloc.get_fixit_hint (0)->ends_with_newline_p ());
  EXPECT_FALSE (richloc.get_fixit_hint (1)->ends_with_newline_p ());
  EXPECT_FALSE (richloc.seen_impossible_fixit_p ());
}

/* Each request drops every hint and makes the location refuse all later
   ones.  */
TEST_F (RichLocation, ImpossibleFixitsDropEverything)
{
  struct
  {
    const char *what;
    // The lambdas capture nothing, so they convert to plain function pointers, and the fixture's
    // location arrays are passed in as arguments.
    void (*add) (rich_location &, const location_t *, const location_t *);
  } cases[] = {
    { "replacement over two lines",
      [] (rich_location &r, const location_t *l1, const location_t *l2) {
	r.add_fixit_replace (source_range::from_locations (l1[5], l2[3]), "x");
      } },
    { "insertion with an inner newline",
      [] (rich_location &r, const location_t *l1, const location_t *) {
	r.add_fixit_insert_before (l1[1], "a\nb");
      } },
    { "insertion ending in a newline not at column 1",
      [] (rich_location &r, const location_t *l1, const location_t *) {
	r.add_fixit_insert_before (l1[4], "a;\n");
      } },
    { "replacement with a newline",
      [] (rich_location &r, const location_t *l1, const location_t *) {
	r.add_fixit_replace (l1[1], "a\n");
      } },
    { "reversed range",
      [] (rich_location &r, const location_t *l1, const location_t *) {
	r.add_fixit_replace (source_range::from_locations (l1[9], l1[3]), "x");
      } },
    { "insertion after the last encodable column",
      [] (rich_location &r, const location_t *l1, const location_t *) {
	// Column 127 is the last one this map can encode, so there is no location after it to insert
	// at.
	r.add_fixit_insert_after (l1[127], ";");
      } },
    { "location without columns",
      [] (rich_location &r, const location_t *, const location_t *) {
	r.add_fixit_insert_before (LINE_MAP_MAX_LOCATION_WITH_COLS + 1, "x");
      } },
  };
  for (const auto &c : cases)
    {
      rich_location richloc (set, line1[2]);
      richloc.add_fixit_insert_before (line1[2], "ok");
      richloc.add_fixit_insert_before (line1[10], "ok");
      // The third hint goes past the two kept inline, so the drop below has to clear heap storage
      // as well.
      richloc.add_fixit_insert_before (line1[20], "ok");
      ASSERT_EQ (richloc.get_num_fixit_hints (), 3u);
      c.add (richloc, line1, line2);
      EXPECT_TRUE (richloc.seen_impossible_fixit_p ()) << c.what;
      EXPECT_EQ (richloc.get_num_fixit_hints (), 0u) << c.what;
      // These would be valid on a fresh location; they are refused only because an earlier request
      // failed.
      richloc.add_fixit_insert_before (line1[3], "later");
      richloc.add_fixit_remove (line1[3]);
      EXPECT_EQ (richloc.get_num_fixit_hints (), 0u) << c.what;
    }
}

TEST_F (RichLocation, FixitsInMacroExpansionsAreRefused)
{
  const line_map_macro *m = linemap_enter_macro (set, nullptr, line1[4], 1);
  // The token is spelled at an ordinary column, 20, but its location lies in the macro expansion,
  // and that alone makes it unfit for a hint.
  location_t tok = linemap_add_macro_token (m, 0, line1[20], line1[20]);
  rich_location richloc (set, tok);
  EXPECT_TRUE (richloc.reject_impossible_fixit (tok));
  EXPECT_TRUE (richloc.seen_impossible_fixit_p ());
  // Once one location has been refused, a perfectly ordinary one is refused too. The fresh object
  // below accepts the same location.
  EXPECT_TRUE (richloc.reject_impossible_fixit (line1[2]));

  rich_location other (set, line1[2]);
  EXPECT_FALSE (other.reject_impossible_fixit (line1[2]));
  other.add_fixit_insert_before (tok, "x");
  EXPECT_TRUE (other.seen_impossible_fixit_p ());
}

TEST_F (RichLocation, AutoApplyFlag)
{
  rich_location richloc (set, line1[2]);
  richloc.add_fixit_insert_before ("x");
  richloc.fixits_cannot_be_auto_applied ();
  EXPECT_FALSE (richloc.fixits_can_be_auto_applied_p ());
  /* The hints stay to be shown.  */
  EXPECT_EQ (richloc.get_num_fixit_hints (), 1u);
}

TEST_F (RichLocation, HintSpanningLines)
{
  /* A hint built directly may span lines; it touches each line from its
     start to its end.  */
  fixit_hint hint (line1[5], line2[3], "x");
  EXPECT_TRUE (hint.affects_line_p (file, 1));
  EXPECT_TRUE (hint.affects_line_p (file, 2));
  EXPECT_FALSE (hint.affects_line_p (file, 3));
  EXPECT_FALSE (hint.maybe_append (line2[4], line2[5], "y"));
  EXPECT_TRUE (hint.maybe_append (line2[3], line2[5], "yz"));
  EXPECT_STREQ (hint.get_string (), "xyz");
  EXPECT_EQ (hint.get_next_loc (), line2[5]);
}

} // namespace
