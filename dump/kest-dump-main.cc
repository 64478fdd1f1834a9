/* kest-dump: print counter data files and notes files record by record.

   The command line: options are handled as they come and never stop the
   program (help and version texts and complaints about unknown options
   are printed and processing goes on); then every operand is dumped in
   turn (kest-dump.cc).  The program ends with status 1 when an option
   was not recognised, when a file could not be dumped to its end (it
   could not be opened, was no counter data or notes file, or its
   reading ended in an error) or when its output could not be written;
   else with status 0, also when no file is named.  A failure never
   stops the run: every file named is still dumped.  */

#include "kest-dump.h"

#include "diagnostic.h"
#include "libquarn.h"
#include "version.h"

#include <errno.h>
#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static const struct option options[] = {
  {"help", no_argument, NULL, 'h'},
  {"version", no_argument, NULL, 'v'},
  {"long", no_argument, NULL, 'l'},
  {"positions", no_argument, NULL, 'p'},
  {0, 0, 0, 0}
};

static void
print_usage (void)
{
  printf ("Usage: kest-dump [OPTION] ... kestfiles\n");
  printf ("Print coverage file contents\n");
  printf ("  -h, --help           Print this help\n");
  printf ("  -l, --long           Dump record contents too\n");
  printf ("  -p, --positions      Dump record positions\n");
  printf ("  -v, --version        Print version number\n");
  printf ("\nFor bug reporting instructions, please see:\n%s.\n",
          bug_report_url);
}

static void
print_version (void)
{
  printf ("kest-dump %s%s\n", pkgversion_string, version_string);
  fputs (version_copyright_notice, stdout);
  fputs (version_license_notice, stdout);
}

/* Run at exit: the dump goes to standard output, which is buffered when
   redirected, so a failed write often shows only at the final flush.
   The output is then lost, and ending with status 0 would claim it was
   written: report it once and end with status 1.  */
static void
check_standard_output (void)
{
  errno = 0;
  if (fflush (stdout) == 0 && !ferror (stdout))
    return;
  if (errno)
    fprintf (stderr, "%s: error writing to standard output: %s\n", progname,
             xstrerror (errno));
  else
    fprintf (stderr, "%s: error writing to standard output\n", progname);
  fflush (stderr);
  _exit (1);
}

int
main (int argc, char **argv)
{
  progname = lbasename (argv[0]);
  xmalloc_set_program_name (progname);
  unlock_std_streams ();
  atexit (check_standard_output);
  /* Nothing in this program reports through the diagnostic context; it
     is set up as in every program of the toolset.  */
  diagnostic_initialize (global_dc, 0);

  int status = 0;
  int opt;
  while ((opt = getopt_long (argc, argv, "hlpvw", options, NULL)) != -1)
    {
      switch (opt)
        {
        case 'h':
          print_usage ();
          break;
        case 'v':
          print_version ();
          break;
        case 'l':
          flag_dump_contents = 1;
          break;
        case 'p':
          flag_dump_positions = 1;
          break;
        default:
          fprintf (stderr, "unknown flag `%c'\n", opt);
          status = 1;
          break;
        }
    }

  while (optind < argc)
    if (dump_kest_file (argv[optind++]))
      status = 1;
  return status;
}
