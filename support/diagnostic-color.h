/* Colours of diagnostic output: the colour table, its set-up from the
   QEL_COLORS environment variable, and the start and stop sequences.  */

#ifndef QEL_DIAGNOSTIC_COLOR_H
#define QEL_DIAGNOSTIC_COLOR_H

#include <stddef.h>

/* Whether to colour.  */
enum diagnostic_color_rule_t
{
  DIAGNOSTICS_COLOR_NO = 0,
  DIAGNOSTICS_COLOR_YES = 1,
  DIAGNOSTICS_COLOR_AUTO = 2
};

/* One row of the colour table.  */
struct color_cap
{
  const char *name;
  /* The escape sequence.  */
  const char *val;
  unsigned char name_len;
  /* VAL is a heap text owned by the row.  */
  bool free_val;
};

/* The colour table, ended by a row with a null name.  */
extern color_cap color_dict[];

/* The sequence that starts colour NAME (NAME_LEN bytes), or "" when
   SHOW_COLOR is off or no row matches.  */
extern const char *colorize_start (bool show_color, const char *name,
				   size_t name_len);

/* The same for a NUL-terminated NAME.  */
extern const char *colorize_start (bool show_color, const char *name);

/* The reset sequence, or "" when SHOW_COLOR is off.  */
extern const char *colorize_stop (bool show_color);

/* The colour flag for RULE.  */
extern bool colorize_init (diagnostic_color_rule_t rule);

/* Applies QEL_COLORS to the colour table; returns the colour flag.  */
extern bool parse_qel_colors (void);

#endif /* QEL_DIAGNOSTIC_COLOR_H */
