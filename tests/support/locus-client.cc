/* A test client of the caret display and the edit context: reports a
   fixed set of diagnostics with ranges, labels and fix-it hints on two
   source files through the global diagnostic context, the way a
   compiler built on this layer would, then prints the diff of the
   applied fix-its on standard output and writes each file's edited
   content beside it (FILE.edited).

   Usage: locus-client [-n] [-c] [-l] [-p] [-w WIDTH] A B
     -n  line numbers      -c  colour (source too)
     -l  range labels      -p  parseable fix-its
     -w  width of the display (as a terminal width, a positive number)
     --help  explains the options on standard output

   The diagnostics point at fixed lines and columns, so A and B must be
   the two fixture files tests/support/locus-files/a.c (a small C
   function) and b.c (two declarations, without a final newline), or
   copies of them; any other file is refused with status 1.  The
   arguments are checked first: a wrong one gets one line on standard
   error that names it and status 2.  A diff that cannot be written to
   standard output is reported and ends the run with status 1.  */

#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "diagnostic.h"
#include "edit-context.h"
#include "libquarn.h"
#include "locus-fixture.h"
#include "../fixtures/client-cli.h"

using client_cli::usage_error;
using client_cli::whole_number;

namespace {

class fixed_label : public range_label
{
public:
  explicit fixed_label (const char *text) : m_text (text) {}
  label_text
  get_text (unsigned) const override
  {
    label_text result;
    result.m_buffer = (char *) m_text;
    result.m_caller_owned = false;
    return result;
  }

private:
  const char *m_text;
};

/* The two fixtures, as tests/support/locus-files holds them.  */
const char *const fixture_a = "#include <stdio.h>\n"
			      "\n"
			      "int\n"
			      "main (void)\n"
			      "{\n"
			      "  int count = 0;\n"
			      "  printf (\"%d\", cout);\n"
			      "  return 0\n"
			      "}\n";
const char *const fixture_b = "static int unused;\n"
			      "int used;";

/* The content of PATH in *CONTENT; false when it cannot be read.  */
bool
slurp (const char *path, std::string *content)
{
  std::ifstream in (path, std::ios::binary);
  if (!in)
    return false;
  std::ostringstream out;
  out << in.rdbuf ();
  *content = out.str ();
  return !in.bad ();
}

/* Reads PATH, which must hold the fixture NAME with text EXPECTED, into
   *CONTENT; complains and returns false otherwise.  */
bool
read_fixture (const char *path, const char *name, const char *expected,
	      std::string *content)
{
  static const char expectation[]
    = "expected the fixtures tests/support/locus-files/a.c and "
      "tests/support/locus-files/b.c (or copies of them), in that order";
  if (!slurp (path, content))
    {
      fprintf (stderr, "%s: %s cannot be read; %s\n", progname, path,
	       expectation);
      return false;
    }
  if (*content != expected)
    {
      fprintf (stderr, "%s: %s is not the fixture %s; %s\n", progname, path,
	       name, expectation);
      return false;
    }
  return true;
}

const char help_text[]
  = "usage: locus-client [-n] [-c] [-l] [-p] [-w WIDTH] A B\n"
    "Reports fixed diagnostics with ranges, labels and fix-it hints on the\n"
    "fixture files A and B (tests/support/locus-files/a.c and b.c, or\n"
    "copies of them) on standard error, prints the diff of the applied\n"
    "fix-its on standard output and writes the edited files beside them\n"
    "as A.edited and B.edited.\n"
    "\n"
    "  -n        show line numbers\n"
    "  -c        colour the diagnostics and the source lines\n"
    "  -l        show the labels of the ranges\n"
    "  -p        also print the fix-its in a machine-readable form\n"
    "  -w WIDTH  lay the display out for a terminal WIDTH columns wide\n"
    "            (a positive number; 80 when not given)\n"
    "  --help    print this text and exit\n";

/* The value of -w: a positive decimal number that fits an int.  */
int
width_value (const char *arg)
{
  return (int) whole_number (arg, 1, INT_MAX, "invalid width for -w");
}

/* Option value of --help, outside the range of option letters.  */
const int help_option = 256;

const struct option long_options[] = {
  { "help", no_argument, nullptr, help_option },
  { nullptr, 0, nullptr, 0 }
};

line_maps table;
unsigned int map_a, map_b;

location_t
at (unsigned int map, int line, int column)
{
  return locus_position (&table, map, line, column);
}

location_t
span (unsigned int map, int line, int start, int finish)
{
  return make_location (at (map, line, start), at (map, line, start),
			at (map, line, finish));
}

size_t
round_alloc_size (size_t size)
{
  return size;
}

} // namespace

int
main (int argc, char **argv)
{
  progname = "locus-client";
  client_cli::start (progname);
  bool numbers = false, colour = false, labels = false, parseable = false;
  int width = 80;
  int opt;
  /* The parser's own complaints would take a line of their own.  */
  opterr = 0;
  while ((opt = getopt_long (argc, argv, ":nclpw:", long_options, nullptr))
	 != -1)
    switch (opt)
      {
      case 'n': numbers = true; break;
      case 'c': colour = true; break;
      case 'l': labels = true; break;
      case 'p': parseable = true; break;
      case 'w': width = width_value (optarg); break;
      case help_option:
	fputs (help_text, stdout);
	return 0;
      case ':':
	usage_error ("missing width after", "-w");
      default:
	{
	  /* A letter that is no option is named by itself; anything else
	     (a long option that is unknown or takes no value) by the
	     argument that held it.  */
	  char letter[3] = { '-', (char) optopt, '\0' };
	  usage_error ("unknown option",
		       optopt > 0 && optopt < help_option ? letter
		       : argv[optind - 1]);
	}
      }
  if (argc - optind < 2)
    {
      fprintf (stderr, "%s: expected two files, A and B; try '%s --help'\n",
	       progname, progname);
      return 2;
    }
  if (argc - optind > 2)
    usage_error ("unexpected argument", argv[optind + 2]);
  const char *file_a = argv[optind];
  const char *file_b = argv[optind + 1];
  std::string content_a, content_b;
  if (!read_fixture (file_a, "a.c", fixture_a, &content_a)
      || !read_fixture (file_b, "b.c", fixture_b, &content_b))
    return 1;

  linemap_init (&table, BUILTINS_LOCATION);
  table.round_alloc_size = round_alloc_size;
  line_table = &table;
  map_a = locus_enter_file (&table, file_a, content_a);
  map_b = locus_enter_file (&table, file_b, content_b);

  diagnostic_initialize (global_dc, 0);
  global_dc->show_caret = true;
  global_dc->show_column = true;
  diagnostic_set_caret_max_width (global_dc, width);
  global_dc->show_line_numbers_p = numbers;
  global_dc->show_labels_p = labels;
  global_dc->parseable_fixits_p = parseable;
  if (colour)
    {
      diagnostic_color_init (global_dc, DIAGNOSTICS_COLOR_YES);
      global_dc->colorize_source_p = true;
    }
  global_dc->edit_context_ptr = new edit_context ();

  /* A misspelt name, with its declaration marked and the correction.  */
  {
    fixed_label declared ("declared here");
    rich_location richloc (line_table, span (map_a, 7, 17, 20));
    richloc.add_range (span (map_a, 6, 7, 11), SHOW_RANGE_WITHOUT_CARET,
		       &declared);
    richloc.add_fixit_replace (span (map_a, 7, 17, 20), "count");
    error_at (&richloc, "'cout' undeclared; did you mean 'count'?");
  }

  /* A missing semicolon, inserted after the last token.  */
  {
    rich_location richloc (line_table, at (map_a, 8, 10));
    richloc.add_fixit_insert_after (at (map_a, 8, 10), ";");
    error_at (&richloc, "expected ';'");
  }

  /* A whole line to insert.  */
  {
    rich_location richloc (line_table, span (map_a, 1, 1, 18));
    richloc.add_fixit_insert_before (at (map_a, 2, 1),
				     "#include <stdlib.h>\n");
    warning_at (&richloc, 0, "missing header");
  }

  /* A removal in the second file.  */
  {
    rich_location richloc (line_table, span (map_b, 1, 1, 6));
    richloc.add_fixit_remove (span (map_b, 1, 1, 7));
    inform (&richloc, "'static' is not needed");
  }

  /* A suggestion that is shown but must not be applied.  */
  {
    rich_location richloc (line_table, span (map_b, 2, 1, 3));
    richloc.add_fixit_replace (span (map_b, 2, 1, 3), "long");
    richloc.fixits_cannot_be_auto_applied ();
    warning_at (&richloc, 0, "consider 'long'");
  }

  edit_context *ec = global_dc->edit_context_ptr;
  char *diff = ec->generate_diff (true);
  if (diff)
    fputs (diff, stdout);
  free (diff);

  int status = 0;
  for (const char *file : { file_a, file_b })
    {
      char *content = ec->get_content (file);
      std::string out_name = std::string (file) + ".edited";
      FILE *out = fopen (out_name.c_str (), "w");
      if (content == nullptr || out == nullptr)
	status = 1;
      else
	fputs (content, out);
      if (out)
	fclose (out);
      free (content);
    }

  diagnostic_finish (global_dc);
  free (table.info_ordinary.maps);
  free (table.location_adhoc_data_map.data);
  return status;
}
