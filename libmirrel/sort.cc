/* The sort used by the readers: an in-place quicksort with logarithmic
   stack depth.  Not stable.  */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "internal.h"

/* Exchanges two elements: by 8-byte words when the size and both
   addresses allow it (the readers' tables are arrays of 8-byte aligned
   records), else byte by byte.  The result is the same either way.  */
static inline void
swap_elements (char *a, char *b, size_t size)
{
  if (((size | (uintptr_t) a | (uintptr_t) b) & 7) == 0)
    {
      uint64_t *wa = (uint64_t *) a, *wb = (uint64_t *) b;
      for (size_t i = 0; i < size / 8; ++i)
	{
	  uint64_t t = wa[i];
	  wa[i] = wb[i];
	  wb[i] = t;
	}
      return;
    }
  for (size_t i = 0; i < size; ++i)
    {
      char t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
}

/* Whether every element sorts strictly before its successor.  Then the
   order is the only sorted one, which the quicksort would produce as
   well, and the sort has nothing to do.  Line tables and symbol tables
   mostly arrive in this order.  */
static bool
strictly_ascending (const char *base, size_t count, size_t size,
		    int (*compar) (const void *, const void *))
{
  for (size_t i = 1; i < count; ++i)
    if (compar (base + (i - 1) * size, base + i * size) >= 0)
      return false;
  return true;
}

static void
quicksort (char *base, size_t count, size_t size,
	   int (*compar) (const void *, const void *))
{
  for (;;)
    {
      if (count < 2)
	return;

      /* The middle element becomes the pivot at the front.  */
      swap_elements (base, base + (count / 2) * size, size);

      size_t mid = 0;
      for (size_t i = 1; i < count; ++i)
	{
	  if (compar (base, base + i * size) > 0)
	    {
	      ++mid;
	      if (i != mid)
		swap_elements (base + mid * size, base + i * size, size);
	    }
	}
      if (mid > 0)
	swap_elements (base, base + mid * size, size);

      /* Recurse on the smaller part, loop on the larger.  */
      if (2 * mid < count)
	{
	  quicksort (base, mid, size, compar);
	  base += (mid + 1) * size;
	  count = count - (mid + 1);
	}
      else
	{
	  quicksort (base + (mid + 1) * size, count - (mid + 1), size,
		     compar);
	  count = mid;
	}
    }
}

void
backtrace_qsort (void *basearg, size_t count, size_t size,
		 int (*compar) (const void *, const void *))
{
  char *base = (char *) basearg;
  if (count < 2 || strictly_ascending (base, count, size, compar))
    return;
  quicksort (base, count, size, compar);
}
