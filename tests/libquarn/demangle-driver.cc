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
// options.  --help prints the usage on standard output; an unknown option
// (any other argument before the names that starts with "-", since no
// mangled name does) prints it on standard error with exit status 2.
// The exit status is 0 otherwise.

#include "demangle.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

enum class mode { text, ctor, dtor };

const char usage_text[]
  = "usage: demangle-driver [-o OPTIONS] [--java] [--ctor|--dtor] [--chunks]"
    " [--] [NAME]...\n";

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
  settings s;
  int i = 1;
  for (; i < argc; i++)
    {
      const char *arg = argv[i];
      if (strcmp (arg, "-o") == 0 && i + 1 < argc)
	{
	  // Decimal, or hexadecimal after "0x" (a leading 0 is no octal).
	  const char *num = argv[++i];
	  if (num[0] == '0' && (num[1] == 'x' || num[1] == 'X'))
	    s.options = (int) strtoul (num + 2, NULL, 16);
	  else
	    s.options = (int) strtol (num, NULL, 10);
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
	  return 0;
	}
      else if (arg[0] == '-' && arg[1] != '\0')
	{
	  // Also "-o" without its number.
	  fputs (usage_text, stderr);
	  return 2;
	}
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
