/* Dependency output: the targets and dependencies of a preprocessing run,
   written as one make rule.  File names are shortened by a list of search
   directories, quoted for make, and the rule is wrapped at a column
   limit.  The list of dependencies can be saved beside a precompiled
   header and read back.  */

#ifndef QEL_MKDEPS_H
#define QEL_MKDEPS_H

#include <stddef.h>
#include <stdio.h>

/* One rule under construction.  Every string in it is owned by it.  */
struct deps
{
  const char **targetv;
  unsigned int ntargets;        /* Targets in use.  */
  unsigned int targets_size;    /* Capacity of targetv.  */

  const char **depv;            /* Dependencies in order of addition.  */
  unsigned int ndeps;
  unsigned int deps_size;

  const char **vpathv;          /* Search directories stripped from names.  */
  size_t *vpathlv;              /* Their lengths.  */
  unsigned int nvpaths;
  unsigned int vpaths_size;
};

/* A new empty record.  */
extern struct deps *deps_init (void);

/* Frees every string, the arrays and the record.  */
extern void deps_free (struct deps *d);

/* Splits LIST at ':' and adds each element as a search directory.  */
extern void deps_add_vpath (struct deps *d, const char *list);

/* Adds a target, shortened and, when QUOTE is non-zero, quoted for make.  */
extern void deps_add_target (struct deps *d, const char *name, int quote);

/* Adds the object file named after NAME as the target ("-" for an empty
   name), only when there is no target yet.  */
extern void deps_add_default_target (struct deps *d, const char *name);

/* Adds a dependency, shortened and quoted.  */
extern void deps_add_dep (struct deps *d, const char *name);

/* Writes the rule to FP, wrapping lines longer than COLMAX columns (0: no
   wrapping; values below 34 count as 34).  */
extern void deps_write (const struct deps *d, FILE *fp, unsigned int colmax);

/* Writes an empty rule for every dependency but the first.  */
extern void deps_phony_targets (const struct deps *d, FILE *fp);

/* Writes the dependency list in its saved form.  0 on success, -1 when a
   block was not written whole.  */
extern int deps_save (struct deps *d, FILE *fp);

/* Reads a saved dependency list and adds every name but SELF (none when
   SELF is null).  0 on success, -1 on a short read or a length that the
   file cannot hold.  */
extern int deps_restore (struct deps *d, FILE *fp, const char *self);

#endif /* QEL_MKDEPS_H */
