/* Search for a file along a list of directory prefixes.  */

#include "file-find.h"

#include "filenames.h"
#include "libquarn.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// Builds ordered lists of directory prefixes and tries a file name against each entry until one
// fits. Entries come from a separated string, an environment variable or single additions, and all
// of them pass through do_add_prefix, which also maintains the length that find_a_file relies on
// to size its buffer. Prefix and name are joined with nothing between them, so a directory given
// straight to add_prefix or add_prefix_begin must already end in a separator.
static bool debug = false;

void
find_file_set_debug (bool on)
{
  debug = on;
}

char *
find_a_file (struct path_prefix *pprefix, const char *name, int mode)
{
  if (debug)
    fprintf (stderr, "Looking for '%s'\n", name);

  size_t name_len = strlen (name);
  // Sized once for the longest prefix, so the loop can reuse it: with max_len 9 ("/usr/bin/") and
  // "ar", 9 + 2 + 1 = 12 bytes. On success this buffer is the result, and the caller frees it.
  char *temp = (char *) xmalloc ((size_t) pprefix->max_len + name_len + 1);

  if (IS_ABSOLUTE_PATH (name))
    {
      if (access (name, mode) == 0)
        {
          memcpy (temp, name, name_len + 1);
          if (debug)
            fprintf (stderr, "  - found: absolute path\n");
          return temp;
        }
      if (debug)
        fprintf (stderr, "  - failed to locate using absolute path\n");
      free (temp);
      return NULL;
    }

  if (pprefix->plist == NULL && debug)
    fprintf (stderr, "  - failed: no entries in prefix list\n");

  for (struct prefix_list *pl = pprefix->plist; pl != NULL; pl = pl->next)
    {
      size_t len = strlen (pl->prefix);
      memcpy (temp, pl->prefix, len);
      memcpy (temp + len, name, name_len + 1);

      struct stat st;
      // The directory test is needed because access with X_OK also succeeds on a searchable
      // directory.
      if (stat (temp, &st) == 0 && !S_ISDIR (st.st_mode)
          && access (temp, mode) == 0)
        return temp;
    }

  free (temp);
  return NULL;
}

void
do_add_prefix (struct path_prefix *pprefix, const char *prefix, bool first)
{
  int len = (int) strlen (prefix);
  // max_len must never fall below the length of a listed prefix, or find_a_file would overrun its
  // buffer.
  if (len > pprefix->max_len)
    pprefix->max_len = len;

  struct prefix_list *pl = (struct prefix_list *) xmalloc (sizeof *pl);
  pl->prefix = xstrdup (prefix);

  if (first)
    {
      pl->next = pprefix->plist;
      pprefix->plist = pl;
      return;
    }

  // Walking the links rather than the nodes lets an empty list take the same path.
  struct prefix_list **prev = &pprefix->plist;
  while (*prev != NULL)
    prev = &(*prev)->next;
  pl->next = NULL;
  *prev = pl;
}

void
add_prefix (struct path_prefix *pprefix, const char *prefix)
{
  do_add_prefix (pprefix, prefix, false);
}

void
add_prefix_begin (struct path_prefix *pprefix, const char *prefix)
{
  do_add_prefix (pprefix, prefix, true);
}

void
prefix_from_string (const char *p, struct path_prefix *pprefix)
{
  if (debug)
    fprintf (stderr, "Convert string '%s' into prefixes, separator = '%c'\n",
             p, ':');

  /* Room for the longest element, a '/' and the terminator ("./" for an
     empty element fits too).  */
  char *nstore = (char *) xmalloc (strlen (p) + 3);
  const char *startp = p;
  // "/a::/b/" yields "/a/", "./" and "/b/"; a trailing ':' yields a final "./".
  for (;;)
    {
      const char *endp = strchr (startp, ':');
      size_t len = endp != NULL ? (size_t) (endp - startp) : strlen (startp);
      if (len == 0)
        strcpy (nstore, "./");
      else
        {
          memcpy (nstore, startp, len);
          if (!IS_DIR_SEPARATOR (startp[len - 1]))
            nstore[len++] = '/';
          nstore[len] = '\0';
        }
      if (debug)
        fprintf (stderr, "  - add prefix: %s\n", nstore);
      add_prefix (pprefix, nstore);
      if (endp == NULL)
        break;
      startp = endp + 1;
    }
  free (nstore);
}

void
prefix_from_env (const char *env, struct path_prefix *pprefix)
{
  const char *p = getenv (env);
  if (p != NULL)
    prefix_from_string (p, pprefix);
}
