/* The library's calls into the line maps, in one place.  A reader made
   without a line table (some library clients lex strings only) gets the
   unknown location everywhere.  */

#include "internal.h"

const line_map_ordinary *
_cpp_linemap_add (cpp_reader *pfile, enum lc_reason reason, unsigned int sysp,
		  const char *to_file, linenum_type to_line)
{
  if (!pfile->line_table)
    return NULL;
  return linemap_add (pfile->line_table, reason, sysp, to_file, to_line);
}

location_t
_cpp_linemap_line_start (cpp_reader *pfile, linenum_type line,
			 unsigned int hint)
{
  // A line can only be started inside an ordinary map, so until _cpp_linemap_add has entered one,
  // the caller gets 0, the unknown location.
  if (!pfile->line_table || !LINEMAPS_LAST_ORDINARY_MAP (pfile->line_table))
    return 0;
  return linemap_line_start (pfile->line_table, line, hint);
}

location_t
_cpp_linemap_position_for_column (cpp_reader *pfile, unsigned int col)
{
  if (!pfile->line_table)
    return 0;
  return linemap_position_for_column_inline (pfile->line_table, col);
}

location_t
_cpp_location_with_range (cpp_reader *pfile, location_t start,
			  location_t finish)
{
  // With no table to record the pair in, the range collapses to its start and finish is dropped.
  if (!pfile->line_table)
    return start;
  return linemap_combine_range_inline (pfile->line_table, start, finish);
}

linenum_type
_cpp_current_line (cpp_reader *pfile)
{
  if (!pfile->line_table)
    return 0;
  const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (pfile->line_table);
  if (!map)
    return 0;
  // This is the newest line started in the table, which may lie past the token a caller is
  // handling.
  return SOURCE_LINE (map, pfile->line_table->highest_line);
}

location_t
_cpp_string_location_start (line_maps *line_table, location_t src_loc,
			    int *offset_per_column)
{
  *offset_per_column = 1;
  if (!line_table)
    return src_loc;
  // Take the start of the range first, since a combined location may be an index on which column
  // arithmetic is meaningless.
  src_loc = get_range_from_loc (line_table, src_loc).m_start;
  const line_map_ordinary *map;
  src_loc = linemap_resolve_location (line_table, src_loc,
				      LRK_SPELLING_LOCATION, &map);
  // The low m_range_bits of a location hold range data, so neighbouring columns lie 1 <<
  // m_range_bits apart: 5 bits give a step of 32. With no map the step stays 1.
  if (map)
    *offset_per_column = 1 << map->m_range_bits;
  return src_loc;
}
