/* A small program that reports through the diagnostics layer the way the
   profile programs do, one scenario per run, so that the tests can check
   exact output and exit statuses end to end.

   Usage: diag-driver SCENARIO
          diag-driver --help      lists the scenarios

   The argument is checked before anything is reported: a scenario that
   the driver does not have, or a wrong number of arguments, gets one
   line on standard error and exit status 2.  A help text that cannot be
   written to standard output is reported and ends the run with status
   1.  */

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "diagnostic.h"
#include "libquarn.h"
#include "../fixtures/client-cli.h"

/* A format decoder for "%Y" that reports an error while the message that
   uses it is being formatted.  */
static bool
decoder_reporting_error (pretty_printer *, text_info *, const char *, int,
			 bool, bool, bool, bool *, const char **)
{
  error ("reported while formatting");
  return true;
}

/* A format decoder for "%Y" that reports an internal error while the
   message that uses it is being formatted.  */
static bool
decoder_reporting_ice (pretty_printer *, text_info *, const char *, int,
		       bool, bool, bool, bool *, const char **)
{
  internal_error ("broken while formatting");
}

static void
run_fancy_abort (void)
{
  fancy_abort (__FILE__, __LINE__, __func__);
}

/* A function whose frame the backtrace names by its mangled linkage
   name, which the report prints demangled.  */
namespace qel_probe {
__attribute__ ((noinline)) void
report_from (int, const char *)
{
  fancy_abort (__FILE__, __LINE__, __func__);
}
} // namespace qel_probe

/* The scenarios that run () knows, with what each one reports.  */
static const struct
{
  const char *name;
  const char *what;
} scenarios[] = {
  { "warning", "a warning with a quoted argument" },
  { "warning-newline", "a warning whose text ends in a newline" },
  { "notice-order", "notices and a warning, in the order of the calls" },
  { "fatal", "a fatal error (status 1)" },
  { "fatal-newline", "a fatal error whose text ends in a newline" },
  { "werror-then-fatal", "a warning taken as an error, then a fatal error" },
  { "fatal-errors", "warnings taken as errors, the first one fatal" },
  { "max-errors", "errors and notes with a limit of two errors" },
  { "ice", "an internal error with its backtrace (status 4)" },
  { "ice-demangled", "an internal error in a function with a mangled name" },
  { "ice-nobt", "an internal error without a backtrace" },
  { "confused", "an internal error after an error" },
  { "abort-on-error", "an error that aborts the process" },
  { "reenter", "an error reported while a warning is formatted" },
  { "ice-while-formatting", "an internal error while a warning is formatted" },
  { "too-many-arguments", "a warning with 32 argument slots" },
  { "too-many-pieces", "a warning with 30 directives" },
  { "bad-argument-number", "a warning that names argument 31" },
  { "lone-percent", "a warning whose text ends in a lone %" },
  { "utf8-empty", "a UTF-8 character decoded from no bytes" },
  { "errno", "a warning with the text of a saved error number" },
};

static void
print_help (void)
{
  printf ("usage: %s SCENARIO\n"
	  "Reports through the diagnostics layer as the scenario says; "
	  "the scenarios:\n", progname);
  for (const auto &sc : scenarios)
    printf ("  %-22s %s\n", sc.name, sc.what);
}

static bool
known_scenario (const char *name)
{
  for (const auto &sc : scenarios)
    if (strcmp (sc.name, name) == 0)
      return true;
  return false;
}

static int
run (const char *scenario)
{
  if (strcmp (scenario, "warning") == 0)
    {
      bool emitted = warning (0, "cannot open %qs", "a.ksda");
      return emitted ? 0 : 2;
    }
  if (strcmp (scenario, "warning-newline") == 0)
    {
      warning (0, "%s has no counters\n", "b.ksda");
      return 0;
    }
  if (strcmp (scenario, "notice-order") == 0)
    {
      /* Direct notices and diagnostics appear in the order of the
	 calls.  */
      fnotice (stderr, "first notice\n");
      warning (0, "between");
      fnotice (stderr, "second notice\n");
      return 0;
    }
  if (strcmp (scenario, "fatal") == 0)
    fatal_error (input_location, "cannot read directory %s", "prof");
  if (strcmp (scenario, "fatal-newline") == 0)
    fatal_error (input_location, "out of space\n");
  if (strcmp (scenario, "werror-then-fatal") == 0)
    {
      global_dc->warning_as_error_requested = true;
      warning (0, "counter overflow");
      fatal_error (input_location, "giving up");
    }
  if (strcmp (scenario, "fatal-errors") == 0)
    {
      global_dc->warning_as_error_requested = true;
      global_dc->fatal_errors = true;
      warning (0, "first problem");
      warning (0, "never printed");
      return 0;
    }
  if (strcmp (scenario, "max-errors") == 0)
    {
      global_dc->max_errors = 2;
      error ("one");
      inform (input_location, "a note is not limited");
      error ("two");
      inform (input_location, "nor is this one");
      warning (0, "three");
      return 0;
    }
  if (strcmp (scenario, "ice") == 0)
    run_fancy_abort ();
  if (strcmp (scenario, "ice-demangled") == 0)
    qel_probe::report_from (1, "x");
  if (strcmp (scenario, "ice-nobt") == 0)
    internal_error_no_backtrace ("table %d is corrupt", 7);
  if (strcmp (scenario, "confused") == 0)
    {
      error ("first error");
      internal_error ("consequence");
    }
  if (strcmp (scenario, "abort-on-error") == 0)
    {
      global_dc->abort_on_error = true;
      error ("stop here");
      return 0;
    }
  if (strcmp (scenario, "reenter") == 0)
    {
      global_dc->printer->format_decoder = decoder_reporting_error;
      warning (0, "value %Y");
      return 0;
    }
  if (strcmp (scenario, "ice-while-formatting") == 0)
    {
      global_dc->printer->format_decoder = decoder_reporting_ice;
      warning (0, "value %Y");
      return 0;
    }
  if (strcmp (scenario, "too-many-arguments") == 0)
    {
      /* Sixteen precision-and-text pairs: 32 argument slots.  */
      const char *s = "x";
      warning (0, "%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s"
		  "%.*s%.*s%.*s%.*s%.*s%.*s%.*s%.*s",
	       1, s, 1, s, 1, s, 1, s, 1, s, 1, s, 1, s, 1, s,
	       1, s, 1, s, 1, s, 1, s, 1, s, 1, s, 1, s, 1, s);
      return 0;
    }
  if (strcmp (scenario, "too-many-pieces") == 0)
    {
      /* Thirty directives need 61 chunk entries with the ending one.  */
      warning (0, "%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d%d"
		  "%d%d%d",
	       1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,
	       19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30);
      return 0;
    }
  if (strcmp (scenario, "bad-argument-number") == 0)
    {
      warning (0, "%31$d", 1);
      return 0;
    }
  if (strcmp (scenario, "lone-percent") == 0)
    {
      warning (0, "100%");
      return 0;
    }
  if (strcmp (scenario, "utf8-empty") == 0)
    {
      unsigned int value;
      decode_utf8_char ((const unsigned char *) "", 0, &value);
      return 0;
    }
  if (strcmp (scenario, "errno") == 0)
    {
      errno = ENOENT;
      warning (0, "cannot open: %m");
      return 0;
    }

  /* Every name of the table is handled above.  */
  abort ();
}

int
main (int argc, char **argv)
{
  progname = lbasename (argv[0]);
  xmalloc_set_program_name (progname);
  unlock_std_streams ();
  client_cli::start (progname);
  diagnostic_initialize (global_dc, 0);

  if (argc == 2 && strcmp (argv[1], "--help") == 0)
    {
      print_help ();
      return 0;
    }
  if (argc < 2)
    {
      fprintf (stderr, "%s: missing scenario; try '%s --help'\n", progname,
	       progname);
      return 2;
    }
  if (argc > 2)
    {
      fprintf (stderr, "%s: unexpected argument '%s'; try '%s --help'\n",
	       progname, argv[2], progname);
      return 2;
    }
  if (argv[1][0] == '-')
    {
      fprintf (stderr, "%s: unknown option '%s'; try '%s --help'\n",
	       progname, argv[1], progname);
      return 2;
    }
  if (!known_scenario (argv[1]))
    {
      fprintf (stderr, "%s: unknown scenario '%s'; try '%s --help'\n",
	       progname, argv[1], progname);
      return 2;
    }
  return run (argv[1]);
}
