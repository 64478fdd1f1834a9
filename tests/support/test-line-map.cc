/* Tests of the line table: building ordinary maps (files, lines, column
   and range bits), the location values it hands out, lookups, macro
   maps, the ad-hoc table and the limits of location space.  */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "hashtab.h"
#include "line-map.h"
#include "line-table.h"

namespace {

const line_map_ordinary *
ordinary_map (line_maps *set, location_t loc)
{
  const line_map *map = linemap_lookup (set, loc);
  EXPECT_NE (map, nullptr);
  EXPECT_FALSE (linemap_macro_expansion_map_p (map));
  return linemap_check_ordinary (map);
}

/* Line and column of the ordinary location LOC.  */
std::pair<int, int>
line_col (line_maps *set, location_t loc)
{
  const line_map_ordinary *map = ordinary_map (set, loc);
  return { (int) SOURCE_LINE (map, loc), (int) SOURCE_COLUMN (map, loc) };
}

TEST (LineMap, FreshTableHasNoMaps)
{
  test_line_table t;
  line_maps *set = t.get ();
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 0u);
  EXPECT_EQ (LINEMAPS_MACRO_USED (set), 0u);
  EXPECT_EQ (set->highest_location, 1u);
  EXPECT_EQ (set->highest_line, 1u);
  EXPECT_EQ (set->builtin_location, BUILTINS_LOCATION);
  EXPECT_EQ (set->reallocator, &xrealloc);
  EXPECT_NE (set->location_adhoc_data_map.htab, nullptr);
  EXPECT_EQ (linemap_lookup (set, 0), nullptr);
  EXPECT_EQ (linemap_lookup (set, 1), nullptr);
  /* A table with no maps answers none for any location.  */
  EXPECT_EQ (linemap_lookup (set, 5), nullptr);
  EXPECT_EQ (linemap_lookup (set, 0x7FFFFFFF), nullptr);
  EXPECT_EQ (LINEMAPS_MACRO_LOWEST_LOCATION (set), 0x80000000u);
  EXPECT_FALSE (linemap_tracks_macro_expansion_locs_p (set));
  /* Nothing to start a line in or to place a column on.  */
  EXPECT_EQ (linemap_line_start (set, 1, 80), 0u);
  EXPECT_EQ (linemap_position_for_column (set, 3), 0u);
}

TEST (LineMap, FirstMapAndFirstLineWithRangeBits)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  const line_map_ordinary *map = linemap_add (set, LC_ENTER, 0, "main.c", 1);
  ASSERT_NE (map, nullptr);
  /* 1 + 32 rounded down to a multiple of 32.  */
  EXPECT_EQ (map->start_location, 32u);
  EXPECT_EQ (map->reason, LC_ENTER);
  EXPECT_EQ (map->included_from, 0u);
  EXPECT_EQ (set->depth, 1u);

  EXPECT_EQ (linemap_line_start (set, 1, 80), 32u);
  EXPECT_EQ (map->m_column_and_range_bits, 12u);
  EXPECT_EQ (map->m_range_bits, 5u);
  EXPECT_EQ (set->max_column_hint, 128u);

  location_t col3 = linemap_position_for_column (set, 3);
  EXPECT_EQ (col3, 32u + (3u << 5));
  EXPECT_EQ (set->highest_location, col3);
  EXPECT_EQ (line_col (set, col3), std::make_pair (1, 3));

  /* The next line with hint 100 stays in the map (128 columns).  */
  EXPECT_EQ (linemap_line_start (set, 2, 100), 32u + 4096u);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);
  EXPECT_EQ (set->max_column_hint, 128u);
  /* Hint 200 on a later line needs 8 column bits: an LC_RENAME map at
     the next multiple of 32.  */
  location_t line3 = linemap_line_start (set, 3, 200);
  ASSERT_EQ (LINEMAPS_ORDINARY_USED (set), 2u);
  const line_map_ordinary *second = LINEMAPS_ORDINARY_MAP_AT (set, 1);
  EXPECT_EQ (second->start_location, 4160u);
  EXPECT_EQ (line3, 4160u);
  EXPECT_EQ (second->reason, LC_RENAME);
  EXPECT_EQ (second->to_line, 3u);
  EXPECT_STREQ (second->to_file, "main.c");
  EXPECT_EQ (second->m_column_and_range_bits, 13u);
  EXPECT_EQ (second->m_range_bits, 5u);
  EXPECT_EQ (set->max_column_hint, 256u);
}

TEST (LineMap, FirstLineWidenedInPlace)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  const line_map_ordinary *map = linemap_add (set, LC_ENTER, 0, "main.c", 1);
  EXPECT_EQ (linemap_line_start (set, 1, 80), 32u);
  /* The map still holds one line: restarting it widens the map.  */
  EXPECT_EQ (linemap_line_start (set, 1, 200), 32u);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);
  EXPECT_EQ (map->m_column_and_range_bits, 13u);
  EXPECT_EQ (set->max_column_hint, 256u);
}

TEST (LineMap, HintZeroKeepsNoColumnsUntilAColumnIsAsked)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  const line_map_ordinary *map = linemap_add (set, LC_ENTER, 0, "main.c", 1);
  EXPECT_EQ (linemap_line_start (set, 1, 0), 32u);
  EXPECT_EQ (map->m_column_and_range_bits, 0u);
  EXPECT_EQ (set->max_column_hint, 0u);

  /* Column 5 restarts the line with hint 55: 7 column bits.  */
  location_t col5 = linemap_position_for_column (set, 5);
  EXPECT_EQ (map->m_column_and_range_bits, 12u);
  EXPECT_EQ (col5, 32u + (5u << 5));
  EXPECT_EQ (line_col (set, col5), std::make_pair (1, 5));
}

/* A location asked for on a later line of the map (by line and column)
   lies beyond the map's one line: a new layout for that line must come
   in a new map, or the new widths would move both that location and
   the columns already handed out on the first line.  */
TEST (LineMap, NewLayoutKeepsLocationsOnLaterLinesInPlace)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 2000);
  const line_map_ordinary *first = LINEMAPS_LAST_ORDINARY_MAP (set);
  EXPECT_EQ (first->m_column_and_range_bits, 11u);
  location_t wide = linemap_position_for_column (set, 1500);
  location_t later = linemap_position_for_line_and_column (set, first, 5, 3);

  /* A narrow line asks for a new layout.  */
  location_t line2 = linemap_line_start (set, 2, 0);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 2u);
  EXPECT_GT (line2, later);
  EXPECT_EQ (line_col (set, wide), std::make_pair (1, 1500));
  EXPECT_EQ (line_col (set, later), std::make_pair (5, 3));
  EXPECT_EQ (line_col (set, line2), std::make_pair (2, 0));
}

TEST (LineMap, LongJumpsAskForANewLayout)
{
  /* With 12 column-and-range bits, 83 lines ahead stay in the map
     (83 * 12 = 996); 84 lines need a new layout (1008 > 1000), which
     reuses a map that holds a single line and adds one otherwise.  */
  {
    test_line_table t (5);
    line_maps *set = t.get ();
    linemap_add (set, LC_ENTER, 0, "a.c", 1);
    linemap_line_start (set, 1, 80);
    EXPECT_EQ (linemap_line_start (set, 84, 80), 32u + (83u << 12));
    EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);
  }
  {
    test_line_table t (5);
    line_maps *set = t.get ();
    linemap_add (set, LC_ENTER, 0, "a.c", 1);
    linemap_line_start (set, 1, 80);
    EXPECT_EQ (linemap_line_start (set, 85, 80), 32u + (84u << 12));
    EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);
  }
  {
    test_line_table t (5);
    line_maps *set = t.get ();
    linemap_add (set, LC_ENTER, 0, "a.c", 1);
    linemap_line_start (set, 1, 80);
    EXPECT_EQ (linemap_line_start (set, 2, 80), 4128u);
    /* Ten lines ahead never asks for a new layout by this rule.  */
    EXPECT_EQ (linemap_line_start (set, 12, 80), 4128u + (10u << 12));
    EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);
    /* 84 lines ahead of line 12, with two lines in the map.  */
    location_t loc = linemap_line_start (set, 96, 80);
    ASSERT_EQ (LINEMAPS_ORDINARY_USED (set), 2u);
    EXPECT_EQ (LINEMAPS_ORDINARY_MAP_AT (set, 1)->start_location,
	       (4128u + (10u << 12) + 32u) & ~31u);
    EXPECT_EQ (loc, LINEMAPS_ORDINARY_MAP_AT (set, 1)->start_location);
    EXPECT_EQ (line_col (set, loc), std::make_pair (96, 0));
  }
}

TEST (LineMap, GoingBackAddsAMap)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 10, 80);
  location_t back = linemap_line_start (set, 4, 80);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 2u);
  EXPECT_EQ (line_col (set, back), std::make_pair (4, 0));
}

TEST (LineMap, ColumnsAtAndBeyondTheHint)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  const line_map_ordinary *map = linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  /* Beyond the column limit: column 0 stands for the whole line.  */
  EXPECT_EQ (linemap_position_for_column (set, 5000), 32u);
  /* At or above the hint: the line restarts with hint column + 50.  */
  location_t col130 = linemap_position_for_column (set, 130);
  EXPECT_EQ (map->m_column_and_range_bits, 13u);
  EXPECT_EQ (set->max_column_hint, 256u);
  EXPECT_EQ (col130, 32u + (130u << 5));
  EXPECT_EQ (line_col (set, col130), std::make_pair (1, 130));
}

TEST (LineMap, HintBeyondTheColumnLimitGivesUpColumns)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  linemap_line_start (set, 2, 80);
  location_t loc = linemap_line_start (set, 3, 5000);
  const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  EXPECT_EQ (map->m_column_and_range_bits, 0u);
  EXPECT_EQ (map->m_range_bits, 0u);
  EXPECT_EQ (set->max_column_hint, 0u);
  EXPECT_EQ (line_col (set, loc), std::make_pair (3, 0));
  /* A column beyond the limit gives the line's location.  */
  EXPECT_EQ (linemap_position_for_column (set, 4097), loc);
  /* A column that fits brings columns back to the single-line map.  */
  location_t c7 = linemap_position_for_column (set, 7);
  EXPECT_EQ (line_col (set, c7), std::make_pair (3, 7));
  EXPECT_EQ (LINEMAPS_LAST_ORDINARY_MAP (set), map);
}

TEST (LineMap, EnterLeaveAndIncludeChain)
{
  test_line_table t;
  line_maps *set = t.get ();
  const char *main_c = "main.c", *inc_h = "inc.h";
  linemap_add (set, LC_ENTER, 0, main_c, 1);
  EXPECT_EQ (linemap_line_start (set, 1, 80), 2u);
  EXPECT_EQ (linemap_line_start (set, 2, 80), 130u);
  EXPECT_EQ (linemap_line_start (set, 3, 80), 258u);
  EXPECT_EQ (linemap_position_for_column (set, 10), 268u);

  const line_map_ordinary *inc = linemap_add (set, LC_ENTER, 1, inc_h, 1);
  EXPECT_EQ (inc->start_location, 269u);
  /* Column 0 of the include's line.  */
  EXPECT_EQ (inc->included_from, 258u);
  EXPECT_EQ (set->depth, 2u);
  EXPECT_FALSE (MAIN_FILE_P (inc));
  EXPECT_EQ (linemap_included_from_linemap (set, inc),
	     LINEMAPS_ORDINARY_MAP_AT (set, 0));
  linemap_line_start (set, 1, 80);
  EXPECT_EQ (linemap_line_start (set, 2, 80), 397u);

  /* Leaving with a null name resumes the includer: its name, its sysp
     and the line that holds the start of the map after it.  */
  const line_map_ordinary *back = linemap_add (set, LC_LEAVE, 1, nullptr, 0);
  ASSERT_NE (back, nullptr);
  EXPECT_EQ (back->start_location, 398u);
  EXPECT_EQ (back->to_file, main_c);
  EXPECT_EQ (back->to_line, 3u);
  EXPECT_EQ (back->sysp, 0);
  EXPECT_EQ (back->reason, LC_LEAVE);
  EXPECT_EQ (back->included_from, 0u);
  EXPECT_EQ (set->depth, 1u);

  /* Leaving the main file with a null name adds nothing.  */
  EXPECT_EQ (linemap_add (set, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 3u);
  EXPECT_EQ (set->depth, 0u);
  /* ... and the depth never wraps below 0.  */
  EXPECT_EQ (linemap_add (set, LC_LEAVE, 0, nullptr, 0), nullptr);
  EXPECT_EQ (set->depth, 0u);
}

TEST (LineMap, LeavingTheMainFileByNameHasNoIncluder)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 4, 80);
  const line_map_ordinary *map = linemap_add (set, LC_LEAVE, 0, "other.c", 7);
  ASSERT_NE (map, nullptr);
  EXPECT_EQ (map->reason, LC_LEAVE);
  EXPECT_STREQ (map->to_file, "other.c");
  EXPECT_EQ (map->to_line, 7u);
  EXPECT_EQ (map->included_from, 0u);
  EXPECT_EQ (set->depth, 1u);
  EXPECT_EQ (linemap_included_from_linemap (set, map), nullptr);
}

TEST (LineMap, EmptyNamesAndVerbatimRenames)
{
  test_line_table t;
  line_maps *set = t.get ();
  const line_map_ordinary *m0 = linemap_add (set, LC_ENTER, 0, "", 1);
  EXPECT_STREQ (m0->to_file, "<stdin>");
  linemap_line_start (set, 2, 80);
  linemap_add (set, LC_ENTER, 0, "inc.h", 1);
  linemap_line_start (set, 3, 80);
  const line_map_ordinary *prev = LINEMAPS_LAST_ORDINARY_MAP (set);
  location_t prev_from = prev->included_from;
  const line_map_ordinary *v
    = linemap_add (set, LC_RENAME_VERBATIM, 0, "", 20);
  EXPECT_STREQ (v->to_file, "");
  EXPECT_EQ (v->reason, LC_RENAME_VERBATIM);
  EXPECT_EQ (v->included_from, prev_from);
  EXPECT_EQ (v->to_line, 20u);
  EXPECT_EQ (set->depth, 2u);
  const line_map_ordinary *r = linemap_add (set, LC_RENAME, 0, "", 5);
  EXPECT_STREQ (r->to_file, "<stdin>");
  EXPECT_EQ (r->included_from, prev_from);
}

TEST (LineMap, IncludeTraceAndFilesNotLeft)
{
  test_line_table t;
  line_maps *set = t.get ();
  set->trace_includes = true;
  testing::internal::CaptureStderr ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 1, 80);
  linemap_add (set, LC_ENTER, 0, "a.h", 1);
  linemap_line_start (set, 1, 80);
  linemap_add (set, LC_ENTER, 0, "b.h", 1);
  linemap_line_start (set, 1, 80);
  linemap_check_files_exited (set);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
	     " main.c\n"
	     ". a.h\n"
	     ".. b.h\n"
	     "line-map: file \"b.h\" entered but not left\n"
	     "line-map: file \"a.h\" entered but not left\n");
}

TEST (LineMap, LookupAgreesWithALinearScan)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  std::vector<location_t> probes;
  /* Many maps: includes, returns and wide lines.  */
  for (int f = 0; f < 40; f++)
    {
      for (int l = 1; l <= 5; l++)
	{
	  linemap_line_start (set, l, f % 3 ? 80 : 300);
	  probes.push_back (linemap_position_for_column (set, l * 3));
	}
      if (f % 2 == 0)
	linemap_add (set, LC_ENTER, 0, "inc.h", 1);
      else
	linemap_add (set, LC_LEAVE, 0, nullptr, 0);
    }
  ASSERT_GT (LINEMAPS_ORDINARY_USED (set), 40u);

  std::mt19937 rng (7);
  std::shuffle (probes.begin (), probes.end (), rng);
  for (location_t loc : probes)
    {
      unsigned int expected = 0;
      for (unsigned int i = 0; i < LINEMAPS_ORDINARY_USED (set); i++)
	if (LINEMAPS_ORDINARY_MAP_AT (set, i)->start_location <= loc)
	  expected = i;
      EXPECT_EQ (linemap_lookup (set, loc),
		 LINEMAPS_ORDINARY_MAP_AT (set, expected))
	<< "location " << loc;
    }
}

/* ---- Map arrays ---- */

size_t
round_to_4k (size_t size)
{
  return (size + 4095) & ~(size_t) 4095;
}

TEST (LineMap, MapArraysGrowAndUseTheRoundedSpace)
{
  {
    test_line_table t;
    line_maps *set = t.get ();
    set->round_alloc_size = round_to_4k;
    linemap_add (set, LC_ENTER, 0, "a.c", 1);
    EXPECT_EQ (LINEMAPS_ORDINARY_ALLOCATED (set),
	       round_to_4k (256 * sizeof (line_map_ordinary))
		 / sizeof (line_map_ordinary));
  }
  {
    /* A table whose rounding call-back was never set rounds nothing.  */
    test_line_table t;
    line_maps *set = t.get ();
    set->round_alloc_size = nullptr;
    linemap_add (set, LC_ENTER, 0, "a.c", 1);
    EXPECT_EQ (LINEMAPS_ORDINARY_ALLOCATED (set), 256u);
    for (int i = 1; i <= 256; i++)
      {
	linemap_line_start (set, i, 80);
	linemap_add (set, LC_RENAME, 0, "a.c", i + 1);
      }
    EXPECT_EQ (LINEMAPS_ORDINARY_ALLOCATED (set), 512u);
    /* The first maps survived the move.  */
    EXPECT_STREQ (LINEMAPS_ORDINARY_MAP_AT (set, 0)->to_file, "a.c");
    EXPECT_EQ (LINEMAPS_ORDINARY_MAP_AT (set, 100)->to_line, 101u);
  }
}

/* ---- Macro maps ---- */

/* A main file with a macro definition on line 1 and uses on line 5.  */
class MacroMaps : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    set = t.get ();
    linemap_add (set, LC_ENTER, 0, main_c, 1);
    linemap_line_start (set, 1, 80);
    def1 = linemap_position_for_column (set, 9);
    def2 = linemap_position_for_column (set, 10);
    linemap_line_start (set, 5, 80);
    expansion = linemap_position_for_column (set, 3);
    arg = linemap_position_for_column (set, 10);

    /* M1: two tokens, the first from the definition, the second an
       argument spelt at ARG.  */
    m1 = linemap_enter_macro (set, nullptr, expansion, 2);
    m1_tok0 = linemap_add_macro_token (m1, 0, def1, def1);
    m1_tok1 = linemap_add_macro_token (m1, 1, arg, def2);
    /* M2, expanded at M1's first token: three definition tokens.  */
    m2 = linemap_enter_macro (set, nullptr, m1_tok0, 3);
    for (unsigned int i = 0; i < 3; i++)
      m2_tok[i] = linemap_add_macro_token (m2, i, i == 1 ? def2 : def1,
					   i == 1 ? def2 : def1);
  }

  test_line_table t;
  line_maps *set = nullptr;
  const char *main_c = "main.c";
  location_t def1 = 0, def2 = 0, expansion = 0, arg = 0;
  const line_map_macro *m1 = nullptr, *m2 = nullptr;
  location_t m1_tok0 = 0, m1_tok1 = 0, m2_tok[3] = {};
};

TEST_F (MacroMaps, LocationsAreHandedOutDownward)
{
  EXPECT_EQ (def1, 11u);
  EXPECT_EQ (expansion, 517u);
  EXPECT_EQ (m1->start_location, 0x7FFFFFFEu);
  EXPECT_EQ (m1_tok0, 0x7FFFFFFEu);
  EXPECT_EQ (m1_tok1, 0x7FFFFFFFu);
  EXPECT_EQ (m2->start_location, 0x7FFFFFFBu);
  EXPECT_EQ (m2_tok[2], 0x7FFFFFFDu);
  EXPECT_EQ (LINEMAPS_MACRO_LOWEST_LOCATION (set), 0x7FFFFFFBu);
  EXPECT_TRUE (linemap_tracks_macro_expansion_locs_p (set));
  EXPECT_TRUE (linemap_macro_expansion_map_p (m1));
  EXPECT_TRUE (linemap_location_from_macro_expansion_p (set, m2_tok[0]));
  EXPECT_FALSE (linemap_location_from_macro_expansion_p (set, arg));
  EXPECT_EQ (linemap_lookup (set, m1_tok1), m1);
  EXPECT_EQ (linemap_lookup (set, m2_tok[1]), m2);
  EXPECT_EQ (linemap_lookup (set, m1_tok0), m1);
  EXPECT_EQ (MACRO_MAP_EXPANSION_POINT_LOCATION (m2), m1_tok0);
}

TEST_F (MacroMaps, TooManyTokensGiveNoMap)
{
  unsigned int used = LINEMAPS_MACRO_USED (set);
  /* More tokens than the space left, including counts that would wrap
     the start around.  */
  EXPECT_EQ (linemap_enter_macro (set, nullptr, expansion, 0x10000000u),
	     nullptr);
  EXPECT_EQ (linemap_enter_macro (set, nullptr, expansion, 0x90000000u),
	     nullptr);
  EXPECT_EQ (linemap_enter_macro (set, nullptr, expansion, 0xFFFFFFFFu),
	     nullptr);
  EXPECT_EQ (LINEMAPS_MACRO_USED (set), used);
}

TEST_F (MacroMaps, ResolutionByKind)
{
  const line_map_ordinary *map = nullptr;
  EXPECT_EQ (linemap_resolve_location (set, m1_tok1, LRK_SPELLING_LOCATION,
				       &map), arg);
  EXPECT_EQ (map, LINEMAPS_ORDINARY_MAP_AT (set, 0));
  map = nullptr;
  EXPECT_EQ (linemap_resolve_location (set, m1_tok1,
				       LRK_MACRO_DEFINITION_LOCATION, &map),
	     def2);
  EXPECT_NE (map, nullptr);
  map = nullptr;
  EXPECT_EQ (linemap_resolve_location (set, m1_tok1,
				       LRK_MACRO_EXPANSION_POINT, &map),
	     expansion);
  EXPECT_NE (map, nullptr);
  /* Through the nested expansion.  */
  EXPECT_EQ (linemap_resolve_location (set, m2_tok[1],
				       LRK_MACRO_EXPANSION_POINT, nullptr),
	     expansion);
  EXPECT_EQ (linemap_resolve_location (set, m2_tok[1], LRK_SPELLING_LOCATION,
				       nullptr), def2);
  EXPECT_EQ (linemap_get_expansion_line (set, m2_tok[1]), 5);
  EXPECT_EQ (linemap_get_expansion_filename (set, m2_tok[1]), main_c);
  EXPECT_EQ (linemap_get_expansion_line (set, 1), 0);
  EXPECT_EQ (linemap_get_expansion_filename (set, 0), nullptr);
  EXPECT_EQ (linemap_macro_map_loc_unwind_toward_spelling (set, m1, m1_tok1),
	     arg);

  /* Reserved locations come back as given, ad-hoc or not.  */
  map = LINEMAPS_ORDINARY_MAP_AT (set, 0);
  EXPECT_EQ (linemap_resolve_location (set, 1, LRK_SPELLING_LOCATION, &map),
	     1u);
  EXPECT_EQ (map, nullptr);
  location_t adhoc_builtin
    = get_combined_adhoc_loc (set, 1, source_range::from_location (1),
			      (void *) this);
  EXPECT_TRUE (IS_ADHOC_LOC (adhoc_builtin));
  EXPECT_EQ (linemap_resolve_location (set, adhoc_builtin,
				       LRK_MACRO_EXPANSION_POINT, &map),
	     adhoc_builtin);
}

TEST_F (MacroMaps, UnknownResolutionKindIsAnInternalError)
{
  EXPECT_EXIT (
    {
      progname = "prog";
      diagnostic_initialize (global_dc, 0);
      linemap_resolve_location (set, m1_tok0, (location_resolution_kind) 7,
				nullptr);
    },
    ::testing::ExitedWithCode (4), "linemap_resolve_location");
}

TEST_F (MacroMaps, DefinitionTokensAndUnwinding)
{
  EXPECT_TRUE (linemap_location_from_macro_definition_p (set, m1_tok0));
  EXPECT_FALSE (linemap_location_from_macro_definition_p (set, m1_tok1));
  EXPECT_TRUE (linemap_location_from_macro_definition_p (set, m2_tok[1]));
  EXPECT_FALSE (linemap_location_from_macro_definition_p (set, arg));

  /* A token from the definition unwinds to the expansion point.  */
  const line_map *map = m1;
  EXPECT_EQ (linemap_unwind_toward_expansion (set, m1_tok1, &map), expansion);
  EXPECT_EQ (map, LINEMAPS_ORDINARY_MAP_AT (set, 0));
  /* A token spelt in another expansion unwinds to that expansion.  */
  const line_map_macro *m3 = linemap_enter_macro (set, nullptr, arg, 1);
  location_t m3_tok = linemap_add_macro_token (m3, 0, m1_tok0, def1);
  map = m3;
  EXPECT_EQ (linemap_unwind_toward_expansion (set, m3_tok, &map), m1_tok0);
  EXPECT_EQ (map, m1);
}

TEST_F (MacroMaps, BuiltinSpellingUnwindsToTheExpansion)
{
  const line_map_macro *m4 = linemap_enter_macro (set, nullptr, expansion, 1);
  location_t tok = linemap_add_macro_token (m4, 0, BUILTINS_LOCATION,
					    BUILTINS_LOCATION);
  EXPECT_EQ (linemap_resolve_location (set, tok, LRK_SPELLING_LOCATION,
				       nullptr), BUILTINS_LOCATION);
  const line_map *map = nullptr;
  EXPECT_EQ (linemap_unwind_to_first_non_reserved_loc (set, tok, &map),
	     expansion);
  EXPECT_EQ (map, LINEMAPS_ORDINARY_MAP_AT (set, 0));
  /* A token spelt at a real location is its own answer.  */
  map = nullptr;
  EXPECT_EQ (linemap_unwind_to_first_non_reserved_loc (set, m1_tok1, &map),
	     m1_tok1);
  EXPECT_EQ (map, nullptr);
}

TEST_F (MacroMaps, Ordering)
{
  /* Tokens of one expansion: the difference of their indexes.  */
  EXPECT_EQ (linemap_compare_locations (set, m2_tok[0], m2_tok[2]), 2);
  EXPECT_EQ (linemap_compare_locations (set, m2_tok[2], m2_tok[0]), -2);
  /* Maps that meet one level out.  */
  EXPECT_GT (linemap_compare_locations (set, m2_tok[1], m1_tok1), 0);
  EXPECT_LT (linemap_compare_locations (set, m1_tok1, m2_tok[1]), 0);
  /* An expansion against its own expansion point.  */
  EXPECT_EQ (linemap_compare_locations (set, expansion, m1_tok0), 0);
  EXPECT_GT (linemap_compare_locations (set, def1, m1_tok0), 0);
  EXPECT_TRUE (linemap_location_before_p (set, def1, arg));
  EXPECT_FALSE (linemap_location_before_p (set, arg, def1));
  /* A location and the same location with a range attached.  */
  location_t wrapped = get_combined_adhoc_loc (set, arg,
					       source_range::from_locations
						 (arg, arg + 4),
					       nullptr);
  EXPECT_EQ (linemap_compare_locations (set, arg, wrapped), 0);
}

TEST_F (MacroMaps, SystemHeaders)
{
  linemap_line_start (set, 6, 80);
  linemap_add (set, LC_ENTER, 1, "sys.h", 1);
  linemap_line_start (set, 1, 80);
  location_t sys_def = linemap_position_for_column (set, 4);
  linemap_add (set, LC_LEAVE, 0, nullptr, 0);
  linemap_line_start (set, 7, 80);
  location_t use = linemap_position_for_column (set, 2);

  EXPECT_TRUE (linemap_location_in_system_header_p (set, sys_def));
  EXPECT_FALSE (linemap_location_in_system_header_p (set, use));
  EXPECT_FALSE (linemap_location_in_system_header_p (set, 1));
  const line_map_macro *m = linemap_enter_macro (set, nullptr, use, 2);
  location_t from_sys = linemap_add_macro_token (m, 0, sys_def, sys_def);
  location_t spelt_here = linemap_add_macro_token (m, 1, use, sys_def);
  EXPECT_TRUE (linemap_location_in_system_header_p (set, from_sys));
  EXPECT_FALSE (linemap_location_in_system_header_p (set, spelt_here));
}

TEST_F (MacroMaps, Statistics)
{
  linemap_stats s;
  linemap_get_statistics (set, &s);
  EXPECT_EQ (s.num_ordinary_maps_used, 1);
  EXPECT_EQ (s.num_ordinary_maps_allocated, 256);
  EXPECT_EQ (s.ordinary_maps_allocated_size,
	     (long) (256 * sizeof (line_map_ordinary)));
  EXPECT_EQ (s.num_macro_maps_used, 2);
  EXPECT_EQ (s.macro_maps_used_size, (long) (2 * sizeof (line_map_macro)));
  EXPECT_EQ (s.macro_maps_allocated_size,
	     (long) (256 * sizeof (line_map_macro)));
  /* Five tokens with two locations each; four of them alike.  */
  EXPECT_EQ (s.macro_maps_locations_size, 5 * 2 * 4);
  EXPECT_EQ (s.duplicated_macro_maps_locations_size, 4 * 4);
  EXPECT_EQ (s.adhoc_table_size, 0);
  EXPECT_EQ (s.adhoc_table_entries_used, 0);
  EXPECT_EQ (s.num_expanded_macros, 0);
  EXPECT_EQ (s.num_macro_tokens, 0);
}

/* ---- Ranges and the ad-hoc table ---- */

TEST (LineMapRanges, PackedAndAdhocRanges)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  location_t c3 = linemap_position_for_column (set, 3);
  location_t c7 = linemap_position_for_column (set, 7);
  location_t c100 = linemap_position_for_column (set, 100);
  EXPECT_EQ (c3, 128u);
  EXPECT_EQ (c7, 256u);

  /* A range from the locus to itself is the locus.  */
  EXPECT_EQ (get_combined_adhoc_loc (set, c3, source_range::from_location (c3),
				     nullptr), c3);
  EXPECT_EQ (set->num_unoptimized_ranges, 0u);

  /* A short forward range is packed into the range bits.  */
  location_t packed
    = get_combined_adhoc_loc (set, c3, source_range::from_locations (c3, c7),
			      nullptr);
  EXPECT_EQ (packed, 128u | 4u);
  EXPECT_EQ (set->num_optimized_ranges, 2u);
  EXPECT_FALSE (pure_location_p (set, packed));
  EXPECT_TRUE (pure_location_p (set, c3));
  EXPECT_EQ (get_pure_location (set, packed), c3);
  source_range r = get_range_from_loc (set, packed);
  EXPECT_EQ (r.m_start, c3);
  EXPECT_EQ (r.m_finish, c7);
  EXPECT_EQ (line_col (set, packed), std::make_pair (1, 3));

  /* Too long to pack: an ad-hoc record.  */
  location_t adhoc
    = get_combined_adhoc_loc (set, c3, source_range::from_locations (c3, c100),
			      nullptr);
  EXPECT_TRUE (IS_ADHOC_LOC (adhoc));
  EXPECT_EQ (adhoc, 0x80000000u);
  EXPECT_EQ (set->num_unoptimized_ranges, 1u);
  EXPECT_EQ (get_location_from_adhoc_loc (set, adhoc), c3);
  EXPECT_EQ (get_range_from_loc (set, adhoc).m_finish, c100);
  EXPECT_FALSE (pure_location_p (set, adhoc));
  EXPECT_EQ (get_pure_location (set, adhoc), c3);
  /* The same record is shared.  */
  EXPECT_EQ (get_combined_adhoc_loc (set, c3,
				     source_range::from_locations (c3, c100),
				     nullptr), adhoc);
  EXPECT_EQ (set->location_adhoc_data_map.curr_loc, 1u);
  /* A range starting elsewhere, and data, always go to the table.  */
  int datum;
  location_t with_data
    = get_combined_adhoc_loc (set, c3, source_range::from_location (c3),
			      &datum);
  EXPECT_EQ (get_data_from_adhoc_loc (set, with_data), &datum);
  location_t shifted
    = get_combined_adhoc_loc (set, c7, source_range::from_locations (c3, c7),
			      nullptr);
  EXPECT_TRUE (IS_ADHOC_LOC (shifted));
  /* The locus of an ad-hoc location is reduced first.  */
  EXPECT_EQ (get_location_from_adhoc_loc
	       (set, get_combined_adhoc_loc (set, adhoc,
					     source_range::from_location (c7),
					     &datum)),
	     c3);
  /* Locus 0 without data stays unknown.  */
  EXPECT_EQ (get_combined_adhoc_loc (set, 0, source_range::from_location (c3),
				     nullptr), 0u);
  /* An index past the records in use reads as the unknown location.  */
  EXPECT_EQ (get_location_from_adhoc_loc (set, 0x80000000u | 999), 0u);
  EXPECT_EQ (linemap_lookup (set, 0x80000000u | 999), nullptr);
}

TEST (LineMapRanges, AdhocArrayGrowthKeepsEarlierRecords)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  location_t base = linemap_position_for_column (set, 1);
  std::vector<location_t> locs;
  for (uintptr_t i = 0; i < 300; i++)
    {
      locs.push_back (get_combined_adhoc_loc
		      (set, base, source_range::from_locations (base, base + i),
		       (void *) (16 * (i + 1))));
      if (i == 127)
	{
	  EXPECT_EQ (set->location_adhoc_data_map.allocated, 128u);
	}
      if (i == 128)
	{
	  EXPECT_EQ (set->location_adhoc_data_map.allocated, 256u);
	}
    }
  EXPECT_EQ (set->location_adhoc_data_map.allocated, 512u);
  for (uintptr_t i = 0; i < 300; i++)
    {
      EXPECT_EQ (locs[i], 0x80000000u | i);
      EXPECT_EQ (get_data_from_adhoc_loc (set, locs[i]), (void *) (16 * (i + 1)));
      EXPECT_EQ (get_range_from_loc (set, locs[i]).m_finish, base + i);
      /* Found again through the hash after the moves.  */
      EXPECT_EQ (get_combined_adhoc_loc
		   (set, base, source_range::from_locations (base, base + i),
		    (void *) (16 * (i + 1))),
		 locs[i]);
    }
  EXPECT_EQ (set->location_adhoc_data_map.curr_loc, 300u);

  /* A rebuilt hash finds every record too.  */
  htab_t old = set->location_adhoc_data_map.htab;
  rebuild_location_adhoc_htab (set);
  EXPECT_NE (set->location_adhoc_data_map.htab, old);
  htab_delete (old);
  EXPECT_EQ (get_combined_adhoc_loc
	       (set, base, source_range::from_locations (base, base + 42),
		(void *) (16 * 43)),
	     locs[42]);
  EXPECT_EQ (set->location_adhoc_data_map.curr_loc, 300u);
}

TEST (LineMapRanges, MovingByColumns)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  location_t c3 = linemap_position_for_column (set, 3);
  location_t c127 = linemap_position_for_column (set, 127);

  location_t moved = linemap_position_for_loc_and_offset (set, c3, 4);
  EXPECT_EQ (line_col (set, moved), std::make_pair (1, 7));
  /* Unchanged: offset 0, reserved and past the last encodable column.  */
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, c3, 0), c3);
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, 1, 3), 1u);
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, c127, 1), c127);
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, c3, 0xFFFFFFFFu), c3);
  /* Macro locations are not moved.  */
  const line_map_macro *m = linemap_enter_macro (set, nullptr, c3, 1);
  location_t tok = linemap_add_macro_token (m, 0, c3, c3);
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, tok, 2), tok);
}

TEST (LineMapRanges, LineAndColumnInAGivenMap)
{
  test_line_table t;
  line_maps *set = t.get ();
  const line_map_ordinary *map = linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 1, 80);
  location_t loc = linemap_position_for_line_and_column (set, map, 3, 9);
  EXPECT_EQ (loc, 2u + (2u << 7) + 9u);
  EXPECT_EQ (set->highest_location, loc);
  /* Columns wrap into the map's column bits.  */
  EXPECT_EQ (linemap_position_for_line_and_column (set, map, 3, 128 + 9), loc);
}

TEST (LineMapRanges, FileHighestLocation)
{
  test_line_table t;
  line_maps *set = t.get ();
  location_t loc = 0;
  EXPECT_FALSE (linemap_get_file_highest_location (set, "a.c", &loc));
  EXPECT_FALSE (linemap_get_file_highest_location (nullptr, "a.c", &loc));
  linemap_add (set, LC_ENTER, 0, "a.c", 1);
  linemap_line_start (set, 4, 80);
  linemap_add (set, LC_ENTER, 0, "b.h", 1);
  location_t b_start = set->highest_location;
  linemap_line_start (set, 2, 80);
  location_t b_end = linemap_position_for_column (set, 5);

  ASSERT_TRUE (linemap_get_file_highest_location (set, "a.c", &loc));
  EXPECT_EQ (loc, b_start - 1);
  ASSERT_TRUE (linemap_get_file_highest_location (set, "b.h", &loc));
  EXPECT_EQ (loc, b_end);
  EXPECT_FALSE (linemap_get_file_highest_location (set, "c.h", &loc));
}

/* ---- The limits of location space ---- */

TEST (LineMapLimits, RangesColumnsAndLocationsRunOut)
{
  test_line_table t (5);
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "big.c", 1);
  linemap_line_start (set, 1, 80);

  /* Past 0x50000000 new maps carry no range bits.  */
  set->highest_location = 0x50000010;
  linemap_add (set, LC_RENAME, 0, "big.c", 100);
  linemap_line_start (set, 100, 80);
  const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  EXPECT_EQ (map->m_range_bits, 0u);
  EXPECT_EQ (map->m_column_and_range_bits, 7u);
  location_t c5 = linemap_position_for_column (set, 5);
  /* No packing up here: ranges go to the ad-hoc table.  */
  EXPECT_TRUE (IS_ADHOC_LOC (get_combined_adhoc_loc
			       (set, c5, source_range::from_locations (c5, c5 + 2),
				nullptr)));

  /* Past 0x60000000 no columns.  */
  set->highest_location = 0x60000010;
  map = linemap_add (set, LC_RENAME, 0, "big.c", 200);
  EXPECT_EQ (map->start_location, 0x60000011u);
  location_t line200 = linemap_line_start (set, 200, 80);
  EXPECT_EQ (LINEMAPS_LAST_ORDINARY_MAP (set)->m_column_and_range_bits, 0u);
  EXPECT_EQ (linemap_position_for_column (set, 9), line200);

  /* A map that would start at 0x70000000 starts at 0.  */
  set->highest_location = 0x6FFFFFFF;
  map = linemap_add (set, LC_RENAME, 0, "big.c", 400);
  EXPECT_EQ (map->start_location, 0u);
}

/* "file:line:column" of LOC, expanded through the current line table;
   "-" for a location that no map holds.  */
std::string
where (location_t loc)
{
  expanded_location xloc = expand_location (loc);
  if (xloc.file == nullptr)
    return "-";
  return std::string (xloc.file) + ":" + std::to_string (xloc.line) + ":"
	 + std::to_string (xloc.column);
}

/* A line far past the first line of a map that holds one line: the map
   could take a new column layout in place, but that layout would put
   the line beyond location space.  The line gets a location all the
   same, in a new map that starts just above the highest location; the
   map it left keeps its layout and its locations.  */
TEST (LineMapLimits, FarLinesGetALocationInANewMap)
{
  struct far_line_case
  {
    unsigned int range_bits;
    /* Hint of line 1, or -1 when line 1 is not started.  */
    int first_hint;
    linenum_type line;
    unsigned int hint;
    unsigned int column;
    const char *at_column;
    /* Column 3 of the line after it.  */
    const char *next_line;
  };
  static const far_line_case cases[] = {
    /* A fresh table: 12 bits for 500000 lines reach 0x7A11F020.  */
    { 5, -1, 500000, 100, 7, "main.c:500000:7", "main.c:500001:3" },
    { 3, -1, 500000, 300, 260, "main.c:500000:260", "main.c:500001:3" },
    { 0, 80, 0xFFFFFF, 80, 9, "main.c:16777215:9", "main.c:16777216:3" },
    /* Narrowing 13 bits to 11: 3 << 19 lines on reach 3 << 30.  */
    { 1, 2460, 1 + (3u << 19), 820, 800, "main.c:1572865:800",
      "main.c:1572866:3" },
  };
  for (const far_line_case &c : cases)
    {
      SCOPED_TRACE (c.line);
      test_line_table t (c.range_bits);
      line_maps *set = t.get ();
      linemap_add (set, LC_ENTER, 0, "main.c", 1);
      const line_map_ordinary *first = LINEMAPS_LAST_ORDINARY_MAP (set);
      location_t col2 = 0;
      unsigned int first_bits = 0;
      if (c.first_hint >= 0)
	{
	  linemap_line_start (set, 1, c.first_hint);
	  col2 = linemap_position_for_column (set, 2);
	  first_bits = first->m_column_and_range_bits;
	}
      location_t highest = set->highest_location;

      location_t line = linemap_line_start (set, c.line, c.hint);
      EXPECT_NE (line, 0u);
      EXPECT_GT (line, highest);
      EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 2u);
      EXPECT_EQ (where (line), "main.c:" + std::to_string (c.line) + ":0");
      EXPECT_EQ (where (linemap_position_for_column (set, c.column)),
		 c.at_column);
      EXPECT_NE (linemap_line_start (set, c.line + 1, c.hint), 0u);
      EXPECT_EQ (where (linemap_position_for_column (set, 3)), c.next_line);

      const line_map_ordinary *added = LINEMAPS_ORDINARY_MAP_AT (set, 1);
      EXPECT_EQ (added->reason, (unsigned) LC_RENAME);
      EXPECT_EQ (added->to_line, c.line);
      first = LINEMAPS_ORDINARY_MAP_AT (set, 0);
      EXPECT_EQ (first->m_column_and_range_bits, first_bits);
      if (c.first_hint >= 0)
	{
	  EXPECT_EQ (where (col2), "main.c:1:2");
	  /* Going back to line 1 adds another map, with its columns.  */
	  EXPECT_NE (linemap_line_start (set, 1, c.hint), 0u);
	  EXPECT_EQ (where (linemap_position_for_column (set, 6)),
		     "main.c:1:6");
	}
    }
}

/* A far line whose new map would itself start at 0x70000000: that map
   is added at 0, and the line and its columns get the unknown
   location.  */
TEST (LineMapLimits, FarLineWithNoSpaceLeftForANewMap)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 1, 0);
  /* Line 0x6FFFFFFD of a map without columns: the highest location
     becomes 0x6FFFFFFE.  */
  linemap_position_for_line_and_column (set, LINEMAPS_LAST_ORDINARY_MAP (set),
					0x6FFFFFFD, 0);
  EXPECT_EQ (set->highest_location, 0x6FFFFFFEu);
  EXPECT_EQ (linemap_add (set, LC_RENAME, 0, "main.c", 50)->start_location,
	     0x6FFFFFFFu);
  EXPECT_EQ (linemap_line_start (set, 50, 0), 0x6FFFFFFFu);
  EXPECT_EQ (linemap_line_start (set, 60, 1), 0u);
  EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 3u);
  EXPECT_EQ (LINEMAPS_LAST_ORDINARY_MAP (set)->start_location, 0u);
  EXPECT_EQ (linemap_position_for_column (set, 0), 0u);
  EXPECT_EQ (linemap_position_for_column_inline (set, 0), 0u);
  EXPECT_EQ (set->highest_location, 0x6FFFFFFEu + 1);
}

/* Ways in which a line start finds no location while the last map still
   holds locations.  The line's columns get none either, through either
   entry point, and no map is added; highest_line stays at the last line
   that has a location.  A later line that gets a location has its
   columns again.  */
TEST (LineMapLimits, ColumnsOfALineWithoutLocation)
{
  struct unlocated_case
  {
    const char *name;
    unsigned int first_hint;
    /* Line and column asked for in map 0, or 0 for none.  */
    linenum_type far_line;
    linenum_type line;
    unsigned int hint;
    /* A later line, its hint, and where its column 5 lies ("-" when it
       gets no location either).  */
    linenum_type later;
    unsigned int later_hint;
    const char *later_col5;
  };
  static const unsigned int columns[] = { 0, 1, 5, 127, 200, 5000 };
  static const unlocated_case cases[] = {
    /* Location space used up by a line asked for in map 0 (2 + (0xE00000
       << 7) is 0x70000002): every later line start gives up columns at
       once.  */
    { "used up", 80, 0xE00001, 2, 80, 3, 80, "-" },
    /* A line of a map without columns that would reach the macro
       locations; the locations below it are still free.  */
    { "line beyond", 0, 0, 0x70000000, 0, 3, 0, "f.c:3:5" },
  };
  for (const unlocated_case &c : cases)
    {
      SCOPED_TRACE (c.name);
      test_line_table t;
      line_maps *set = t.get ();
      linemap_add (set, LC_ENTER, 0, "f.c", 1);
      location_t line1 = linemap_line_start (set, 1, c.first_hint);
      if (c.far_line)
	linemap_position_for_line_and_column
	  (set, LINEMAPS_LAST_ORDINARY_MAP (set), c.far_line, 0);
      location_t highest = set->highest_location;

      EXPECT_EQ (linemap_line_start (set, c.line, c.hint), 0u);
      for (unsigned int col : columns)
	{
	  EXPECT_EQ (linemap_position_for_column (set, col), 0u) << col;
	  EXPECT_EQ (linemap_position_for_column_inline (set, col), 0u) << col;
	}
      EXPECT_EQ (set->highest_line, line1);
      EXPECT_EQ (set->highest_location, highest);
      EXPECT_EQ (LINEMAPS_ORDINARY_USED (set), 1u);

      location_t later = linemap_line_start (set, c.later, c.later_hint);
      EXPECT_EQ (later != 0, strcmp (c.later_col5, "-") != 0);
      EXPECT_EQ (where (linemap_position_for_column (set, 5)), c.later_col5);
    }
}

/* Location space used up while the main file holds locations: files
   entered from then on get maps at 0, with no location to name their
   includer by.  Entering them three deep and leaving them again resumes
   each includer in turn, with its name and include depth, and the main
   file last; every step names its includer chain.  */
TEST (LineMapLimits, NestedFilesAfterLocationSpaceRanOut)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 1, 80);
  linemap_position_for_line_and_column (set, LINEMAPS_LAST_ORDINARY_MAP (set),
					0xE00001, 0);
  ASSERT_EQ (set->highest_location, 0x70000002u);

  struct file_step
  {
    lc_reason reason;
    const char *file;
    linenum_type line;
    /* The map's file and line; a null file when no map is added.  */
    const char *to_file;
    linenum_type to_line;
    unsigned int depth;
    /* The includer chain from the map out, "" for the main file.  */
    const char *chain;
  };
  static const file_step steps[] = {
    { LC_ENTER, "a.h", 1, "a.h", 1, 2, "main.c" },
    { LC_ENTER, "b.h", 1, "b.h", 1, 3, "a.h main.c" },
    { LC_RENAME, "b.h", 7, "b.h", 7, 3, "a.h main.c" },
    { LC_ENTER, "c.h", 1, "c.h", 1, 4, "b.h a.h main.c" },
    /* The includer's line of the include is not known: its map's first
       line stands for it.  */
    { LC_LEAVE, nullptr, 0, "b.h", 7, 3, "a.h main.c" },
    { LC_LEAVE, nullptr, 0, "a.h", 1, 2, "main.c" },
    /* main.c holds the include's location, on line 1.  */
    { LC_LEAVE, nullptr, 0, "main.c", 1, 1, "" },
    { LC_LEAVE, nullptr, 0, nullptr, 0, 0, "" },
  };
  for (const file_step &step : steps)
    {
      SCOPED_TRACE (std::to_string (step.reason) + " "
		    + (step.file ? step.file : "(null)"));
      const line_map_ordinary *map
	= linemap_add (set, step.reason, 0, step.file, step.line);
      EXPECT_EQ (set->depth, step.depth);
      if (step.to_file == nullptr)
	{
	  EXPECT_EQ (map, nullptr);
	  continue;
	}
      ASSERT_NE (map, nullptr);
      EXPECT_EQ (map->start_location, 0u);
      EXPECT_STREQ (map->to_file, step.to_file);
      EXPECT_EQ (map->to_line, step.to_line);
      EXPECT_EQ (MAIN_FILE_P (map), *step.chain == '\0');
      std::string chain;
      for (const line_map_ordinary *from
	     = linemap_included_from_linemap (set, map);
	   from; from = linemap_included_from_linemap (set, from))
	chain += (chain.empty () ? "" : " ") + std::string (from->to_file);
      EXPECT_EQ (chain, step.chain);
      EXPECT_EQ (linemap_line_start (set, 9, 80), 0u);
      EXPECT_EQ (linemap_position_for_column (set, 2), 0u);
    }
}

/* The include chain of files entered after location space ran out is
   reported whole by the check of files not left.  */
TEST (LineMapLimits, FilesNotLeftAfterLocationSpaceRanOut)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 1, 80);
  linemap_position_for_line_and_column (set, LINEMAPS_LAST_ORDINARY_MAP (set),
					0xE00001, 0);
  linemap_add (set, LC_ENTER, 0, "a.h", 1);
  linemap_add (set, LC_ENTER, 0, "b.h", 1);
  linemap_add (set, LC_ENTER, 0, "c.h", 1);
  testing::internal::CaptureStderr ();
  linemap_check_files_exited (set);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
	     "line-map: file \"c.h\" entered but not left\n"
	     "line-map: file \"b.h\" entered but not left\n"
	     "line-map: file \"a.h\" entered but not left\n");
}

/* Location space used up by a few huge line jumps in a map without
   columns; then the maps that a client still adds start at 0.  Every
   location handed out before keeps its file, line and column, and no
   new position reuses an earlier number.  */
TEST (LineMapLimits, EarlierLocationsSurviveExhaustedLocationSpace)
{
  test_line_table t;
  line_maps *set = t.get ();
  struct taken_loc
  {
    location_t loc;
    const char *file;
    linenum_type line;
    unsigned int column;
  };
  std::vector<taken_loc> taken;

  linemap_add (set, LC_ENTER, 0, "f.c", 1);
  linemap_line_start (set, 1, 80);
  taken.push_back ({ linemap_position_for_column (set, 3), "f.c", 1, 3 });
  linemap_line_start (set, 2, 80);
  taken.push_back ({ linemap_position_for_column (set, 7), "f.c", 2, 7 });

  location_t g_start = linemap_add (set, LC_ENTER, 0, "g.h", 1)->start_location;
  linenum_type last_line = 0;
  for (linenum_type line = 1; line < 0x60000000; line += 0x10000000)
    {
      EXPECT_EQ (linemap_line_start (set, line, 0), g_start + line - 1);
      taken.push_back ({ g_start + line - 1, "g.h", line, 0 });
      last_line = line;
    }
  /* The last line that still has a location.  */
  last_line = 0x6FFFFFFF - g_start + 1;
  EXPECT_EQ (linemap_line_start (set, last_line, 0), 0x6FFFFFFFu);
  taken.push_back ({ 0x6FFFFFFF, "g.h", last_line, 0 });
  EXPECT_EQ (linemap_line_start (set, last_line + 1, 0), 0u);
  EXPECT_EQ (set->highest_location, 0x6FFFFFFFu);

  /* The map of an include is still added and returned, at 0.  */
  const line_map_ordinary *h = linemap_add (set, LC_ENTER, 0, "h.h", 1);
  ASSERT_NE (h, nullptr);
  EXPECT_EQ (h->start_location, 0u);
  EXPECT_STREQ (h->to_file, "h.h");
  EXPECT_EQ (set->depth, 3u);
  EXPECT_EQ (set->highest_location, 0x6FFFFFFFu);

  /* Its lines and columns are unknown.  */
  EXPECT_EQ (linemap_line_start (set, 1, 80), 0u);
  EXPECT_EQ (linemap_position_for_column (set, 5), 0u);
  EXPECT_EQ (linemap_next_line_inline (set), 0u);
  EXPECT_EQ (linemap_position_for_column_inline (set, 5), 0u);
  EXPECT_EQ (linemap_line_start (set, 2, 0), 0u);
  EXPECT_EQ (linemap_position_for_line_and_column
	       (set, LINEMAPS_LAST_ORDINARY_MAP (set), 3, 4), 0u);

  /* Leaving it resumes the includer at the line of the include.  */
  const line_map_ordinary *back = linemap_add (set, LC_LEAVE, 0, nullptr, 0);
  ASSERT_NE (back, nullptr);
  EXPECT_EQ (back->start_location, 0u);
  EXPECT_STREQ (back->to_file, "g.h");
  EXPECT_EQ (back->to_line, last_line);
  EXPECT_EQ (set->depth, 2u);

  for (const taken_loc &tl : taken)
    {
      const line_map_ordinary *map = ordinary_map (set, tl.loc);
      ASSERT_NE (map, nullptr);
      EXPECT_NE (map->start_location, 0u);
      expanded_location xloc = linemap_expand_location (set, map, tl.loc);
      EXPECT_STREQ (xloc.file, tl.file) << tl.loc;
      EXPECT_EQ (xloc.line, (int) tl.line) << tl.loc;
      EXPECT_EQ (xloc.column, (int) tl.column) << tl.loc;
    }

  /* A file's highest location comes from the maps that hold locations.  */
  location_t highest = 0;
  ASSERT_TRUE (linemap_get_file_highest_location (set, "f.c", &highest));
  EXPECT_EQ (highest, g_start - 1);
  ASSERT_TRUE (linemap_get_file_highest_location (set, "g.h", &highest));
  EXPECT_EQ (highest, 0x6FFFFFFFu);
  EXPECT_FALSE (linemap_get_file_highest_location (set, "h.h", &highest));

  /* Moving within a line that is not the last one still works.  */
  EXPECT_EQ (linemap_position_for_loc_and_offset (set, taken[0].loc, 2),
	     taken[0].loc + 2);

  /* A client stepping the highest location back (as a line marker does)
     does not open location space again.  */
  set->highest_location--;
  EXPECT_EQ (linemap_add (set, LC_RENAME, 0, "g.h", 9)->start_location, 0u);
  EXPECT_EQ (linemap_line_start (set, 9, 80), 0u);
  EXPECT_EQ (ordinary_map (set, taken.back ().loc)->to_line, 1u);
}

/* ---- Dumps ---- */

/* What FN writes to a memory stream.  */
template <typename Fn>
std::string
capture (Fn fn)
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

std::string
ptr_text (const void *p)
{
  char buf[64];
  snprintf (buf, sizeof buf, "%p", p);
  return buf;
}

TEST_F (MacroMaps, DumpOfALocation)
{
  EXPECT_EQ (capture ([&] (FILE *s) { linemap_dump_location (set, 0, s); }),
	     "");
  EXPECT_EQ (capture ([&] (FILE *s) { linemap_dump_location (set, 1, s); }),
	     "{P:;F:;L:-1;C:-1;S:-1;M:" + ptr_text (nullptr)
	       + ";E:-1,LOC:1,R:1}");
  const void *main_map = LINEMAPS_ORDINARY_MAP_AT (set, 0);
  EXPECT_EQ (capture ([&] (FILE *s) { linemap_dump_location (set, arg, s); }),
	     "{P:main.c;F:<NULL>;L:5;C:10;S:0;M:" + ptr_text (main_map)
	       + ";E:0,LOC:524,R:524}");
  EXPECT_EQ (capture ([&] (FILE *s) {
	       linemap_dump_location (set, m1_tok1, s);
	     }),
	     "{P:main.c;F:N/A;L:1;C:10;S:0;M:" + ptr_text (main_map)
	       + ";E:1,LOC:2147483647,R:12}");
}

TEST (LineMapDump, MapsAndTable)
{
  test_line_table t;
  line_maps *set = t.get ();
  linemap_add (set, LC_ENTER, 0, "main.c", 1);
  linemap_line_start (set, 3, 80);
  linemap_add (set, LC_ENTER, 1, "sys.h", 1);
  const void *m0 = LINEMAPS_ORDINARY_MAP_AT (set, 0);
  const void *m1 = LINEMAPS_ORDINARY_MAP_AT (set, 1);

  std::string expected
    = "# of ordinary maps:  2\n"
      "# of macro maps:     0\n"
      "Include stack depth: 2\n"
      "Highest location:    259\n"
      "\nOrdinary line maps\n"
      "Map #0 [" + ptr_text (m0) + "] - LOC: 2 - REASON: LC_ENTER - SYSP: no\n"
      "File: main.c:1\n"
      "Included from: [-1] None\n"
      "\n"
      "Map #1 [" + ptr_text (m1) + "] - LOC: 259 - REASON: LC_ENTER - SYSP: yes\n"
      "File: sys.h:1\n"
      "Included from: [0] main.c\n"
      "\n"
      "\n";
  /* Counts above the numbers of maps print every map once.  */
  EXPECT_EQ (capture ([&] (FILE *s) { line_table_dump (s, set, 10, 0); }),
	     expected);
  EXPECT_EQ (capture ([&] (FILE *s) { line_table_dump (s, nullptr, 10, 10); }),
	     "");

  const line_map_macro *m = linemap_enter_macro (set, nullptr, 130, 3);
  std::string macro_dump
    = capture ([&] (FILE *s) { linemap_dump (s, set, 0, true); });
  EXPECT_EQ (macro_dump,
	     "Map #0 [" + ptr_text (m) + "] - LOC: 2147483645 - REASON: "
	     "LC_ENTER_MACRO - SYSP: no\n"
	     "Macro:  (3 tokens)\n\n");
}

} // namespace
