/* The line table: encoding of source locations into ordinary and macro
   maps, the ad-hoc table of locations with ranges and data, map lookup,
   resolution through macro expansions, ordering, expansion within a map,
   and the debugging dumps.

   Every walk through macro maps is bounded by the number of macro maps,
   so a table whose expansion points or token locations form a cycle
   (which no client following the calling order can build) ends the walk
   instead of looping.  Ad-hoc indexes are checked against the records in
   use; an index past them reads as the unknown location.  */

#include <string.h>

#include "diagnostic-core.h"
#include "filenames.h"
#include "hashtab.h"
#include "ht-identifier.h"
#include "line-map.h"

line_maps *line_table;

/* Expansions counted for the line-map statistics.  */
unsigned num_expanded_macros_counter = 0;
unsigned num_macro_tokens_counter = 0;


/* The range bits a new map may take: a client asking for more than
   fit beside 13 column bits in a 32-bit location gets this many.  */
static const unsigned int max_range_bits = 15;

/* ---- Small helpers ---- */

/* The ad-hoc record of LOC (which has its top bit set), or null when
   its index is past the records in use.  */
static const location_adhoc_data *
adhoc_record (const line_maps *set, location_t loc)
{
  unsigned int ix = loc & MAX_LOCATION_T;
  if (set == nullptr || ix >= set->location_adhoc_data_map.curr_loc)
    return nullptr;
  return &set->location_adhoc_data_map.data[ix];
}

/* LOC with an ad-hoc location replaced by its locus.  */
static location_t
reduce (const line_maps *set, location_t loc)
{
  if (!IS_ADHOC_LOC (loc))
    return loc;
  const location_adhoc_data *rec = adhoc_record (set, loc);
  return rec ? rec->locus : UNKNOWN_LOCATION;
}

static unsigned int
default_range_bits (const line_maps *set)
{
  return set->default_range_bits < max_range_bits
	 ? set->default_range_bits : max_range_bits;
}

/* Token index of the reduced location LOC in the macro map MAP, or false
   when LOC names no token of MAP.  */
static bool
macro_token_index (const line_map_macro *map, location_t loc,
		   unsigned int *idx)
{
  if (loc < map->start_location)
    return false;
  unsigned int i = loc - map->start_location;
  if (i >= map->n_tokens || map->macro_locations == nullptr)
    return false;
  *idx = i;
  return true;
}

/* A map added at 0 after location space ran out and entered from
   another such map names its includer by index: its included_from is
   INCLUDER_BY_INDEX + that index.  Ordinary locations stay below it and
   the value stays below the ad-hoc bit, so neither is taken for the
   other.  */
static const location_t INCLUDER_BY_INDEX = LINE_MAP_MAX_LOCATION;
static const unsigned int max_includer_index
  = MAX_LOCATION_T - INCLUDER_BY_INDEX;

/* Bound of every walk through macro maps.  */
static unsigned int
walk_limit (const line_maps *set)
{
  return set ? set->info_macro.used + 2 : 2;
}

/* ---- Building the table ---- */

line_maps::~line_maps ()
{
  if (location_adhoc_data_map.htab)
    htab_delete (location_adhoc_data_map.htab);
}

unsigned int
location_adhoc_data_hash (const void *l)
{
  const location_adhoc_data *lb = (const location_adhoc_data *) l;
  return (unsigned int) ((uintptr_t) lb->locus + lb->src_range.m_start
			 + lb->src_range.m_finish + (uintptr_t) lb->data);
}

int
location_adhoc_data_eq (const void *l1, const void *l2)
{
  const location_adhoc_data *lb1 = (const location_adhoc_data *) l1;
  const location_adhoc_data *lb2 = (const location_adhoc_data *) l2;
  return (lb1->locus == lb2->locus
	  && lb1->src_range.m_start == lb2->src_range.m_start
	  && lb1->src_range.m_finish == lb2->src_range.m_finish
	  && lb1->data == lb2->data);
}

int
location_adhoc_data_update (void **slot, void *data)
{
  /* The distance is applied as an unsigned address offset, so that the
     old and the new block need not be related objects.  */
  uintptr_t *p = (uintptr_t *) slot;
  *p += *(const uintptr_t *) data;
  return 1;
}

static htab_t
new_adhoc_htab (void)
{
  return htab_create (100, location_adhoc_data_hash, location_adhoc_data_eq,
		      nullptr);
}

void
rebuild_location_adhoc_htab (line_maps *set)
{
  set->location_adhoc_data_map.htab = new_adhoc_htab ();
  for (unsigned int i = 0; i < set->location_adhoc_data_map.curr_loc; i++)
    {
      void **slot = htab_find_slot (set->location_adhoc_data_map.htab,
				    &set->location_adhoc_data_map.data[i],
				    INSERT);
      *slot = &set->location_adhoc_data_map.data[i];
    }
}

void
linemap_init (line_maps *set, location_t builtin_location)
{
  memset (static_cast<void *> (set), 0, sizeof *set);
  set->reallocator = xrealloc;
  set->highest_location = RESERVED_LOCATION_COUNT - 1;
  set->highest_line = RESERVED_LOCATION_COUNT - 1;
  set->builtin_location = builtin_location;
  set->location_adhoc_data_map.htab = new_adhoc_htab ();
}

/* Moves BLOCK to SIZE bytes with the table's allocator.  */
static void *
table_realloc (line_maps *set, void *block, size_t size)
{
  line_map_realloc reallocator = set->reallocator ? set->reallocator : xrealloc;
  return reallocator (block, size);
}

/* Room for one more map in the array of INFO, whose records are
   RECORD_SIZE bytes; the array grows to 256 records, then doubles, and
   takes all the space that the allocator rounds the request up to.  */
template <typename Info>
static void
grow_map_array (line_maps *set, Info *info, size_t record_size)
{
  if (info->used < info->allocated)
    return;
  unsigned int num = info->allocated ? 2 * info->allocated : 256;
  size_t size = (size_t) num * record_size;
  /* A table whose client set no rounding keeps the size it asked for.  */
  if (set->round_alloc_size)
    size = set->round_alloc_size (size);
  size_t capacity = size / record_size;
  if (capacity <= info->used)
    capacity = (size_t) info->used + 1;
  if (capacity > 0xFFFFFFFFu)
    capacity = 0xFFFFFFFFu;
  char *maps = (char *) table_realloc (set, info->maps,
				       capacity * record_size);
  memset (maps + (size_t) info->used * record_size, 0,
	  (capacity - info->used) * record_size);
  info->maps = (decltype (info->maps)) maps;
  info->allocated = (unsigned int) capacity;
}

static line_map_ordinary *
new_ordinary_map (line_maps *set, location_t start_location)
{
  grow_map_array (set, &set->info_ordinary, sizeof (line_map_ordinary));
  line_map_ordinary *map = &set->info_ordinary.maps[set->info_ordinary.used++];
  map->start_location = start_location;
  return map;
}

static line_map_macro *
new_macro_map (line_maps *set, location_t start_location)
{
  grow_map_array (set, &set->info_macro, sizeof (line_map_macro));
  line_map_macro *map = &set->info_macro.maps[set->info_macro.used++];
  map->start_location = start_location;
  return map;
}

/* Reports entering FILE at DEPTH on standard error.  */
static void
trace_include (unsigned int depth, const char *file)
{
  for (unsigned int i = 1; i < depth; i++)
    putc ('.', stderr);
  fprintf (stderr, " %s\n", file ? file : "");
}

const line_map_ordinary *
linemap_add (line_maps *set, enum lc_reason reason, unsigned int sysp,
	     const char *to_file, linenum_type to_line)
{
  location_t start_location;
  if (set->highest_location >= LINE_MAP_MAX_LOCATION_WITH_COLS)
    start_location = set->highest_location + 1;
  else
    {
      unsigned int r = default_range_bits (set);
      start_location = (set->highest_location + (1U << r)) & ~((1U << r) - 1);
    }
  unsigned int used = set->info_ordinary.used;
  /* Once location space is exhausted it stays so: every later map starts
     at 0 as well, whatever a client does to the highest location.  */
  if (start_location >= LINE_MAP_MAX_LOCATION
      || (used && set->info_ordinary.maps[used - 1].start_location == 0))
    start_location = 0;

  bool prev_is_main = (used == 0
		       || MAIN_FILE_P (&set->info_ordinary.maps[used - 1]));

  if (reason == LC_LEAVE && prev_is_main && to_file == nullptr)
    {
      if (set->depth > 0)
	set->depth--;
      return nullptr;
    }

  /* The includer that a file being left returns to; none when the file
     left is the main file.  */
  const line_map_ordinary *from = nullptr;
  if (reason == LC_LEAVE && !prev_is_main)
    from = linemap_included_from_linemap (set,
					  &set->info_ordinary.maps[used - 1]);
  unsigned int from_ix = from ? from - set->info_ordinary.maps : 0;

  line_map_ordinary *map = new_ordinary_map (set, start_location);
  map->reason = reason;
  /* The array may have moved.  */
  const line_map_ordinary *prev
    = used ? &set->info_ordinary.maps[used - 1] : nullptr;
  if (from)
    from = &set->info_ordinary.maps[from_ix];

  if (to_file && *to_file == '\0' && reason != LC_RENAME_VERBATIM)
    to_file = "<stdin>";
  if (reason == LC_RENAME_VERBATIM)
    reason = LC_RENAME;

  if (reason == LC_LEAVE && from && to_file == nullptr)
    {
      to_file = from->to_file;
      if (from->start_location == 0)
	/* An includer added after location space ran out kept no line of
	   the include: its first line stands for it.  */
	to_line = from->to_line;
      else
	{
	  /* The file left was entered after location space ran out, so
	     its first map has no start to measure: the include's own
	     line stands for it.  */
	  location_t after = from[1].start_location;
	  if (after == 0)
	    after = prev->included_from;
	  to_line = SOURCE_LINE (from, after);
	}
      sysp = from->sysp;
    }

  map->sysp = (unsigned char) sysp;
  map->to_file = to_file;
  map->to_line = to_line;
  map->m_column_and_range_bits = 0;
  map->m_range_bits = 0;
  set->info_ordinary.cache = set->info_ordinary.used - 1;
  location_t current_line = set->highest_line;
  /* A map at 0 holds no location: the highest location handed out stays
     as it is, so that nothing hands out earlier numbers again.  */
  if (start_location != 0)
    set->highest_location = start_location;
  set->highest_line = start_location;
  set->max_column_hint = 0;
  set->current_line_unknown = false;

  switch (reason)
    {
    case LC_ENTER:
      if (set->depth == 0 || prev == nullptr)
	map->included_from = 0;
      else if (start_location == 0)
	{
	  /* No start to step back from: the include stands on the current
	     line of the previous map, when that map holds locations (the
	     last line that got one, when the current line got none).  An
	     include from a map at 0 has no location at all: the includer
	     is named by its index.  */
	  unsigned int prev_ix = used - 1;
	  if (prev->start_location != 0
	      && current_line >= prev->start_location)
	    map->included_from = current_line;
	  else if (prev_ix <= max_includer_index)
	    map->included_from = INCLUDER_BY_INDEX + prev_ix;
	  else
	    map->included_from = prev->included_from;
	}
      else
	{
	  location_t mask = (1U << prev->m_column_and_range_bits) - 1;
	  map->included_from = (((start_location - 1 - prev->start_location)
				 & ~mask)
				+ prev->start_location);
	}
      set->depth++;
      if (set->trace_includes)
	trace_include (set->depth, to_file);
      break;
    case LC_RENAME:
      map->included_from = prev ? prev->included_from : 0;
      break;
    case LC_LEAVE:
      /* Leaving the main file by name has no includer to resume: the
	 map has none, and the depth stays.  */
      if (from)
	{
	  if (set->depth > 0)
	    set->depth--;
	  map->included_from = from->included_from;
	}
      else
	map->included_from = 0;
      break;
    default:
      map->included_from = 0;
      break;
    }
  return map;
}

/* A line start in a map that holds locations found no location for its
   line.  The line's columns get none either: highest_line stays at the
   last line with a location, and no column is added to it until a line
   or a map starts with a location.  */
static location_t
line_without_location (line_maps *set)
{
  set->current_line_unknown = true;
  return 0;
}

location_t
linemap_line_start (line_maps *set, linenum_type to_line,
		    unsigned int max_column_hint)
{
  line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  /* A map at 0 was added after location space ran out: its lines get
     the unknown location.  */
  if (map == nullptr || map->start_location == 0)
    return 0;
  location_t highest = set->highest_location;
  linenum_type last_line = SOURCE_LINE (map, set->highest_line);
  int64_t line_delta = (int64_t) to_line - (int64_t) last_line;
  unsigned int effective = map->m_column_and_range_bits - map->m_range_bits;
  uint64_t r;

  if (line_delta < 0
      || (line_delta > 10
	  && line_delta * map->m_column_and_range_bits > 1000)
      || max_column_hint >= (1U << effective)
      || (max_column_hint <= 80 && effective >= 10)
      || (highest > LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES
	  && map->m_range_bits > 0)
      || (highest > LINE_MAP_MAX_LOCATION_WITH_COLS
	  && (set->max_column_hint || highest >= LINE_MAP_MAX_LOCATION)))
    {
      /* A new map or a new column layout.  */
      unsigned int column_bits, range_bits;
      if (max_column_hint > LINE_MAP_MAX_COLUMN_NUMBER
	  || highest > LINE_MAP_MAX_LOCATION_WITH_COLS)
	{
	  /* Columns are given up.  */
	  max_column_hint = 0;
	  column_bits = 0;
	  range_bits = 0;
	  if (highest >= LINE_MAP_MAX_LOCATION)
	    return line_without_location (set);
	}
      else
	{
	  column_bits = 7;
	  range_bits = (highest <= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES
			? default_range_bits (set) : 0);
	  while (max_column_hint >= (1U << column_bits))
	    column_bits++;
	  max_column_hint = 1U << column_bits;
	  column_bits += range_bits;
	}

      /* The map's new layout must keep every location it handed out in
	 place: that holds only while all of them lie on its one line, so
	 a location beyond that line (one asked for by line and column)
	 calls for a new map too.  So does a line that the new layout
	 would put beyond location space: a new map starts it just above
	 the highest location.  */
      if (line_delta < 0
	  || last_line != map->to_line
	  || SOURCE_COLUMN (map, highest) >= (1U << (column_bits - range_bits))
	  || (uint64_t) highest >= ((uint64_t) set->highest_line
				    + ((uint64_t) 1
				       << map->m_column_and_range_bits))
	  || (uint64_t) to_line - map->to_line
	       >= ((uint64_t) 1 << (32 - column_bits))
	  || ((uint64_t) map->start_location
	      + (((uint64_t) to_line - map->to_line) << column_bits)
	      >= LINE_MAP_MAX_LOCATION)
	  || range_bits < map->m_range_bits)
	{
	  map = const_cast<line_map_ordinary *>
	    (linemap_add (set, LC_RENAME, map->sysp, map->to_file, to_line));
	  /* Location space is used up: the new map starts at 0 and its
	     lines get the unknown location.  */
	  if (map->start_location == 0)
	    return 0;
	}
      map->m_column_and_range_bits = column_bits;
      map->m_range_bits = range_bits;
      r = ((uint64_t) map->start_location
	   + (((uint64_t) to_line - map->to_line) << column_bits));
    }
  else
    {
      r = set->highest_line + ((uint64_t) line_delta
			       << map->m_column_and_range_bits);
      max_column_hint = set->max_column_hint;
    }

  if (r >= LINE_MAP_MAX_LOCATION)
    return line_without_location (set);
  set->highest_line = (location_t) r;
  if (r > set->highest_location)
    set->highest_location = (location_t) r;
  set->max_column_hint = max_column_hint;
  set->current_line_unknown = false;
  return (location_t) r;
}

location_t
linemap_position_for_column (line_maps *set, unsigned int to_column)
{
  location_t r = set->highest_line;
  const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (set);
  if (map == nullptr || map->start_location == 0
      || set->current_line_unknown)
    return 0;

  if (to_column >= set->max_column_hint)
    {
      if (r > LINE_MAP_MAX_LOCATION_WITH_COLS
	  || to_column > LINE_MAP_MAX_COLUMN_NUMBER)
	/* Column 0 stands for the whole line.  */
	return r;
      r = linemap_line_start (set, SOURCE_LINE (map, r), to_column + 50);
      map = LINEMAPS_LAST_ORDINARY_MAP (set);
      /* Out of location space: no location for the column either.  */
      if (r == 0 || map->m_column_and_range_bits == 0)
	return r;
    }
  r = r + (to_column << map->m_range_bits);
  if (r >= set->highest_location)
    set->highest_location = r;
  return r;
}

location_t
linemap_position_for_line_and_column (line_maps *set,
				      const line_map_ordinary *ord_map,
				      linenum_type line, unsigned int column)
{
  /* A map at 0 holds no location.  */
  if (ord_map->start_location == 0)
    return 0;
  unsigned int bits = ord_map->m_column_and_range_bits;
  int64_t r = ((int64_t) ord_map->start_location
	       + (((int64_t) line - (int64_t) ord_map->to_line)
		  * ((int64_t) 1 << bits)));
  if (r < 0)
    r = 0;
  if (r <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    r += (int64_t) (column & ((1U << bits) - 1)) << ord_map->m_range_bits;
  int64_t upper_limit = (int64_t) LINEMAPS_MACRO_LOWEST_LOCATION (set) - 1;
  if (r > upper_limit)
    r = upper_limit;
  if ((location_t) r > set->highest_location)
    set->highest_location = (location_t) r;
  return (location_t) r;
}

const line_map_macro *
linemap_enter_macro (line_maps *set, cpp_hashnode *macro,
		     location_t expansion, unsigned int num_tokens)
{
  location_t lowest = LINEMAPS_MACRO_LOWEST_LOCATION (set);
  /* A token count too large for the space left gives no map, rather than
     a start that wraps around.  */
  if ((uint64_t) num_tokens > (uint64_t) lowest - LINE_MAP_MAX_LOCATION)
    return nullptr;
  location_t start_location = lowest - num_tokens;

  line_map_macro *map = new_macro_map (set, start_location);
  map->macro = macro;
  map->n_tokens = num_tokens;
  size_t size = (size_t) 2 * num_tokens * sizeof (location_t);
  map->macro_locations = (location_t *) table_realloc (set, nullptr, size);
  memset (map->macro_locations, 0, size);
  map->expansion = expansion;
  set->info_macro.cache = set->info_macro.used - 1;
  return map;
}

location_t
linemap_add_macro_token (const line_map_macro *map, unsigned int token_no,
			 location_t orig_loc,
			 location_t orig_parm_replacement_loc)
{
  if (token_no >= map->n_tokens)
    fancy_abort (__FILE__, __LINE__, "linemap_add_macro_token");
  map->macro_locations[2 * token_no] = orig_loc;
  map->macro_locations[2 * token_no + 1] = orig_parm_replacement_loc;
  return map->start_location + token_no;
}

/* ---- The ad-hoc table ---- */

/* Whether the range SRC_RANGE of LOCUS can be packed into the location
   itself.  */
static bool
can_be_stored_compactly_p (line_maps *set, location_t locus,
			   source_range src_range)
{
  if (src_range.m_start != locus)
    return false;
  if (src_range.m_finish < src_range.m_start)
    return false;
  if (src_range.m_start < RESERVED_LOCATION_COUNT)
    return false;
  if (locus >= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES)
    return false;
  location_t lowest = LINEMAPS_MACRO_LOWEST_LOCATION (set);
  return (locus < lowest && src_range.m_start < lowest
	  && src_range.m_finish < lowest);
}

location_t
get_combined_adhoc_loc (line_maps *set, location_t locus,
			source_range src_range, void *data)
{
  locus = reduce (set, locus);
  if (locus == 0 && data == nullptr)
    return 0;

  if (data == nullptr && can_be_stored_compactly_p (set, locus, src_range))
    {
      const line_map *map = linemap_lookup (set, locus);
      if (map && !linemap_macro_expansion_map_p (map))
	{
	  unsigned int range_bits = linemap_check_ordinary (map)->m_range_bits;
	  location_t packed = ((src_range.m_finish - src_range.m_start)
			       >> range_bits);
	  if (packed < (1U << range_bits))
	    {
	      set->num_optimized_ranges++;
	      return locus | packed;
	    }
	}
    }

  if (data == nullptr)
    {
      if (locus == src_range.m_start && locus == src_range.m_finish)
	return locus;
      set->num_unoptimized_ranges++;
    }

  location_adhoc_data_map &adhoc = set->location_adhoc_data_map;
  if (adhoc.htab == nullptr)
    adhoc.htab = new_adhoc_htab ();
  location_adhoc_data lb;
  lb.locus = locus;
  lb.src_range = src_range;
  lb.data = data;
  void **slot = htab_find_slot (adhoc.htab, &lb, INSERT);
  if (*slot == nullptr)
    {
      if (adhoc.curr_loc >= adhoc.allocated)
	{
	  char *orig_data = (char *) adhoc.data;
	  unsigned int allocated = adhoc.allocated ? 2 * adhoc.allocated : 128;
	  adhoc.data = (location_adhoc_data *)
	    table_realloc (set, adhoc.data,
			   (size_t) allocated * sizeof (location_adhoc_data));
	  adhoc.allocated = allocated;
	  if (allocated > 128)
	    {
	      uintptr_t offset = (uintptr_t) adhoc.data - (uintptr_t) orig_data;
	      htab_traverse (adhoc.htab, location_adhoc_data_update, &offset);
	    }
	}
      adhoc.data[adhoc.curr_loc] = lb;
      *slot = &adhoc.data[adhoc.curr_loc];
      adhoc.curr_loc++;
    }
  unsigned int ix = (location_adhoc_data *) *slot - adhoc.data;
  return ix | 0x80000000u;
}

location_t
get_location_from_adhoc_loc (const line_maps *set, location_t loc)
{
  const location_adhoc_data *rec = adhoc_record (set, loc);
  return rec ? rec->locus : UNKNOWN_LOCATION;
}

void *
get_data_from_adhoc_loc (const line_maps *set, location_t loc)
{
  const location_adhoc_data *rec = adhoc_record (set, loc);
  return rec ? rec->data : nullptr;
}

source_range
get_range_from_loc (line_maps *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    {
      const location_adhoc_data *rec = adhoc_record (set, loc);
      if (rec)
	return rec->src_range;
      return source_range::from_location (UNKNOWN_LOCATION);
    }
  if (set && loc >= RESERVED_LOCATION_COUNT
      && loc < LINEMAPS_MACRO_LOWEST_LOCATION (set)
      && loc <= LINE_MAP_MAX_LOCATION_WITH_PACKED_RANGES)
    {
      const line_map *map = linemap_lookup (set, loc);
      if (map && !linemap_macro_expansion_map_p (map))
	{
	  unsigned int range_bits = linemap_check_ordinary (map)->m_range_bits;
	  location_t mask = (1U << range_bits) - 1;
	  source_range result;
	  result.m_start = loc & ~mask;
	  result.m_finish = result.m_start + ((loc & mask) << range_bits);
	  return result;
	}
    }
  return source_range::from_location (loc);
}

bool
pure_location_p (line_maps *set, location_t loc)
{
  if (IS_ADHOC_LOC (loc))
    return false;
  const line_map *map = linemap_lookup (set, loc);
  if (map == nullptr || linemap_macro_expansion_map_p (map))
    return true;
  unsigned int range_bits = linemap_check_ordinary (map)->m_range_bits;
  return (loc & ((1U << range_bits) - 1)) == 0;
}

location_t
get_pure_location (line_maps *set, location_t loc)
{
  loc = reduce (set, loc);
  if (set == nullptr || loc < RESERVED_LOCATION_COUNT
      || loc >= LINEMAPS_MACRO_LOWEST_LOCATION (set))
    return loc;
  const line_map *map = linemap_lookup (set, loc);
  if (map == nullptr)
    return loc;
  unsigned int range_bits = linemap_check_ordinary (map)->m_range_bits;
  return loc & ~((1U << range_bits) - 1);
}

/* ---- Lookup ---- */

bool
linemap_macro_expansion_map_p (const line_map *map)
{
  return map != nullptr && map->start_location >= LINE_MAP_MAX_LOCATION;
}

bool
linemap_tracks_macro_expansion_locs_p (line_maps *set)
{
  return set->info_macro.maps != nullptr;
}

bool
linemap_location_from_macro_expansion_p (const line_maps *set,
					 location_t location)
{
  if (set == nullptr)
    return false;
  location = reduce (set, location);
  return location >= LINEMAPS_MACRO_LOWEST_LOCATION (set);
}

/* The number of ordinary maps that hold locations.  The maps added at 0
   once location space is exhausted hold none; they are always the last
   ones (linemap_add keeps starting maps at 0 after the first), so the
   first of them is found by halving.  */
static unsigned int
ordinary_maps_with_locations (const line_maps *set)
{
  unsigned int used = set->info_ordinary.used;
  const line_map_ordinary *maps = set->info_ordinary.maps;
  if (used == 0 || maps[used - 1].start_location != 0)
    return used;
  unsigned int lo = 0, hi = used - 1;
  while (lo < hi)
    {
      unsigned int md = lo + (hi - lo) / 2;
      if (maps[md].start_location == 0)
	hi = md;
      else
	lo = md + 1;
    }
  return lo;
}

static const line_map_ordinary *
linemap_ordinary_map_lookup (line_maps *set, location_t line)
{
  if (set == nullptr || line < RESERVED_LOCATION_COUNT)
    return nullptr;
  unsigned int used = ordinary_maps_with_locations (set);
  if (used == 0)
    return nullptr;
  const line_map_ordinary *maps = set->info_ordinary.maps;
  unsigned int mn = set->info_ordinary.cache;
  if (mn >= used)
    mn = used - 1;
  unsigned int mx = used;

  const line_map_ordinary *cached = &maps[mn];
  if (line >= cached->start_location)
    {
      if (mn + 1 == mx || line < cached[1].start_location)
	return cached;
    }
  else
    {
      mx = mn;
      mn = 0;
    }

  while (mx - mn > 1)
    {
      unsigned int md = (mn + mx) / 2;
      if (maps[md].start_location > line)
	mx = md;
      else
	mn = md;
    }
  set->info_ordinary.cache = mn;
  return &maps[mn];
}

static const line_map_macro *
linemap_macro_map_lookup (line_maps *set, location_t line)
{
  unsigned int used = set->info_macro.used;
  const line_map_macro *maps = set->info_macro.maps;
  unsigned int ix = set->info_macro.cache;
  if (ix >= used)
    ix = 0;
  unsigned int mn, mx;

  if (line >= maps[ix].start_location)
    {
      if (ix == 0 || line < maps[ix - 1].start_location)
	return &maps[ix];
      mn = 0;
      mx = ix - 1;
    }
  else
    {
      mn = ix;
      mx = used;
    }

  while (mn < mx)
    {
      unsigned int md = (mn + mx) / 2;
      if (maps[md].start_location > line)
	mn = md + 1;
      else
	mx = md;
    }
  if (mx >= used)
    mx = used - 1;
  set->info_macro.cache = mx;
  return &maps[mx];
}

const line_map *
linemap_lookup (line_maps *set, location_t location)
{
  if (set == nullptr)
    return nullptr;
  location = reduce (set, location);
  if (location < RESERVED_LOCATION_COUNT)
    return nullptr;
  if (linemap_location_from_macro_expansion_p (set, location))
    return linemap_macro_map_lookup (set, location);
  return linemap_ordinary_map_lookup (set, location);
}

const line_map_ordinary *
linemap_included_from_linemap (line_maps *set, const line_map_ordinary *map)
{
  if (map == nullptr || map->included_from < RESERVED_LOCATION_COUNT)
    return nullptr;
  if (map->start_location == 0 && map->included_from >= INCLUDER_BY_INDEX)
    {
      unsigned int ix = map->included_from - INCLUDER_BY_INDEX;
      if (set == nullptr || ix >= set->info_ordinary.used)
	return nullptr;
      return &set->info_ordinary.maps[ix];
    }
  const line_map *from = linemap_lookup (set, map->included_from);
  if (from == nullptr || linemap_macro_expansion_map_p (from))
    return nullptr;
  return linemap_check_ordinary (from);
}

/* ---- Resolution ---- */

/* The ordinary map of MAP, or null when MAP is null or a macro map.  */
static const line_map_ordinary *
ordinary_or_null (const line_map *map)
{
  if (map == nullptr || linemap_macro_expansion_map_p (map))
    return nullptr;
  return linemap_check_ordinary (map);
}

/* LOCATION replaced by its map's expansion point while that map is a
   macro map; the result is reduced.  */
static location_t
linemap_macro_loc_to_exp_point (line_maps *set, location_t location,
				const line_map_ordinary **original_map)
{
  location = reduce (set, location);
  const line_map *map = linemap_lookup (set, location);
  for (unsigned int n = walk_limit (set);
       linemap_macro_expansion_map_p (map); n--)
    {
      if (n == 0)
	{
	  map = nullptr;
	  break;
	}
      location = reduce (set, linemap_check_macro (map)->expansion);
      map = linemap_lookup (set, location);
    }
  if (original_map)
    *original_map = ordinary_or_null (map);
  return location;
}

/* LOCATION replaced by element 2I (spelling) or 2I + 1 (definition) of
   its token while its map is a macro map; the result is not reduced.  */
static location_t
linemap_macro_loc_walk (line_maps *set, location_t location,
			unsigned int element,
			const line_map_ordinary **original_map)
{
  const line_map *map = linemap_lookup (set, location);
  for (unsigned int n = walk_limit (set);
       linemap_macro_expansion_map_p (map); n--)
    {
      const line_map_macro *macro_map = linemap_check_macro (map);
      unsigned int i;
      if (n == 0
	  || !macro_token_index (macro_map, reduce (set, location), &i))
	{
	  map = nullptr;
	  break;
	}
      location = macro_map->macro_locations[2 * i + element];
      map = linemap_lookup (set, location);
    }
  if (original_map)
    *original_map = ordinary_or_null (map);
  return location;
}

location_t
linemap_resolve_location (line_maps *set, location_t loc,
			  enum location_resolution_kind lrk,
			  const line_map_ordinary **map)
{
  location_t locus = reduce (set, loc);
  if (locus < RESERVED_LOCATION_COUNT)
    {
      if (map)
	*map = nullptr;
      return loc;
    }

  switch (lrk)
    {
    case LRK_MACRO_EXPANSION_POINT:
      return linemap_macro_loc_to_exp_point (set, loc, map);
    case LRK_SPELLING_LOCATION:
      return linemap_macro_loc_walk (set, loc, 0, map);
    case LRK_MACRO_DEFINITION_LOCATION:
      return linemap_macro_loc_walk (set, loc, 1, map);
    default:
      fancy_abort (__FILE__, __LINE__, "linemap_resolve_location");
    }
}

bool
linemap_location_in_system_header_p (line_maps *set, location_t location)
{
  if (set == nullptr)
    return false;
  location = reduce (set, location);
  for (unsigned int n = walk_limit (set); n > 0; n--)
    {
      if (location < RESERVED_LOCATION_COUNT)
	return false;
      const line_map *map = linemap_lookup (set, location);
      if (map == nullptr)
	return false;
      if (!linemap_macro_expansion_map_p (map))
	return linemap_check_ordinary (map)->sysp != 0;
      const line_map_macro *macro_map = linemap_check_macro (map);
      unsigned int i;
      if (!macro_token_index (macro_map, location, &i))
	return false;
      location_t spelling = macro_map->macro_locations[2 * i];
      location = reduce (set, spelling >= RESERVED_LOCATION_COUNT
			 ? spelling : macro_map->expansion);
    }
  return false;
}

bool
linemap_location_from_macro_definition_p (line_maps *set, location_t loc)
{
  loc = reduce (set, loc);
  if (!linemap_location_from_macro_expansion_p (set, loc))
    return false;
  for (unsigned int n = walk_limit (set); n > 0; n--)
    {
      const line_map *map = linemap_lookup (set, loc);
      unsigned int i;
      if (!linemap_macro_expansion_map_p (map)
	  || !macro_token_index (linemap_check_macro (map), loc, &i))
	return false;
      const location_t *locs = linemap_check_macro (map)->macro_locations;
      location_t s = locs[2 * i];
      if (linemap_location_from_macro_expansion_p (set, s))
	{
	  loc = reduce (set, s);
	  continue;
	}
      return s == locs[2 * i + 1];
    }
  return false;
}

bool
linemap_get_file_highest_location (line_maps *set, const char *file_name,
				   location_t *loc)
{
  if (set == nullptr || file_name == nullptr)
    return false;
  /* Maps at 0 hold no location, so they have no highest one.  */
  unsigned int used = ordinary_maps_with_locations (set);
  int i;
  for (i = (int) used - 1; i >= 0; i--)
    {
      const char *fname = set->info_ordinary.maps[i].to_file;
      if (fname && filename_cmp (fname, file_name) == 0)
	break;
    }
  if (i < 0)
    return false;
  if ((unsigned int) i + 1 == used)
    *loc = set->highest_location;
  else
    *loc = set->info_ordinary.maps[i + 1].start_location - 1;
  return true;
}

location_t
linemap_macro_map_loc_unwind_toward_spelling (line_maps *set,
					      const line_map_macro *map,
					      location_t location)
{
  location = reduce (set, location);
  unsigned int i;
  if (!macro_token_index (map, location, &i))
    return location;
  return map->macro_locations[2 * i];
}

location_t
linemap_unwind_toward_expansion (line_maps *set, location_t loc,
				 const line_map **map)
{
  const line_map_macro *macro_map = linemap_check_macro (*map);
  loc = reduce (set, loc);
  unsigned int i;
  if (macro_token_index (macro_map, loc, &i))
    {
      location_t spelling = macro_map->macro_locations[2 * i];
      const line_map *spelling_map = linemap_lookup (set, spelling);
      if (linemap_macro_expansion_map_p (spelling_map))
	{
	  /* The token came from a macro argument.  */
	  *map = spelling_map;
	  return spelling;
	}
    }
  location_t expansion = macro_map->expansion;
  *map = linemap_lookup (set, expansion);
  return expansion;
}

location_t
linemap_unwind_to_first_non_reserved_loc (line_maps *set, location_t loc,
					  const line_map **out_map)
{
  if (set == nullptr)
    return loc;
  loc = reduce (set, loc);
  const line_map *map = linemap_lookup (set, loc);
  if (!linemap_macro_expansion_map_p (map))
    return loc;

  const line_map_ordinary *map0 = nullptr;
  location_t resolved = linemap_resolve_location (set, loc,
						  LRK_SPELLING_LOCATION,
						  &map0);
  if (resolved >= RESERVED_LOCATION_COUNT && !(map0 && map0->sysp))
    return loc;

  for (unsigned int n = walk_limit (set);
       n > 0 && linemap_macro_expansion_map_p (map)
       && (resolved < RESERVED_LOCATION_COUNT || (map0 && map0->sysp));
       n--)
    {
      loc = linemap_unwind_toward_expansion (set, loc, &map);
      resolved = linemap_resolve_location (set, loc, LRK_SPELLING_LOCATION,
					   &map0);
    }
  if (out_map)
    *out_map = map;
  return loc;
}

int
linemap_get_expansion_line (line_maps *set, location_t location)
{
  if (reduce (set, location) < RESERVED_LOCATION_COUNT)
    return 0;
  const line_map_ordinary *map = nullptr;
  location = linemap_macro_loc_to_exp_point (set, location, &map);
  if (map == nullptr)
    return 0;
  return SOURCE_LINE (map, location);
}

const char *
linemap_get_expansion_filename (line_maps *set, location_t location)
{
  if (reduce (set, location) < RESERVED_LOCATION_COUNT)
    return nullptr;
  const line_map_ordinary *map = nullptr;
  linemap_macro_loc_to_exp_point (set, location, &map);
  return map ? map->to_file : nullptr;
}

/* The maps of LOC0 and LOC1 walked outward, the more deeply nested one
   first, until both are the same map; *RES0 and *RES1 receive the two
   locations at that level.  Null when they never meet.  */
static const line_map *
first_map_in_common (line_maps *set, location_t loc0, location_t loc1,
		     location_t *res0, location_t *res1)
{
  loc0 = reduce (set, loc0);
  loc1 = reduce (set, loc1);
  const line_map *map0 = linemap_lookup (set, loc0);
  const line_map *map1 = linemap_lookup (set, loc1);
  for (unsigned int n = 2 * walk_limit (set);
       n > 0 && linemap_macro_expansion_map_p (map0)
       && linemap_macro_expansion_map_p (map1) && map0 != map1;
       n--)
    {
      if (map0->start_location < map1->start_location)
	{
	  loc0 = reduce (set, linemap_check_macro (map0)->expansion);
	  map0 = linemap_lookup (set, loc0);
	}
      else
	{
	  loc1 = reduce (set, linemap_check_macro (map1)->expansion);
	  map1 = linemap_lookup (set, loc1);
	}
    }
  if (map0 == nullptr || map0 != map1)
    return nullptr;
  *res0 = loc0;
  *res1 = loc1;
  return map0;
}

int
linemap_compare_locations (line_maps *set, location_t pre, location_t post)
{
  location_t l0 = reduce (set, pre);
  location_t l1 = reduce (set, post);
  if (l0 == l1)
    return 0;

  bool pre_virtual_p = linemap_location_from_macro_expansion_p (set, l0);
  bool post_virtual_p = linemap_location_from_macro_expansion_p (set, l1);
  if (pre_virtual_p)
    l0 = linemap_resolve_location (set, l0, LRK_MACRO_EXPANSION_POINT,
				   nullptr);
  if (post_virtual_p)
    l1 = linemap_resolve_location (set, l1, LRK_MACRO_EXPANSION_POINT,
				   nullptr);

  if (l0 == l1 && pre_virtual_p && post_virtual_p)
    {
      location_t i0, i1;
      if (first_map_in_common (set, pre, post, &i0, &i1) == nullptr)
	fancy_abort (__FILE__, __LINE__, "linemap_compare_locations");
      return (int) (i1 - i0);
    }
  return (int) (l1 - l0);
}

location_t
linemap_position_for_loc_and_offset (line_maps *set, location_t loc,
				     unsigned int column_offset)
{
  loc = reduce (set, loc);
  if (set == nullptr || column_offset == 0 || loc < RESERVED_LOCATION_COUNT
      || linemap_location_from_macro_expansion_p (set, loc))
    return loc;

  const line_map_ordinary *map = nullptr;
  loc = linemap_resolve_location (set, loc, LRK_SPELLING_LOCATION, &map);
  if (map == nullptr)
    return loc;
  uint64_t moved = (uint64_t) loc + ((uint64_t) column_offset
				     << map->m_range_bits);
  /* The moved location would not fit in a location at all.  */
  if (moved > 0xFFFFFFFFu || map->start_location >= moved)
    return loc;

  linenum_type line = SOURCE_LINE (map, loc);
  uint64_t column = SOURCE_COLUMN (map, loc);

  /* The last map that holds locations: maps at 0 end no line.  */
  const line_map_ordinary *last
    = &set->info_ordinary.maps[ordinary_maps_with_locations (set) - 1];
  while (map != last && moved >= map[1].start_location)
    {
      if (line < map[1].to_line)
	return loc;
      map = &map[1];
    }

  column += column_offset;
  if (column >= ((uint64_t) 1 << (map->m_column_and_range_bits
				  - map->m_range_bits)))
    return loc;

  location_t r = linemap_position_for_line_and_column (set, map, line,
						       (unsigned int) column);
  if (r <= set->highest_location && linemap_lookup (set, r) == map)
    return r;
  return loc;
}

expanded_location
linemap_expand_location (line_maps *set, const line_map *map, location_t loc)
{
  expanded_location xloc = expanded_location ();
  if (IS_ADHOC_LOC (loc))
    {
      xloc.data = get_data_from_adhoc_loc (set, loc);
      loc = reduce (set, loc);
    }
  if (loc < RESERVED_LOCATION_COUNT)
    return xloc;
  if (map == nullptr || linemap_macro_expansion_map_p (map)
      || loc >= LINEMAPS_MACRO_LOWEST_LOCATION (set))
    fancy_abort (__FILE__, __LINE__, "linemap_expand_location");
  const line_map_ordinary *ord_map = linemap_check_ordinary (map);
  xloc.file = ord_map->to_file;
  xloc.line = SOURCE_LINE (ord_map, loc);
  xloc.column = SOURCE_COLUMN (ord_map, loc);
  xloc.sysp = ord_map->sysp != 0;
  return xloc;
}

void
linemap_check_files_exited (line_maps *set)
{
  if (set == nullptr)
    return;
  unsigned int n = set->info_ordinary.used + 1;
  for (const line_map_ordinary *map = LINEMAPS_LAST_ORDINARY_MAP (set);
       map && !MAIN_FILE_P (map) && n > 0;
       map = linemap_included_from_linemap (set, map), n--)
    fprintf (stderr, "line-map: file \"%s\" entered but not left\n",
	     map->to_file ? map->to_file : "");
}

/* ---- Dumps and statistics ---- */

const char *
linemap_map_get_macro_name (const line_map_macro *macro_map)
{
  if (macro_map->macro == nullptr)
    return "";
  /* A macro node begins with its identifier head.  */
  return (const char *) reinterpret_cast<const ht_identifier *>
    (macro_map->macro)->str;
}

static const char *const lc_reason_names[LC_HWM]
  = { "LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM",
      "LC_ENTER_MACRO" };

void
linemap_dump (FILE *stream, line_maps *set, unsigned int ix, bool is_macro)
{
  if (stream == nullptr)
    stream = stderr;
  if (set == nullptr)
    return;

  if (!is_macro)
    {
      if (ix >= set->info_ordinary.used)
	return;
      const line_map_ordinary *map = &set->info_ordinary.maps[ix];
      const line_map_ordinary *includer
	= linemap_included_from_linemap (set, map);
      unsigned int reason = map->reason;
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
	       ix, (const void *) map, map->start_location,
	       reason < LC_HWM ? lc_reason_names[reason] : "???",
	       map->sysp ? "yes" : "no");
      fprintf (stream, "File: %s:%d\n", map->to_file ? map->to_file : "",
	       (int) map->to_line);
      fprintf (stream, "Included from: [%d] %s\n",
	       includer ? (int) (includer - set->info_ordinary.maps) : -1,
	       includer ? (includer->to_file ? includer->to_file : "")
			: "None");
    }
  else
    {
      if (ix >= set->info_macro.used)
	return;
      const line_map_macro *map = &set->info_macro.maps[ix];
      fprintf (stream, "Map #%u [%p] - LOC: %u - REASON: %s - SYSP: %s\n",
	       ix, (const void *) map, map->start_location,
	       lc_reason_names[LC_ENTER_MACRO], "no");
      fprintf (stream, "Macro: %s (%u tokens)\n",
	       linemap_map_get_macro_name (map), map->n_tokens);
    }
  fprintf (stream, "\n");
}

void
linemap_dump_location (line_maps *set, location_t loc, FILE *stream)
{
  if (reduce (set, loc) == 0)
    return;

  const line_map_ordinary *map = nullptr;
  location_t location = linemap_resolve_location (set, loc,
						  LRK_MACRO_DEFINITION_LOCATION,
						  &map);
  const char *path = "", *from = "";
  int l = -1, c = -1, s = -1, e = -1;
  if (map)
    {
      location_t reduced = reduce (set, location);
      path = map->to_file ? map->to_file : "";
      l = SOURCE_LINE (map, reduced);
      c = SOURCE_COLUMN (map, reduced);
      s = map->sysp != 0;
      e = location != loc;
      if (e)
	from = "N/A";
      else
	{
	  const line_map_ordinary *includer
	    = linemap_included_from_linemap (set, map);
	  from = includer ? (includer->to_file ? includer->to_file : "")
			  : "<NULL>";
	}
    }
  fprintf (stream, "{P:%s;F:%s;L:%d;C:%d;S:%d;M:%p;E:%d,LOC:%d,R:%d}",
	   path, from, l, c, s, (const void *) map, e, (int) loc,
	   (int) location);
}

void
line_table_dump (FILE *stream, line_maps *set, unsigned int num_ordinary,
		 unsigned int num_macro)
{
  if (set == nullptr)
    return;
  if (stream == nullptr)
    stream = stderr;

  fprintf (stream, "# of ordinary maps:  %d\n",
	   (int) LINEMAPS_ORDINARY_USED (set));
  fprintf (stream, "# of macro maps:     %d\n",
	   (int) LINEMAPS_MACRO_USED (set));
  fprintf (stream, "Include stack depth: %d\n", (int) set->depth);
  fprintf (stream, "Highest location:    %u\n", set->highest_location);

  if (num_ordinary)
    {
      fprintf (stream, "\nOrdinary line maps\n");
      for (unsigned int i = 0;
	   i < num_ordinary && i < LINEMAPS_ORDINARY_USED (set); i++)
	linemap_dump (stream, set, i, false);
      fprintf (stream, "\n");
    }
  if (num_macro)
    {
      fprintf (stream, "\nMacro line maps\n");
      for (unsigned int i = 0; i < num_macro && i < LINEMAPS_MACRO_USED (set);
	   i++)
	linemap_dump (stream, set, i, true);
      fprintf (stream, "\n");
    }
}

void
linemap_get_statistics (line_maps *set, linemap_stats *s)
{
  memset (s, 0, sizeof *s);
  if (set == nullptr)
    return;
  long macro_maps_locations_size = 0, duplicated_macro_maps_locations_size = 0;
  for (unsigned int i = 0; i < set->info_macro.used; i++)
    {
      const line_map_macro *map = &set->info_macro.maps[i];
      macro_maps_locations_size
	+= 2 * (long) map->n_tokens * (long) sizeof (location_t);
      for (unsigned int j = 0; j < map->n_tokens; j++)
	if (map->macro_locations[2 * j] == map->macro_locations[2 * j + 1])
	  duplicated_macro_maps_locations_size += sizeof (location_t);
    }

  s->num_ordinary_maps_allocated = set->info_ordinary.allocated;
  s->num_ordinary_maps_used = set->info_ordinary.used;
  s->ordinary_maps_allocated_size
    = (long) set->info_ordinary.allocated * (long) sizeof (line_map_ordinary);
  s->ordinary_maps_used_size
    = (long) set->info_ordinary.used * (long) sizeof (line_map_ordinary);
  s->num_expanded_macros = num_expanded_macros_counter;
  s->num_macro_tokens = num_macro_tokens_counter;
  s->num_macro_maps_used = set->info_macro.used;
  s->macro_maps_allocated_size
    = (long) set->info_macro.allocated * (long) sizeof (line_map_macro);
  s->macro_maps_used_size
    = (long) set->info_macro.used * (long) sizeof (line_map_macro);
  s->macro_maps_locations_size = macro_maps_locations_size;
  s->duplicated_macro_maps_locations_size
    = duplicated_macro_maps_locations_size;
  s->adhoc_table_size = ((long) set->location_adhoc_data_map.allocated
			 * (long) sizeof (location_adhoc_data));
  s->adhoc_table_entries_used = set->location_adhoc_data_map.curr_loc;
}
