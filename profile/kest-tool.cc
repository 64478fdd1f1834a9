/* kest-tool: offline handling of profile counter data.  Merges two profile
   directories, rewrites one with scaled or normalised counters, or reports
   the overlap of two.  */

#include <errno.h>
#include <ftw.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "libkest.h"
#include "libquarn.h"
#include "safe-ctype.h"
#include "diagnostic.h"
#include "diagnostic-core.h"
#include "input.h"
#include "version.h"

/* The profiles read, kept for the life of the program.  */
static kest_info *first_profile;
static kest_info *second_profile;
/* The argument vector after response-file expansion, which owns its
   strings: kept reachable for the life of the program, like the
   profiles.  */
static char **program_argv;

/* ---- Usage and version texts ---- */

static void
print_merge_usage_message (int error_p)
{
  FILE *file = error_p ? stderr : stdout;

  fnotice (file, "  merge [options] <dir1> <dir2>         Merge coverage file contents\n");
  fnotice (file, "    -o, --output <dir>                  Output directory\n");
  fnotice (file, "    -v, --verbose                       Verbose mode\n");
  fnotice (file, "    -w, --weight <w1,w2>                Set weights (float point values)\n");
}

static void
print_rewrite_usage_message (int error_p)
{
  FILE *file = error_p ? stderr : stdout;

  fnotice (file, "  rewrite [options] <dir>               Rewrite coverage file contents\n");
  fnotice (file, "    -n, --normalize <int64_t>           Normalize the profile\n");
  fnotice (file, "    -o, --output <dir>                  Output directory\n");
  fnotice (file, "    -s, --scale <float or simple-frac>  Scale the profile counters\n");
  fnotice (file, "    -v, --verbose                       Verbose mode\n");
}

static void
print_overlap_usage_message (int error_p)
{
  FILE *file = error_p ? stderr : stdout;

  fnotice (file, "  overlap [options] <dir1> <dir2>       Compute the overlap of two profiles\n");
  fnotice (file, "    -f, --function                      Print function level info\n");
  fnotice (file, "    -F, --fullname                      Print full filename\n");
  fnotice (file, "    -h, --hotonly                       Only print info for hot objects/functions\n");
  fnotice (file, "    -o, --object                        Print object level info\n");
  fnotice (file, "    -t <float>, --hot_threshold <float> Set the threshold for hotness\n");
  fnotice (file, "    -v, --verbose                       Verbose mode\n");
}

[[noreturn]] static void
print_usage (int status)
{
  FILE *file = status ? stderr : stdout;

  fnotice (file, "Usage: %s [OPTION]... SUB_COMMAND [OPTION]...\n\n", progname);
  fnotice (file, "Offline tool to handle ksda counts\n\n");
  fnotice (file, "  -h, --help                            Print this help, then exit\n");
  fnotice (file, "  -v, --version                         Print version number, then exit\n");
  print_merge_usage_message (status);
  print_rewrite_usage_message (status);
  print_overlap_usage_message (status);
  fnotice (file, "\nFor bug reporting instructions, please see:\n%s.\n",
	   bug_report_url);
  exit (status);
}

[[noreturn]] static void
print_version (void)
{
  fnotice (stdout, "%s %s%s\n", progname, pkgversion_string, version_string);
  fnotice (stdout, "%s", version_copyright_notice);
  fnotice (stdout, "%s", version_license_notice);
  exit (0);
}

[[noreturn]] static void
merge_usage (void)
{
  fnotice (stderr, "Merge subcomand usage:");
  print_merge_usage_message (1);
  exit (1);
}

[[noreturn]] static void
rewrite_usage (void)
{
  fnotice (stderr, "Rewrite subcommand usage:");
  print_rewrite_usage_message (1);
  exit (1);
}

[[noreturn]] static void
overlap_usage (void)
{
  fnotice (stderr, "Overlap subcomand usage:");
  print_overlap_usage_message (1);
  exit (1);
}

/* ---- Option values ---- */

/* Reads a decimal int at *P as "%d" does (leading blanks, a sign, digits),
   saturating at the limits of int, and moves *P past it.  False when no
   digits are there.  */

static bool
scan_int (const char **p, int *value)
{
  char *end;
  errno = 0;
  long v = strtol (*p, &end, 10);
  if (end == *p)
    return false;
  if (v > INT_MAX)
    v = INT_MAX;
  else if (v < INT_MIN)
    v = INT_MIN;
  *value = (int) v;
  *p = end;
  return true;
}

/* Matches TEXT against "%dSEP%d" into *A and *B; returns the number of
   values matched, each matched value being stored.  */

static int
scan_int_pair (const char *text, char sep, int *a, int *b)
{
  const char *p = text;
  if (!scan_int (&p, a))
    return 0;
  if (*p != sep)
    return 1;
  p++;
  return scan_int (&p, b) ? 2 : 1;
}

/* Reads an optionally signed decimal integer at *P (no blanks, at least
   one digit) into *VALUE and moves *P past it.  False, with *P left
   alone, when no digits are there or the value lies outside [LO, HI];
   LO is negative and HI positive.  */

static bool
read_decimal (const char **p, long long lo, long long hi, long long *value)
{
  const char *s = *p;
  bool negative = false;
  if (*s == '+' || *s == '-')
    negative = *s++ == '-';
  if (!ISDIGIT (*s))
    return false;
  /* The magnitude is built unsigned against the limit of its sign, so
     that no step can overflow.  */
  const unsigned long long limit
    = negative ? (unsigned long long) -(lo + 1) + 1 : (unsigned long long) hi;
  unsigned long long magnitude = 0;
  for (; ISDIGIT (*s); s++)
    {
      unsigned digit = *s - '0';
      if (magnitude > (limit - digit) / 10)
	return false;
      magnitude = magnitude * 10 + digit;
    }
  *value = negative && magnitude != 0 ? -(long long) (magnitude - 1) - 1
				      : (long long) magnitude;
  *p = s;
  return true;
}

/* Reads the argument of "-w": one int, which sets *W1 only, or two
   separated by a comma, which set *W1 and *W2.  False, with nothing set,
   for any other text, an int out of range included.  */

static bool
read_weights (const char *text, int *w1, int *w2)
{
  const char *p = text;
  long long first, second;
  if (!read_decimal (&p, INT_MIN, INT_MAX, &first))
    return false;
  if (*p == '\0')
    {
      *w1 = (int) first;
      return true;
    }
  if (*p++ != ','
      || !read_decimal (&p, INT_MIN, INT_MAX, &second)
      || *p != '\0')
    return false;
  *w1 = (int) first;
  *w2 = (int) second;
  return true;
}

/* ---- Output directory ---- */

static int
unlink_ksda_file (const char *path, const struct stat *, int type,
		  struct FTW *)
{
  /* Only files go: a directory whose name ends in ".ksda" (the output
     directory itself, say) stays, and so does what is in it.  */
  if (type == FTW_D || type == FTW_DP || type == FTW_DNR)
    return 0;
  size_t len = strlen (path);
  if (len < 6 || strcmp (path + len - 5, ".ksda") != 0)
    return 0;
  if (unlink (path) != 0)
    fatal_error (input_location, "error in removing %s\n", path);
  return 0;
}

/* Writes LIST into the directory OUT, emptied of old counter files or
   created.  Returns the number of objects that could not be written.  */

static int
kest_output_files (const char *out, kest_info *list)
{
  struct stat st;
  if (stat (out, &st) == 0)
    {
      /* Only a directory is emptied: a plain file named as the output
	 directory is an error below (it cannot be entered), and must not
	 be removed on the way when its name ends in ".ksda".  An output
	 directory given as a symbolic link is the directory it points to,
	 and that is what is emptied; the walk starts at "OUT/." so that it
	 enters it, and still follows no link found inside.  */
      if (S_ISDIR (st.st_mode))
	{
	  struct stat lst;
	  if (lstat (out, &lst) == 0 && S_ISLNK (lst.st_mode))
	    {
	      std::string top = std::string (out) + "/.";
	      nftw (top.c_str (), unlink_ksda_file, 64, FTW_DEPTH | FTW_PHYS);
	    }
	  else
	    nftw (out, unlink_ksda_file, 64, FTW_DEPTH | FTW_PHYS);
	}
    }
  else if (mkdir (out, 0777) != 0 && errno != EEXIST)
    fatal_error (input_location, "Cannot make directory %s", out);

  char *pwd = getcwd (NULL, 0);
  if (pwd == NULL)
    fatal_error (input_location, "Cannot get current directory name");
  if (chdir (out) != 0)
    fatal_error (input_location, "Cannot change directory to %s", out);

  const char *first = kest_get_filename (list);
  if (access (first, F_OK) == 0)
    fatal_error (input_location, "output file %s already exists in folder %s",
		 first, out);

  int failed = kest_do_dump (list, 0);

  if (chdir (pwd) != 0)
    fatal_error (input_location, "Cannot change directory to %s", pwd);
  free (pwd);
  return failed;
}

/* ---- Sub-commands ---- */

/* Reads the profile directories DIR1 and DIR2 into first_profile and
   second_profile; false when either yields no profile (the reader has
   said why).  */
static bool
read_two_profiles (const char *dir1, const char *dir2)
{
  first_profile = kest_read_profile_dir (dir1, 0);
  if (!first_profile)
    return false;
  second_profile = kest_read_profile_dir (dir2, 0);
  return second_profile != NULL;
}

static const struct option merge_options[] = {
  {"verbose", no_argument, NULL, 'v'},
  {"output", required_argument, NULL, 'o'},
  {"weight", required_argument, NULL, 'w'},
  {NULL, 0, NULL, 0}
};

static int
do_merge (int argc, char **argv)
{
  int opt;
  const char *output_dir = "merged_profile";
  int w1 = 1, w2 = 1;

  optind = 0;
  while ((opt = getopt_long (argc, argv, "vo:w:", merge_options, NULL)) != -1)
    {
      switch (opt)
	{
	case 'v':
	  kest_set_verbose ();
	  break;
	case 'o':
	  output_dir = optarg;
	  break;
	case 'w':
	  if (!read_weights (optarg, &w1, &w2))
	    fatal_error (input_location,
			 "weights need to be one or two integers separated "
			 "by a comma: '%s'", optarg);
	  if (w1 < 0 || w2 < 0)
	    fatal_error (input_location, "weights need to be non-negative\n");
	  break;
	default:
	  merge_usage ();
	}
    }

  if (argc - optind != 2)
    merge_usage ();

  if (!read_two_profiles (argv[optind], argv[optind + 1]))
    return 1;

  kest_profile_merge (first_profile, second_profile, w1, w2);
  /* The second list now lives on inside the first.  */
  second_profile = NULL;

  return kest_output_files (output_dir, first_profile) ? 1 : 0;
}

static const struct option rewrite_options[] = {
  {"verbose", no_argument, NULL, 'v'},
  {"output", required_argument, NULL, 'o'},
  {"scale", required_argument, NULL, 's'},
  {"normalize", required_argument, NULL, 'n'},
  {NULL, 0, NULL, 0}
};

static int
do_rewrite (int argc, char **argv)
{
  int opt;
  const char *output_dir = "rewrite_profile";
  int numerator = 1, denominator = 1;
  float scale = 0.0;
  kest_type normalize_val = 0;
  bool do_scaling = false;

  optind = 0;
  while ((opt = getopt_long (argc, argv, "vo:s:n:", rewrite_options, NULL))
	 != -1)
    {
      switch (opt)
	{
	case 'v':
	  kest_set_verbose ();
	  break;
	case 'o':
	  output_dir = optarg;
	  break;
	case 's':
	  if (strchr (optarg, '/')
	      && scan_int_pair (optarg, '/', &numerator, &denominator) == 2)
	    {
	      if (numerator < 0 || denominator <= 0)
		{
		  fnotice (stderr, "incorrect format in scaling, using 1/1\n");
		  numerator = 1;
		  denominator = 1;
		}
	    }
	  else if (sscanf (optarg, "%f", &scale) == 1)
	    denominator = 0;
	  else
	    fnotice (stderr, "incorrect format in scaling, using 1/1\n");

	  if (scale < 0.0)
	    fatal_error (input_location, "scale needs to be non-negative\n");
	  if (normalize_val != 0)
	    {
	      fnotice (stderr, "normalization cannot co-exist with scaling\n");
	      normalize_val = 0;
	    }
	  do_scaling = true;
	  break;
	case 'n':
	  if (!do_scaling)
	    {
	      const char *p = optarg;
	      long long value;
	      if (!read_decimal (&p, LLONG_MIN, LLONG_MAX, &value) || *p != '\0')
		fatal_error (input_location,
			     "incorrect format in normalization: '%s'", optarg);
	      if (value < 0)
		fatal_error (input_location,
			     "normalization value needs to be non-negative");
	      normalize_val = value;
	    }
	  else
	    fnotice (stderr,
		     "scaling cannot co-exist with normalization, skipping\n");
	  break;
	default:
	  rewrite_usage ();
	}
    }

  if (argc - optind != 1)
    rewrite_usage ();

  first_profile = kest_read_profile_dir (argv[optind], 0);
  if (!first_profile)
    return 1;

  if (normalize_val != 0)
    kest_profile_normalize (first_profile, normalize_val);
  else if (denominator > 0)
    kest_profile_scale (first_profile, 0.0, numerator, denominator);
  else
    kest_profile_scale (first_profile, scale, 0, 0);

  return kest_output_files (output_dir, first_profile) ? 1 : 0;
}

static const struct option overlap_options[] = {
  {"verbose", no_argument, NULL, 'v'},
  {"function", no_argument, NULL, 'f'},
  {"fullname", no_argument, NULL, 'F'},
  {"object", no_argument, NULL, 'o'},
  {"hotonly", no_argument, NULL, 'h'},
  {"hot_threshold", required_argument, NULL, 't'},
  {NULL, 0, NULL, 0}
};

static int
do_overlap (int argc, char **argv)
{
  int opt;

  optind = 0;
  while ((opt = getopt_long (argc, argv, "vfFoht:", overlap_options, NULL))
	 != -1)
    {
      switch (opt)
	{
	case 'v':
	  kest_set_verbose ();
	  break;
	case 'f':
	  overlap_func_level = 1;
	  break;
	case 'F':
	  overlap_use_fullname = 1;
	  break;
	case 'o':
	  overlap_obj_level = 1;
	  break;
	case 'h':
	  overlap_hot_only = 1;
	  break;
	case 't':
	  overlap_hot_threshold = strtod (optarg, NULL);
	  break;
	default:
	  overlap_usage ();
	}
    }

  if (argc - optind != 2)
    overlap_usage ();

  if (!read_two_profiles (argv[optind], argv[optind + 1]))
    return 1;

  return kest_profile_overlap (first_profile, second_profile);
}

/* ---- Entry ---- */

/* Run at exit: output redirected to a file or pipe is buffered, so a
   failed write to standard output often shows only at the final flush.
   The output is then lost and the run has failed, whatever status it was
   ending with: report it once and end with status 1.  */

static void
check_standard_output (void)
{
  errno = 0;
  if (fflush (stdout) == 0 && !ferror (stdout))
    return;
  if (errno)
    fnotice (stderr, "%s: error writing to standard output: %s\n", progname,
	     xstrerror (errno));
  else
    fnotice (stderr, "%s: error writing to standard output\n", progname);
  fflush (stderr);
  _exit (1);
}

static const struct option options[] = {
  {"help", no_argument, NULL, 'h'},
  {"version", no_argument, NULL, 'v'},
  {NULL, 0, NULL, 0}
};

int
main (int argc, char **argv)
{
  progname = lbasename (argv[0]);

  xmalloc_set_program_name (progname);
  unlock_std_streams ();
  atexit (check_standard_output);
  diagnostic_initialize (global_dc, 0);
  expandargv (&argc, &argv);
  program_argv = argv;

  /* "+": stop at the sub-command, whose options are its own.  */
  int opt;
  while ((opt = getopt_long (argc, argv, "+hv", options, NULL)) != -1)
    {
      switch (opt)
	{
	case 'h':
	  print_usage (0);
	case 'v':
	  print_version ();
	default:
	  print_usage (1);
	}
    }

  if (optind >= argc)
    print_usage (1);

  const char *sub_command = argv[optind];
  if (strcmp (sub_command, "merge") == 0)
    return do_merge (argc - optind, argv + optind);
  if (strcmp (sub_command, "rewrite") == 0)
    return do_rewrite (argc - optind, argv + optind);
  if (strcmp (sub_command, "overlap") == 0)
    return do_overlap (argc - optind, argv + optind);
  print_usage (1);
}
