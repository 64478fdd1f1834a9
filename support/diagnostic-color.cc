/* Colours of diagnostic output.

   Every colour is a select-graphic-rendition sequence: ESC "[", the
   rendition codes, "m", then ESC "[K" so that the rest of the line keeps
   the background it had.  */

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "diagnostic-color.h"
#include "libquarn.h"

#define SGR_START "\33["
#define SGR_END "m\33[K"
#define SGR_SEQ(str) SGR_START str SGR_END
#define SGR_RESET SGR_SEQ ("")

#define COLOR_ROW(name, codes) \
  { name, SGR_SEQ (codes), sizeof (name) - 1, false }

color_cap color_dict[] = {
  COLOR_ROW ("error", "01;31"),
  COLOR_ROW ("warning", "01;35"),
  COLOR_ROW ("note", "01;36"),
  COLOR_ROW ("range1", "32"),
  COLOR_ROW ("range2", "34"),
  COLOR_ROW ("locus", "01"),
  COLOR_ROW ("quote", "01"),
  COLOR_ROW ("fixit-insert", "32"),
  COLOR_ROW ("fixit-delete", "31"),
  COLOR_ROW ("diff-filename", "01"),
  COLOR_ROW ("diff-hunk", "36"),
  COLOR_ROW ("diff-delete", "31"),
  COLOR_ROW ("diff-insert", "32"),
  COLOR_ROW ("type-diff", "01;32"),
  { nullptr, nullptr, 0, false }
};

/* The row named by the NAME_LEN bytes at NAME, or null.  */
static color_cap *
find_color (const char *name, size_t name_len)
{
  for (color_cap *cap = color_dict; cap->name; cap++)
    if (cap->name_len == name_len && memcmp (cap->name, name, name_len) == 0)
      return cap;
  return nullptr;
}

const char *
colorize_start (bool show_color, const char *name, size_t name_len)
{
  if (!show_color)
    return "";
  color_cap *cap = find_color (name, name_len);
  return cap ? cap->val : "";
}

const char *
colorize_start (bool show_color, const char *name)
{
  return colorize_start (show_color, name, strlen (name));
}

const char *
colorize_stop (bool show_color)
{
  return show_color ? SGR_RESET : "";
}

/* Replaces the value of CAP by the sequence for the VAL_LEN rendition
   codes at VAL.  */
static void
set_color_value (color_cap *cap, const char *val, size_t val_len)
{
  size_t start_len = strlen (SGR_START);
  char *seq = (char *) xmalloc (start_len + val_len + sizeof (SGR_END));
  memcpy (seq, SGR_START, start_len);
  memcpy (seq + start_len, val, val_len);
  memcpy (seq + start_len + val_len, SGR_END, sizeof (SGR_END));
  if (cap->free_val)
    free (const_cast<char *> (cap->val));
  cap->val = seq;
  cap->free_val = true;
}

/* QEL_COLORS is a list of items separated by ":", each a name optionally
   followed by "=" and rendition codes (digits and ";").  An item takes
   effect when the whole of it has been read; a malformed item ends the
   parse and leaves the colours set so far.  */
bool
parse_qel_colors (void)
{
  const char *p = getenv ("QEL_COLORS");
  if (p == nullptr)
    return true;
  if (*p == '\0')
    return false;

  const char *item = p;
  for (;;)
    {
      const char *eq = nullptr;
      const char *s;
      for (s = item; *s != '\0' && *s != ':'; s++)
	{
	  if (*s == '=')
	    {
	      /* An empty name or a second "=".  */
	      if (s == item || eq != nullptr)
		return true;
	      eq = s;
	    }
	  else if (eq != nullptr && !(*s == ';' || (*s >= '0' && *s <= '9')))
	    /* Keep anything but rendition codes away from the terminal.  */
	    return true;
	}

      if (eq != nullptr)
	{
	  color_cap *cap = find_color (item, eq - item);
	  if (cap)
	    set_color_value (cap, eq + 1, s - (eq + 1));
	}

      if (*s == '\0')
	return true;
      item = s + 1;
    }
}

/* Whether automatic colouring applies: a terminal that is not dumb on
   standard error.  */
static bool
should_colorize (void)
{
  const char *term = getenv ("TERM");
  return term != nullptr && strcmp (term, "dumb") != 0 && isatty (2);
}

bool
colorize_init (diagnostic_color_rule_t rule)
{
  switch (rule)
    {
    case DIAGNOSTICS_COLOR_NO:
      return false;
    case DIAGNOSTICS_COLOR_YES:
      return parse_qel_colors ();
    case DIAGNOSTICS_COLOR_AUTO:
      if (should_colorize ())
	return parse_qel_colors ();
      return false;
    default:
      return false;
    }
}
