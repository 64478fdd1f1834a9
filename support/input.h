/* Location expansion, the source-file cache, dumps of the line table and
   locations inside string literals.  */

#ifndef QEL_INPUT_H
#define QEL_INPUT_H

#include <stddef.h>
#include <stdio.h>

#include "hash-map.h"
#include "line-map.h"

/* The current input location; nothing sets it in programs without a
   line table, so it stays the unknown location.  */
extern location_t input_location;

/* ---- Expansion ---- */

/* Expansion of LOC at its outermost macro expansion point.  */
extern expanded_location expand_location (location_t loc);

/* Expansion of LOC at its spelling point, for ASPECT.  */
extern expanded_location
expand_location_to_spelling_point (location_t loc,
				   enum location_aspect aspect
				     = LOCATION_ASPECT_CARET);

/* LOC resolved to its outermost macro expansion point.  */
extern location_t expansion_point_location (location_t loc);

/* That expansion point when LOC lies in a system header, else LOC.  */
extern location_t expansion_point_location_if_in_system_header (location_t loc);

/* Whether LOC was spelt at the built-in location.  */
extern bool is_location_from_builtin_token (location_t loc);

#define LOCATION_FILE(LOC) ((expand_location (LOC)).file)
#define LOCATION_LINE(LOC) ((expand_location (LOC)).line)
#define LOCATION_COLUMN(LOC) ((expand_location (LOC)).column)

/* Whether LOC lies in a system header.  */
inline bool
in_system_header_at (location_t loc)
{
  return linemap_location_in_system_header_p (line_table, loc);
}

/* Whether LOC comes from a macro expansion.  */
inline bool
from_macro_expansion_at (location_t loc)
{
  return linemap_location_from_macro_expansion_p (line_table, loc);
}

/* The start and the finish of the range that LOC carries.  */
inline location_t
get_start (location_t loc)
{
  return get_range_from_loc (line_table, loc).m_start;
}

inline location_t
get_finish (location_t loc)
{
  return get_range_from_loc (line_table, loc).m_finish;
}

/* A location with caret CARET ranging from the start of START's range to
   the finish of FINISH's range.  */
extern location_t make_location (location_t caret, location_t start,
				 location_t finish);

/* A location with caret CARET and range SRC_RANGE.  */
extern location_t make_location (location_t caret, source_range src_range);

/* ---- Source lines ---- */

/* A view of bytes that need not end with a NUL.  */
class char_span
{
public:
  char_span (const char *ptr, size_t n_elts) : m_ptr (ptr), m_n_elts (n_elts)
  {
  }

  /* True when the span points somewhere.  */
  explicit operator bool () const { return m_ptr != nullptr; }

  size_t length () const { return m_n_elts; }
  const char *get_buffer () const { return m_ptr; }

  char operator[] (int idx) const { return m_ptr[idx]; }

  /* COUNT bytes from OFFSET (the caller keeps within the span).  */
  char_span subspan (int offset, int n_elts) const
  {
    return char_span (m_ptr + offset, n_elts);
  }

  /* A NUL-terminated heap copy of the bytes.  */
  char *xstrdup () const;

private:
  const char *m_ptr;
  size_t m_n_elts;
};

/* Line LINE of FILE_PATH without its newline; an empty span for line 0,
   an unreadable file or a line past the end.  The bytes stay valid until
   the next call into the cache.  */
extern char_span location_get_source_line (const char *file_path, int line);

/* Whether the line of FILE_PATH returned last (by a request that did not
   fail) ends the file without a newline; true before any line was
   returned, false when the file cannot be opened.  */
extern bool location_missing_trailing_newline (const char *file_path);

/* Empties the cache entry of FILE_PATH, if there is one.  */
extern void diagnostics_file_cache_forcibly_evict_file (const char *file_path);

/* Closes every file of the source-file cache and forgets the cache.  */
extern void diagnostic_file_cache_fini (void);

/* The number of lines that the source-file cache has scanned in its
   buffers since the program started (each line found, whether returned
   or skipped on the way): a measure of its work for tests and
   benchmarks.  */
extern size_t diagnostic_file_cache_lines_scanned (void);

/* ---- Dumps ---- */

/* Statistics of line_table on standard error.  */
extern void dump_line_table_statistics (void);

/* A map-by-map listing of the location space of line_table.  */
extern void dump_location_info (FILE *stream);

/* ---- String literals ---- */

/* The locations of the tokens of one concatenated string literal.  */
struct string_concat
{
  string_concat (int num, location_t *locs);

  int m_num;
  location_t *m_locs;
};

/* The concatenations seen, keyed by the start of the first token's
   spelling range.  */
class string_concat_db
{
public:
  string_concat_db ();
  ~string_concat_db ();
  string_concat_db (const string_concat_db &) = delete;
  string_concat_db &operator= (const string_concat_db &) = delete;

  /* Records the NUM token locations LOCS (first token first), replacing
     an earlier record with the same key.  */
  void record_string_concatenation (int num, location_t *locs);

  /* The record for LOC in *OUT_NUM and *OUT_LOCS; false when none.  */
  bool get_string_concatenation (location_t loc, int *out_num,
				 location_t **out_locs);

private:
  static location_t get_key_loc (location_t loc);

  /* Key location -> concatenation; 0 marks an empty slot.  */
  hash_map<location_t, string_concat *, int_hash<location_t, 0, 1> > m_table;
};

#endif /* QEL_INPUT_H */
