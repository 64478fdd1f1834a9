/* The sort used by the readers: an in-place quicksort with logarithmic
   stack depth.  Not stable.  */

#include <stddef.h>

#include "internal.h"

static void
swap_bytes (char *a, char *b, size_t size)
{
  for (size_t i = 0; i < size; ++i)
    {
      char t = a[i];
      a[i] = b[i];
      b[i] = t;
    }
}

void
backtrace_qsort (void *basearg, size_t count, size_t size,
		 int (*compar) (const void *, const void *))
{
  char *base = (char *) basearg;

  for (;;)
    {
      if (count < 2)
	return;

      /* The middle element becomes the pivot at the front.  */
      swap_bytes (base, base + (count / 2) * size, size);

      size_t mid = 0;
      for (size_t i = 1; i < count; ++i)
	{
	  if (compar (base, base + i * size) > 0)
	    {
	      ++mid;
	      if (i != mid)
		swap_bytes (base + mid * size, base + i * size, size);
	    }
	}
      if (mid > 0)
	swap_bytes (base, base + mid * size, size);

      /* Recurse on the smaller part, loop on the larger.  */
      if (2 * mid < count)
	{
	  backtrace_qsort (base, mid, size, compar);
	  base += (mid + 1) * size;
	  count = count - (mid + 1);
	}
      else
	{
	  backtrace_qsort (base + (mid + 1) * size, count - (mid + 1), size,
			   compar);
	  count = mid;
	}
    }
}
