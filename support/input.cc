/* Location expansion, the source-file cache, dumps of the line table and
   the concatenation record of string literals.

   The cache keeps up to 16 open files.  Each entry reads its file
   forward into one growing buffer (data read once is never read again),
   keeps its place after the line it returned last, and records where
   evenly spread lines start, so that a request for an earlier line
   resumes close before it.  Only regular files are cached, and an entry
   buffers at most fcache_max_buffer_size bytes: a longer file reads as if
   it ended there.  */

#include <string.h>
#include <sys/stat.h>

#include <vector>

#include "diagnostic-core.h"
#include "input.h"
#include "qgc.h"
#include "vec.h"

location_t input_location = UNKNOWN_LOCATION;

/* ---- Expansion ---- */

/* LOC expanded at its outermost expansion point (EXPANSION_POINT_P) or
   at its spelling point, at the caret, start or finish of its range as
   ASPECT asks.  */
static expanded_location
expand_location_1 (location_t loc, bool expansion_point_p,
		   enum location_aspect aspect)
{
  expanded_location xloc = expanded_location ();
  void *data = nullptr;

  if (IS_ADHOC_LOC (loc))
    {
      data = get_data_from_adhoc_loc (line_table, loc);
      loc = get_location_from_adhoc_loc (line_table, loc);
    }

  if (loc >= RESERVED_LOCATION_COUNT)
    {
      const line_map_ordinary *map = nullptr;
      if (expansion_point_p)
	loc = linemap_resolve_location (line_table, loc,
					LRK_MACRO_EXPANSION_POINT, &map);
      else
	{
	  /* A token spelt at a reserved location is placed at its first
	     real expansion.  */
	  loc = linemap_unwind_to_first_non_reserved_loc (line_table, loc,
							  nullptr);
	  loc = linemap_resolve_location (line_table, loc,
					  LRK_SPELLING_LOCATION, &map);
	}

      if (aspect != LOCATION_ASPECT_CARET)
	{
	  source_range range = get_range_from_loc (line_table, loc);
	  location_t point = (aspect == LOCATION_ASPECT_START
			      ? range.m_start : range.m_finish);
	  if (point != loc)
	    return expand_location_1 (point, expansion_point_p, aspect);
	}

      location_t reduced = IS_ADHOC_LOC (loc)
			   ? get_location_from_adhoc_loc (line_table, loc) : loc;
      /* Without a table, or when the location lies in no ordinary map,
	 it expands like the unknown location.  */
      if (map != nullptr && reduced >= RESERVED_LOCATION_COUNT)
	xloc = linemap_expand_location (line_table, map, reduced);
      loc = map ? reduced : UNKNOWN_LOCATION;
    }

  xloc.data = data;
  if (loc <= BUILTINS_LOCATION)
    xloc.file = loc == UNKNOWN_LOCATION ? nullptr : "<built-in>";
  return xloc;
}

expanded_location
expand_location (location_t loc)
{
  return expand_location_1 (loc, true, LOCATION_ASPECT_CARET);
}

expanded_location
expand_location_to_spelling_point (location_t loc,
				   enum location_aspect aspect)
{
  return expand_location_1 (loc, false, aspect);
}

expanded_location
linemap_client_expand_location_to_spelling_point (location_t loc,
						  enum location_aspect aspect)
{
  return expand_location_1 (loc, false, aspect);
}

location_t
expansion_point_location (location_t loc)
{
  return linemap_resolve_location (line_table, loc,
				   LRK_MACRO_EXPANSION_POINT, nullptr);
}

location_t
expansion_point_location_if_in_system_header (location_t loc)
{
  if (linemap_location_in_system_header_p (line_table, loc))
    loc = linemap_resolve_location (line_table, loc,
				    LRK_MACRO_EXPANSION_POINT, nullptr);
  return loc;
}

bool
is_location_from_builtin_token (location_t loc)
{
  const line_map_ordinary *map = nullptr;
  loc = linemap_resolve_location (line_table, loc, LRK_SPELLING_LOCATION,
				  &map);
  return loc == BUILTINS_LOCATION;
}

location_t
make_location (location_t caret, location_t start, location_t finish)
{
  location_t pure_loc = get_pure_location (line_table, caret);
  source_range src_range;
  src_range.m_start = get_start (start);
  src_range.m_finish = get_finish (finish);
  return get_combined_adhoc_loc (line_table, pure_loc, src_range, nullptr);
}

location_t
make_location (location_t caret, source_range src_range)
{
  location_t pure_loc = get_pure_location (line_table, caret);
  return get_combined_adhoc_loc (line_table, pure_loc, src_range, nullptr);
}

/* ---- The source-file cache ---- */

/* Where one line lies in an entry's buffer.  */
struct line_info
{
  size_t line_num;
  size_t start_pos;
  /* Index of the line's newline, or of the end of the data.  */
  size_t end_pos;
};

/* One cached file.  */
struct fcache
{
  unsigned int use_count;
  /* Our own copy of the name; null for an empty entry.  */
  char *file_path;
  FILE *fp;
  char *data;
  size_t size;
  size_t nb_read;
  /* The reading place: where the next line starts, and the number of
     the line before it (0 at the start of the file).  */
  size_t line_start_idx;
  size_t line_num;
  /* Where the line read or returned last lies (its line_num 0: none).
     It stays true after the reading place moves, since bytes in the
     buffer never change.  */
  line_info current;
  /* Whether the line returned last ends the file without a newline (true
     before any line was returned).  A request that fails leaves it.  */
  bool missing_trailing_newline;
  /* Lines 1, 1 + RECORD_STEP, 1 + 2 * RECORD_STEP ... up to the furthest
     line read, so that the record is found by index.  When the record is
     full, every other entry is dropped and the step doubles; the record
     may hold fcache_line_record_size entries, or one per
     fcache_record_bytes bytes of buffered data when that is more, which
     keeps a recorded line within a few KiB before any line whatever the
     file's size.  */
  size_t record_step;
  vec<line_info, vl_ptr> line_record;
};

static const size_t fcache_tab_size = 16;
static const size_t fcache_buffer_size = 4 * 1024;
static const size_t fcache_line_record_size = 100;
static const size_t fcache_record_bytes = 1024;
/* The most bytes an entry buffers.  */
static const size_t fcache_max_buffer_size = (size_t) 256 * 1024 * 1024;

/* Lines found in the buffers, for diagnostic_file_cache_lines_scanned.  */
static size_t fcache_lines_scanned;

static fcache *fcache_tab;

static void
diagnostic_file_cache_init (void)
{
  if (fcache_tab)
    return;
  fcache_tab = new fcache[fcache_tab_size] ();
  for (size_t i = 0; i < fcache_tab_size; i++)
    {
      fcache_tab[i].missing_trailing_newline = true;
      fcache_tab[i].record_step = 1;
    }
}

void
diagnostic_file_cache_fini (void)
{
  if (fcache_tab == nullptr)
    return;
  for (size_t i = 0; i < fcache_tab_size; i++)
    {
      fcache *c = &fcache_tab[i];
      if (c->fp)
	fclose (c->fp);
      free (c->data);
      free (c->file_path);
      c->line_record.release ();
    }
  delete[] fcache_tab;
  fcache_tab = nullptr;
}

/* The entry of FILE_PATH, or null; every entry of that name gains 1 in
   its use count and the one returned 1 more.  */
static fcache *
lookup_file_in_cache_tab (const char *file_path)
{
  if (file_path == nullptr)
    return nullptr;
  diagnostic_file_cache_init ();

  fcache *r = nullptr;
  for (size_t i = 0; i < fcache_tab_size; i++)
    {
      fcache *c = &fcache_tab[i];
      if (c->file_path && strcmp (c->file_path, file_path) == 0)
	{
	  c->use_count++;
	  r = c;
	}
    }
  if (r)
    r->use_count++;
  return r;
}

/* The entry to reuse for a new file: the least used one, the first empty
   one in preference to an occupied one.  *HIGHEST_USE_COUNT receives the
   highest use count seen.  */
static fcache *
evicted_cache_tab_entry (unsigned int *highest_use_count)
{
  diagnostic_file_cache_init ();

  fcache *to_evict = &fcache_tab[0];
  unsigned int huc = to_evict->use_count;
  for (size_t i = 1; i < fcache_tab_size; i++)
    {
      fcache *c = &fcache_tab[i];
      bool c_is_empty = c->file_path == nullptr;

      if (c->use_count > huc)
	huc = c->use_count;
      if (c->use_count < to_evict->use_count
	  || (to_evict->file_path && c_is_empty))
	to_evict = c;
      /* The entries after the first empty one are all empty.  */
      if (c_is_empty)
	break;
    }
  *highest_use_count = huc;
  return to_evict;
}

/* Empties entry C, keeping its buffer.  */
static void
reset_cache_entry (fcache *c)
{
  free (c->file_path);
  c->file_path = nullptr;
  if (c->fp)
    fclose (c->fp);
  c->fp = nullptr;
  c->nb_read = 0;
  c->line_start_idx = 0;
  c->line_num = 0;
  c->use_count = 0;
  c->current = line_info ();
  c->record_step = 1;
  c->line_record.truncate (0);
  c->missing_trailing_newline = true;
}

/* Opens FILE_PATH into the entry of the least used file; null when it
   cannot be opened or is not a regular file.  */
static fcache *
add_file_to_cache_tab (const char *file_path)
{
  FILE *fp = fopen (file_path, "r");
  if (fp == nullptr)
    return nullptr;
  struct stat st;
  if (fstat (fileno (fp), &st) != 0 || !S_ISREG (st.st_mode))
    {
      fclose (fp);
      return nullptr;
    }

  unsigned int highest_use_count = 0;
  fcache *r = evicted_cache_tab_entry (&highest_use_count);
  reset_cache_entry (r);
  r->file_path = xstrdup (file_path);
  r->fp = fp;
  r->use_count = highest_use_count + 1;
  r->missing_trailing_newline = true;
  return r;
}

static fcache *
lookup_or_add_file_to_cache_tab (const char *file_path)
{
  if (file_path == nullptr)
    return nullptr;
  fcache *r = lookup_file_in_cache_tab (file_path);
  if (r == nullptr)
    r = add_file_to_cache_tab (file_path);
  return r;
}

/* Whether more data must be read before the next line can be found.  */
static bool
needs_read (const fcache *c)
{
  return (c->nb_read == 0 || c->nb_read == c->size
	  || c->line_start_idx >= c->nb_read - 1);
}

static bool
needs_grow (const fcache *c)
{
  return c->nb_read == c->size;
}

static void
maybe_grow (fcache *c)
{
  if (!needs_grow (c))
    return;
  size_t size = c->size == 0 ? fcache_buffer_size : c->size * 2;
  c->data = (char *) xrealloc (c->data, size);
  c->size = size;
}

/* Reads what fits into the buffer of C; whether anything was read.  */
static bool
maybe_read_data (fcache *c)
{
  if (c->fp == nullptr || !needs_read (c))
    return false;
  if (feof (c->fp) || ferror (c->fp))
    return false;
  if (needs_grow (c))
    {
      if (c->size >= fcache_max_buffer_size)
	return false;
      maybe_grow (c);
    }
  size_t to_read = c->size - c->nb_read;
  size_t nb = fread (c->data + c->nb_read, 1, to_read, c->fp);
  if (ferror (c->fp))
    return false;
  c->nb_read += nb;
  return nb > 0;
}

/* Enters line LI, just read, into the record of C when it is the next
   line due there (a line read again never is).  */
static void
record_line (fcache *c, const line_info &li)
{
  size_t n = c->line_record.length ();
  size_t due = n == 0 ? 1 : c->line_record[n - 1].line_num + c->record_step;
  if (li.line_num != due)
    return;
  size_t capacity = c->nb_read / fcache_record_bytes;
  if (capacity < fcache_line_record_size)
    capacity = fcache_line_record_size;
  if (n >= capacity)
    {
      /* Keep lines 1, 1 + 2 * step ... and double the step.  */
      size_t kept = 0;
      for (size_t i = 0; i < n; i += 2)
	c->line_record[kept++] = c->line_record[i];
      c->line_record.truncate (kept);
      c->record_step *= 2;
      if (li.line_num != c->line_record[kept - 1].line_num + c->record_step)
	return;
    }
  c->line_record.safe_push (li);
}

/* The next line of C (without its newline) in *LINE and *LINE_LEN; false
   at the end of the file or on a stream error.  */
static bool
get_next_line (fcache *c, char **line, ssize_t *line_len)
{
  maybe_read_data (c);
  if (c->line_start_idx >= c->nb_read)
    return false;

  size_t start = c->line_start_idx;
  char *line_end = (char *) memchr (c->data + start, '\n',
				    c->nb_read - start);
  while (line_end == nullptr)
    {
      size_t searched = c->nb_read;
      if (!maybe_read_data (c))
	break;
      line_end = (char *) memchr (c->data + searched, '\n',
				  c->nb_read - searched);
    }

  char *next_line_start = nullptr;
  if (line_end == nullptr)
    /* The file ends without a newline.  */
    line_end = c->data + c->nb_read;
  else
    next_line_start = line_end + 1;

  if (c->fp && ferror (c->fp))
    return false;

  *line = c->data + start;
  *line_len = line_end - *line;
  c->line_num++;
  fcache_lines_scanned++;

  c->current.line_num = c->line_num;
  c->current.start_pos = start;
  c->current.end_pos = line_end - c->data;
  record_line (c, c->current);

  c->line_start_idx = next_line_start ? next_line_start - c->data : c->nb_read;
  return true;
}

/* Whether line LI of C ends at the end of the file without a newline.
   A line ends at its newline or at the end of the data, so this holds
   for any line of the buffer, however it was found.  */
static bool
line_lacks_newline_p (const fcache *c, const line_info &li)
{
  return li.end_pos >= c->nb_read || c->data[li.end_pos] != '\n';
}

/* Makes C describe line LI, the line being returned: the flag of a
   missing final newline always speaks of the line returned last, not of
   lines read on the way to it.  */
static void
note_line_returned (fcache *c, const line_info &li)
{
  c->missing_trailing_newline = line_lacks_newline_p (c, li);
}

static bool
goto_next_line (fcache *c)
{
  char *l;
  ssize_t len;
  return get_next_line (c, &l, &len);
}

/* Returns line LI of C, which was read before, and makes it the line
   returned last, reading on after it.  */
static void
return_known_line (fcache *c, const line_info &li, char **line,
		   ssize_t *line_len)
{
  *line = c->data + li.start_pos;
  *line_len = li.end_pos - li.start_pos;
  c->current = li;
  c->line_num = li.line_num;
  c->line_start_idx = line_lacks_newline_p (c, li) ? li.end_pos
						   : li.end_pos + 1;
  note_line_returned (c, li);
}

/* Line LINE_NUM (at least 1) of C in *LINE and *LINE_LEN.  The line
   returned last comes back without reading; a later line is read on from
   there, or from a recorded line closer to it; an earlier line is read
   from the closest recorded line before it.  */
static bool
read_line_num (fcache *c, size_t line_num, char **line, ssize_t *line_len)
{
  if (c->current.line_num == line_num && c->current.end_pos <= c->nb_read)
    {
      return_known_line (c, c->current, line, line_len);
      return true;
    }

  size_t n = c->line_record.length ();
  const line_info *rec = nullptr;
  if (n > 0)
    {
      size_t idx = (line_num - 1) / c->record_step;
      rec = &c->line_record[idx < n ? idx : n - 1];
      if (rec->line_num > line_num || rec->end_pos > c->nb_read)
	rec = nullptr;
    }
  if (rec && (rec->line_num > c->line_num || line_num <= c->line_num))
    {
      if (rec->line_num == line_num)
	{
	  return_known_line (c, *rec, line, line_len);
	  return true;
	}
      c->line_start_idx = rec->start_pos;
      c->line_num = rec->line_num - 1;
    }
  else if (line_num <= c->line_num)
    {
      c->line_start_idx = 0;
      c->line_num = 0;
    }

  while (c->line_num < line_num - 1)
    if (!goto_next_line (c))
      return false;
  if (!get_next_line (c, line, line_len))
    return false;
  note_line_returned (c, c->current);
  return true;
}

char_span
location_get_source_line (const char *file_path, int line)
{
  if (line < 1 || file_path == nullptr)
    return char_span (nullptr, 0);
  fcache *c = lookup_or_add_file_to_cache_tab (file_path);
  if (c == nullptr)
    return char_span (nullptr, 0);
  char *buffer = nullptr;
  ssize_t len = 0;
  if (!read_line_num (c, (size_t) line, &buffer, &len))
    return char_span (nullptr, 0);
  return char_span (buffer, len);
}

bool
location_missing_trailing_newline (const char *file_path)
{
  fcache *c = lookup_or_add_file_to_cache_tab (file_path);
  if (c == nullptr)
    return false;
  return c->missing_trailing_newline;
}

void
diagnostics_file_cache_forcibly_evict_file (const char *file_path)
{
  fcache *c = lookup_file_in_cache_tab (file_path);
  if (c == nullptr)
    return;
  reset_cache_entry (c);
}

size_t
diagnostic_file_cache_lines_scanned (void)
{
  return fcache_lines_scanned;
}

char *
char_span::xstrdup () const
{
  return ::xstrndup (m_ptr, m_n_elts);
}

/* ---- Dumps ---- */

#define SCALE(x) \
  ((unsigned long) ((x) < 10240 ? (x) \
		    : ((x) < 10485760 ? (x) / 1024 : (x) / 1048576)))
#define STAT_LABEL(x) ((x) < 10240 ? ' ' : ((x) < 10485760 ? 'k' : 'M'))

void
dump_line_table_statistics (void)
{
  if (line_table == nullptr)
    return;
  linemap_stats s;
  linemap_get_statistics (line_table, &s);
  long total_allocated = (s.ordinary_maps_allocated_size
			  + s.macro_maps_allocated_size
			  + s.macro_maps_locations_size);
  long total_used = (s.ordinary_maps_used_size + s.macro_maps_used_size
		     + s.macro_maps_locations_size);

  fprintf (stderr, "Number of expanded macros:                     %5ld\n",
	   s.num_expanded_macros);
  if (s.num_expanded_macros != 0)
    fprintf (stderr, "Average number of tokens per macro expansion:  %5ld\n",
	     s.num_macro_tokens / s.num_expanded_macros);
  fprintf (stderr, "\nLine Table allocations during the "
	   "compilation process\n");

  struct
  {
    const char *format;
    long value;
  } rows[] = {
    { "Number of ordinary maps used:        %5lu%c\n",
      s.num_ordinary_maps_used },
    { "Ordinary map used size:              %5lu%c\n",
      s.ordinary_maps_used_size },
    { "Number of ordinary maps allocated:   %5lu%c\n",
      s.num_ordinary_maps_allocated },
    { "Ordinary maps allocated size:        %5lu%c\n",
      s.ordinary_maps_allocated_size },
    { "Number of macro maps used:           %5lu%c\n",
      s.num_macro_maps_used },
    { "Macro maps used size:                %5lu%c\n",
      s.macro_maps_used_size },
    { "Macro maps locations size:           %5lu%c\n",
      s.macro_maps_locations_size },
    { "Macro maps size:                     %5lu%c\n",
      s.macro_maps_used_size + s.macro_maps_locations_size },
    { "Duplicated maps locations size:      %5lu%c\n",
      s.duplicated_macro_maps_locations_size },
    { "Total allocated maps size:           %5lu%c\n", total_allocated },
    { "Total used maps size:                %5lu%c\n", total_used },
    { "Ad-hoc table size:                   %5lu%c\n", s.adhoc_table_size },
    { "Ad-hoc table entries used:           %5lu%c\n",
      s.adhoc_table_entries_used },
    { "optimized_ranges:                    %5lu%c\n",
      (long) line_table->num_optimized_ranges },
    { "unoptimized_ranges:                  %5lu%c\n",
      (long) line_table->num_unoptimized_ranges },
  };
  for (const auto &row : rows)
    fprintf (stderr, row.format, SCALE (row.value), STAT_LABEL (row.value));
  fprintf (stderr, "\n");
}

static int
num_digits (long value)
{
  if (value < 0)
    value = -value;
  int digits = 1;
  while (value >= 10)
    {
      value /= 10;
      digits++;
    }
  return digits;
}

static void
write_digit (FILE *stream, unsigned long digit)
{
  fputc ('0' + (int) (digit % 10), stream);
}

/* One row of digits under a source line: for each column, the digit of
   its location for DIVISOR.  */
static void
write_digit_row (FILE *stream, int indent, const line_map_ordinary *map,
		 location_t loc, int max_col, unsigned int divisor)
{
  fprintf (stream, "%*c", indent, ' ');
  fprintf (stream, "|");
  for (int column = 1; column < max_col; column++)
    {
      location_t column_loc = loc + ((location_t) column << map->m_range_bits);
      write_digit (stream, column_loc / divisor);
    }
  fprintf (stream, "\n");
}

static void
dump_location_range (FILE *stream, location_t start, location_t end)
{
  fprintf (stream, "  location_t interval: %u <= loc < %u\n", start, end);
}

static void
dump_labelled_location_range (FILE *stream, const char *name,
			      location_t start, location_t end)
{
  fprintf (stream, "%s\n", name);
  dump_location_range (stream, start, end);
  fprintf (stream, "\n");
}

static const char *const dump_reason_names[]
  = { "LC_ENTER", "LC_LEAVE", "LC_RENAME", "LC_RENAME_VERBATIM",
      "LC_RENAME_MACRO" };

/* The source lines of the ordinary map IX, with the location digits of
   every column.  */
static void
dump_ordinary_map_lines (FILE *stream, const line_map_ordinary *map,
			 location_t end_location)
{
  location_t step = (location_t) 1 << map->m_range_bits;
  for (uint64_t loc = map->start_location; loc < end_location; loc += step)
    {
      expanded_location exploc
	= linemap_expand_location (line_table, map, (location_t) loc);
      if (exploc.column != 0)
	continue;
      char_span line_text = location_get_source_line (exploc.file,
						      exploc.line);
      if (!line_text)
	break;
      fprintf (stream, "%s:%3i|loc:%5i|%.*s\n", exploc.file, exploc.line,
	       (int) loc, (int) line_text.length (),
	       line_text.get_buffer ());

      int max_col = (1 << map->m_column_and_range_bits) - 1;
      if ((size_t) max_col > line_text.length () + 1)
	max_col = (int) line_text.length () + 1;
      int line_digits = num_digits (exploc.line);
      int loc_digits = num_digits ((long) loc);
      int indent = ((int) strlen (exploc.file)
		    + (line_digits > 3 ? line_digits : 3)
		    + (loc_digits > 5 ? loc_digits : 5) + 6);
      if (end_location > 999)
	write_digit_row (stream, indent, map, (location_t) loc, max_col, 1000);
      if (end_location > 99)
	write_digit_row (stream, indent, map, (location_t) loc, max_col, 100);
      write_digit_row (stream, indent, map, (location_t) loc, max_col, 10);
      write_digit_row (stream, indent, map, (location_t) loc, max_col, 1);
    }
}

void
dump_location_info (FILE *stream)
{
  if (line_table == nullptr)
    return;
  dump_labelled_location_range (stream, "RESERVED LOCATIONS", 0,
				RESERVED_LOCATION_COUNT);

  unsigned int used = LINEMAPS_ORDINARY_USED (line_table);
  for (unsigned int idx = 0; idx < used; idx++)
    {
      const line_map_ordinary *map = LINEMAPS_ORDINARY_MAP_AT (line_table, idx);
      /* A map at 0, added after location space ran out, holds no
	 location; the last map that holds some ends at the highest
	 location, also when maps at 0 follow it.  */
      location_t end_location;
      if (map->start_location == 0)
	end_location = 0;
      else if (idx + 1 < used && map[1].start_location != 0)
	end_location = map[1].start_location;
      else
	end_location = line_table->highest_location;
      fprintf (stream, "ORDINARY MAP: %i\n", (int) idx);
      dump_location_range (stream, map->start_location, end_location);
      fprintf (stream, "  file: %s\n", map->to_file ? map->to_file : "");
      fprintf (stream, "  starting at line: %i\n", (int) map->to_line);
      fprintf (stream, "  column and range bits: %i\n",
	       (int) map->m_column_and_range_bits);
      fprintf (stream, "  column bits: %i\n",
	       (int) ORDINARY_MAP_NUMBER_OF_COLUMN_BITS (map));
      fprintf (stream, "  range bits: %i\n", (int) map->m_range_bits);
      unsigned int reason = map->reason;
      fprintf (stream, "  reason: %d (%s)\n", (int) reason,
	       reason <= LC_ENTER_MACRO ? dump_reason_names[reason]
					: "Unknown");
      const line_map_ordinary *includer
	= linemap_included_from_linemap (line_table, map);
      fprintf (stream, "  included from location: %d",
	       (int) map->included_from);
      if (includer)
	fprintf (stream, " (in ordinary map %d)",
		 (int) (includer - LINEMAPS_ORDINARY_MAP_AT (line_table, 0)));
      fprintf (stream, "\n");

      /* The map pointer stays valid: reading source lines does not add
	 maps.  */
      dump_ordinary_map_lines (stream, map, end_location);
      fprintf (stream, "\n");
    }

  dump_labelled_location_range (stream, "UNALLOCATED LOCATIONS",
				line_table->highest_location,
				LINEMAPS_MACRO_LOWEST_LOCATION (line_table));

  for (unsigned int i = LINEMAPS_MACRO_USED (line_table); i-- > 0;)
    {
      const line_map_macro *map = LINEMAPS_MACRO_MAP_AT (line_table, i);
      fprintf (stream, "MACRO %i: %s (%u tokens)\n", (int) i,
	       linemap_map_get_macro_name (map), map->n_tokens);
      dump_location_range (stream, map->start_location,
			   map->start_location + map->n_tokens);
      inform (map->expansion, "expansion point is location %i",
	      (int) map->expansion);
      fprintf (stream, "  map->start_location: %u\n", map->start_location);
      fprintf (stream, "  macro_locations:\n");
      for (unsigned int t = 0; t < map->n_tokens; t++)
	{
	  location_t x = map->macro_locations[2 * t];
	  location_t y = map->macro_locations[2 * t + 1];
	  fprintf (stream, "    %u: %u, %u\n", t, x, y);
	  if (x == y)
	    {
	      if (x >= map->start_location)
		fprintf (stream,
			 "x-location == y-location == %u encodes token # %u\n",
			 x, x - map->start_location);
	      else
		inform (x, "token %u has x-location == y-location == %u", t, x);
	    }
	  else
	    {
	      inform (x, "token %u has x-location == %u", t, x);
	      inform (x, "token %u has y-location == %u", t, y);
	    }
	}
      fprintf (stream, "\n");
    }

  dump_labelled_location_range (stream, "MAX_LOCATION_T", MAX_LOCATION_T,
				(location_t) MAX_LOCATION_T + 1);
  dump_labelled_location_range (stream, "AD-HOC LOCATIONS",
				(location_t) MAX_LOCATION_T + 1, 0xFFFFFFFFu);
}

/* ---- Concatenated string literals ---- */

string_concat::string_concat (int num, location_t *locs)
  : m_num (num)
{
  m_locs = (location_t *) qgc_internal_alloc (sizeof (location_t) * num,
					      nullptr, sizeof (location_t),
					      num);
  memcpy (m_locs, locs, sizeof (location_t) * num);
}

string_concat_db::string_concat_db () : m_table (127)
{
}

string_concat_db::~string_concat_db ()
{
  for (auto &e : m_table)
    {
      qgc_free (e.m_value->m_locs);
      delete e.m_value;
    }
}

location_t
string_concat_db::get_key_loc (location_t loc)
{
  loc = linemap_resolve_location (line_table, loc, LRK_SPELLING_LOCATION,
				  nullptr);
  return get_range_from_loc (line_table, loc).m_start;
}

void
string_concat_db::record_string_concatenation (int num, location_t *locs)
{
  if (num <= 0 || locs == nullptr)
    return;
  location_t key_loc = get_key_loc (locs[0]);
  /* 0 and 1 mark the empty and removed slots.  */
  if (key_loc < RESERVED_LOCATION_COUNT)
    return;
  string_concat *concat = new string_concat (num, locs);
  string_concat **old = m_table.get (key_loc);
  if (old)
    {
      qgc_free ((*old)->m_locs);
      delete *old;
    }
  m_table.put (key_loc, concat);
}

bool
string_concat_db::get_string_concatenation (location_t loc, int *out_num,
					    location_t **out_locs)
{
  location_t key_loc = get_key_loc (loc);
  if (key_loc < RESERVED_LOCATION_COUNT)
    return false;
  string_concat **concat = m_table.get (key_loc);
  if (concat == nullptr)
    return false;
  *out_num = (*concat)->m_num;
  *out_locs = (*concat)->m_locs;
  return true;
}
