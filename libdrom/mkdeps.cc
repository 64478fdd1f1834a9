/* Dependency output.  Not yet built beyond the collector's life: the
   targets and dependencies are kept, nothing is written.  */

#include "internal.h"

struct deps *
deps_init (void)
{
  return (struct deps *) xcalloc (1, sizeof (struct deps));
}

void
deps_free (struct deps *d)
{
  for (unsigned int i = 0; i < d->ntargets; i++)
    free ((void *) d->targetv[i]);
  free (d->targetv);
  for (unsigned int i = 0; i < d->ndeps; i++)
    free ((void *) d->depv[i]);
  free (d->depv);
  for (unsigned int i = 0; i < d->nvpaths; i++)
    free ((void *) d->vpathv[i]);
  free (d->vpathv);
  free (d->vpathlv);
  free (d);
}

void
deps_add_target (struct deps *, const char *, int)
{
}

void
deps_add_default_target (struct deps *, const char *)
{
}

void
deps_add_dep (struct deps *, const char *)
{
}

void
deps_add_vpath (struct deps *, const char *)
{
}

void
deps_write (const struct deps *, FILE *, unsigned int)
{
}

void
deps_phony_targets (const struct deps *, FILE *)
{
}

int
deps_save (struct deps *, FILE *)
{
  return -1;
}

int
deps_restore (struct deps *, FILE *, const char *)
{
  return -1;
}
