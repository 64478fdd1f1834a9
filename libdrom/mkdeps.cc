/* Dependency output: collection, shortening, quoting for make, wrapped
   writing, phony targets, and saving and restoring the dependency list.  */

#include "mkdeps.h"

#include "filenames.h"
#include "libquarn.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

/* Removes the first search directory that prefixes NAME and is followed
   by '/' (but not by "/../"), then every leading "./" with the slashes
   after it.  Returns a pointer into NAME.  */
static const char *
apply_vpath (const struct deps *d, const char *name)
{
  for (unsigned int i = 0; i < d->nvpaths; i++)
    {
      size_t len = d->vpathlv[i];
      if (filename_ncmp (d->vpathv[i], name, len) == 0
          && IS_DIR_SEPARATOR (name[len])
          && strncmp (name + len, "/../", 4) != 0)
        {
          name += len + 1;
          break;
        }
    }

  while (name[0] == '.' && IS_DIR_SEPARATOR (name[1]))
    {
      name += 2;
      while (IS_DIR_SEPARATOR (*name))
        name++;
    }
  return name;
}

/* Counts the backslashes of the run that ends just before P (P not
   included), looking no further back than START.  */
static size_t
backslashes_before (const char *start, const char *p)
{
  size_t n = 0;
  while (p > start && p[-1] == '\\')
    {
      p--;
      n++;
    }
  return n;
}

/* A new copy of NAME quoted for make: a blank gets a backslash before it
   and the run of backslashes before it is doubled, '#' gets a backslash,
   '$' is doubled.  The length is counted first and the result allocated
   exactly.  */
static char *
munge (const char *name)
{
  size_t len = 0;
  for (const char *p = name; *p; p++)
    switch (*p)
      {
      case ' ':
      case '\t':
        len += backslashes_before (name, p) + 2;
        break;
      case '#':
      case '$':
        len += 2;
        break;
      default:
        len++;
        break;
      }

  char *buf = (char *) xmalloc (len + 1);
  char *dst = buf;
  for (const char *p = name; *p; p++)
    switch (*p)
      {
      case ' ':
      case '\t':
        /* The backslashes before the blank have been copied once; copy
           the run again, then the escaping backslash.  */
        for (size_t n = backslashes_before (name, p); n; n--)
          *dst++ = '\\';
        *dst++ = '\\';
        *dst++ = *p;
        break;
      case '#':
        *dst++ = '\\';
        *dst++ = '#';
        break;
      case '$':
        *dst++ = '$';
        *dst++ = '$';
        break;
      default:
        *dst++ = *p;
        break;
      }
  *dst = '\0';
  return buf;
}

struct deps *
deps_init (void)
{
  return (struct deps *) xcalloc (1, sizeof (struct deps));
}

void
deps_free (struct deps *d)
{
  if (!d)
    return;
  for (unsigned int i = 0; i < d->ntargets; i++)
    free ((void *) d->targetv[i]);
  for (unsigned int i = 0; i < d->ndeps; i++)
    free ((void *) d->depv[i]);
  for (unsigned int i = 0; i < d->nvpaths; i++)
    free ((void *) d->vpathv[i]);
  free (d->targetv);
  free (d->depv);
  free (d->vpathv);
  free (d->vpathlv);
  free (d);
}

void
deps_add_target (struct deps *d, const char *name, int quote)
{
  if (d->ntargets == d->targets_size)
    {
      d->targets_size = (d->targets_size + 2) * 2;
      d->targetv = (const char **) xrealloc (d->targetv,
                                             d->targets_size * sizeof (char *));
    }

  name = apply_vpath (d, name);
  d->targetv[d->ntargets++] = quote ? munge (name) : xstrdup (name);
}

void
deps_add_default_target (struct deps *d, const char *name)
{
  if (d->ntargets)
    return;

  if (name[0] == '\0')
    {
      deps_add_target (d, "-", 1);
      return;
    }

  const char *base = lbasename (name);
  const char *dot = strrchr (base, '.');
  size_t stem = dot ? (size_t) (dot - base) : strlen (base);
  char *target = (char *) xmalloc (stem + 3);
  memcpy (target, base, stem);
  memcpy (target + stem, ".o", 3);
  deps_add_target (d, target, 1);
  free (target);
}

void
deps_add_dep (struct deps *d, const char *name)
{
  name = munge (apply_vpath (d, name));

  if (d->ndeps == d->deps_size)
    {
      d->deps_size = (d->deps_size + 4) * 2;
      d->depv = (const char **) xrealloc (d->depv, d->deps_size * sizeof (char *));
    }
  d->depv[d->ndeps++] = name;
}

void
deps_add_vpath (struct deps *d, const char *list)
{
  /* An empty list names no directory; otherwise every element counts,
     also an empty one between two colons or after a final colon.  */
  if (list[0] == '\0')
    return;

  const char *elem = list;
  for (;;)
    {
      const char *end = strchr (elem, ':');
      size_t len = end ? (size_t) (end - elem) : strlen (elem);

      if (d->nvpaths == d->vpaths_size)
        {
          d->vpaths_size = (d->vpaths_size + 4) * 2;
          d->vpathv = (const char **) xrealloc (d->vpathv,
                                                d->vpaths_size * sizeof (char *));
          d->vpathlv = (size_t *) xrealloc (d->vpathlv,
                                            d->vpaths_size * sizeof (size_t));
        }
      d->vpathv[d->nvpaths] = xstrndup (elem, len);
      d->vpathlv[d->nvpaths] = len;
      d->nvpaths++;

      if (!end)
        break;
      elem = end + 1;
    }
}

/* Writes one name of the rule: on a continuation line when wrapping is on
   and the line would grow beyond COLMAX, else after a space.  */
static void
write_name (FILE *fp, const char *name, unsigned int colmax, size_t *column,
            bool first)
{
  size_t size = strlen (name);
  *column += size;
  if (!first)
    {
      if (colmax && *column > colmax)
        {
          fputs (" \\\n ", fp);
          *column = 1 + size;
        }
      else
        {
          putc (' ', fp);
          ++*column;
        }
    }
  fputs (name, fp);
}

void
deps_write (const struct deps *d, FILE *fp, unsigned int colmax)
{
  if (colmax && colmax < 34)
    colmax = 34;

  size_t column = 0;
  for (unsigned int i = 0; i < d->ntargets; i++)
    write_name (fp, d->targetv[i], colmax, &column, i == 0);

  putc (':', fp);
  column++;

  /* The first dependency is placed like every other, so it may already
     go to a continuation line.  */
  for (unsigned int i = 0; i < d->ndeps; i++)
    write_name (fp, d->depv[i], colmax, &column, false);

  putc ('\n', fp);
}

void
deps_phony_targets (const struct deps *d, FILE *fp)
{
  for (unsigned int i = 1; i < d->ndeps; i++)
    {
      putc ('\n', fp);
      fputs (d->depv[i], fp);
      putc (':', fp);
      putc ('\n', fp);
    }
}

int
deps_save (struct deps *d, FILE *fp)
{
  unsigned int count = d->ndeps;
  if (fwrite (&count, sizeof (count), 1, fp) != 1)
    return -1;

  for (unsigned int i = 0; i < d->ndeps; i++)
    {
      size_t len = strlen (d->depv[i]);
      if (fwrite (&len, sizeof (len), 1, fp) != 1)
        return -1;
      if (fwrite (d->depv[i], 1, len, fp) != len)
        return -1;
    }
  return 0;
}

/* The bytes left in FP when it is a regular file whose position is
   known; false when that cannot be told (a pipe, for example).  */
static bool
bytes_remaining (FILE *fp, uint64_t *left)
{
  struct stat st;
  if (fstat (fileno (fp), &st) != 0 || !S_ISREG (st.st_mode))
    return false;
  off_t pos = ftello (fp);
  if (pos < 0)
    return false;
  *left = st.st_size > pos ? (uint64_t) (st.st_size - pos) : 0;
  return true;
}

/* Part of an entry read at once from a stream whose length is unknown, so
   that a false length costs no more memory than the stream holds.  */
static const size_t RESTORE_CHUNK = 64 * 1024;

int
deps_restore (struct deps *d, FILE *fp, const char *self)
{
  unsigned int count;
  if (fread (&count, sizeof (count), 1, fp) != 1)
    return -1;

  size_t buf_size = 512;
  char *buf = (char *) xmalloc (buf_size);

  for (unsigned int i = 0; i < count; i++)
    {
      size_t len;
      if (fread (&len, sizeof (len), 1, fp) != 1)
        {
          free (buf);
          return -1;
        }

      /* A length beyond what the file still holds can only be a damaged
         list: refuse it before allocating anything for it.  */
      uint64_t left;
      bool known = bytes_remaining (fp, &left);
      if ((known && len > left) || len > SIZE_MAX - 128)
        {
          free (buf);
          return -1;
        }

      size_t got = 0;
      while (got < len)
        {
          size_t want = len - got;
          if (!known && want > RESTORE_CHUNK)
            want = RESTORE_CHUNK;
          if (got + want >= buf_size)
            {
              buf_size = got + want + 128;
              buf = (char *) xrealloc (buf, buf_size);
            }
          if (fread (buf + got, 1, want, fp) != want)
            {
              free (buf);
              return -1;
            }
          got += want;
        }
      buf[len] = '\0';

      if (self && filename_cmp (buf, self) != 0)
        deps_add_dep (d, buf);
    }

  free (buf);
  return 0;
}
