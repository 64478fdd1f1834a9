/* Source locations: the location_t encoding, the line table that turns
   locations back into files, lines and columns, and rich locations (a
   primary location with further ranges and fix-it hints).

   The line-table operations are provided by line-map.cc and the rich
   location operations by rich-location.cc.  */

#ifndef QEL_LINE_MAP_H
#define QEL_LINE_MAP_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "libquarn.h"

/* A 32-bit source location.  0 is the unknown location, 1 the built-in
   location; locations with the top bit set index the ad-hoc table.  */
typedef unsigned int location_t;

/* A line number.  */
typedef unsigned int linenum_type;

#define UNKNOWN_LOCATION ((location_t) 0)
#define BUILTINS_LOCATION ((location_t) 1)
#define RESERVED_LOCATION_COUNT 2

#define LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES 0x50000000
#define LINE_MAP_MAX_LOCATION_WITH_COLS 0x60000000
#define LINE_MAP_MAX_LOCATION 0x70000000
#define LINE_MAP_MAX_COLUMN_NUMBER (1U << 12)
#define MAX_LOCATION_T 0x7FFFFFFF

/* Whether LOC indexes the ad-hoc table.  */
inline bool
IS_ADHOC_LOC (location_t loc)
{
  return (loc & ~(location_t) MAX_LOCATION_T) != 0;
}

/* Why an ordinary map was added.  */
enum lc_reason
{
  LC_ENTER = 0,
  LC_LEAVE,
  LC_RENAME,
  LC_RENAME_VERBATIM,
  LC_ENTER_MACRO,
  LC_HWM
};

/* How a location produced by macro expansion is resolved.  */
enum location_resolution_kind
{
  LRK_MACRO_EXPANSION_POINT,
  LRK_SPELLING_LOCATION,
  LRK_MACRO_DEFINITION_LOCATION
};

/* Which point of a range a location expansion reports.  */
enum location_aspect
{
  LOCATION_ASPECT_CARET,
  LOCATION_ASPECT_START,
  LOCATION_ASPECT_FINISH
};

/* A range of source: its first and last location.  */
struct source_range
{
  location_t m_start;
  location_t m_finish;

  static source_range
  from_location (location_t loc)
  {
    source_range result;
    result.m_start = loc;
    result.m_finish = loc;
    return result;
  }

  static source_range
  from_locations (location_t start, location_t finish)
  {
    source_range result;
    result.m_start = start;
    result.m_finish = finish;
    return result;
  }
};

/* A location turned into file, line and column.  */
struct expanded_location
{
  /* The file name, or null for the unknown location.  */
  const char *file;
  int line;
  int column;
  /* Client data carried by an ad-hoc location.  */
  void *data;
  /* In a system header.  */
  bool sysp;
};

/* The start of every map.  */
struct line_map
{
  location_t start_location;
};

/* A map of locations to lines and columns of one file.  A location LOC
   of the map encodes line ((LOC - start) >> m_column_and_range_bits)
   + to_line and, in the bits below, a column shifted by m_range_bits and
   a packed range in the low m_range_bits bits.  */
struct line_map_ordinary : public line_map
{
  unsigned int reason : 8;
  unsigned char sysp;
  unsigned int m_column_and_range_bits : 8;
  unsigned int m_range_bits : 8;
  const char *to_file;
  linenum_type to_line;
  /* Where in the includer the file was entered, 0 for the main file.  A
     map added at 0 after location space ran out, entered from another
     such map, has no location to name: it holds LINE_MAP_MAX_LOCATION +
     the index of its includer's map instead (see
     linemap_included_from_linemap).  */
  location_t included_from;
};

struct cpp_hashnode;

/* A map of the locations of the tokens of one macro expansion: token I
   has location start_location + I.  */
struct line_map_macro : public line_map
{
  unsigned int n_tokens;
  cpp_hashnode *macro;
  /* 2 * n_tokens locations: element 2I is where token I was spelt,
     element 2I + 1 where it stands in the macro's definition.  */
  location_t *macro_locations;
  /* Where the macro's name stood when it was invoked.  */
  location_t expansion;
};

/* One record of the ad-hoc table: a location with a range and client
   data.  */
struct location_adhoc_data
{
  location_t locus;
  source_range src_range;
  void *data;
};

struct htab;

/* The ad-hoc table: records in DATA, found through HTAB.  */
struct location_adhoc_data_map
{
  struct htab *htab;
  unsigned int curr_loc;
  unsigned int allocated;
  location_adhoc_data *data;
};

struct maps_info_ordinary
{
  line_map_ordinary *maps;
  unsigned int allocated;
  unsigned int used;
  /* Index of the map that the last lookup found.  */
  unsigned int cache;
};

struct maps_info_macro
{
  line_map_macro *maps;
  unsigned int allocated;
  unsigned int used;
  unsigned int cache;
};

/* Moves a block to a new size (the block may be null).  */
typedef void *(*line_map_realloc) (void *, size_t);
/* The byte size that the allocator really provides for a request.  */
typedef size_t (*line_map_round_alloc_size_func) (size_t);

/* The line table.  Ordinary maps lie in increasing order of start
   location, macro maps in decreasing order.  */
struct line_maps
{
  ~line_maps ();

  maps_info_ordinary info_ordinary;
  maps_info_macro info_macro;
  /* Files entered and not yet left.  */
  unsigned int depth;
  /* Report every entered file on standard error.  */
  bool trace_includes;
  location_t highest_location;
  /* Location of column 0 of the current line.  */
  location_t highest_line;
  /* Columns the current line can hold (a power of two), 0 without
     columns.  */
  unsigned int max_column_hint;
  line_map_realloc reallocator;
  line_map_round_alloc_size_func round_alloc_size;
  struct location_adhoc_data_map location_adhoc_data_map;
  location_t builtin_location;
  bool seen_line_directive;
  unsigned int default_range_bits;
  unsigned int num_optimized_ranges;
  unsigned int num_unoptimized_ranges;
  /* The start of the current line got no location (location space is
     used up): its columns get none either, while highest_line stays at
     the last line that has one.  */
  bool current_line_unknown;
};

/* Sizes and counts of a line table (linemap_get_statistics).  */
struct linemap_stats
{
  long num_ordinary_maps_allocated;
  long num_ordinary_maps_used;
  long ordinary_maps_allocated_size;
  long ordinary_maps_used_size;
  long num_expanded_macros;
  long num_macro_tokens;
  long num_macro_maps_used;
  long macro_maps_allocated_size;
  long macro_maps_used_size;
  long macro_maps_locations_size;
  long duplicated_macro_maps_locations_size;
  long adhoc_table_size;
  long adhoc_table_entries_used;
};

/* The current line table; null while no table has been made.  */
extern line_maps *line_table;

/* ---- Map accessors ---- */

inline location_t
MAP_START_LOCATION (const line_map *map)
{
  return map->start_location;
}

/* Line of LOC within the ordinary map MAP.  */
inline linenum_type
SOURCE_LINE (const line_map_ordinary *map, location_t loc)
{
  return ((loc - map->start_location) >> map->m_column_and_range_bits)
	 + map->to_line;
}

/* Column of LOC within the ordinary map MAP.  */
inline unsigned int
SOURCE_COLUMN (const line_map_ordinary *map, location_t loc)
{
  return ((loc - map->start_location)
	  & ((1U << map->m_column_and_range_bits) - 1))
	 >> map->m_range_bits;
}

/* Location in the includer from which MAP's file was entered.  */
inline location_t
linemap_included_from (const line_map_ordinary *map)
{
  return map->included_from;
}

/* Whether MAP belongs to the main file.  */
inline bool
MAIN_FILE_P (const line_map_ordinary *map)
{
  return map->included_from == 0;
}

/* File name, first line and system-header flag of MAP.  */
inline const char *
LINEMAP_FILE (const line_map_ordinary *map)
{
  return map->to_file;
}

inline linenum_type
LINEMAP_LINE (const line_map_ordinary *map)
{
  return map->to_line;
}

inline unsigned char
LINEMAP_SYSP (const line_map_ordinary *map)
{
  return map->sysp;
}

inline const char *
ORDINARY_MAP_FILE_NAME (const line_map_ordinary *map)
{
  return map->to_file;
}

inline linenum_type
ORDINARY_MAP_STARTING_LINE_NUMBER (const line_map_ordinary *map)
{
  return map->to_line;
}

inline bool
ORDINARY_MAP_IN_SYSTEM_HEADER_P (const line_map_ordinary *map)
{
  return map->sysp != 0;
}

/* Effective column bits of MAP (without its range bits).  */
inline unsigned int
ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (const line_map_ordinary *map)
{
  return map->m_column_and_range_bits - map->m_range_bits;
}

inline cpp_hashnode *
MACRO_MAP_MACRO (const line_map_macro *map)
{
  return map->macro;
}

inline unsigned int
MACRO_MAP_NUM_MACRO_TOKENS (const line_map_macro *map)
{
  return map->n_tokens;
}

inline location_t *
MACRO_MAP_LOCATIONS (const line_map_macro *map)
{
  return map->macro_locations;
}

inline location_t
MACRO_MAP_EXPANSION_POINT_LOCATION (const line_map_macro *map)
{
  return map->expansion;
}

/* Whether MAP is a macro map (non-null, starting at or above
   LINE_MAP_MAX_LOCATION).  */
extern bool linemap_macro_expansion_map_p (const line_map *map);

/* MAP as an ordinary or a macro map (the caller knows which).  */
inline const line_map_ordinary *
linemap_check_ordinary (const line_map *map)
{
  return static_cast<const line_map_ordinary *> (map);
}

inline line_map_ordinary *
linemap_check_ordinary (line_map *map)
{
  return static_cast<line_map_ordinary *> (map);
}

inline const line_map_macro *
linemap_check_macro (const line_map *map)
{
  return static_cast<const line_map_macro *> (map);
}

inline line_map_macro *
linemap_check_macro (line_map *map)
{
  return static_cast<line_map_macro *> (map);
}

/* ---- Table accessors ---- */

inline unsigned int
LINEMAPS_ORDINARY_USED (const line_maps *set)
{
  return set->info_ordinary.used;
}

inline unsigned int
LINEMAPS_ORDINARY_ALLOCATED (const line_maps *set)
{
  return set->info_ordinary.allocated;
}

inline unsigned int
LINEMAPS_MACRO_USED (const line_maps *set)
{
  return set->info_macro.used;
}

inline unsigned int
LINEMAPS_MACRO_ALLOCATED (const line_maps *set)
{
  return set->info_macro.allocated;
}

inline line_map_ordinary *
LINEMAPS_ORDINARY_MAP_AT (const line_maps *set, int index)
{
  return &set->info_ordinary.maps[index];
}

inline line_map_macro *
LINEMAPS_MACRO_MAP_AT (const line_maps *set, int index)
{
  return &set->info_macro.maps[index];
}

/* The last ordinary map, or null without one.  */
inline line_map_ordinary *
LINEMAPS_LAST_ORDINARY_MAP (const line_maps *set)
{
  return set->info_ordinary.used
	 ? &set->info_ordinary.maps[set->info_ordinary.used - 1] : nullptr;
}

/* The last (lowest) macro map, or null without one.  */
inline line_map_macro *
LINEMAPS_LAST_MACRO_MAP (const line_maps *set)
{
  return set->info_macro.used
	 ? &set->info_macro.maps[set->info_macro.used - 1] : nullptr;
}

/* The start of the last macro map, or MAX_LOCATION_T + 1 without one:
   every location at or above it is a macro location.  */
inline location_t
LINEMAPS_MACRO_LOWEST_LOCATION (const line_maps *set)
{
  return set->info_macro.used
	 ? set->info_macro.maps[set->info_macro.used - 1].start_location
	 : (location_t) MAX_LOCATION_T + 1;
}

/* ---- Building the table ---- */

/* Clears SET and makes its ad-hoc table; BUILTIN_LOCATION is kept for
   the client.  */
extern void linemap_init (line_maps *set, location_t builtin_location);

/* Adds an ordinary map for REASON starting at TO_LINE of TO_FILE (null
   when leaving: the includer's name and line are resumed).  Returns the
   new map, or null when the main file is left with a null name.  */
extern const line_map_ordinary *linemap_add (line_maps *set,
					     enum lc_reason reason,
					     unsigned int sysp,
					     const char *to_file,
					     linenum_type to_line);

/* Starts line TO_LINE with room for MAX_COLUMN_HINT columns; returns the
   location of its column 0, or 0 when location space is exhausted.  */
extern location_t linemap_line_start (line_maps *set, linenum_type to_line,
				      unsigned int max_column_hint);

/* The location of column TO_COLUMN on the current line.  */
extern location_t linemap_position_for_column (line_maps *set,
					       unsigned int to_column);

/* The location of line LINE, column COLUMN in the ordinary map MAP.  */
extern location_t
linemap_position_for_line_and_column (line_maps *set,
				      const line_map_ordinary *map,
				      linenum_type line, unsigned int column);

/* A new macro map for NUM_TOKENS tokens of an expansion of MACRO at
   EXPANSION, or null when macro location space is exhausted.  */
extern const line_map_macro *linemap_enter_macro (line_maps *set,
						  cpp_hashnode *macro,
						  location_t expansion,
						  unsigned int num_tokens);

/* Records token TOKEN_NO of MAP as spelt at ORIG_LOC and standing for
   ORIG_PARM_REPLACEMENT_LOC of the definition; returns its location.  */
extern location_t linemap_add_macro_token (const line_map_macro *map,
					   unsigned int token_no,
					   location_t orig_loc,
					   location_t orig_parm_replacement_loc);

/* One location carrying LOCUS, SRC_RANGE and DATA: a packed range when
   it fits, else an ad-hoc location.  */
extern location_t get_combined_adhoc_loc (line_maps *set, location_t locus,
					  source_range src_range, void *data);

inline location_t
COMBINE_LOCATION_DATA (line_maps *set, location_t loc,
		       source_range src_range, void *block)
{
  return get_combined_adhoc_loc (set, loc, src_range, block);
}

/* linemap_line_start for the line after the current one with no column
   hint, the common case inline: the current layout carries on and the
   line is one step further.  */
inline __attribute__ ((always_inline)) location_t
linemap_next_line_inline (line_maps *set)
{
  unsigned int used = set->info_ordinary.used;
  if (used == 0)
    return 0;
  const line_map_ordinary *map = &set->info_ordinary.maps[used - 1];
  unsigned int bits = map->m_column_and_range_bits;
  location_t highest = set->highest_location;
  /* Wide column layouts shrink back at a line start, and high locations
     change layout: those take the full path.  */
  if (bits - map->m_range_bits < 10
      && highest <= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES)
    {
      uint64_t r = (uint64_t) set->highest_line + ((uint64_t) 1 << bits);
      if (r < LINE_MAP_MAX_LOCATION)
	{
	  set->highest_line = (location_t) r;
	  if (r > highest)
	    set->highest_location = (location_t) r;
	  set->current_line_unknown = false;
	  return (location_t) r;
	}
    }
  return linemap_line_start (set, SOURCE_LINE (map, set->highest_line) + 1,
			     0);
}

/* linemap_position_for_column with the common case inline: a column
   that fits the current line's layout is an addition, with no call.  */
inline __attribute__ ((always_inline)) location_t
linemap_position_for_column_inline (line_maps *set, unsigned int to_column)
{
  if (to_column < set->max_column_hint && set->info_ordinary.used != 0
      && !set->current_line_unknown)
    {
      const line_map_ordinary *map
	= &set->info_ordinary.maps[set->info_ordinary.used - 1];
      location_t r = set->highest_line + (to_column << map->m_range_bits);
      if (r >= set->highest_location)
	set->highest_location = r;
      return r;
    }
  return linemap_position_for_column (set, to_column);
}

/* START with the range START..FINISH packed into its range bits, when
   MAP (the last ordinary map) holds START and the range is short enough;
   else START combined with the range through the ad-hoc table.  Macro
   maps never reach below LINE_MAP_MAX_LOCATION, so a finish under it
   needs no look at them.  */
inline __attribute__ ((always_inline)) location_t
linemap_pack_or_combine_range (line_maps *set, const line_map_ordinary *map,
			       location_t start, location_t finish)
{
  if (start >= map->start_location && start >= RESERVED_LOCATION_COUNT
      && finish >= start
      && start < LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES
      && (finish < LINE_MAP_MAX_LOCATION
	  || finish < LINEMAPS_MACRO_LOWEST_LOCATION (set)))
    {
      unsigned int range_bits = map->m_range_bits;
      location_t packed = (finish - start) >> range_bits;
      if (packed < (1U << range_bits))
	{
	  set->num_optimized_ranges++;
	  return start | packed;
	}
    }
  source_range range;
  range.m_start = start;
  range.m_finish = finish;
  return get_combined_adhoc_loc (set, start, range, nullptr);
}

/* START carrying the range START..FINISH, as COMBINE_LOCATION_DATA with
   no data gives it.  The common case, a range in the last ordinary map
   short enough to pack into START's range bits, is done inline; anything
   else takes the full path.  */
inline __attribute__ ((always_inline)) location_t
linemap_combine_range_inline (line_maps *set, location_t start,
			      location_t finish)
{
  unsigned int used = set->info_ordinary.used;
  if (used == 0)
    {
      source_range range;
      range.m_start = start;
      range.m_finish = finish;
      return get_combined_adhoc_loc (set, start, range, nullptr);
    }
  /* The last map holds every location from its start up: the one a
     lookup of START would find.  */
  return linemap_pack_or_combine_range (set, &set->info_ordinary.maps[used - 1],
					start, finish);
}

/* The location of column TO_COLUMN on the current line taken as the
   finish of a range from START, combined with START: what
   linemap_position_for_column followed by linemap_combine_range_inline
   gives, in one step for a column that fits the current line.  */
inline __attribute__ ((always_inline)) location_t
linemap_range_to_column_inline (line_maps *set, location_t start,
				unsigned int to_column)
{
  unsigned int used = set->info_ordinary.used;
  if (used != 0 && to_column < set->max_column_hint)
    {
      const line_map_ordinary *map = &set->info_ordinary.maps[used - 1];
      location_t finish
	= set->highest_line + (to_column << map->m_range_bits);
      if (finish >= set->highest_location)
	set->highest_location = finish;
      return linemap_pack_or_combine_range (set, map, start, finish);
    }
  location_t finish = linemap_position_for_column (set, to_column);
  return linemap_combine_range_inline (set, start, finish);
}

/* Makes a new ad-hoc hash over the records of SET (after the records
   were moved, e.g. restored from a file).  */
extern void rebuild_location_adhoc_htab (line_maps *set);

/* Hash call-backs of the ad-hoc table.  */
extern unsigned int location_adhoc_data_hash (const void *l);
extern int location_adhoc_data_eq (const void *l1, const void *l2);
extern int location_adhoc_data_update (void **slot, void *data);

/* ---- Queries ---- */

/* The ordinary or macro map that holds LOCATION, or null.  */
extern const line_map *linemap_lookup (line_maps *set, location_t location);

/* The ordinary map of the includer of MAP, or null for the main file.  */
extern const line_map_ordinary *
linemap_included_from_linemap (line_maps *set, const line_map_ordinary *map);

/* Whether SET has ever had a macro map array.  */
extern bool linemap_tracks_macro_expansion_locs_p (line_maps *set);

/* Whether LOCATION is a macro location.  */
extern bool linemap_location_from_macro_expansion_p (const line_maps *set,
						     location_t location);

/* The locus and the data of the ad-hoc location LOC.  */
extern location_t get_location_from_adhoc_loc (const line_maps *set,
						location_t loc);
extern void *get_data_from_adhoc_loc (const line_maps *set, location_t loc);

/* The range that LOC carries (LOC to LOC when it carries none).  */
extern source_range get_range_from_loc (line_maps *set, location_t loc);

/* Whether LOC carries no range.  */
extern bool pure_location_p (line_maps *set, location_t loc);

/* LOC reduced and without its packed range.  */
extern location_t get_pure_location (line_maps *set, location_t loc);

/* ---- Resolution, ordering and expansion ---- */

/* LOC moved OFFSET columns right, or LOC when that cannot be encoded.  */
extern location_t linemap_position_for_loc_and_offset (line_maps *set,
						       location_t loc,
						       unsigned int offset);

/* Reports every file of the include chain that was entered and not
   left.  */
extern void linemap_check_files_exited (line_maps *set);

/* Whether the token at LOC comes from the body of a macro definition.  */
extern bool linemap_location_from_macro_definition_p (line_maps *set,
						      location_t loc);

/* Whether LOC, or the place it was spelt or expanded, lies in a system
   header.  */
extern bool linemap_location_in_system_header_p (line_maps *set,
						 location_t loc);

/* The highest location of the last map of FILE_NAME in *LOC; false when
   no map names the file.  */
extern bool linemap_get_file_highest_location (line_maps *set,
					       const char *file_name,
					       location_t *loc);

/* LOC resolved as KIND asks; *MAP (when MAP is not null) receives the
   ordinary map holding the result, or null.  */
extern location_t linemap_resolve_location (line_maps *set, location_t loc,
					    enum location_resolution_kind kind,
					    const line_map_ordinary **map);

/* One step outward from LOC in the macro map *MAP; *MAP receives the map
   of the result.  */
extern location_t linemap_unwind_toward_expansion (line_maps *set,
						   location_t loc,
						   const line_map **map);

/* The first location outward from LOC whose spelling is a real location
   outside system headers; *MAP (when given) receives its map.  */
extern location_t linemap_unwind_to_first_non_reserved_loc (line_maps *set,
							    location_t loc,
							    const line_map **map);

/* Where the token at LOCATION of the macro map MAP was spelt.  */
extern location_t
linemap_macro_map_loc_unwind_toward_spelling (line_maps *set,
					      const line_map_macro *map,
					      location_t location);

/* Line and file name of the outermost expansion point of LOCATION.  */
extern int linemap_get_expansion_line (line_maps *set, location_t location);
extern const char *linemap_get_expansion_filename (line_maps *set,
						   location_t location);

/* The name of the macro of MACRO_MAP.  */
extern const char *linemap_map_get_macro_name (const line_map_macro *macro_map);

/* Negative, zero or positive as POST lies before, at or after PRE.  */
extern int linemap_compare_locations (line_maps *set, location_t pre,
				      location_t post);

/* Whether PRE lies before or at POST.  */
inline bool
linemap_location_before_p (line_maps *set, location_t pre, location_t post)
{
  return linemap_compare_locations (set, pre, post) >= 0;
}

/* File, line, column, data and system-header flag of LOC in MAP.  */
extern expanded_location linemap_expand_location (line_maps *set,
						  const line_map *map,
						  location_t loc);

/* Expansion of LOC at its spelling point, for ASPECT (source-file cache
   and location expansion module).  */
extern expanded_location
linemap_client_expand_location_to_spelling_point (location_t loc,
						  enum location_aspect aspect);

/* ---- Dumps and statistics ---- */

/* Prints map IX (a macro map when IS_MACRO) to STREAM (standard error
   when null).  */
extern void linemap_dump (FILE *stream, line_maps *set, unsigned int ix,
			  bool is_macro);

/* Prints LOC resolved into its map, on one line without a newline.  */
extern void linemap_dump_location (line_maps *set, location_t loc,
				   FILE *stream);

/* Prints the table's counts and its first NUM_ORDINARY ordinary and
   NUM_MACRO macro maps.  */
extern void line_table_dump (FILE *stream, line_maps *set,
			     unsigned int num_ordinary,
			     unsigned int num_macro);

/* Fills *S with the sizes and counts of SET.  */
extern void linemap_get_statistics (line_maps *set, linemap_stats *s);

/* Macro contexts popped and tokens pushed by the preprocessor's macro
   expansions, which count them here for the statistics.  */
extern unsigned num_expanded_macros_counter;
extern unsigned num_macro_tokens_counter;

/* ---- Rich locations ---- */

/* How a range of a rich location is displayed.  */
enum range_display_kind
{
  SHOW_RANGE_WITH_CARET,
  SHOW_RANGE_WITHOUT_CARET,
  SHOW_LINES_WITHOUT_RANGE
};

/* The text of a range label; when M_CALLER_OWNED the receiver frees the
   buffer (maybe_free) once done with it.  */
struct label_text
{
  char *m_buffer;
  bool m_caller_owned;

  void maybe_free ()
  {
    if (m_caller_owned)
      free (m_buffer);
  }
};

/* The label of a range.  */
class range_label
{
public:
  virtual ~range_label () {}
  virtual label_text get_text (unsigned range_idx) const = 0;
};

/* A label with one fixed text for any range.  */
class text_range_label : public range_label
{
public:
  explicit text_range_label (const char *text) : m_text (text) {}

  label_text get_text (unsigned) const override
  {
    label_text result;
    result.m_buffer = const_cast<char *> (m_text);
    result.m_caller_owned = false;
    return result;
  }

private:
  const char *m_text;
};

/* One range of a rich location.  */
struct location_range
{
  location_t m_loc;
  enum range_display_kind m_range_display_kind;
  const range_label *m_label;
};

/* A vector with NUM_EMBEDDED elements in place and the rest on the
   heap.  */
template <typename T, int NUM_EMBEDDED>
class semi_embedded_vec
{
public:
  semi_embedded_vec () : m_num (0), m_alloc (0), m_extra (nullptr) {}
  ~semi_embedded_vec ();
  semi_embedded_vec (const semi_embedded_vec &) = delete;
  semi_embedded_vec &operator= (const semi_embedded_vec &) = delete;

  int count () const { return m_num; }
  T &operator[] (int idx);
  const T &operator[] (int idx) const;
  void push (const T &value);
  void truncate (int len) { m_num = len; }

private:
  int m_num;
  T m_embedded[NUM_EMBEDDED];
  int m_alloc;
  T *m_extra;
};

/* A suggested edit of the source: replace [start, next) by the text
   (an insertion when start and next are equal).  */
class fixit_hint
{
public:
  fixit_hint (location_t start, location_t next_loc, const char *new_content);
  ~fixit_hint ();
  fixit_hint (const fixit_hint &) = delete;
  fixit_hint &operator= (const fixit_hint &) = delete;

  /* Whether the hint touches line LINE of FILE (the same name pointer).  */
  bool affects_line_p (const char *file, int line) const;
  location_t get_start_loc () const { return m_start; }
  location_t get_next_loc () const { return m_next_loc; }
  /* Extends the hint by [START, NEXT_LOC) -> NEW_CONTENT when START is
     where it ends.  */
  bool maybe_append (location_t start, location_t next_loc,
		     const char *new_content);
  const char *get_string () const { return m_bytes; }
  size_t get_length () const { return m_len; }
  bool insertion_p () const { return m_start == m_next_loc; }
  bool ends_with_newline_p () const;

private:
  location_t m_start;
  location_t m_next_loc;
  char *m_bytes;
  size_t m_len;
};

/* A primary location with further ranges and fix-it hints: what one
   diagnostic says about the source.  */
class rich_location
{
public:
  static const int STATICALLY_ALLOCATED_RANGES = 3;
  static const int MAX_STATIC_FIXIT_HINTS = 2;

  rich_location (line_maps *set, location_t loc,
		 const range_label *label = nullptr);
  ~rich_location ();
  rich_location (const rich_location &) = delete;
  rich_location &operator= (const rich_location &) = delete;

  /* Ranges.  */
  location_t get_loc () const { return get_loc (0); }
  location_t get_loc (unsigned int idx) const;
  unsigned int get_num_locations () const { return m_ranges.count (); }
  const location_range *get_range (unsigned int idx) const;
  location_range *get_range (unsigned int idx);

  void add_range (location_t loc, enum range_display_kind range_display_kind
				    = SHOW_RANGE_WITHOUT_CARET,
		  const range_label *label = nullptr);
  void set_range (unsigned int idx, location_t loc,
		  enum range_display_kind range_display_kind);

  expanded_location get_expanded_location (unsigned int idx);
  void override_column (int column);

  /* Fix-it hints.  Each request that cannot be shown or applied reliably
     drops every hint and makes the location refuse all later ones.  */
  void add_fixit_insert_before (const char *new_content);
  void add_fixit_insert_before (location_t where, const char *new_content);
  void add_fixit_insert_after (const char *new_content);
  void add_fixit_insert_after (location_t where, const char *new_content);
  void add_fixit_remove ();
  void add_fixit_remove (location_t where);
  void add_fixit_remove (source_range src_range);
  void add_fixit_replace (const char *new_content);
  void add_fixit_replace (location_t where, const char *new_content);
  void add_fixit_replace (source_range src_range, const char *new_content);

  unsigned int get_num_fixit_hints () const { return m_fixit_hints.count (); }
  fixit_hint *get_fixit_hint (int idx) const { return m_fixit_hints[idx]; }
  fixit_hint *get_last_fixit_hint () const;
  bool seen_impossible_fixit_p () const { return m_seen_impossible_fixit; }

  /* Whether fix-its are refused, refusing them from now on when LOC
     cannot carry one.  */
  bool reject_impossible_fixit (location_t where);
  void stop_supporting_fixits ();

  void fixits_cannot_be_auto_applied ()
  {
    m_fixits_cannot_be_auto_applied = true;
  }
  bool fixits_can_be_auto_applied_p () const
  {
    return !m_fixits_cannot_be_auto_applied;
  }

private:
  void maybe_add_fixit (location_t start, location_t next_loc,
			const char *new_content);

protected:
  line_maps *m_line_table;
  semi_embedded_vec<location_range, STATICALLY_ALLOCATED_RANGES> m_ranges;
  int m_column_override;
  bool m_have_expanded_location;
  expanded_location m_expanded_location;
  semi_embedded_vec<fixit_hint *, MAX_STATIC_FIXIT_HINTS> m_fixit_hints;
  bool m_seen_impossible_fixit;
  bool m_fixits_cannot_be_auto_applied;
};

/* ---- semi_embedded_vec ---- */

template <typename T, int NUM_EMBEDDED>
semi_embedded_vec<T, NUM_EMBEDDED>::~semi_embedded_vec ()
{
  free (m_extra);
}

template <typename T, int NUM_EMBEDDED>
T &
semi_embedded_vec<T, NUM_EMBEDDED>::operator[] (int idx)
{
  return idx < NUM_EMBEDDED ? m_embedded[idx] : m_extra[idx - NUM_EMBEDDED];
}

template <typename T, int NUM_EMBEDDED>
const T &
semi_embedded_vec<T, NUM_EMBEDDED>::operator[] (int idx) const
{
  return idx < NUM_EMBEDDED ? m_embedded[idx] : m_extra[idx - NUM_EMBEDDED];
}

template <typename T, int NUM_EMBEDDED>
void
semi_embedded_vec<T, NUM_EMBEDDED>::push (const T &value)
{
  int idx = m_num++;
  if (idx < NUM_EMBEDDED)
    {
      m_embedded[idx] = value;
      return;
    }
  int extra_idx = idx - NUM_EMBEDDED;
  if (m_extra == nullptr)
    {
      m_alloc = 16;
      m_extra = (T *) xmalloc (m_alloc * sizeof (T));
    }
  else if (extra_idx >= m_alloc)
    {
      m_alloc *= 2;
      m_extra = (T *) xrealloc (m_extra, m_alloc * sizeof (T));
    }
  m_extra[extra_idx] = value;
}

#endif /* QEL_LINE_MAP_H */
