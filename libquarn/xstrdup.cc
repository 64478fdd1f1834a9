/* Duplicate a string into a fresh heap block.  */

#include "libquarn.h"

#include <string.h>

char *
xstrdup (const char *s)
{
  size_t len = strlen (s) + 1;
  return (char *) memcpy (xmalloc (len), s, len);
}
