/* Format into a fresh heap block.  */

#include "libquarn.h"

char *
xvasprintf (const char *format, va_list args)
{
  va_list ap;

  /* The block is sized by the estimate, but never smaller than the exact
     expansion: an estimate that falls short (a wrapped total, a
     conversion outside the estimate's table) must not let the formatting
     write past the block.  */
  int estimate = libquarn_vprintf_buffer_size (format, args);
  va_copy (ap, args);
  int exact = vsnprintf (NULL, 0, format, ap);
  va_end (ap);

  size_t size = exact < 0 ? 1 : (size_t) exact + 1;
  if (estimate > 0 && (size_t) estimate > size)
    size = (size_t) estimate;

  char *result = (char *) xmalloc (size);
  result[0] = '\0';
  va_copy (ap, args);
  vsnprintf (result, size, format, ap);
  va_end (ap);
  return result;
}
