/* The library's calls into the line maps, in one place.  */

#include "internal.h"

const line_map_ordinary *
_cpp_linemap_add (cpp_reader *, enum lc_reason, unsigned int, const char *,
		  linenum_type)
{
  return NULL;
}

location_t
_cpp_linemap_line_start (cpp_reader *, linenum_type, unsigned int)
{
  return 0;
}

location_t
_cpp_linemap_position_for_column (cpp_reader *, unsigned int)
{
  return 0;
}

location_t
_cpp_location_with_range (cpp_reader *, location_t start, location_t)
{
  return start;
}

linenum_type
_cpp_current_line (cpp_reader *)
{
  return 0;
}

location_t
_cpp_string_location_start (line_maps *, location_t src_loc,
			    int *offset_per_column)
{
  *offset_per_column = 1;
  return src_loc;
}
