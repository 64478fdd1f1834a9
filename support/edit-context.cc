/* The edit context: applying fix-it hints to copies of the source and
   printing the edited content or a unified diff.  */

#include <limits.h>
#include <string.h>

#include "diagnostic-color.h"
#include "edit-context.h"
#include "input.h"
#include "pretty-print.h"

/* Lines of unchanged context around each change of a diff.  */
static const int diff_context_lines = 3;

static int
filename_comparator (const char *a, const char *b)
{
  return strcmp (a, b);
}

static int
line_comparator (int a, int b)
{
  /* Only the sign counts; this form cannot overflow.  */
  return (a > b) - (a < b);
}

/* Prints one line of a diff: PREFIX_CHAR, the LEN bytes of LINE and a
   newline.  */
static void
print_diff_line (pretty_printer *pp, char prefix_char, const char *line,
		 size_t len)
{
  pp_character (pp, prefix_char);
  if (line && len)
    pp_append_text (pp, line, line + len);
  pp_newline (pp);
}

/* ---- added_line ---- */

added_line::added_line (const char *content, int len)
  : m_content (xstrndup (content, len)), m_len (len)
{
}

added_line::~added_line ()
{
  free (m_content);
}

/* ---- edited_line ---- */

edited_line::edited_line (const char *filename, int line_num)
  : m_line_num (line_num), m_content (nullptr), m_len (0), m_alloc_sz (0)
{
  char_span line = location_get_source_line (filename, line_num);
  if (!line || line.length () >= (size_t) INT_MAX / 2)
    return;
  m_len = (int) line.length ();
  ensure_capacity (m_len);
  if (m_len)
    memcpy (m_content, line.get_buffer (), m_len);
  m_content[m_len] = '\0';
}

edited_line::~edited_line ()
{
  free (m_content);
  for (unsigned int i = 0; i < m_predecessors.length (); i++)
    delete m_predecessors[i];
}

/* Makes room for LEN bytes and the ending NUL.  */
void
edited_line::ensure_capacity (int len)
{
  if (len < m_alloc_sz)
    return;
  m_alloc_sz = (len + 1) * 2;
  m_content = (char *) xrealloc (m_content, m_alloc_sz);
}

/* Maps the columns [*START_COLUMN, *NEXT_COLUMN) of a hint on the
   unedited line through every edit so far; false when an edit replaced or
   removed the text at either end.

   A start column, and both columns of an insertion, move past text that
   earlier hints inserted there, so that insertions at one column keep
   their order.  The next column of a replacement or removal stays before
   text inserted where it ends: that text was never part of what the hint
   replaces.  Once earlier edits have brought the two columns to one
   point (the hint's text was all removed before), the hint is an
   insertion there.  */
bool
edited_line::map_hint_columns (int *start_column, int *next_column) const
{
  int start = *start_column, next = *next_column;
  for (unsigned int i = 0; i < m_line_events.length (); i++)
    {
      const line_event &event = m_line_events[i];
      bool range_p = next > start;
      if (!event.map_column (start, &start, false)
	  || !event.map_column (next, &next, range_p))
	return false;
    }
  *start_column = start;
  *next_column = next;
  return true;
}

int
edited_line::get_effective_column (int orig_column) const
{
  int column = orig_column;
  for (unsigned int i = 0; i < m_line_events.length (); i++)
    if (!m_line_events[i].map_column (column, &column, false))
      return 0;
  return column;
}

bool
edited_line::apply_fixit (int start_column, int next_column, const char *text,
			  int len)
{
  if (len < 0 || (len > 0 && text == nullptr))
    return false;

  /* A newline anywhere but at the end of the text would split the line
     and break the line counts of the diff.  */
  const char *newline = len ? (const char *) memchr (text, '\n', len) : nullptr;
  if (newline && newline != text + len - 1)
    return false;

  if (newline)
    {
      /* A whole new line before this one: only an insertion at the start
	 of the line says that.  A replacement ending in a newline, or an
	 insertion elsewhere in the line, cannot be shown as whole lines.  */
      if (start_column != next_column || start_column != 1)
	return false;
      m_predecessors.safe_push (new added_line (text, len - 1));
      return true;
    }

  /* Both ends must lie outside the text of earlier replacements: an
     edit inside text that is gone has no place in the line.  */
  if (!map_hint_columns (&start_column, &next_column))
    return false;

  /* Columns count from 1.  */
  if (start_column < 1 || next_column < 1)
    return false;
  if (start_column > next_column)
    return false;
  if (start_column - 1 > m_len || next_column - 1 > m_len)
    return false;

  long long new_len = (long long) m_len + len - (next_column - start_column);
  if (new_len >= INT_MAX / 2)
    return false;
  ensure_capacity ((int) new_len);

  char *suffix = m_content + next_column - 1;
  size_t suffix_len = m_len - (next_column - 1);
  memmove (m_content + start_column - 1 + len, suffix, suffix_len);
  if (len)
    memcpy (m_content + start_column - 1, text, len);
  m_len = (int) new_len;
  m_content[m_len] = '\0';

  line_event event;
  event.m_start = start_column;
  event.m_delta = len - (next_column - start_column);
  event.m_replaced_len = next_column - start_column;
  m_line_events.safe_push (event);
  return true;
}

void
edited_line::print_content (pretty_printer *pp) const
{
  for (unsigned int i = 0; i < m_predecessors.length (); i++)
    {
      const added_line *pred = m_predecessors[i];
      if (pred->m_len)
	pp_append_text (pp, pred->m_content, pred->m_content + pred->m_len);
      pp_newline (pp);
    }
  if (m_len)
    pp_append_text (pp, m_content, m_content + m_len);
}

/* ---- edited_file ---- */

edited_file::edited_file (const char *filename)
  : m_filename (filename),
    m_edited_lines (line_comparator, nullptr, edited_line::delete_cb),
    m_num_lines (-1),
    m_missing_trailing_newline (false)
{
}

edited_file::~edited_file ()
{
}

edited_line *
edited_file::get_line (int line)
{
  return m_edited_lines.lookup (line);
}

edited_line *
edited_file::get_or_insert_line (int line)
{
  edited_line *el = get_line (line);
  if (el)
    return el;
  el = new edited_line (m_filename, line);
  if (el->get_content () == nullptr)
    {
      delete el;
      return nullptr;
    }
  m_edited_lines.insert (line, el);
  return el;
}

bool
edited_file::apply_fixit (int line, int start_column, int next_column,
			  const char *text, int len)
{
  edited_line *el = get_or_insert_line (line);
  if (el == nullptr)
    return false;
  return el->apply_fixit (start_column, next_column, text, len);
}

int
edited_file::get_effective_column (int line, int column)
{
  edited_line *el = get_line (line);
  if (el == nullptr)
    return column;
  return el->get_effective_column (column);
}

int
edited_file::get_num_lines (bool *missing_trailing_newline)
{
  if (m_num_lines == -1)
    {
      m_num_lines = 0;
      while (m_num_lines < INT_MAX
	     && location_get_source_line (m_filename, m_num_lines + 1))
	m_num_lines++;
      /* Asked right after the last line was read, while the cache still
	 describes that line.  */
      m_missing_trailing_newline
	= location_missing_trailing_newline (m_filename);
    }
  *missing_trailing_newline = m_missing_trailing_newline;
  return m_num_lines;
}

bool
edited_file::print_content (pretty_printer *pp)
{
  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  for (int line_num = 1; line_num <= line_count; line_num++)
    {
      edited_line *el = get_line (line_num);
      if (el)
	el->print_content (pp);
      else
	{
	  char_span line = location_get_source_line (m_filename, line_num);
	  if (!line)
	    return false;
	  if (line.length ())
	    pp_append_text (pp, line.get_buffer (),
			    line.get_buffer () + line.length ());
	}
      if (line_num < line_count)
	pp_newline (pp);
    }
  if (line_count > 0 && !missing_trailing_newline)
    pp_newline (pp);
  return true;
}

bool
edited_file::lines_exist_p ()
{
  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  return m_edited_lines.successor (line_count) == nullptr;
}

char *
edited_file::get_content ()
{
  pretty_printer pp;
  if (!print_content (&pp))
    return nullptr;
  return xstrdup (pp_formatted_text (&pp));
}

int
edited_file::get_effective_line_count (int old_start, int old_end)
{
  int line_count = 0;
  for (int line_num = old_start; line_num <= old_end; line_num++)
    {
      edited_line *el = get_line (line_num);
      line_count += el ? el->get_effective_line_count () : 1;
      if (el && vanishes_p (line_num))
	line_count--;
    }
  return line_count;
}

/* Whether LINE_NUM is the last line of the file and lacks a newline;
   the line count is known by the time a diff is printed.  */
bool
edited_file::lacks_newline_p (int line_num) const
{
  return m_missing_trailing_newline && line_num == m_num_lines;
}

/* Whether LINE_NUM is a last line without a newline that the edits left
   empty.  The edited file then ends with the newline of the line before
   it (or of the lines added before it): the empty text is no line of the
   new file, and the diff shows no new line for it.  */
bool
edited_file::vanishes_p (int line_num)
{
  if (!lacks_newline_p (line_num))
    return false;
  edited_line *el = get_line (line_num);
  return el && el->actually_edited_p () && el->get_len () == 0;
}

/* Marks the line just printed as one without a newline, as unified diffs
   do, so that applying the diff keeps the file's end as it is.  */
static void
print_no_newline_marker (pretty_printer *pp)
{
  pp_string (pp, "\\ No newline at end of file\n");
}

void
edited_file::print_run_of_changed_lines (pretty_printer *pp, int start,
					 int end)
{
  bool show_color = pp->show_color;

  /* The old text of every line that changed.  */
  pp_string (pp, colorize_start (show_color, "diff-delete"));
  for (int line_num = start; line_num <= end; line_num++)
    {
      edited_line *el = get_line (line_num);
      if (!el->actually_edited_p ())
	continue;
      char_span old_line = location_get_source_line (m_filename, line_num);
      print_diff_line (pp, '-', old_line.get_buffer (), old_line.length ());
    }
  pp_string (pp, colorize_stop (show_color));
  /* Only the run's last line can be the file's last line.  */
  if (lacks_newline_p (end) && get_line (end)->actually_edited_p ())
    print_no_newline_marker (pp);

  /* The new text: added lines, then each line itself.  */
  pp_string (pp, colorize_start (show_color, "diff-insert"));
  for (int line_num = start; line_num <= end; line_num++)
    {
      edited_line *el = get_line (line_num);
      for (unsigned int i = 0; i < el->get_num_added_lines (); i++)
	{
	  const added_line *pred = el->get_added_line (i);
	  print_diff_line (pp, '+', pred->m_content, pred->m_len);
	}
      if (!vanishes_p (line_num))
	print_diff_line (pp, el->actually_edited_p () ? '+' : ' ',
			 el->get_content (), el->get_len ());
    }
  pp_string (pp, colorize_stop (show_color));
  if (lacks_newline_p (end) && !vanishes_p (end))
    print_no_newline_marker (pp);
}

int
edited_file::print_diff_hunk (pretty_printer *pp, int old_start, int old_end,
			      int new_start)
{
  int old_num_lines = old_end - old_start + 1;
  int new_num_lines = get_effective_line_count (old_start, old_end);
  bool show_color = pp->show_color;

  /* A side without lines is named by the line before it, as diffs do:
     only the one line of a file can leave no line behind.  */
  if (new_num_lines == 0)
    new_start--;
  pp_string (pp, colorize_start (show_color, "diff-hunk"));
  pp_printf (pp, "@@ -%i,%i +%i,%i @@\n", old_start, old_num_lines,
	     new_start, new_num_lines);
  pp_string (pp, colorize_stop (show_color));

  int line_num = old_start;
  while (line_num <= old_end)
    {
      if (get_line (line_num))
	{
	  /* A run of changed lines ends after a line that only has lines
	     added before it: that line is printed as context after the
	     run's new lines, so an edited line after it must start a run
	     of its own for the old lines to stay in order.  */
	  int first_changed = line_num;
	  while (line_num <= old_end)
	    {
	      edited_line *el = get_line (line_num);
	      if (el == nullptr)
		break;
	      line_num++;
	      if (!el->actually_edited_p ())
		break;
	    }
	  print_run_of_changed_lines (pp, first_changed, line_num - 1);
	}
      else
	{
	  char_span old_line = location_get_source_line (m_filename, line_num);
	  print_diff_line (pp, ' ', old_line.get_buffer (), old_line.length ());
	  if (lacks_newline_p (line_num))
	    print_no_newline_marker (pp);
	  line_num++;
	}
    }
  return new_num_lines - old_num_lines;
}

/* How far the trailing context of EL reaches beyond it: a line that only
   has lines added before it is itself the first line of context.  */
static int
context_after (const edited_line *el)
{
  return el->actually_edited_p () ? diff_context_lines
				  : diff_context_lines - 1;
}

void
edited_file::print_diff (pretty_printer *pp, bool show_filenames)
{
  bool show_color = pp->show_color;
  if (show_filenames)
    {
      pp_string (pp, colorize_start (show_color, "diff-filename"));
      pp_printf (pp, "--- %s\n", m_filename);
      pp_printf (pp, "+++ %s\n", m_filename);
      pp_string (pp, colorize_stop (show_color));
    }

  bool missing_trailing_newline;
  int line_count = get_num_lines (&missing_trailing_newline);
  int line_delta = 0;

  edited_line *el = m_edited_lines.min ();
  while (el)
    {
      int start_of_hunk = el->get_line_num () - diff_context_lines;
      if (start_of_hunk < 1)
	start_of_hunk = 1;

      /* Absorb the following edited lines whose context touches this
	 hunk's.  */
      for (;;)
	{
	  edited_line *next_el = m_edited_lines.successor (el->get_line_num ());
	  if (next_el == nullptr)
	    break;
	  long long end_of_context
	    = (long long) el->get_line_num () + context_after (el);
	  if (end_of_context
	      >= (long long) next_el->get_line_num () - diff_context_lines)
	    el = next_el;
	  else
	    break;
	}

      long long end_of_hunk = (long long) el->get_line_num () + context_after (el);
      if (end_of_hunk > line_count)
	end_of_hunk = line_count;

      int new_start_of_hunk = start_of_hunk + line_delta;
      line_delta += print_diff_hunk (pp, start_of_hunk, (int) end_of_hunk,
				     new_start_of_hunk);
      el = m_edited_lines.successor (el->get_line_num ());
    }
}

/* ---- edit_context ---- */

edit_context::edit_context ()
  : m_valid (true),
    m_files (filename_comparator, nullptr, edited_file::delete_cb)
{
}

edit_context::~edit_context ()
{
}

edited_file *
edit_context::get_file (const char *filename)
{
  return m_files.lookup (filename);
}

edited_file &
edit_context::get_or_insert_file (const char *filename)
{
  edited_file *file = get_file (filename);
  if (file)
    return *file;
  file = new edited_file (filename);
  m_files.insert (filename, file);
  return *file;
}

void
edit_context::add_fixits (rich_location *richloc)
{
  if (!m_valid)
    return;
  if (richloc->seen_impossible_fixit_p ())
    {
      m_valid = false;
      return;
    }
  for (unsigned int i = 0; i < richloc->get_num_fixit_hints (); i++)
    if (!apply_fixit (richloc->get_fixit_hint (i)))
      m_valid = false;
}

bool
edit_context::apply_fixit (const fixit_hint *hint)
{
  expanded_location start = expand_location (hint->get_start_loc ());
  expanded_location next_loc = expand_location (hint->get_next_loc ());
  if (start.file == nullptr || start.file != next_loc.file)
    return false;
  if (start.line != next_loc.line)
    return false;
  if (start.column == 0 || next_loc.column == 0)
    return false;
  if (hint->get_length () >= (size_t) INT_MAX / 2)
    return false;

  edited_file &file = get_or_insert_file (start.file);
  if (!m_valid)
    return false;
  return file.apply_fixit (start.line, start.column, next_loc.column,
			   hint->get_string (), (int) hint->get_length ());
}

char *
edit_context::get_content (const char *filename)
{
  if (!m_valid || filename == nullptr)
    return nullptr;
  edited_file &file = get_or_insert_file (filename);
  if (!file.lines_exist_p ())
    {
      m_valid = false;
      return nullptr;
    }
  return file.get_content ();
}

int
edit_context::get_effective_column (const char *filename, int line,
				    int column)
{
  edited_file *file = filename ? get_file (filename) : nullptr;
  if (file == nullptr)
    return column;
  return file->get_effective_column (line, column);
}

/* What the walk over the files of a diff needs.  */
struct diff_closure
{
  pretty_printer *pp;
  bool show_filenames;
};

static int
call_print_diff (const char *, edited_file *file, void *user_data)
{
  diff_closure *closure = (diff_closure *) user_data;
  /* A file entered only to read its content has nothing to show.  */
  if (!file->has_edits_p ())
    return 0;
  file->print_diff (closure->pp, closure->show_filenames);
  return 0;
}

static int
call_check_lines (const char *, edited_file *file, void *)
{
  return file->lines_exist_p () ? 0 : 1;
}

char *
edit_context::generate_diff (bool show_filenames)
{
  if (!m_valid)
    return nullptr;
  pretty_printer pp;
  print_diff (&pp, show_filenames);
  if (!m_valid)
    return nullptr;
  return xstrdup (pp_formatted_text (&pp));
}

void
edit_context::print_diff (pretty_printer *pp, bool show_filenames)
{
  if (!m_valid)
    return;
  /* A file that now has fewer lines than an edit refers to changed
     since the edits were made: no diff of it would apply.  */
  if (m_files.foreach (call_check_lines, nullptr))
    {
      m_valid = false;
      return;
    }
  diff_closure closure = { pp, show_filenames };
  m_files.foreach (call_print_diff, &closure);
}
