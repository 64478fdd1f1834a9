/* Rich locations: a primary location with further ranges and fix-it
   hints.  A fix-it that could not later be shown or applied reliably
   (spanning lines or files, in a macro expansion, past the tracked
   columns, or with a newline anywhere but at the end of an insertion at
   column 1) makes the location drop all of its hints and refuse every
   later one.  */

#include <string.h>

#include "line-map.h"

// Collects what a diagnostic points at: a list of ranges whose element 0 is the primary location,
// and a list of owned text edits. The edit routines turn each request into a span from its first
// column to the location just past its end and pass it to maybe_add_fixit, which refuses it,
// merges it into the last hint or stores a new one. A refusal sets a flag that is never cleared,
// so hints are kept all or none. The expansion of the primary location is cached.
rich_location::rich_location (line_maps *set, location_t loc,
			      const range_label *label)
  : m_line_table (set),
    m_column_override (0),
    m_have_expanded_location (false),
    m_expanded_location (),
    m_seen_impossible_fixit (false),
    m_fixits_cannot_be_auto_applied (false)
{
  // Range 0 must exist from the start: get_expanded_location reads it without testing the count.
  add_range (loc, SHOW_RANGE_WITH_CARET, label);
}

rich_location::~rich_location ()
{
  for (int i = 0; i < m_fixit_hints.count (); i++)
    delete m_fixit_hints[i];
}

/* Expansion of LOC at its spelling point, for ASPECT.  */
static expanded_location
expand_for_fixit (location_t loc, enum location_aspect aspect)
{
  return linemap_client_expand_location_to_spelling_point (loc, aspect);
}

location_t
rich_location::get_loc (unsigned int idx) const
{
  return m_ranges[idx].m_loc;
}

const location_range *
rich_location::get_range (unsigned int idx) const
{
  return &m_ranges[idx];
}

// The result points into m_ranges, so do not hold it across add_range. Changing the location of
// range 0 through it bypasses the cache reset that set_range does.
location_range *
rich_location::get_range (unsigned int idx)
{
  return &m_ranges[idx];
}

void
rich_location::add_range (location_t loc,
			  enum range_display_kind range_display_kind,
			  const range_label *label)
{
  location_range range;
  range.m_loc = loc;
  range.m_range_display_kind = range_display_kind;
  range.m_label = label;
  m_ranges.push (range);
}

// Overwrites range IDX, or appends when IDX equals the count: with 2 ranges, index 2 adds a third,
// without label. An overwritten range keeps its label.
void
rich_location::set_range (unsigned int idx, location_t loc,
			  enum range_display_kind range_display_kind)
{
  if (idx == (unsigned int) m_ranges.count ())
    {
      add_range (loc, range_display_kind, nullptr);
      return;
    }
  location_range *range = get_range (idx);
  range->m_loc = loc;
  range->m_range_display_kind = range_display_kind;
  // The cached expansion belongs to the old primary location and would otherwise still be
  // returned. A column override stays in force.
  if (idx == 0)
    m_have_expanded_location = false;
}

expanded_location
rich_location::get_expanded_location (unsigned int idx)
{
  if (idx != 0)
    return linemap_client_expand_location_to_spelling_point
      (get_loc (idx), LOCATION_ASPECT_CARET);

  if (!m_have_expanded_location)
    {
      m_expanded_location
	= linemap_client_expand_location_to_spelling_point
	    (get_loc (0), LOCATION_ASPECT_CARET);
      // 0 means no override, so column 0 cannot be forced.
      if (m_column_override)
	m_expanded_location.column = m_column_override;
      m_have_expanded_location = true;
    }
  return m_expanded_location;
}

void
rich_location::override_column (int column)
{
  m_column_override = column;
  // The override is applied only while the cache is filled, so an earlier expansion has to be
  // discarded.
  m_have_expanded_location = false;
}

fixit_hint *
rich_location::get_last_fixit_hint () const
{
  int n = m_fixit_hints.count ();
  return n > 0 ? m_fixit_hints[n - 1] : nullptr;
}

// True tells the caller to drop its edit: either an earlier one was refused, or WHERE lies above
// the last location that carries a column, and then the existing hints go too.
bool
rich_location::reject_impossible_fixit (location_t where)
{
  if (m_seen_impossible_fixit)
    return true;
  if (where <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    return false;
  stop_supporting_fixits ();
  return true;
}

void
rich_location::stop_supporting_fixits ()
{
  m_seen_impossible_fixit = true;
  for (int i = 0; i < m_fixit_hints.count (); i++)
    delete m_fixit_hints[i];
  // Without this the destructor would delete the same hints again.
  m_fixit_hints.truncate (0);
}

// The text is copied, so the caller keeps its own string. START equal to NEXT_LOC means an
// insertion, empty text a removal.
fixit_hint::fixit_hint (location_t start, location_t next_loc,
			const char *new_content)
  : m_start (start),
    m_next_loc (next_loc),
    m_bytes (xstrdup (new_content)),
    m_len (strlen (new_content))
{
}

fixit_hint::~fixit_hint ()
{
  free (m_bytes);
}

bool
fixit_hint::ends_with_newline_p () const
{
  // The length test keeps the index from wrapping when the text is empty.
  return m_len > 0 && m_bytes[m_len - 1] == '\n';
}

// File names are compared as pointers, so FILE must be the pointer that location expansion yields,
// not an equal copy.
bool
fixit_hint::affects_line_p (const char *file, int line) const
{
  expanded_location exploc_start
    = expand_for_fixit (m_start, LOCATION_ASPECT_START);
  if (file != exploc_start.file)
    return false;
  if (line < exploc_start.line)
    return false;
  expanded_location exploc_next
    = expand_for_fixit (m_next_loc, LOCATION_ASPECT_START);
  if (file != exploc_next.file)
    return false;
  if (line > exploc_next.line)
    return false;
  return true;
}

// Merges only an edit that starts exactly where this one ends. After a replacement of columns 5 to
// 7 the end is 8; replacing columns 8 to 9 then moves the end to 10 and adds its text behind the
// first.
bool
fixit_hint::maybe_append (location_t start, location_t next_loc,
			  const char *new_content)
{
  if (start != m_next_loc)
    return false;
  m_next_loc = next_loc;
  size_t extra_len = strlen (new_content);
  // The extra byte holds the terminating NUL, which m_len does not count.
  m_bytes = (char *) xrealloc (m_bytes, m_len + extra_len + 1);
  memcpy (m_bytes + m_len, new_content, extra_len);
  m_len += extra_len;
  m_bytes[m_len] = '\0';
  return true;
}

/* ---- Adding fix-it hints ---- */

void
rich_location::add_fixit_insert_before (const char *new_content)
{
  add_fixit_insert_before (get_loc (), new_content);
}

void
rich_location::add_fixit_insert_before (location_t where,
					const char *new_content)
{
  location_t start = get_range_from_loc (m_line_table, where).m_start;
  maybe_add_fixit (start, start, new_content);
}

void
rich_location::add_fixit_insert_after (const char *new_content)
{
  add_fixit_insert_after (get_loc (), new_content);
}

void
rich_location::add_fixit_insert_after (location_t where,
				       const char *new_content)
{
  // The finish is inclusive: for a range ending at column 9 the text goes in at column 10.
  location_t finish = get_range_from_loc (m_line_table, where).m_finish;
  location_t next_loc
    = linemap_position_for_loc_and_offset (m_line_table, finish, 1);
  /* The column after the finish cannot be encoded.  */
  if (next_loc == finish)
    {
      stop_supporting_fixits ();
      return;
    }
  maybe_add_fixit (next_loc, next_loc, new_content);
}

void
rich_location::add_fixit_remove ()
{
  add_fixit_remove (get_loc ());
}

void
rich_location::add_fixit_remove (location_t where)
{
  add_fixit_remove (get_range_from_loc (m_line_table, where));
}

void
rich_location::add_fixit_remove (source_range src_range)
{
  // Being a replacement by empty text, a removal passes the same checks and can merge with its
  // neighbours.
  add_fixit_replace (src_range, "");
}

void
rich_location::add_fixit_replace (const char *new_content)
{
  add_fixit_replace (get_loc (), new_content);
}

void
rich_location::add_fixit_replace (location_t where, const char *new_content)
{
  add_fixit_replace (get_range_from_loc (m_line_table, where), new_content);
}

void
rich_location::add_fixit_replace (source_range src_range,
				  const char *new_content)
{
  location_t start = get_pure_location (m_line_table, src_range.m_start);
  location_t finish = get_pure_location (m_line_table, src_range.m_finish);
  location_t next_loc
    = linemap_position_for_loc_and_offset (m_line_table, finish, 1);
  // No further column was available. Going on would leave the last character out of the span.
  if (next_loc == finish)
    {
      stop_supporting_fixits ();
      return;
    }
  maybe_add_fixit (start, next_loc, new_content);
}

void
rich_location::maybe_add_fixit (location_t start, location_t next_loc,
				const char *new_content)
{
  // Both ends need tracked columns before the line and column comparisons below mean anything.
  if (reject_impossible_fixit (start))
    return;
  if (reject_impossible_fixit (next_loc))
    return;

  /* Both ends on one line of one file, in order.  */
  expanded_location exploc_start
    = expand_for_fixit (start, LOCATION_ASPECT_START);
  expanded_location exploc_next
    = expand_for_fixit (next_loc, LOCATION_ASPECT_START);
  if (exploc_start.file != exploc_next.file
      || exploc_start.line != exploc_next.line
      || exploc_next.column < exploc_start.column)
    {
      stop_supporting_fixits ();
      return;
    }

  /* A newline only at the end of an insertion at column 1.  */
  const char *newline = strchr (new_content, '\n');
  if (newline)
    {
      // At column 1, "foo;\n" passes, while "a\nb" fails because text follows its first newline.
      if (start != next_loc || exploc_start.column != 1 || newline[1] != '\0')
	{
	  stop_supporting_fixits ();
	  return;
	}
    }

  /* An edit right after the last one extends it.  */
  fixit_hint *prev = get_last_fixit_hint ();
  // A hint ending in a newline is a finished line, so later text at the same place becomes a
  // separate hint.
  if (prev && !prev->ends_with_newline_p ())
    if (prev->maybe_append (start, next_loc, new_content))
      return;

  m_fixit_hints.push (new fixit_hint (start, next_loc, new_content));
}
