/* The caret display: after the text of a diagnostic, the source lines
   that its rich location touches, each with an annotation line of carets
   and underlines, the range labels and the fix-it hints; lines far apart
   form separate spans with a heading or a gap marker.  */

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include "diagnostic.h"
#include "qel-rich-location.h"
#include "vec.h"

/* Columns of text kept visible to the right of the caret when a long
   line is shifted left.  */
#define CARET_LINE_MARGIN 10

/* The ruler is never longer than this many columns, whatever the width
   limit (which is the largest int when output is not a terminal).  */
#define MAX_RULER_COLUMNS 1000

namespace {

/* A line and column of the primary file.  */
struct layout_point
{
  layout_point () : m_line (0), m_column (0) {}
  explicit layout_point (const expanded_location &exploc)
    : m_line (exploc.line), m_column (exploc.column)
  {
  }

  linenum_type m_line;
  int m_column;
};

/* One range of the rich location as the display sees it.  */
struct layout_range
{
  bool contains_point (linenum_type row, int column) const;
  bool intersects_line_p (linenum_type row) const
  {
    return m_start.m_line <= row && row <= m_finish.m_line;
  }

  layout_point m_start;
  layout_point m_finish;
  enum range_display_kind m_range_display_kind;
  layout_point m_caret;
  unsigned int m_original_idx;
  const range_label *m_label;
};

bool
layout_range::contains_point (linenum_type row, int column) const
{
  if (row < m_start.m_line)
    return false;
  if (row == m_start.m_line)
    {
      if (column < m_start.m_column)
	return false;
      if (row < m_finish.m_line)
	return true;
      return column <= m_finish.m_column;
    }
  if (row > m_finish.m_line)
    return false;
  if (row < m_finish.m_line)
    return true;
  return column <= m_finish.m_column;
}

/* A run of consecutive lines that are shown together.  */
struct line_span
{
  line_span () : m_first_line (0), m_last_line (0) {}
  line_span (linenum_type first_line, linenum_type last_line)
    : m_first_line (first_line), m_last_line (last_line)
  {
  }

  bool contains_line_p (linenum_type line) const
  {
    return m_first_line <= line && line <= m_last_line;
  }

  static int
  comparator (const void *p1, const void *p2)
  {
    const line_span *ls1 = (const line_span *) p1;
    const line_span *ls2 = (const line_span *) p2;
    if (ls1->m_first_line != ls2->m_first_line)
      return ls1->m_first_line < ls2->m_first_line ? -1 : 1;
    if (ls1->m_last_line != ls2->m_last_line)
      return ls1->m_last_line < ls2->m_last_line ? -1 : 1;
    return 0;
  }

  linenum_type m_first_line;
  linenum_type m_last_line;
};

/* The first and last non-blank columns of a printed source line.  */
struct line_bounds
{
  int m_first_non_ws;
  int m_last_non_ws;
};

/* What a point of the annotation line shows.  */
struct point_state
{
  int range_idx;
  bool draw_caret_p;
};

/* Colour changes of the display, printed only when the state changes.  */
class colorizer
{
public:
  enum
  {
    STATE_NORMAL_TEXT = -1,
    STATE_FIXIT_INSERT = -2,
    STATE_FIXIT_DELETE = -3
  };

  colorizer (diagnostic_context *context, diagnostic_t diagnostic_kind);
  ~colorizer () { finish_state (m_current_state); }
  colorizer (const colorizer &) = delete;
  colorizer &operator= (const colorizer &) = delete;

  void set_range (int range_idx) { set_state (range_idx); }
  void set_normal_text () { set_state (STATE_NORMAL_TEXT); }
  void set_fixit_insert () { set_state (STATE_FIXIT_INSERT); }
  void set_fixit_delete () { set_state (STATE_FIXIT_DELETE); }

private:
  void set_state (int state);
  void begin_state (int state);
  void finish_state (int state);
  void print (const char *text);

  diagnostic_context *m_context;
  diagnostic_t m_diagnostic_kind;
  int m_current_state;
  const char *m_range1;
  const char *m_range2;
  const char *m_fixit_insert;
  const char *m_fixit_delete;
  const char *m_stop_color;
};

/* A label to print under its range's caret.  */
struct line_label
{
  static int
  comparator (const void *p1, const void *p2)
  {
    const line_label *ll1 = (const line_label *) p1;
    const line_label *ll2 = (const line_label *) p2;
    if (ll1->m_column != ll2->m_column)
      return ll1->m_column < ll2->m_column ? -1 : 1;
    if (ll1->m_state_idx != ll2->m_state_idx)
      return ll1->m_state_idx < ll2->m_state_idx ? -1 : 1;
    return 0;
  }

  int m_state_idx;
  int m_column;
  label_text m_text;
  size_t m_length;
  int m_label_line;
};

/* A range of columns, both ends included.  */
struct column_range
{
  column_range (int start_, int finish_) : start (start_), finish (finish_) {}

  int start;
  int finish;
};

/* One edit shown on the line below a source line: the source columns
   that it replaces and the columns that its text takes.  Neighbouring
   hints are merged into one correction.  */
class correction
{
public:
  correction (column_range affected_columns, column_range printed_columns,
	      const char *new_text, size_t new_text_len)
    : m_affected_columns (affected_columns),
      m_printed_columns (printed_columns),
      m_text (xstrndup (new_text, new_text_len)),
      m_len (new_text_len),
      m_alloc_sz (new_text_len + 1)
  {
  }
  ~correction () { free (m_text); }
  correction (const correction &) = delete;
  correction &operator= (const correction &) = delete;

  bool insertion_p () const
  {
    return m_affected_columns.start == m_affected_columns.finish + 1;
  }

  void ensure_capacity (size_t len);
  void ensure_terminated () { m_text[m_len] = '\0'; }

  column_range m_affected_columns;
  column_range m_printed_columns;
  char *m_text;
  size_t m_len;
  size_t m_alloc_sz;
};

void
correction::ensure_capacity (size_t len)
{
  if (len < m_alloc_sz)
    return;
  m_alloc_sz = len * 2 + 1;
  m_text = (char *) xrealloc (m_text, m_alloc_sz);
}

/* The corrections of one row of the primary file.  */
class line_corrections
{
public:
  line_corrections (const char *filename, linenum_type row)
    : m_filename (filename), m_row (row)
  {
  }
  ~line_corrections ();
  line_corrections (const line_corrections &) = delete;
  line_corrections &operator= (const line_corrections &) = delete;

  void add_hint (const fixit_hint *hint);

  const char *m_filename;
  linenum_type m_row;
  auto_vec<correction *> m_corrections;
};

/* The display of one rich location.  */
class layout
{
public:
  layout (diagnostic_context *context, rich_location *richloc,
	  diagnostic_t diagnostic_kind);
  layout (const layout &) = delete;
  layout &operator= (const layout &) = delete;

  bool maybe_add_location_range (const location_range *loc_range,
				 unsigned int original_idx,
				 bool restrict_to_current_line_spans);

  int get_num_line_spans () const { return m_line_spans.length (); }
  const line_span *get_line_span (int idx) const { return &m_line_spans[idx]; }

  bool print_heading_for_line_span_index_p (int line_span_idx) const;
  expanded_location get_expanded_location (const line_span *span) const;
  void print_gap_in_line_numbering ();
  bool print_line (linenum_type row);

private:
  bool will_show_line_p (linenum_type row) const;
  bool validate_fixit_hint_p (const fixit_hint *hint) const;
  void calculate_line_spans ();
  void calculate_linenum_width ();
  void calculate_x_offset ();
  void show_ruler (int max_column);

  void start_annotation_line (char margin_char = ' ');
  void print_leading_fixits (linenum_type row);
  line_bounds print_source_line (linenum_type row, const char *line,
				 int line_width);
  bool should_print_annotation_line_p (linenum_type row) const;
  void print_annotation_line (linenum_type row, const line_bounds lbounds);
  void print_any_labels (linenum_type row);
  void print_trailing_fixits (linenum_type row);
  bool annotation_line_showed_range_p (linenum_type line, int start_column,
				       int finish_column) const;
  void print_newline ();
  bool get_state_at_point (linenum_type row, int column, int first_non_ws,
			   int last_non_ws, point_state *out_state) const;
  int get_x_bound_for_row (linenum_type row, int caret_column,
			   int last_non_ws) const;
  void move_to_column (int *column, int dest_column, bool add_left_margin);

  diagnostic_context *m_context;
  pretty_printer *m_pp;
  location_t m_primary_loc;
  expanded_location m_exploc;
  colorizer m_colorizer;
  bool m_colorize_source_p;
  bool m_show_labels_p;
  bool m_show_line_numbers_p;
  auto_vec<layout_range> m_layout_ranges;
  auto_vec<const fixit_hint *> m_fixit_hints;
  auto_vec<line_span> m_line_spans;
  int m_linenum_width;
  int m_x_offset;
};

/* ---- colorizer ---- */

colorizer::colorizer (diagnostic_context *context,
		      diagnostic_t diagnostic_kind)
  : m_context (context),
    m_diagnostic_kind (diagnostic_kind),
    m_current_state (STATE_NORMAL_TEXT)
{
  bool show_color = context->printer && context->printer->show_color;
  m_range1 = colorize_start (show_color, "range1");
  m_range2 = colorize_start (show_color, "range2");
  m_fixit_insert = colorize_start (show_color, "fixit-insert");
  m_fixit_delete = colorize_start (show_color, "fixit-delete");
  m_stop_color = colorize_stop (show_color);
}

void
colorizer::print (const char *text)
{
  if (m_context->printer && *text)
    pp_string (m_context->printer, text);
}

void
colorizer::set_state (int new_state)
{
  if (m_current_state == new_state)
    return;
  finish_state (m_current_state);
  m_current_state = new_state;
  begin_state (new_state);
}

void
colorizer::begin_state (int state)
{
  switch (state)
    {
    case STATE_NORMAL_TEXT:
      break;
    case STATE_FIXIT_INSERT:
      print (m_fixit_insert);
      break;
    case STATE_FIXIT_DELETE:
      print (m_fixit_delete);
      break;
    case 0:
      {
	/* The primary range takes the colour of the diagnostic's kind.  */
	const char *name = diagnostic_get_color_for_kind (m_diagnostic_kind);
	bool show_color = m_context->printer && m_context->printer->show_color;
	print (name ? colorize_start (show_color, name) : "");
      }
      break;
    case 1:
      print (m_range1);
      break;
    case 2:
      print (m_range2);
      break;
    default:
      /* Further ranges alternate between the two range colours.  */
      print (state % 2 == 1 ? m_range1 : m_range2);
      break;
    }
}

void
colorizer::finish_state (int state)
{
  if (state != STATE_NORMAL_TEXT)
    print (m_stop_color);
}

/* ---- Locations ---- */

/* The line of LOC, as expand_location gives it.  */
static int
location_line (location_t loc)
{
  return expand_location (loc).line;
}

/* Whether LOC_A and LOC_B can be shown as parts of one range: both
   spelt in the same file, or both tokens of the same macro expansion
   whose spellings are.  */
static bool
compatible_locations_p (location_t loc_a, location_t loc_b)
{
  /* A macro expansion is unwound one level per step; the depth of
     expansions bounds the walk, and the limit guards against a broken
     table.  */
  for (int depth = 0; depth < 10000; depth++)
    {
      if (IS_ADHOC_LOC (loc_a))
	loc_a = get_location_from_adhoc_loc (line_table, loc_a);
      if (IS_ADHOC_LOC (loc_b))
	loc_b = get_location_from_adhoc_loc (line_table, loc_b);

      if (loc_a < RESERVED_LOCATION_COUNT || loc_b < RESERVED_LOCATION_COUNT)
	return loc_a == loc_b;

      const line_map *map_a = linemap_lookup (line_table, loc_a);
      const line_map *map_b = linemap_lookup (line_table, loc_b);
      if (map_a == nullptr || map_b == nullptr)
	return false;

      if (map_a == map_b)
	{
	  if (!linemap_macro_expansion_map_p (map_a))
	    return true;
	  /* Tokens of one expansion: compare where they were spelt.  */
	  const line_map_macro *macro_map = (const line_map_macro *) map_a;
	  loc_a = linemap_macro_map_loc_unwind_toward_spelling (line_table,
							       macro_map,
							       loc_a);
	  loc_b = linemap_macro_map_loc_unwind_toward_spelling (line_table,
							       macro_map,
							       loc_b);
	  continue;
	}

      if (linemap_macro_expansion_map_p (map_a)
	  || linemap_macro_expansion_map_p (map_b))
	return false;
      const line_map_ordinary *ord_a = (const line_map_ordinary *) map_a;
      const line_map_ordinary *ord_b = (const line_map_ordinary *) map_b;
      return ord_a->to_file == ord_b->to_file;
    }
  return false;
}

/* ---- line_corrections ---- */

line_corrections::~line_corrections ()
{
  for (unsigned int i = 0; i < m_corrections.length (); i++)
    delete m_corrections[i];
}

/* The source columns that HINT replaces (empty for an insertion).  */
static column_range
get_affected_columns (const fixit_hint *hint)
{
  int start_column = expand_location (hint->get_start_loc ()).column;
  int finish_column = expand_location (hint->get_next_loc ()).column - 1;
  return column_range (start_column, finish_column);
}

/* The columns that HINT's text takes when shown below the line.  */
static column_range
get_printed_columns (const fixit_hint *hint)
{
  expanded_location start = expand_location (hint->get_start_loc ());
  int start_column = start.column;
  long long final_column
    = (long long) start_column + (long long) hint->get_length () - 1;
  if (!hint->insertion_p ())
    {
      expanded_location next_loc = expand_location (hint->get_next_loc ());
      int finish_column = next_loc.column - 1;
      if (final_column < finish_column)
	final_column = finish_column;
    }
  if (final_column > INT_MAX / 2)
    final_column = INT_MAX / 2;
  return column_range (start_column, (int) final_column);
}

void
line_corrections::add_hint (const fixit_hint *hint)
{
  column_range affected_columns = get_affected_columns (hint);
  column_range printed_columns = get_printed_columns (hint);

  /* A hint that starts within the last correction's printed text is
     merged into it, together with the source text between them.  The
     gap must not be negative: a hint inside a replaced range (an
     insertion within it) starts a correction of its own.  Nor may it
     start before the line (after a hint at column 0).  */
  if (!m_corrections.is_empty ())
    {
      correction *last = m_corrections.last ();
      long long gap_len = (long long) printed_columns.start
			  - last->m_affected_columns.finish - 1;
      if (printed_columns.start <= last->m_printed_columns.finish
	  && gap_len >= 0 && last->m_affected_columns.finish >= 0)
	{
	  char_span line = location_get_source_line (m_filename, m_row);
	  if (line
	      && (long long) printed_columns.start - 1 < (long long) line.length ())
	    {
	      const char *gap = line.get_buffer () + last->m_affected_columns.finish;
	      size_t new_len = last->m_len + gap_len + hint->get_length ();
	      last->ensure_capacity (new_len);
	      memcpy (last->m_text + last->m_len, gap, gap_len);
	      memcpy (last->m_text + last->m_len + gap_len,
		      hint->get_string (), hint->get_length ());
	      last->m_len = new_len;
	      last->ensure_terminated ();

	      last->m_affected_columns.finish = affected_columns.finish;
	      last->m_printed_columns.finish
		+= (int) (gap_len + hint->get_length ());
	      return;
	    }
	}
    }

  m_corrections.safe_push (new correction (affected_columns, printed_columns,
					   hint->get_string (),
					   hint->get_length ()));
}

/* ---- layout ---- */

/* Orders hints by their start location.  */
static int
fixit_cmp (const void *p_a, const void *p_b)
{
  const fixit_hint *hint_a = *(const fixit_hint *const *) p_a;
  const fixit_hint *hint_b = *(const fixit_hint *const *) p_b;
  location_t a = hint_a->get_start_loc ();
  location_t b = hint_b->get_start_loc ();
  return (a > b) - (a < b);
}

layout::layout (diagnostic_context *context, rich_location *richloc,
		diagnostic_t diagnostic_kind)
  : m_context (context),
    m_pp (context->printer),
    m_primary_loc (richloc->get_range (0)->m_loc),
    m_exploc (richloc->get_expanded_location (0)),
    m_colorizer (context, diagnostic_kind),
    m_colorize_source_p (context->colorize_source_p),
    m_show_labels_p (context->show_labels_p),
    m_show_line_numbers_p (context->show_line_numbers_p),
    m_linenum_width (0),
    m_x_offset (0)
{
  for (unsigned int idx = 0; idx < richloc->get_num_locations (); idx++)
    maybe_add_location_range (richloc->get_range (idx), idx, false);

  for (unsigned int i = 0; i < richloc->get_num_fixit_hints (); i++)
    {
      const fixit_hint *hint = richloc->get_fixit_hint (i);
      if (validate_fixit_hint_p (hint))
	m_fixit_hints.safe_push (hint);
    }
  m_fixit_hints.qsort (fixit_cmp);

  calculate_line_spans ();
  calculate_linenum_width ();
  calculate_x_offset ();

  if (context->show_ruler_p)
    {
      long long max_column = (long long) m_x_offset
			     + (context->caret_max_width > MAX_RULER_COLUMNS
				? MAX_RULER_COLUMNS : context->caret_max_width);
      show_ruler ((int) max_column);
    }
}

bool
layout::maybe_add_location_range (const location_range *loc_range,
				  unsigned int original_idx,
				  bool restrict_to_current_line_spans)
{
  source_range src_range = get_range_from_loc (line_table, loc_range->m_loc);
  expanded_location start
    = linemap_client_expand_location_to_spelling_point (src_range.m_start,
							LOCATION_ASPECT_START);
  expanded_location finish
    = linemap_client_expand_location_to_spelling_point (src_range.m_finish,
							LOCATION_ASPECT_FINISH);
  expanded_location caret
    = linemap_client_expand_location_to_spelling_point (loc_range->m_loc,
							LOCATION_ASPECT_CARET);
  enum range_display_kind kind = loc_range->m_range_display_kind;

  /* Only ranges of the primary file are shown.  */
  if (start.file != m_exploc.file || finish.file != m_exploc.file)
    return false;
  if (kind == SHOW_RANGE_WITH_CARET && caret.file != m_exploc.file)
    return false;

  /* A further caret must come from the primary location's file or
     expansion.  */
  if (m_layout_ranges.length () > 0 && kind == SHOW_RANGE_WITH_CARET
      && !compatible_locations_p (loc_range->m_loc, m_primary_loc))
    return false;

  /* A reversed range: its finish line, or on one line its finish column,
     precedes its start.  */
  bool reversed = (start.line > finish.line
		   || (start.line == finish.line
		       && start.column > finish.column));
  if (reversed
      || !compatible_locations_p (src_range.m_start, m_primary_loc)
      || !compatible_locations_p (src_range.m_finish, m_primary_loc))
    {
      /* The primary range is still shown, as its caret alone.  */
      if (m_layout_ranges.length () > 0)
	return false;
      start = caret;
      finish = caret;
    }

  if (restrict_to_current_line_spans)
    {
      if (!will_show_line_p (start.line) || !will_show_line_p (finish.line))
	return false;
      if (kind == SHOW_RANGE_WITH_CARET && !will_show_line_p (caret.line))
	return false;
    }

  layout_range range;
  range.m_start = layout_point (start);
  range.m_finish = layout_point (finish);
  range.m_range_display_kind = kind;
  range.m_caret = layout_point (caret);
  range.m_original_idx = original_idx;
  range.m_label = loc_range->m_label;
  m_layout_ranges.safe_push (range);
  return true;
}

bool
layout::will_show_line_p (linenum_type row) const
{
  for (unsigned int i = 0; i < m_line_spans.length (); i++)
    if (m_line_spans[i].contains_line_p (row))
      return true;
  return false;
}

/* Hints are shown only when they lie in the primary file.  */
bool
layout::validate_fixit_hint_p (const fixit_hint *hint) const
{
  if (expand_location (hint->get_start_loc ()).file != m_exploc.file)
    return false;
  if (expand_location (hint->get_next_loc ()).file != m_exploc.file)
    return false;
  return true;
}

/* The lines that HINT needs: an inserted line is shown above the line
   it goes before, so the line above is included too.  */
static line_span
get_line_span_for_fixit_hint (const fixit_hint *hint)
{
  int start_line = location_line (hint->get_start_loc ());
  if (hint->ends_with_newline_p () && start_line > 1)
    start_line--;
  return line_span (start_line, location_line (hint->get_next_loc ()));
}

void
layout::calculate_line_spans ()
{
  auto_vec<line_span> tmp_spans;
  tmp_spans.safe_push (line_span (m_exploc.line, m_exploc.line));
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      tmp_spans.safe_push (line_span (lr.m_start.m_line, lr.m_finish.m_line));
    }
  for (unsigned int i = 0; i < m_fixit_hints.length (); i++)
    tmp_spans.safe_push (get_line_span_for_fixit_hint (m_fixit_hints[i]));

  tmp_spans.qsort (line_span::comparator);

  /* Merge spans that touch; with line numbers, a single hidden line
     between two spans is shown rather than replaced by a gap marker.  */
  m_line_spans.safe_push (tmp_spans[0]);
  for (unsigned int i = 1; i < tmp_spans.length (); i++)
    {
      line_span *current = &m_line_spans.last ();
      const line_span &next = tmp_spans[i];
      uint64_t reach = (uint64_t) current->m_last_line + 1
		       + (m_show_line_numbers_p ? 1 : 0);
      if (next.m_first_line <= reach)
	{
	  if (next.m_last_line > current->m_last_line)
	    current->m_last_line = next.m_last_line;
	}
      else
	m_line_spans.safe_push (next);
    }
}

void
layout::calculate_linenum_width ()
{
  int highest_line = (int) m_line_spans.last ().m_last_line;
  if (highest_line < 0)
    highest_line = 0;
  m_linenum_width = num_digits (highest_line);
  if (m_line_spans.length () > 1 && m_linenum_width < 3)
    m_linenum_width = 3;
  if (m_linenum_width < m_context->min_margin_width - 1)
    m_linenum_width = m_context->min_margin_width - 1;
}

/* Shifts a long line left so that the caret and some text after it stay
   within the width limit.  */
void
layout::calculate_x_offset ()
{
  m_x_offset = 0;
  const int max_width = m_context->caret_max_width;
  if (m_exploc.file == nullptr || m_exploc.line < 1)
    return;
  char_span line = location_get_source_line (m_exploc.file, m_exploc.line);
  if (!line)
    return;
  long long line_len = (long long) line.length ();
  if (m_exploc.column > line_len)
    return;

  long long caret_column = m_exploc.column;
  if (m_show_line_numbers_p)
    caret_column += m_linenum_width + 2;

  long long right_margin = CARET_LINE_MARGIN;
  if (caret_column <= line_len && line_len - caret_column < right_margin)
    right_margin = line_len - caret_column;

  if (line_len >= max_width && caret_column > max_width - right_margin)
    m_x_offset = (int) (caret_column - (max_width - right_margin));
}

void
layout::show_ruler (int max_column)
{
  if (m_pp == nullptr)
    return;

  if (max_column > 99)
    {
      start_annotation_line ();
      pp_space (m_pp);
      for (int column = 1 + m_x_offset; column <= max_column; column++)
	if (column % 10 == 0)
	  pp_character (m_pp, '0' + (column / 100) % 10);
	else
	  pp_space (m_pp);
      pp_newline (m_pp);
    }

  start_annotation_line ();
  pp_space (m_pp);
  for (int column = 1 + m_x_offset; column <= max_column; column++)
    if (column % 10 == 0)
      pp_character (m_pp, '0' + (column / 10) % 10);
    else
      pp_space (m_pp);
  pp_newline (m_pp);

  start_annotation_line ();
  pp_space (m_pp);
  for (int column = 1 + m_x_offset; column <= max_column; column++)
    pp_character (m_pp, '0' + (column % 10));
  pp_newline (m_pp);
}

bool
layout::print_heading_for_line_span_index_p (int line_span_idx) const
{
  const line_span *span = get_line_span (line_span_idx);
  if (line_span_idx == 0)
    return !span->contains_line_p (m_exploc.line);
  return true;
}

expanded_location
layout::get_expanded_location (const line_span *span) const
{
  if (span->contains_line_p (m_exploc.line))
    return m_exploc;

  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (span->contains_line_p (lr.m_start.m_line))
	{
	  expanded_location exploc = m_exploc;
	  exploc.line = lr.m_start.m_line;
	  exploc.column = lr.m_start.m_column;
	  return exploc;
	}
    }

  for (unsigned int i = 0; i < m_fixit_hints.length (); i++)
    {
      expanded_location exploc
	= expand_location (m_fixit_hints[i]->get_start_loc ());
      if (span->contains_line_p (exploc.line))
	return exploc;
    }

  /* Every span comes from one of the above.  */
  return m_exploc;
}

void
layout::print_gap_in_line_numbering ()
{
  for (int i = 0; i < m_linenum_width + 1; i++)
    pp_character (m_pp, '.');
  pp_newline (m_pp);
}

void
layout::start_annotation_line (char margin_char)
{
  if (!m_show_line_numbers_p)
    return;
  int i;
  for (i = 0; i < m_linenum_width - 3; i++)
    pp_space (m_pp);
  for (; i < m_linenum_width; i++)
    pp_character (m_pp, margin_char);
  pp_string (m_pp, " |");
}

void
layout::print_newline ()
{
  m_colorizer.set_normal_text ();
  pp_newline (m_pp);
}

bool
layout::print_line (linenum_type row)
{
  if (m_exploc.file == nullptr || row < 1 || row > (linenum_type) INT_MAX)
    return false;
  char_span line = location_get_source_line (m_exploc.file, (int) row);
  if (!line)
    return false;
  int line_width = line.length () > (size_t) INT_MAX / 2
		   ? INT_MAX / 2 : (int) line.length ();

  print_leading_fixits (row);
  line_bounds lbounds = print_source_line (row, line.get_buffer (), line_width);
  if (should_print_annotation_line_p (row))
    print_annotation_line (row, lbounds);
  if (m_show_labels_p)
    print_any_labels (row);
  print_trailing_fixits (row);
  return true;
}

void
layout::print_leading_fixits (linenum_type row)
{
  for (unsigned int i = 0; i < m_fixit_hints.length (); i++)
    {
      const fixit_hint *hint = m_fixit_hints[i];
      if (!hint->ends_with_newline_p ())
	continue;
      if (!hint->affects_line_p (m_exploc.file, (int) row))
	continue;
      m_colorizer.set_normal_text ();
      start_annotation_line ('+');
      pp_character (m_pp, '+');
      m_colorizer.set_fixit_insert ();
      /* The text without its final newline.  */
      const char *text = hint->get_string ();
      pp_append_text (m_pp, text, text + hint->get_length () - 1);
      m_colorizer.set_normal_text ();
      pp_newline (m_pp);
    }
}

/* LINE_WIDTH less the blanks, tabs and carriage returns at its end.  */
static int
get_line_width_without_trailing_whitespace (const char *line, int line_width)
{
  while (line_width > 0)
    {
      char ch = line[line_width - 1];
      if (ch == ' ' || ch == '\t' || ch == '\r')
	line_width--;
      else
	break;
    }
  return line_width;
}

line_bounds
layout::print_source_line (linenum_type row, const char *line, int line_width)
{
  m_colorizer.set_normal_text ();
  line_width = get_line_width_without_trailing_whitespace (line, line_width);

  if (m_show_line_numbers_p)
    {
      int width = num_digits ((int) row);
      for (int i = 0; i < m_linenum_width - width; i++)
	pp_space (m_pp);
      pp_printf (m_pp, "%i | ", (int) row);
    }
  else
    pp_space (m_pp);

  line_bounds lbounds;
  lbounds.m_first_non_ws = INT_MAX;
  lbounds.m_last_non_ws = 0;
  for (int column = 1 + m_x_offset; column <= line_width; column++)
    {
      if (m_colorize_source_p)
	{
	  point_state state;
	  if (get_state_at_point (row, column, 0, INT_MAX, &state))
	    m_colorizer.set_range (state.range_idx);
	  else
	    m_colorizer.set_normal_text ();
	}
      char c = line[column - 1];
      /* Bytes that would upset the terminal or the alignment of the
	 carets are shown as one blank each.  */
      if (c == '\0' || c == '\t' || c == '\r')
	c = ' ';
      if (c != ' ')
	{
	  lbounds.m_last_non_ws = column;
	  if (lbounds.m_first_non_ws == INT_MAX)
	    lbounds.m_first_non_ws = column;
	}
      pp_character (m_pp, c);
    }
  print_newline ();
  return lbounds;
}

bool
layout::should_print_annotation_line_p (linenum_type row) const
{
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (lr.m_range_display_kind == SHOW_LINES_WITHOUT_RANGE)
	return false;
      if (lr.intersects_line_p (row))
	return true;
    }
  return false;
}

bool
layout::get_state_at_point (linenum_type row, int column, int first_non_ws,
			    int last_non_ws, point_state *out_state) const
{
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (lr.m_range_display_kind == SHOW_LINES_WITHOUT_RANGE)
	continue;
      if (!lr.contains_point (row, column))
	continue;

      out_state->range_idx = (int) i;
      out_state->draw_caret_p
	= (lr.m_range_display_kind == SHOW_RANGE_WITH_CARET
	   && row == lr.m_caret.m_line && column == lr.m_caret.m_column);
      if (out_state->draw_caret_p)
	return true;
      /* Underlines skip the leading and trailing blanks of the lines of
	 a multi-line range.  */
      return column >= first_non_ws && column <= last_non_ws;
    }
  return false;
}

int
layout::get_x_bound_for_row (linenum_type row, int caret_column,
			     int last_non_ws) const
{
  long long result = (long long) caret_column + 1;
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (row < lr.m_start.m_line)
	continue;
      if (lr.m_finish.m_line == row)
	{
	  if (result <= lr.m_finish.m_column)
	    result = (long long) lr.m_finish.m_column + 1;
	}
      else if (row < lr.m_finish.m_line)
	{
	  if (result <= last_non_ws)
	    result = (long long) last_non_ws + 1;
	}
    }
  return result > INT_MAX ? INT_MAX : (int) result;
}

void
layout::print_annotation_line (linenum_type row, const line_bounds lbounds)
{
  int x_bound = get_x_bound_for_row (row, m_exploc.column,
				     lbounds.m_last_non_ws);
  start_annotation_line ();
  pp_space (m_pp);
  for (int column = 1 + m_x_offset; column < x_bound; column++)
    {
      point_state state;
      if (get_state_at_point (row, column, lbounds.m_first_non_ws,
			      lbounds.m_last_non_ws, &state))
	{
	  m_colorizer.set_range (state.range_idx);
	  if (state.draw_caret_p)
	    pp_character (m_pp, state.range_idx < 3
				? m_context->caret_chars[state.range_idx]
				: '^');
	  else
	    pp_character (m_pp, '~');
	}
      else
	{
	  m_colorizer.set_normal_text ();
	  pp_character (m_pp, ' ');
	}
    }
  print_newline ();
}

void
layout::move_to_column (int *column, int dest_column, bool add_left_margin)
{
  if (*column > dest_column)
    {
      print_newline ();
      if (add_left_margin)
	start_annotation_line ();
      *column = m_x_offset;
    }
  while (*column < dest_column)
    {
      pp_space (m_pp);
      (*column)++;
    }
}

void
layout::print_any_labels (linenum_type row)
{
  auto_vec<line_label> labels;
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (lr.m_label == nullptr)
	continue;
      if (row != lr.m_caret.m_line)
	continue;
      if (lr.m_caret.m_column <= m_x_offset)
	continue;
      label_text text = lr.m_label->get_text (lr.m_original_idx);
      if (text.m_buffer == nullptr)
	continue;
      line_label label;
      label.m_state_idx = (int) i;
      label.m_column = lr.m_caret.m_column;
      label.m_text = text;
      label.m_length = strlen (text.m_buffer);
      label.m_label_line = 0;
      labels.safe_push (label);
    }
  if (labels.is_empty ())
    return;

  labels.qsort (line_label::comparator);

  /* From the rightmost label leftwards: a label that would reach the
     next one to its right goes one line further down.  */
  int max_label_line = 1;
  {
    long long next_column = INT_MAX;
    for (unsigned int i = labels.length (); i-- > 0;)
      {
	line_label &label = labels[i];
	if ((long long) label.m_column + (long long) label.m_length
	    >= next_column)
	  max_label_line++;
	label.m_label_line = max_label_line;
	next_column = label.m_column;
      }
  }

  for (int label_line = 0; label_line <= max_label_line; label_line++)
    {
      start_annotation_line ();
      pp_space (m_pp);
      int column = 1 + m_x_offset;
      int last_bar_column = -1;
      for (unsigned int i = 0; i < labels.length (); i++)
	{
	  const line_label &label = labels[i];
	  if (label_line > label.m_label_line)
	    break;
	  if (label_line == label.m_label_line)
	    {
	      move_to_column (&column, label.m_column, true);
	      m_colorizer.set_range (label.m_state_idx);
	      pp_string (m_pp, label.m_text.m_buffer);
	      m_colorizer.set_normal_text ();
	      column += (int) label.m_length;
	    }
	  else if (label.m_column != last_bar_column)
	    {
	      move_to_column (&column, label.m_column, true);
	      m_colorizer.set_range (label.m_state_idx);
	      pp_character (m_pp, '|');
	      m_colorizer.set_normal_text ();
	      last_bar_column = column;
	      column++;
	    }
	}
      print_newline ();
    }

  for (unsigned int i = 0; i < labels.length (); i++)
    if (labels[i].m_text.m_caller_owned)
      free (labels[i].m_text.m_buffer);
}

bool
layout::annotation_line_showed_range_p (linenum_type line, int start_column,
					int finish_column) const
{
  for (unsigned int i = 0; i < m_layout_ranges.length (); i++)
    {
      const layout_range &lr = m_layout_ranges[i];
      if (lr.m_start.m_line == line && lr.m_start.m_column == start_column
	  && lr.m_finish.m_line == line
	  && lr.m_finish.m_column == finish_column)
	return true;
    }
  return false;
}

void
layout::print_trailing_fixits (linenum_type row)
{
  line_corrections corrections (m_exploc.file, row);
  for (unsigned int i = 0; i < m_fixit_hints.length (); i++)
    {
      const fixit_hint *hint = m_fixit_hints[i];
      if (hint->ends_with_newline_p ())
	continue;
      if (hint->affects_line_p (m_exploc.file, (int) row))
	corrections.add_hint (hint);
    }

  int column = m_x_offset;
  if (!corrections.m_corrections.is_empty ())
    start_annotation_line ();

  for (unsigned int i = 0; i < corrections.m_corrections.length (); i++)
    {
      const correction *c = corrections.m_corrections[i];
      if (c->insertion_p ())
	{
	  move_to_column (&column, c->m_printed_columns.start, true);
	  m_colorizer.set_fixit_insert ();
	  pp_string (m_pp, c->m_text);
	  m_colorizer.set_normal_text ();
	  column += (int) c->m_len;
	  continue;
	}

      /* A replacement: the removed columns as "-" unless the annotation
	 line already underlined exactly them and new text follows.  */
      if (!annotation_line_showed_range_p (row, c->m_affected_columns.start,
					   c->m_affected_columns.finish)
	  || c->m_len == 0)
	{
	  move_to_column (&column, c->m_affected_columns.start, true);
	  m_colorizer.set_fixit_delete ();
	  for (; column <= c->m_affected_columns.finish; column++)
	    pp_character (m_pp, '-');
	  m_colorizer.set_normal_text ();
	}
      if (c->m_len > 0)
	{
	  move_to_column (&column, c->m_affected_columns.start, true);
	  m_colorizer.set_fixit_insert ();
	  pp_string (m_pp, c->m_text);
	  m_colorizer.set_normal_text ();
	  column += (int) c->m_len;
	}
    }

  /* Ends the last line of corrections; also ends with an empty line any
     row shown shifted left.  */
  move_to_column (&column, 0, false);
}

} // anonymous namespace

/* ---- Entry points ---- */

void
diagnostic_show_locus (diagnostic_context *context, rich_location *richloc,
		       diagnostic_t diagnostic_kind)
{
  pp_newline (context->printer);

  location_t loc = richloc->get_loc ();
  if (!context->show_caret || loc <= BUILTINS_LOCATION
      || (loc == context->last_location
	  && richloc->get_num_fixit_hints () == 0))
    return;
  context->last_location = loc;

  char *saved_prefix = pp_take_prefix (context->printer);
  pp_set_prefix (context->printer, nullptr);

  {
    layout layout (context, richloc, diagnostic_kind);
    for (int line_span_idx = 0; line_span_idx < layout.get_num_line_spans ();
	 line_span_idx++)
      {
	const line_span *span = layout.get_line_span (line_span_idx);
	if (context->show_line_numbers_p)
	  {
	    if (line_span_idx > 0)
	      layout.print_gap_in_line_numbering ();
	  }
	else if (layout.print_heading_for_line_span_index_p (line_span_idx))
	  {
	    expanded_location exploc = layout.get_expanded_location (span);
	    context->start_span (context, exploc);
	  }

	/* Counted in 64 bits so that the last possible line number ends
	   the loop.  Line 0 (a map entered at line 0) has no text and is
	   passed over.  Any other line that cannot be read ends the span:
	   the lines after it cannot be read either, and a range reaching
	   far past the end of the file must not walk every number up to
	   its end.  */
	for (uint64_t row = span->m_first_line; row <= span->m_last_line;
	     row++)
	  if (row != 0 && !layout.print_line ((linenum_type) row))
	    break;
      }
  }

  pp_set_prefix (context->printer, saved_prefix);
}

bool
qel_rich_location::add_location_if_nearby (location_t loc)
{
  layout layout (global_dc, this, DK_ERROR);
  location_range loc_range;
  loc_range.m_loc = loc;
  loc_range.m_range_display_kind = SHOW_RANGE_WITHOUT_CARET;
  loc_range.m_label = nullptr;
  if (!layout.maybe_add_location_range (&loc_range, 0, true))
    return false;
  add_range (loc);
  return true;
}
