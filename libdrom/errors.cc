/* Every diagnostic of the library goes through the client's diagnostic
   call-back, with a level, a warning reason and a rich location.  */

#include <errno.h>

#include "internal.h"

/* The location of a diagnostic that names none: in traditional mode the
   directive's line or the highest line; otherwise the token lexed last,
   or 0 when the slot before cur_token belongs to another run.  */
static location_t
cpp_diagnostic_get_current_location (cpp_reader *pfile)
{
  // Token positions are not consulted in traditional mode, so this test has to come before the
  // cur_token code below.
  if (CPP_OPTION (pfile, traditional))
    {
      // Within a directive the diagnostic belongs to the directive's own line, which takes
      // precedence over the highest line seen.
      if (pfile->state.in_directive)
	return pfile->directive_line;
      // A reader without a line table has no line to name, and 0 is returned instead of following
      // a null pointer.
      return pfile->line_table ? pfile->line_table->highest_line : 0;
    }
  // cur_token is the slot after the last token. At the base of the run the slot before it would
  // lie outside the array, so the test must precede the [-1] access.
  if (pfile->cur_token == pfile->cur_run->base)
    return 0;
  return pfile->cur_token[-1].src_loc;
}

// Common exit for callers that already hold a rich location. Nothing is filtered here: the
// call-back's bool comes straight back as the result. A reader must have the call-back installed,
// and fancy_abort is called when it is missing.
bool
cpp_diagnostic_at (cpp_reader *pfile, enum cpp_diagnostic_level level,
		   enum cpp_warning_reason reason, rich_location *richloc,
		   const char *msgid, va_list *ap)
{
  if (!pfile->cb.diagnostic)
    fancy_abort (__FILE__, __LINE__, "cpp_diagnostic_at");
  return pfile->cb.diagnostic (pfile, level, reason, richloc, msgid, ap);
}

// The attribute marks the fourth parameter as a printf format. The 0 means that there are no
// arguments to check against it, because they arrive as a va_list.
static bool
cpp_diagnostic (cpp_reader *pfile, enum cpp_diagnostic_level level,
		enum cpp_warning_reason reason, const char *msgid,
		va_list *ap)
  __attribute__ ((format (printf, 4, 0)));

// Route for messages that bring no location. AP is handed on by address and stays the property of
// the variadic caller, which must still end it.
static bool
cpp_diagnostic (cpp_reader *pfile, enum cpp_diagnostic_level level,
		enum cpp_warning_reason reason, const char *msgid,
		va_list *ap)
{
  location_t src_loc = cpp_diagnostic_get_current_location (pfile);
  rich_location richloc (pfile->line_table, src_loc);
  return cpp_diagnostic_at (pfile, level, reason, &richloc, msgid, ap);
}

// The level is left to the caller while the reason is fixed to CPP_W_NONE. The evaluator therefore
// uses this also for CPP_DL_PEDWARN and CPP_DL_ICE messages that have no warning reason.
bool
cpp_error (cpp_reader *pfile, enum cpp_diagnostic_level level,
	   const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  // The result is kept in a variable so that va_end runs before the return.
  bool ret = cpp_diagnostic (pfile, level, CPP_W_NONE, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_warning (cpp_reader *pfile, enum cpp_warning_reason reason,
	     const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic (pfile, CPP_DL_WARNING, reason, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_pedwarning (cpp_reader *pfile, enum cpp_warning_reason reason,
		const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic (pfile, CPP_DL_PEDWARN, reason, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_warning_syshdr (cpp_reader *pfile, enum cpp_warning_reason reason,
		    const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic (pfile, CPP_DL_WARNING_SYSHDR, reason, msgid,
			     &ap);
  va_end (ap);
  return ret;
}

// A COLUMN of 0 keeps the column that SRC_LOC implies; another value replaces it. AP has the same
// ownership rule as in cpp_diagnostic.
bool
cpp_diagnostic_with_line (cpp_reader *pfile, enum cpp_diagnostic_level level,
			  enum cpp_warning_reason reason, location_t src_loc,
			  unsigned int column, const char *msgid, va_list *ap)
{
  if (!pfile->cb.diagnostic)
    fancy_abort (__FILE__, __LINE__, "cpp_diagnostic_with_line");
  // The rich location lives on this stack frame, so the pointer given to the call-back is valid
  // only during the call.
  rich_location richloc (pfile->line_table, src_loc);
  if (column)
    richloc.override_column (column);
  return pfile->cb.diagnostic (pfile, level, reason, &richloc, msgid, ap);
}

bool
cpp_error_with_line (cpp_reader *pfile, enum cpp_diagnostic_level level,
		     location_t src_loc, unsigned int column,
		     const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (pfile, level, CPP_W_NONE, src_loc,
				       column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_warning_with_line (cpp_reader *pfile, enum cpp_warning_reason reason,
		       location_t src_loc, unsigned int column,
		       const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (pfile, CPP_DL_WARNING, reason,
				       src_loc, column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_pedwarning_with_line (cpp_reader *pfile, enum cpp_warning_reason reason,
			  location_t src_loc, unsigned int column,
			  const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (pfile, CPP_DL_PEDWARN, reason,
				       src_loc, column, msgid, &ap);
  va_end (ap);
  return ret;
}

bool
cpp_warning_with_line_syshdr (cpp_reader *pfile,
			      enum cpp_warning_reason reason,
			      location_t src_loc, unsigned int column,
			      const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_with_line (pfile, CPP_DL_WARNING_SYSHDR, reason,
				       src_loc, column, msgid, &ap);
  va_end (ap);
  return ret;
}

// This overload wraps a plain location in a rich one and offers no column override, unlike
// cpp_error_with_line.
bool
cpp_error_at (cpp_reader *pfile, enum cpp_diagnostic_level level,
	      location_t src_loc, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  rich_location richloc (pfile->line_table, src_loc);
  bool ret = cpp_diagnostic_at (pfile, level, CPP_W_NONE, &richloc, msgid,
				&ap);
  va_end (ap);
  return ret;
}

// RICHLOC remains owned by the caller and is passed through as it is, with whatever the caller has
// put into it.
bool
cpp_error_at (cpp_reader *pfile, enum cpp_diagnostic_level level,
	      rich_location *richloc, const char *msgid, ...)
{
  va_list ap;
  va_start (ap, msgid);
  bool ret = cpp_diagnostic_at (pfile, level, CPP_W_NONE, richloc, msgid,
				&ap);
  va_end (ap);
  return ret;
}

// errno is read when the argument is evaluated, so call this before another library call can
// change it.
bool
cpp_errno (cpp_reader *pfile, enum cpp_diagnostic_level level,
	   const char *msgid)
{
  return cpp_error (pfile, level, "%s: %s", msgid, xstrerror (errno));
}

bool
cpp_errno_filename (cpp_reader *pfile, enum cpp_diagnostic_level level,
		    const char *filename, location_t loc)
{
  // An empty name denotes standard output here, and the substitution keeps the message from
  // starting with a bare colon.
  if (filename[0] == '\0')
    filename = "stdout";
  return cpp_error_at (pfile, level, loc, "%s: %s", filename,
		       xstrerror (errno));
}
