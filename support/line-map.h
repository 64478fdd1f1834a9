/* Source locations: the location_t encoding, the line table that turns
   locations back into files, lines and columns, and rich locations (a
   primary location with further ranges and fix-it hints).

   The line-table operations are provided by line-map.cc and the rich
   location operations by rich-location.cc.  Both modules currently hold
   only what a program without a line table needs: every query answers
   as for an unknown location.  */

#ifndef QEL_LINE_MAP_H
#define QEL_LINE_MAP_H

#include <stddef.h>
#include <stdint.h>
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

/* A map of locations to lines and columns of one file.  */
struct line_map_ordinary : public line_map
{
  unsigned int reason : 8;
  unsigned char sysp;
  unsigned int m_column_and_range_bits : 8;
  unsigned int m_range_bits : 8;
  const char *to_file;
  linenum_type to_line;
  location_t included_from;
};

struct cpp_hashnode;

/* A map of the locations of the tokens of one macro expansion.  */
struct line_map_macro : public line_map
{
  unsigned int n_tokens;
  cpp_hashnode *macro;
  location_t *macro_locations;
  location_t expansion;
};

/* One record of the ad-hoc table.  */
struct location_adhoc_data
{
  location_t locus;
  source_range src_range;
  void *data;
};

struct htab;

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
  unsigned int cache;
};

struct maps_info_macro
{
  line_map_macro *maps;
  unsigned int allocated;
  unsigned int used;
  unsigned int cache;
};

typedef void *(*line_map_realloc) (void *, size_t);
typedef size_t (*line_map_round_alloc_size_func) (size_t);

/* The line table.  */
struct line_maps
{
  maps_info_ordinary info_ordinary;
  maps_info_macro info_macro;
  unsigned int depth;
  bool trace_includes;
  location_t highest_location;
  location_t highest_line;
  unsigned int max_column_hint;
  line_map_realloc reallocator;
  line_map_round_alloc_size_func round_alloc_size;
  struct location_adhoc_data_map location_adhoc_data_map;
  location_t builtin_location;
  bool seen_line_directive;
  unsigned int default_range_bits;
  unsigned int num_optimized_ranges;
  unsigned int num_unoptimized_ranges;
};

/* The current line table; null while no table has been made.  */
extern line_maps *line_table;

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

/* File name of MAP.  */
inline const char *
LINEMAP_FILE (const line_map_ordinary *map)
{
  return map->to_file;
}

/* The ordinary map of the includer of MAP, or null for the main file.  */
extern const line_map_ordinary *
linemap_included_from_linemap (line_maps *set, const line_map_ordinary *map);

/* Whether LOC, or the place it was spelt or expanded, lies in a system
   header.  */
extern bool linemap_location_in_system_header_p (line_maps *set,
						 location_t loc);

/* LOC resolved as KIND asks; *MAP (when MAP is not null) receives the
   ordinary map holding the result, or null.  */
extern location_t linemap_resolve_location (line_maps *set, location_t loc,
					    enum location_resolution_kind kind,
					    const line_map_ordinary **map);

/* Negative, zero or positive as POST lies before, at or after PRE.  */
extern int linemap_compare_locations (line_maps *set, location_t pre,
				      location_t post);

/* Whether PRE lies before or at POST.  */
inline bool
linemap_location_before_p (line_maps *set, location_t pre, location_t post)
{
  return linemap_compare_locations (set, pre, post) >= 0;
}

/* Expansion of LOC at its spelling point, for ASPECT (source-file cache
   and location expansion module).  */
extern expanded_location
linemap_client_expand_location_to_spelling_point (location_t loc,
						  enum location_aspect aspect);

/* ---- Rich locations ---- */

/* How a range of a rich location is displayed.  */
enum range_display_kind
{
  SHOW_RANGE_WITH_CARET,
  SHOW_RANGE_WITHOUT_CARET,
  SHOW_LINES_WITHOUT_RANGE
};

/* The text of a range label; freed by the receiver when caller-owned.  */
struct label_text
{
  char *m_buffer;
  bool m_caller_owned;
};

/* The label of a range.  */
class range_label
{
public:
  virtual ~range_label () {}
  virtual label_text get_text (unsigned range_idx) const = 0;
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

/* A suggested edit of the source: replace [start, next) by the text.  */
class fixit_hint
{
public:
  fixit_hint (location_t start, location_t next_loc, const char *new_content);
  ~fixit_hint ();
  fixit_hint (const fixit_hint &) = delete;
  fixit_hint &operator= (const fixit_hint &) = delete;

  location_t get_start_loc () const { return m_start; }
  location_t get_next_loc () const { return m_next_loc; }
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

  unsigned int get_num_fixit_hints () const { return m_fixit_hints.count (); }
  fixit_hint *get_fixit_hint (int idx) const { return m_fixit_hints[idx]; }
  fixit_hint *get_last_fixit_hint () const;
  bool seen_impossible_fixit_p () const { return m_seen_impossible_fixit; }
  void stop_supporting_fixits ();

  void fixits_cannot_be_auto_applied ()
  {
    m_fixits_cannot_be_auto_applied = true;
  }
  bool fixits_can_be_auto_applied_p () const
  {
    return !m_fixits_cannot_be_auto_applied;
  }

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
