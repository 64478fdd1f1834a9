/* Locations inside string literals, found by re-interpreting a literal's
   spelling with a preprocessor reader.  */

#ifndef DROM_STRING_LOCATIONS_H
#define DROM_STRING_LOCATIONS_H

#include "dromlib.h"
#include "input.h"

/* The location of the bytes CARET_IDX, START_IDX to END_IDX of the
   interpreted string literal of kind TYPE at STRLOC (with the tokens that
   CONCATS records for it, when given), found by re-interpreting the
   literal's spelling with PFILE.  Null on success with *OUT_LOC set;
   otherwise a text saying why the location cannot be given.  */
extern const char *get_location_within_string (cpp_reader *pfile,
					       string_concat_db *concats,
					       location_t strloc,
					       enum cpp_ttype type,
					       int caret_idx, int start_idx,
					       int end_idx,
					       location_t *out_loc);

#endif /* DROM_STRING_LOCATIONS_H */
