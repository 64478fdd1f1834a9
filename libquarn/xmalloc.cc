/* Allocation wrappers that never hand a failure back to the caller.  */

#include "libquarn.h"

#include <stdlib.h>
#include <unistd.h>

// A zero size becomes a one-byte request, and a null result goes to xmalloc_failed, which reports
// and ends the program through xexit, so callers need no null check.
extern char **environ;

/* Name printed by the out-of-memory report.  */
static const char *name = "";

/* Program break recorded by the first xmalloc_set_program_name call.  */
static char *first_break = NULL;

void
xmalloc_set_program_name (const char *s)
{
  // Only the pointer is kept, so the string must stay valid for later reports.
  name = s;
  if (first_break == NULL)
    first_break = (char *) sbrk (0);
}

void
xmalloc_failed (size_t size)
{
  char *current = (char *) sbrk (0);
  unsigned long allocated;
  // The total is the distance the break has moved since it was recorded, not a sum of requests.
  if (first_break != NULL)
    allocated = (unsigned long) (current - first_break);
  else
    allocated = (unsigned long) (current - (char *) &environ);

  fprintf (stderr,
           "\n%s%sout of memory allocating %lu bytes after a total of %lu bytes\n",
           name, *name ? ": " : "", (unsigned long) size, allocated);
  xexit (1);
}

void *
xmalloc (size_t size)
{
  if (size == 0)
    size = 1;
  void *newmem = malloc (size);
  if (!newmem)
    xmalloc_failed (size);
  return newmem;
}

void *
xcalloc (size_t nelem, size_t elsize)
{
  if (nelem == 0 || elsize == 0)
    nelem = elsize = 1;
  void *newmem = calloc (nelem, elsize);
  if (!newmem)
    xmalloc_failed (nelem * elsize);
  return newmem;
}

void *
xrealloc (void *oldmem, size_t size)
{
  // realloc to size 0 may free the block and return null, which would pass for exhaustion below.
  if (size == 0)
    size = 1;
  void *newmem = oldmem ? realloc (oldmem, size) : malloc (size);
  if (!newmem)
    xmalloc_failed (size);
  return newmem;
}
