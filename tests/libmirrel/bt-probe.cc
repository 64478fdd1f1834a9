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
// (a PATH that does not exist is an error, exit status 2); --debug-root
// DIR looks for separate debug files below DIR instead of the system's
// directory.  --help prints the usage and exits 0; an unknown option or
// one without its argument prints the usage on standard error and exits 2.

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "backtrace.h"
#include "internal.h"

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
  "\n"
  "  --exe PATH         read PATH instead of the running program\n"
  "  --debug-root DIR   look for separate debug files below DIR\n"
  "  --threaded         create the state in threaded mode\n"
  "  --skip N           leave out the N innermost frames of the walk\n"
  "  --help             print this text and exit\n";

} // namespace

int
main (int argc, char **argv)
{
  const char *exe = nullptr;
  int threaded = 0;
  int i = 1;
  for (; i < argc && strncmp (argv[i], "--", 2) == 0; ++i)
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
	{
	  fprintf (stderr, "bt-probe: unknown option %s\n", argv[i]);
	  fputs (usage_text, stderr);
	  return 2;
	}
      else if (i + 1 == argc)
	{
	  fprintf (stderr, "bt-probe: option %s needs an argument\n", argv[i]);
	  fputs (usage_text, stderr);
	  return 2;
	}
      else if (strcmp (argv[i], "--exe") == 0)
	exe = argv[++i];
      else if (strcmp (argv[i], "--debug-root") == 0)
	backtrace_debug_root = argv[++i];
      else
	skip_frames = atoi (argv[++i]);
    }
  const char *command = i < argc ? argv[i] : "walk";
  const char *name = i + 1 < argc ? argv[i + 1] : "";

  // The library would quietly fall back to the running program for a
  // file that does not exist; the probe is asked about PATH, so that is
  // an error here.  Other failures to open PATH are the library's to
  // report.
  struct stat st;
  if (exe != nullptr && stat (exe, &st) != 0 && errno == ENOENT)
    {
      fprintf (stderr, "bt-probe: %s: %s\n", exe, strerror (errno));
      return 2;
    }

  state = backtrace_create_state (exe, threaded, error_callback, nullptr);
  if (state == nullptr)
    {
      printf ("R none\n");
      return 1;
    }

  struct
  {
    const char *name;
    uintptr_t address;
    int def;
  } functions[] = {
    { "probe_leaf", (uintptr_t) &probe_leaf, def_leaf },
    { "probe_middle", (uintptr_t) &probe_middle, def_middle },
    { "probe_outer", (uintptr_t) &probe_outer, def_outer },
  };

  if (strcmp (command, "walk") == 0)
    {
      probe_outer (0);
      printf ("M probe_outer %d\nM probe_middle %d\nM probe_inlined %d\n"
	      "M probe_leaf %d\n", line_outer, line_middle, line_inlined,
	      line_leaf);
      printf ("M probe_inlined@def %d\n", def_inlined);
      printf ("R %d\n", walk_result);
      return 0;
    }

  for (const auto &f : functions)
    if (strcmp (f.name, name) == 0)
      {
	printf ("M %s@def %d\n", f.name, f.def);
	int r;
	if (strcmp (command, "pc") == 0)
	  r = backtrace_pcinfo (state, f.address, full_callback,
				error_callback, nullptr);
	else if (strcmp (command, "sym") == 0)
	  r = backtrace_syminfo (state, f.address, syminfo_callback,
				 error_callback, nullptr);
	else
	  {
	    fprintf (stderr, "bt-probe: unknown command %s\n", command);
	    return 2;
	  }
	printf ("R %d\n", r);
	return 0;
      }
  fprintf (stderr, "bt-probe: unknown function %s\n", name);
  return 2;
}
