/* Streams switched to caller-managed (unlocked) use.  */

#include "libquarn.h"

#include <stdio_ext.h>

// Opens streams through stdio and turns off their implicit locking, so threads sharing one must do
// their own locking.
void
unlock_stream (FILE *fp)
{
  // A failed open arrives here as null and is skipped, leaving errno intact for the opener's
  // caller.
  if (fp)
    __fsetlocking (fp, FSETLOCKING_BYCALLER);
}

void
unlock_std_streams (void)
{
  unlock_stream (stdin);
  unlock_stream (stdout);
  unlock_stream (stderr);
}

FILE *
fopen_unlocked (const char *path, const char *mode)
{
  FILE *const fp = fopen (path, mode);
  unlock_stream (fp);
  return fp;
}

FILE *
fdopen_unlocked (int fildes, const char *mode)
{
  FILE *const fp = fdopen (fildes, mode);
  unlock_stream (fp);
  return fp;
}

FILE *
freopen_unlocked (const char *path, const char *mode, FILE *stream)
{
  FILE *const fp = freopen (path, mode, stream);
  unlock_stream (fp);
  return fp;
}
