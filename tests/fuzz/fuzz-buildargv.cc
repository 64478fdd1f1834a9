// Fuzz target: splitting a text into an argument vector (buildargv), and
// the vector services around it (dupargv, countargv, writeargv, freeargv).
//
// The input, up to its first NUL byte, is the text.  Besides surviving,
// the split must read back: writing the vector with writeargv and
// splitting that text again gives the same vector, as long as no
// argument is empty (an empty argument writes as nothing).

#include "fuzz-support.h"
#include "libquarn.h"

#include <stdlib.h>
#include <string.h>

namespace {

bool
same_vector (char **a, char **b)
{
  for (; *a && *b; a++, b++)
    if (strcmp (*a, *b) != 0)
      return false;
  return !*a && !*b;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::string text (reinterpret_cast<const char *> (data), size);
  text.resize (strlen (text.c_str ()));

  char **argv = buildargv (text.c_str ());
  FUZZ_CHECK (argv != NULL);
  int argc = countargv (argv);
  // At least one argument, even for a blank text; never more than one
  // per byte (plus the one empty argument of a blank text).
  FUZZ_CHECK (argc >= 1 && (size_t) argc <= text.size () + 1);

  bool any_empty = false;
  size_t chars = 0;
  for (int i = 0; i < argc; i++)
    {
      size_t len = strlen (argv[i]);
      any_empty |= len == 0;
      chars += len;
    }
  // Quotes and backslashes are dropped, nothing is added.
  FUZZ_CHECK (chars <= text.size ());

  char **copy = dupargv (argv);
  FUZZ_CHECK (copy != argv && same_vector (argv, copy));
  freeargv (copy);

  if (!any_empty)
    {
      char *buf = NULL;
      size_t len = 0;
      FILE *f = open_memstream (&buf, &len);
      FUZZ_CHECK (f != NULL);
      FUZZ_CHECK (writeargv (argv, f) == 0);
      FUZZ_CHECK (fclose (f) == 0);
      char **again = buildargv (buf);
      FUZZ_CHECK (same_vector (argv, again));
      freeargv (again);
      free (buf);
    }

  freeargv (argv);
  return 0;
}
