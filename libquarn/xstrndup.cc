/* Duplicate at most N bytes of a string into a fresh heap block.  */

#include "libquarn.h"

#include <string.h>

char *
xstrndup (const char *s, size_t n)
{
  size_t len = strnlen (s, n);
  char *result = (char *) xmalloc (len + 1);
  result[len] = '\0';
  return (char *) memcpy (result, s, len);
}
