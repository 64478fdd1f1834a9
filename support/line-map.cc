/* Line-table queries.

   Placeholder module: the programs built so far never create a line
   table (line_table stays null), so every location that reaches these
   queries is the unknown location.  The answers below are those of a
   location that lies in no map; the full line-map implementation
   replaces this module.  */

#include "line-map.h"

line_maps *line_table;

const line_map_ordinary *
linemap_included_from_linemap (line_maps *, const line_map_ordinary *)
{
  return nullptr;
}

bool
linemap_location_in_system_header_p (line_maps *, location_t)
{
  return false;
}

location_t
linemap_resolve_location (line_maps *, location_t loc,
			  enum location_resolution_kind,
			  const line_map_ordinary **map)
{
  if (map)
    *map = nullptr;
  return loc;
}

int
linemap_compare_locations (line_maps *, location_t pre, location_t post)
{
  /* Without macro maps, source order is the order of the values.  */
  return (int) (post - pre);
}
