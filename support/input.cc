/* Location expansion and the source-file cache.

   Placeholder module: without a line table every location expands to
   the unknown location (the built-in location to "<built-in>"), and the
   source-file cache is never filled.  The full implementation replaces
   this module.  */

#include "input.h"

location_t input_location = UNKNOWN_LOCATION;

/* The expansion of a location that lies in no map.  */
static expanded_location
expand_unmapped_location (location_t loc)
{
  expanded_location xloc = expanded_location ();
  if (loc == BUILTINS_LOCATION)
    xloc.file = "<built-in>";
  return xloc;
}

expanded_location
expand_location (location_t loc)
{
  return expand_unmapped_location (loc);
}

expanded_location
expand_location_to_spelling_point (location_t loc, enum location_aspect)
{
  return expand_unmapped_location (loc);
}

expanded_location
linemap_client_expand_location_to_spelling_point (location_t loc,
						  enum location_aspect aspect)
{
  return expand_location_to_spelling_point (loc, aspect);
}

void
diagnostic_file_cache_fini (void)
{
}
