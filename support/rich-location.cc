/* Rich locations: a primary location with further ranges and fix-it
   hints.

   Placeholder module: it holds the ranges and the expansion of the
   primary location.  Adding fix-it hints is not provided yet; no
   program built so far suggests edits.  */

#include <string.h>

#include "line-map.h"

rich_location::rich_location (line_maps *set, location_t loc,
			      const range_label *label)
  : m_line_table (set),
    m_column_override (0),
    m_have_expanded_location (false),
    m_expanded_location (),
    m_seen_impossible_fixit (false),
    m_fixits_cannot_be_auto_applied (false)
{
  add_range (loc, SHOW_RANGE_WITH_CARET, label);
}

rich_location::~rich_location ()
{
  for (int i = 0; i < m_fixit_hints.count (); i++)
    delete m_fixit_hints[i];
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
  m_have_expanded_location = false;
}

fixit_hint *
rich_location::get_last_fixit_hint () const
{
  int n = m_fixit_hints.count ();
  return n > 0 ? m_fixit_hints[n - 1] : nullptr;
}

void
rich_location::stop_supporting_fixits ()
{
  m_seen_impossible_fixit = true;
  for (int i = 0; i < m_fixit_hints.count (); i++)
    delete m_fixit_hints[i];
  m_fixit_hints.truncate (0);
}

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
  return m_len > 0 && m_bytes[m_len - 1] == '\n';
}
