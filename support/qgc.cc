/* Collected-memory allocation without a collector: heap routines.  */

#include "qgc.h"

#include <stdlib.h>

#include "libquarn.h"

/* A finaliser would never run, so asking for one is a programming
   error.  */
static void
check_no_finalizer (void (*finalizer) (void *))
{
  if (finalizer != nullptr)
    abort ();
}

void *
qgc_internal_alloc (size_t size, void (*finalizer) (void *), size_t, size_t)
{
  check_no_finalizer (finalizer);
  return xmalloc (size);
}

void *
qgc_internal_cleared_alloc (size_t size, void (*finalizer) (void *), size_t,
                            size_t)
{
  check_no_finalizer (finalizer);
  return xcalloc (size, 1);
}

void *
qgc_realloc_stat (void *block, size_t size)
{
  return xrealloc (block, size);
}

void
qgc_free (void *block)
{
  free (block);
}

size_t
qgc_round_alloc_size (size_t size)
{
  return size;
}

void
qgc_grow ()
{
}

void
qgc_trim ()
{
}
