/* The reporting entry points of the diagnostics layer.

   Format texts use the directives of pp_format (see pretty-print.h); the
   arguments follow the text.  Entry points without a location report at
   input_location.  */

#ifndef QEL_DIAGNOSTIC_CORE_H
#define QEL_DIAGNOSTIC_CORE_H

#include <stdarg.h>
#include <stdio.h>

#include "line-map.h"

/* The kind of a diagnostic; the values index the kind tables and the
   per-kind counters.  */
enum diagnostic_t
{
  DK_UNSPECIFIED = 0,
  DK_IGNORED,
  DK_FATAL,
  DK_ICE,
  DK_ERROR,
  DK_SORRY,
  DK_WARNING,
  DK_ANACHRONISM,
  DK_NOTE,
  DK_DEBUG,
  DK_PEDWARN,
  DK_PERMERROR,
  DK_WERROR,
  DK_ICE_NOBT,
  DK_LAST_DIAGNOSTIC_KIND,
  /* Marks a pop in the classification history; never reported.  */
  DK_POP
};

/* Exit status after a fatal error.  */
#define FATAL_EXIT_CODE 1

/* Exit status after an internal error.  */
#define ICE_EXIT_CODE 4

/* The program's name without directories, set by main before
   diagnostic_initialize.  */
extern const char *progname;

/* Opens a diagnostic group for its lifetime.  */
class auto_diagnostic_group
{
public:
  auto_diagnostic_group ();
  ~auto_diagnostic_group ();
  auto_diagnostic_group (const auto_diagnostic_group &) = delete;
  auto_diagnostic_group &operator= (const auto_diagnostic_group &) = delete;
};

extern bool emit_diagnostic (diagnostic_t kind, location_t location, int opt,
			     const char *gmsgid, ...);
extern bool emit_diagnostic (diagnostic_t kind, rich_location *richloc,
			     int opt, const char *gmsgid, ...);
extern bool emit_diagnostic_valist (diagnostic_t kind, location_t location,
				    int opt, const char *gmsgid, va_list *ap);

extern void inform (location_t location, const char *gmsgid, ...);
extern void inform (rich_location *richloc, const char *gmsgid, ...);
extern void inform_n (location_t location, unsigned long n,
		      const char *singular_gmsgid, const char *plural_gmsgid,
		      ...);

extern bool warning (int opt, const char *gmsgid, ...);
extern bool warning_at (location_t location, int opt, const char *gmsgid,
			...);
extern bool warning_at (rich_location *richloc, int opt, const char *gmsgid,
			...);
extern bool warning_n (location_t location, int opt, unsigned long n,
		       const char *singular_gmsgid, const char *plural_gmsgid,
		       ...);
extern bool warning_n (rich_location *richloc, int opt, unsigned long n,
		       const char *singular_gmsgid, const char *plural_gmsgid,
		       ...);

extern bool pedwarn (location_t location, int opt, const char *gmsgid, ...);
extern bool pedwarn (rich_location *richloc, int opt, const char *gmsgid,
		     ...);
extern bool permerror (location_t location, const char *gmsgid, ...);
extern bool permerror (rich_location *richloc, const char *gmsgid, ...);

extern void error (const char *gmsgid, ...);
extern void error_at (location_t location, const char *gmsgid, ...);
extern void error_at (rich_location *richloc, const char *gmsgid, ...);
extern void error_n (location_t location, unsigned long n,
		     const char *singular_gmsgid, const char *plural_gmsgid,
		     ...);

extern void sorry (const char *gmsgid, ...);
extern void sorry_at (location_t location, const char *gmsgid, ...);

[[noreturn]] extern void fatal_error (location_t location,
				      const char *gmsgid, ...);
[[noreturn]] extern void internal_error (const char *gmsgid, ...);
[[noreturn]] extern void internal_error_no_backtrace (const char *gmsgid,
						      ...);

/* Whether an error or a "sorry" message has been reported.  */
extern bool seen_error (void);

/* Writes the printf-style text to FILE as it is.  */
extern void fnotice (FILE *file, const char *cmsgid, ...)
  __attribute__ ((format (printf, 2, 3)));

/* Formats the text (pp_format directives) on its own line.  */
extern void verbatim (const char *gmsgid, ...);

/* Reports a broken invariant at FILE:LINE in FUNCTION as an internal
   error.  */
[[noreturn]] extern void fancy_abort (const char *file, int line,
				      const char *function);

#endif /* QEL_DIAGNOSTIC_CORE_H */
