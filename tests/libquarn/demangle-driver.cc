// demangle-driver: a test client of the demangler.
//
//   demangle-driver [-o OPTIONS] [--java] [--ctor|--dtor] [--chunks] [NAME]...
//
// OPTIONS is a number (decimal or 0x-hex); the default is the options of
// the internal-error report (0x400B).  Names come from the arguments, or
// one per line from standard input when there are none.  One output line
// per name: the demangled text, or "(null)" on failure; with --ctor or
// --dtor the kind that the query returns; with --chunks the lengths of
// the chunks that the call-back receives, separated by blanks (only
// "(null)" on failure).  --java uses the Java entry points with their own
// options.  --help explains the options on standard output.  The options
// are checked before anything is printed: an unknown one (any other
// argument before the names that starts with "-", since no mangled name
// does), "-o" without its number or with one that is no number, gives
// one line on standard error that names it and exit status 2.  Output
// that cannot be written to standard output is reported and ends the
// run with status 1.  The exit status is 0 otherwise.

#include "demangle.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "../fixtures/client-cli.h"

using client_cli::usage_error;

namespace {

enum class mode { text, ctor, dtor };

const char usage_text[]
  = "usage: demangle-driver [-o OPTIONS] [--java] [--ctor|--dtor] [--chunks]"
    " [--] [NAME]...\n";

const char help_text[]
  = "Demangles each NAME, or each line of standard input when no NAME is\n"
    "given, and prints one line per name: the demangled text, or (null)\n"
    "when the name cannot be demangled.\n"
    "\n"
    "  -o OPTIONS  the demangler's option bits, in decimal or as 0x and hex\n"
    "              digits (default 0x400B, as for internal-error reports)\n"
    "  --java      use the Java entry points, which have options of their "
    "own\n"
    "              (-o is not used)\n"
    "  --ctor      print the kind of constructor that the name is (0: none)\n"
    "  --dtor      print the kind of destructor that the name is (0: none)\n"
    "  --chunks    print the lengths of the chunks that the call-back "
    "receives\n"
    "  --          every argument that follows is a name\n"
    "  --help      print this text and exit\n";

// The number of "-o": decimal, or hexadecimal after "0x" (a leading 0 is
// no octal); no sign, and it must fit an int.
int
options_value (const char *num)
{
  const char *digits = num;
  int base = 10;
  if (num[0] == '0' && (num[1] == 'x' || num[1] == 'X'))
    {
      digits = num + 2;
      base = 16;
    }
  if (!(base == 10 ? *digits >= '0' && *digits <= '9'
		   : strchr ("0123456789abcdefABCDEF", *digits) && *digits))
    usage_error ("invalid number for -o", num);
  errno = 0;
  char *end;
  unsigned long v = strtoul (digits, &end, base);
  if (*end != '\0' || errno != 0 || v > (unsigned long) INT_MAX)
    usage_error ("invalid number for -o", num);
  return (int) v;
}

struct settings
{
  int options = 0x400B;
  bool java = false;
  bool chunks = false;
  mode what = mode::text;
};

void
note_chunk (const char *, size_t len, void *opaque)
{
  std::string *out = static_cast<std::string *> (opaque);
  if (!out->empty ())
    *out += ' ';
  *out += std::to_string (len);
}

void
run_one (const settings &s, const char *name)
{
  switch (s.what)
    {
    case mode::ctor:
      printf ("%d\n", (int) is_yot_v3_mangled_ctor (name));
      return;
    case mode::dtor:
      printf ("%d\n", (int) is_yot_v3_mangled_dtor (name));
      return;
    case mode::text:
      break;
    }

  if (s.chunks)
    {
      std::string lengths;
      int ok = s.java ? java_demangle_v3_callback (name, note_chunk, &lengths)
		      : cplus_demangle_v3_callback (name, s.options,
						    note_chunk, &lengths);
      puts (ok ? lengths.c_str () : "(null)");
      return;
    }

  char *text = s.java ? java_demangle_v3 (name)
		      : cplus_demangle_v3 (name, s.options);
  puts (text != NULL ? text : "(null)");
  free (text);
}

} // namespace

int
main (int argc, char **argv)
{
  client_cli::start ("demangle-driver");
  settings s;
  int i = 1;
  for (; i < argc; i++)
    {
      const char *arg = argv[i];
      if (strcmp (arg, "-o") == 0)
	{
	  if (i + 1 == argc)
	    usage_error ("missing number after", arg);
	  s.options = options_value (argv[++i]);
	}
      else if (strcmp (arg, "--java") == 0)
	s.java = true;
      else if (strcmp (arg, "--ctor") == 0)
	s.what = mode::ctor;
      else if (strcmp (arg, "--dtor") == 0)
	s.what = mode::dtor;
      else if (strcmp (arg, "--chunks") == 0)
	s.chunks = true;
      else if (strcmp (arg, "--") == 0)
	{
	  i++;
	  break;
	}
      else if (strcmp (arg, "--help") == 0)
	{
	  fputs (usage_text, stdout);
	  fputs (help_text, stdout);
	  return 0;
	}
      else if (arg[0] == '-' && arg[1] != '\0')
	usage_error ("unknown option", arg);
      else
	break;
    }

  if (i < argc)
    for (; i < argc; i++)
      run_one (s, argv[i]);
  else
    {
      std::string line;
      int c;
      while ((c = getchar ()) != EOF)
	{
	  if (c == '\n')
	    {
	      run_one (s, line.c_str ());
	      line.clear ();
	    }
	  else
	    line += (char) c;
	}
      if (!line.empty ())
	run_one (s, line.c_str ());
    }
  return 0;
}
