/* The diagnostics layer linked by itself: every object of qelsupport, with
   only the utility and backtrace libraries beneath it (see CMakeLists.txt),
   so that a name the layer takes from the preprocessor library above it
   fails this link.  Run, it checks the two things the line maps read of
   the preprocessor's work without its headers: a macro map's name, read
   from the identifier head that every macro node begins with, and the
   expansion counters in the statistics.  */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ht-identifier.h"
#include "line-map.h"

namespace {

size_t
keep_size (size_t size)
{
  return size;
}

int failures = 0;

void
expect (bool ok, const char *what)
{
  if (!ok)
    {
      fprintf (stderr, "support-alone: %s\n", what);
      failures++;
    }
}

} // namespace

int
main ()
{
  line_maps set;
  linemap_init (&set, BUILTINS_LOCATION);
  set.round_alloc_size = keep_size;
  linemap_add (&set, LC_ENTER, 0, "a.c", 1);
  location_t loc = linemap_line_start (&set, 1, 80);

  /* A node as the identifier table makes it: the spelling with its zero
     byte, the length, the hash; the line maps see only this head.  */
  static const unsigned char spelling[] = "MAXIMUM";
  ht_identifier head = { spelling, 7, 0 };
  const line_map_macro *named
    = linemap_enter_macro (&set, reinterpret_cast<cpp_hashnode *> (&head),
			   loc, 1);
  const line_map_macro *unnamed = linemap_enter_macro (&set, nullptr, loc, 1);
  expect (named && strcmp (linemap_map_get_macro_name (named), "MAXIMUM") == 0,
	  "the macro map's name is not its node's spelling");
  expect (unnamed && strcmp (linemap_map_get_macro_name (unnamed), "") == 0,
	  "a macro map without a node has a name");

  num_expanded_macros_counter = 7;
  num_macro_tokens_counter = 40;
  linemap_stats stats;
  linemap_get_statistics (&set, &stats);
  expect (stats.num_expanded_macros == 7 && stats.num_macro_tokens == 40,
	  "the statistics do not report the expansion counters");

  for (unsigned int i = 0; i < set.info_macro.used; i++)
    free (set.info_macro.maps[i].macro_locations);
  free (set.info_macro.maps);
  free (set.info_ordinary.maps);
  return failures == 0 ? 0 : 1;
}
