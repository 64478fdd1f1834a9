/* File-name comparison, hashing and equality.  */

#include "filenames.h"

#include "libquarn.h"
#include "safe-ctype.h"

#include <stdlib.h>
#include <string.h>

// Compares names byte for byte, while the hash folds case and backslashes, so unequal names may
// collide but equal ones never hash apart.
int
filename_cmp (const char *s1, const char *s2)
{
  return strcmp (s1, s2);
}

int
filename_ncmp (const char *s1, const char *s2, size_t n)
{
  return strncmp (s1, s2, n);
}

hashval_t
filename_hash (const void *s)
{
  const unsigned char *p = (const unsigned char *) s;
  hashval_t r = 0;
  unsigned char c;

  while ((c = *p++) != 0)
    {
      if (c == '\\')
        c = '/';
      c = TOLOWER (c);
      // Arithmetic wraps at 32 bits: "a" and "A" both give 97 - 113, stored as 4294967280.
      r = r * 67 + c - 113;
    }
  return r;
}

int
filename_eq (const void *s1, const void *s2)
{
  return filename_cmp ((const char *) s1, (const char *) s2) == 0;
}

int
canonical_filename_eq (const char *a, const char *b)
{
  char *ca = lrealpath (a);
  char *cb = lrealpath (b);
  // A null from either call yields 0, even for identical names.
  int equal = ca != NULL && cb != NULL && strcmp (ca, cb) == 0;
  free (ca);
  free (cb);
  return equal;
}
