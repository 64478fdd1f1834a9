/* Canonical absolute path of a file, or a plain copy of its name.  */

#include "libquarn.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>

char *
lrealpath (const char *filename)
{
  /* realpath never writes more than PATH_MAX bytes into its buffer.  */
  char buf[PATH_MAX];
  const char *rp = realpath (filename, buf);
  return strdup (rp != NULL ? rp : filename);
}
