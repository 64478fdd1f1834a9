/* Location expansion and the source-file cache.  */

#ifndef QEL_INPUT_H
#define QEL_INPUT_H

#include "line-map.h"

/* The current input location; nothing sets it in programs without a
   line table, so it stays the unknown location.  */
extern location_t input_location;

/* Expansion of LOC at its outermost macro expansion point.  */
extern expanded_location expand_location (location_t loc);

/* Expansion of LOC at its spelling point, for ASPECT.  */
extern expanded_location
expand_location_to_spelling_point (location_t loc,
				   enum location_aspect aspect
				     = LOCATION_ASPECT_CARET);

/* Closes every file of the source-file cache and forgets the cache.  */
extern void diagnostic_file_cache_fini (void);

#endif /* QEL_INPUT_H */
