/* Duplicate a block of memory into a possibly larger, zero-padded block.  */

#include "libquarn.h"

#include <string.h>

void *
xmemdup (const void *input, size_t copy_size, size_t alloc_size)
{
  void *output = xmalloc (alloc_size);
  if (alloc_size > copy_size)
    memset ((char *) output + copy_size, 0, alloc_size - copy_size);
  return memcpy (output, input, copy_size);
}
