// bt-probe: a test client of the backtrace library.
//
//   bt-probe [--exe PATH] [--debug-root DIR] [--threaded] [--skip N]
//            [--help] [walk | pc NAME | sym NAME]
//
// It prints the source lines it marked itself, one "M <name> <line>" per
// mark: the call sites inside its frame functions (probe_outer calls
// probe_middle, which calls the always inlined probe_inlined, which calls
// probe_leaf, which walks the stack) and the first line of each frame
// function ("M <name>@def <line>").  Then:
//   walk      (default) walks the stack from probe_leaf;
//   pc NAME   looks up the entry address of the frame function NAME;
//   sym NAME  looks up the symbol at the entry address of NAME;
// and prints one line per call-back: "F <function|-> <file|-> <line>",
// per error "E <errnum> <message>", per symbol "S <name|-> <offset of the
// address in the symbol> <size>", and the result "R <n>".
//
// --exe PATH creates the state for PATH instead of the running program
// (a PATH that does not exist, or a directory, is an error, exit status
// 2); --debug-root DIR looks for separate debug files below DIR instead of
// the system's directory.  --help prints the usage and exits 0.  Every
// argument is checked before anything is printed: a wrong one (an unknown
// option or command, an option without its argument, a --skip that is no
// non-negative number, a function name that the probe does not have, an
// argument too many) gives one line on standard error that names it and
// exit status 2.  Output that cannot be written to standard output is
// reported and ends the probe with status 1.

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"
#include "../fixtures/client-cli.h"

using client_cli::usage_error;
using client_cli::whole_number;

namespace {

int skip_frames = 0;
struct backtrace_state *state;

int
full_callback (void *, uintptr_t, const char *filename, int lineno,
	       const char *function)
{
  printf ("F %s %s %d\n", function ? function : "-", filename ? filename : "-",
	  lineno);
  return 0;
}

void
error_callback (void *, const char *msg, int errnum)
{
  printf ("E %d %s\n", errnum, msg);
}

void
syminfo_callback (void *, uintptr_t pc, const char *symname, uintptr_t symval,
		  uintptr_t symsize)
{
  printf ("S %s %lu %lu\n", symname ? symname : "-",
	  (unsigned long) (symname ? pc - symval : 0), (unsigned long) symsize);
}

// Call-site marks, filled as the frames are entered.
volatile int line_outer, line_middle, line_inlined, line_leaf;
volatile int walk_result;

} // namespace

extern "C" {

// Each definition starts on the line after its "def" mark.
const int def_leaf = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int probe_leaf (int depth) {
  int r = (line_leaf = __LINE__, backtrace_full (state, skip_frames, full_callback, error_callback, nullptr));
  walk_result = r;
  return r + depth;
}

const int def_inlined = __LINE__ + 1;
static inline __attribute__ ((always_inline)) int probe_inlined (int depth) {
  int r = (line_inlined = __LINE__, probe_leaf (depth + 1));
  return r * 3 + 1;
}

const int def_middle = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int probe_middle (int depth) {
  int r = (line_middle = __LINE__, probe_inlined (depth + 1));
  return r * 5 + 2;
}

const int def_outer = __LINE__ + 1;
__attribute__ ((noinline, noclone)) int probe_outer (int depth) {
  int r = (line_outer = __LINE__, probe_middle (depth + 1));
  return r * 7 + 3;
}

} // extern "C"

namespace {

const char usage_text[] =
  "Usage: bt-probe [OPTION]... [walk | pc NAME | sym NAME]\n"
  "Report what the backtrace library finds for this program's own frames.\n"
  "\n"
  "  walk        walk the stack from probe_leaf (the default)\n"
  "  pc NAME     look up the entry address of the function NAME\n"
  "  sym NAME    look up the symbol at the entry address of NAME\n"
  "NAME is one of the probe's frame functions: probe_leaf, probe_middle,\n"
  "probe_outer.\n"
  "\n"
  "  --exe PATH         read PATH instead of the running program\n"
  "  --debug-root DIR   look for separate debug files below DIR\n"
  "  --threaded         create the state in threaded mode\n"
  "  --skip N           leave out the N innermost frames of the walk\n"
  "  --help             print this text and exit\n";

// The value of --skip: a non-negative decimal number that fits an int.
int
skip_value (const char *arg)
{
  return (int) whole_number (arg, 0, INT_MAX,
			     "invalid number of frames for --skip");
}

struct frame_function
{
  const char *name;
  uintptr_t address;
  int def;
};

const frame_function functions[] = {
  { "probe_leaf", (uintptr_t) &probe_leaf, def_leaf },
  { "probe_middle", (uintptr_t) &probe_middle, def_middle },
  { "probe_outer", (uintptr_t) &probe_outer, def_outer },
};

} // namespace

int
main (int argc, char **argv)
{
  client_cli::start ("bt-probe");
  const char *exe = nullptr;
  int threaded = 0;
  int i = 1;
  for (; i < argc && argv[i][0] == '-' && argv[i][1] != '\0'; ++i)
    {
      if (strcmp (argv[i], "--help") == 0)
	{
	  fputs (usage_text, stdout);
	  return 0;
	}
      else if (strcmp (argv[i], "--threaded") == 0)
	threaded = 1;
      else if (strcmp (argv[i], "--exe") != 0
	       && strcmp (argv[i], "--debug-root") != 0
	       && strcmp (argv[i], "--skip") != 0)
	usage_error ("unknown option", argv[i]);
      else if (i + 1 == argc)
	usage_error ("missing argument to", argv[i]);
      else if (strcmp (argv[i], "--exe") == 0)
	exe = argv[++i];
      else if (strcmp (argv[i], "--debug-root") == 0)
	backtrace_debug_root = argv[++i];
      else
	skip_frames = skip_value (argv[++i]);
    }

  // The command and its function.
  const char *command = i < argc ? argv[i++] : "walk";
  const frame_function *function = nullptr;
  if (strcmp (command, "pc") == 0 || strcmp (command, "sym") == 0)
    {
      if (i == argc)
	usage_error ("missing function name after", command);
      const char *name = argv[i++];
      for (const frame_function &f : functions)
	if (strcmp (f.name, name) == 0)
	  function = &f;
      if (function == nullptr)
	{
	  fprintf (stderr, "bt-probe: unknown function '%s'; the probe knows "
		   "probe_leaf, probe_middle and probe_outer\n", name);
	  return 2;
	}
    }
  else if (strcmp (command, "walk") != 0)
    usage_error ("unknown command", command);
  if (i < argc)
    usage_error ("unexpected argument", argv[i]);

  // The library would quietly fall back to the running program for a
  // file that does not exist, and would read a directory as an empty
  // file; the probe is asked about PATH, so both are errors here.  Other
  // failures to open PATH are the library's to report.
  struct stat st;
  if (exe != nullptr)
    {
      int err = 0;
      if (stat (exe, &st) != 0)
	err = errno == ENOENT ? ENOENT : 0;
      else if (S_ISDIR (st.st_mode))
	err = EISDIR;
      if (err)
	{
	  fprintf (stderr, "bt-probe: %s: %s\n", exe, strerror (err));
	  return 2;
	}
    }

  state = backtrace_create_state (exe, threaded, error_callback, nullptr);
  if (state == nullptr)
    {
      printf ("R none\n");
      return 1;
    }

  if (function == nullptr)
    {
      probe_outer (0);
      printf ("M probe_outer %d\nM probe_middle %d\nM probe_inlined %d\n"
	      "M probe_leaf %d\n", line_outer, line_middle, line_inlined,
	      line_leaf);
      printf ("M probe_inlined@def %d\n", def_inlined);
      printf ("R %d\n", walk_result);
      return 0;
    }

  printf ("M %s@def %d\n", function->name, function->def);
  int r;
  if (strcmp (command, "pc") == 0)
    r = backtrace_pcinfo (state, function->address, full_callback,
			  error_callback, nullptr);
  else
    r = backtrace_syminfo (state, function->address, syminfo_callback,
			   error_callback, nullptr);
  printf ("R %d\n", r);
  return 0;
}
