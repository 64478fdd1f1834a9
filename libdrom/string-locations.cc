/* Locations inside string literals: the routine that maps a byte range of
   a (possibly concatenated) literal back to a source location by letting
   a reader re-interpret the literal's spelling.  It needs both the line
   maps and a reader, so it lives above both, in the preprocessor
   library.  */

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "string-locations.h"

/* ---- Locations inside string literals ---- */

namespace {

/* What get_location_within_string holds while it works: the heap copies
   of the tokens' spellings, their location readers and the ranges, all
   released on every path out.  */
struct string_location_work
{
  std::vector<cpp_string> strs;
  std::vector<cpp_string_location_reader> loc_readers;
  cpp_substring_ranges ranges;

  string_location_work () = default;
  string_location_work (const string_location_work &) = delete;
  string_location_work &operator= (const string_location_work &) = delete;

  ~string_location_work ()
  {
    for (cpp_string &s : strs)
      free (const_cast<unsigned char *> (s.text));
  }
};

/* Whether two file names of the line table differ.  */
bool
file_names_differ (const char *a, const char *b)
{
  if (a == b)
    return false;
  return a == nullptr || b == nullptr || strcmp (a, b) != 0;
}

/* Gathers into WORK the byte ranges of the literal at STRLOC.  */
const char *
get_substring_ranges_for_loc (cpp_reader *pfile, string_concat_db *concats,
			      location_t strloc, enum cpp_ttype type,
			      string_location_work &work)
{
  if (strloc == UNKNOWN_LOCATION)
    return "unknown location";
  if (cpp_get_options (pfile)->track_macro_expansion != 2)
    return "track_macro_expansion != 2";
  if (line_table == nullptr)
    return "unknown location";
  if (line_table->seen_line_directive)
    return "seen line directive";

  int num_locs = 1;
  location_t *strlocs = &strloc;
  if (concats)
    concats->get_string_concatenation (strloc, &num_locs, &strlocs);

  for (int i = 0; i < num_locs; i++)
    {
      source_range src_range = get_range_from_loc (line_table, strlocs[i]);
      if (src_range.m_start >= LINEMAPS_MACRO_LOWEST_LOCATION (line_table)
	  && src_range.m_start != src_range.m_finish)
	return "macro expansion";
      if (src_range.m_start >= LINE_MAP_MAX_LOCATION_WITH_COLS)
	return "range starts after LINE_MAP_MAX_LOCATION_WITH_COLS";
      if (src_range.m_finish >= LINE_MAP_MAX_LOCATION_WITH_COLS)
	return "range ends after LINE_MAP_MAX_LOCATION_WITH_COLS";

      expanded_location start
	= expand_location_to_spelling_point (src_range.m_start,
					     LOCATION_ASPECT_START);
      expanded_location finish
	= expand_location_to_spelling_point (src_range.m_finish,
					     LOCATION_ASPECT_FINISH);
      if (start.file != finish.file)
	return "range endpoints are in different files";
      if (start.line != finish.line)
	return "range endpoints are on different lines";
      if (start.column > finish.column)
	return "range endpoints are reversed";

      char_span line = location_get_source_line (start.file, start.line);
      if (!line)
	return "unable to read source line";
      /* Columns count from 1; a map without columns, or a column past
	 the tracked limit, gives 0, which names no byte of the line.  */
      if (start.column < 1)
	return "range starts at column 0";
      size_t literal_length = (size_t) (finish.column - start.column) + 1;
      if (line.length () < (size_t) (start.column - 1) + literal_length)
	return "line is not wide enough";
      cpp_string spelling;
      spelling.len = (unsigned int) literal_length;
      spelling.text = (const unsigned char *)
	xmemdup (line.get_buffer () + start.column - 1, literal_length,
		 literal_length);
      work.strs.push_back (spelling);

      const line_map_ordinary *start_ord_map = nullptr;
      linemap_resolve_location (line_table, src_range.m_start,
				LRK_SPELLING_LOCATION, &start_ord_map);
      const line_map_ordinary *final_ord_map = nullptr;
      linemap_resolve_location (line_table, src_range.m_finish,
				LRK_SPELLING_LOCATION, &final_ord_map);
      if (start_ord_map == nullptr || final_ord_map == nullptr)
	return "failed to get ordinary maps";
      if (start_ord_map != final_ord_map
	  && file_names_differ (start_ord_map->to_file,
				final_ord_map->to_file))
	return "start and finish are spelled in different ordinary maps";
      if (start_ord_map->to_file != start.file)
	return "mismatching file after resolving linemap";

      /* The finish's map: a new map begun inside a long token is used
	 for the whole token.  */
      location_t start_loc
	= linemap_position_for_line_and_column (line_table, final_ord_map,
						start.line, start.column);
      work.loc_readers.push_back (cpp_string_location_reader (start_loc,
							      line_table));
    }

  return cpp_interpret_string_ranges (pfile, work.strs.data (),
				      work.loc_readers.data (),
				      (size_t) num_locs, &work.ranges, type);
}

} // namespace

const char *
get_location_within_string (cpp_reader *pfile, string_concat_db *concats,
			    location_t strloc, enum cpp_ttype type,
			    int caret_idx, int start_idx, int end_idx,
			    location_t *out_loc)
{
  string_location_work work;
  const char *err = get_substring_ranges_for_loc (pfile, concats, strloc,
						  type, work);
  if (err)
    return err;

  int num = work.ranges.get_num_ranges ();
  if (caret_idx < 0 || caret_idx >= num)
    return "caret_idx out of range";
  if (start_idx < 0 || start_idx >= num)
    return "start_idx out of range";
  if (end_idx < 0 || end_idx >= num)
    return "end_idx out of range";

  *out_loc = make_location (work.ranges.get_range (caret_idx).m_start,
			    work.ranges.get_range (start_idx).m_start,
			    work.ranges.get_range (end_idx).m_finish);
  return nullptr;
}
