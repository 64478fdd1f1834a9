/* Choosing a directory for temporary files and creating unique ones.  */

#include "libquarn.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char vartmp[] = "/var/tmp";
static const char usrtmp[] = "/usr/tmp";
static const char tmp[] = "/tmp";

/* The chosen directory with its '/' appended, set on the first call.  */
static char *memoized_tmpdir;

const char *
choose_tmpdir (void)
{
  if (memoized_tmpdir != NULL)
    return memoized_tmpdir;

  /* The first that is set and usable for creating files wins.  */
  const char *const candidates[] = {getenv ("TMPDIR"), getenv ("TMP"),
                                    getenv ("TEMP"), tmp, vartmp, usrtmp, tmp};
  const char *base = ".";
  for (const char *dir : candidates)
    if (dir != NULL && access (dir, R_OK | W_OK | X_OK) == 0)
      {
        base = dir;
        break;
      }

  memoized_tmpdir = concat (base, "/", (const char *) NULL);
  return memoized_tmpdir;
}

char *
make_temp_file_with_prefix (const char *prefix, const char *suffix)
{
  const char *base = choose_tmpdir ();
  if (prefix == NULL)
    prefix = "cc";
  if (suffix == NULL)
    suffix = "";

  char *name = concat (base, prefix, "XXXXXX", suffix, (const char *) NULL);
  int fd = mkstemps (name, (int) strlen (suffix));
  if (fd == -1)
    {
      int saved = errno;
      fprintf (stderr, "Cannot create temporary file in %s: %s\n", base,
               xstrerror (saved));
      abort ();
    }
  if (close (fd) != 0)
    abort ();
  return name;
}

char *
make_temp_file (const char *suffix)
{
  return make_temp_file_with_prefix (NULL, suffix);
}
