// Fuzz target: reading a saved dependency list (deps_restore), then
// writing the rule and the phony targets and saving the list again.
//
// The input is the saved list as it would lie beside a precompiled
// header.  It is read twice: from a regular file, whose length bounds
// every stored length, and from a memory stream, whose length cannot be
// told in advance.  Both reads must agree, and a list that was read must
// save and read back to the same dependencies.

#include "fuzz-support.h"
#include "kest-fixtures.h"
#include "mkdeps.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string>
deps_of (const deps *d)
{
  return std::vector<std::string> (d->depv, d->depv + d->ndeps);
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
  std::string path = fuzz::scratch_dir () + "/deps";
  FUZZ_CHECK (kest_fixture::write_file (path, std::string ((const char *) data, size)));

  deps *from_file = deps_init ();
  deps_add_vpath (from_file, "src:./inc");
  deps_add_target (from_file, "t.o", 1);
  FILE *fp = fopen (path.c_str (), "rb");
  FUZZ_CHECK (fp != NULL);
  int r1 = deps_restore (from_file, fp, "self.c");
  fclose (fp);

  deps *from_memory = deps_init ();
  deps_add_vpath (from_memory, "src:./inc");
  fp = fmemopen ((void *) (size ? data : (const uint8_t *) ""), size, "rb");
  FUZZ_CHECK (fp != NULL);
  int r2 = deps_restore (from_memory, fp, "self.c");
  fclose (fp);

  FUZZ_CHECK (r1 == r2);
  FUZZ_CHECK (deps_of (from_file) == deps_of (from_memory));

  {
    fuzz::quiet_streams quiet;
    FILE *out = fuzz::quiet_streams::null_stream ();
    deps_write (from_file, out, 72);
    deps_write (from_file, out, 0);
    deps_phony_targets (from_file, out);
  }

  if (r1 == 0)
    {
      char *buf = NULL;
      size_t len = 0;
      FILE *saved = open_memstream (&buf, &len);
      FUZZ_CHECK (deps_save (from_file, saved) == 0);
      fclose (saved);

      // Reading the saved form with no name of its own adds nothing.
      deps *again = deps_init ();
      fp = fmemopen (buf, len, "rb");
      FUZZ_CHECK (deps_restore (again, fp, NULL) == 0);
      fclose (fp);
      FUZZ_CHECK (again->ndeps == 0);
      deps_free (again);
      free (buf);
    }

  deps_free (from_file);
  deps_free (from_memory);
  return 0;
}
