/* Install-relative directories: where a configured directory lies
   relative to the running program, so that a toolchain moved as a whole
   still finds its own files.

   Given the program /opt/tc/bin/qel-ar that was configured to live in
   /usr/bin/, the configured directory /usr/lib64/qel/ is found at
   /opt/tc/bin/../lib64/qel/: climb out of the binary directory as far as
   it differs from the configured one, then descend into the rest.  */

#include "libquarn.h"
#include "filenames.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Candidate names shorter than this are built on the stack.  */
enum { PATH_BUFFER_SIZE = 4032 };

/* A newly allocated copy of the LEN bytes at S, or null.  */
static char *
copy_bytes (const char *s, size_t len)
{
  char *r = (char *) malloc (len + 1);
  if (r != NULL)
    {
      memcpy (r, s, len);
      r[len] = '\0';
    }
  return r;
}

void
free_split_directories (char **dirs)
{
  if (dirs == NULL)
    return;
  for (int i = 0; dirs[i] != NULL; i++)
    free (dirs[i]);
  free (dirs);
}

char **
split_directories (const char *name, int *ptr_num_dirs)
{
  if (ptr_num_dirs != NULL)
    *ptr_num_dirs = 0;

  /* Every run of '/' ends one component; one more may follow the last
     run, and the list ends with a null entry.  */
  int runs = 0;
  for (const char *q = name; *q != '\0';)
    if (*q == '/')
      {
        runs++;
        while (*q == '/')
          q++;
      }
    else
      q++;

  char **dirs = (char **) malloc ((size_t) (runs + 2) * sizeof (char *));
  if (dirs == NULL)
    return NULL;

  int num = 0;
  const char *start = name;
  const char *q = name;
  dirs[0] = NULL;
  while (*q != '\0')
    {
      if (*q != '/')
        {
          q++;
          continue;
        }
      while (*q == '/')
        q++;
      dirs[num] = copy_bytes (start, (size_t) (q - start));
      if (dirs[num] == NULL)
        {
          free_split_directories (dirs);
          return NULL;
        }
      dirs[++num] = NULL;
      start = q;
    }
  if (q != start)
    {
      dirs[num] = copy_bytes (start, (size_t) (q - start));
      if (dirs[num] == NULL)
        {
          free_split_directories (dirs);
          return NULL;
        }
      dirs[++num] = NULL;
    }

  if (num == 0)
    {
      free (dirs);
      return NULL;
    }
  if (ptr_num_dirs != NULL)
    *ptr_num_dirs = num;
  return dirs;
}

/* Whether NAME is an executable regular file.  */
static bool
is_program (const char *name)
{
  struct stat st;
  return access (name, X_OK) == 0 && stat (name, &st) == 0
         && S_ISREG (st.st_mode);
}

/* The program's full path: PROGNAME itself when it has a directory part;
   else the first executable regular file by that name along PATH, or in
   the current directory.  Returns a new string (resolved through the
   real path when RESOLVE_LINKS), or null when the program cannot be
   located or memory is short.  */
static char *
locate_program (const char *progname, bool resolve_links)
{
  const char *found = progname;
  char stack_buffer[PATH_BUFFER_SIZE];
  char *heap_buffer = NULL;
  const char *path = NULL;

  if (lbasename (progname) == progname)
    {
      found = NULL;
      path = getenv ("PATH");
      if (path != NULL)
        {
          /* Each candidate is an element of PATH (or "./" for an empty
             one), a '/' and the name.  */
          size_t prog_len = strlen (progname);
          size_t needed = strlen (path) + prog_len + 3;
          char *buffer = stack_buffer;
          if (needed >= PATH_BUFFER_SIZE)
            {
              heap_buffer = (char *) malloc (needed);
              if (heap_buffer == NULL)
                return NULL;
              buffer = heap_buffer;
            }

          const char *element = path;
          for (;;)
            {
              const char *end = strchr (element, ':');
              size_t len = end != NULL ? (size_t) (end - element)
                                       : strlen (element);
              char *p = buffer;
              if (len == 0)
                {
                  memcpy (p, "./", 2);
                  p += 2;
                }
              else
                {
                  memcpy (p, element, len);
                  p += len;
                  if (element[len - 1] != '/')
                    *p++ = '/';
                }
              memcpy (p, progname, prog_len + 1);
              if (is_program (buffer))
                {
                  found = buffer;
                  break;
                }
              if (end == NULL)
                break;
              element = end + 1;
            }
        }

      /* Not on PATH: the current directory is the only other place a
         bare name can have come from.  When it is not there either, the
         program's directory is unknown and nothing relative to it can be
         computed.  */
      if (found == NULL)
        {
          free (heap_buffer);
          if (!is_program (progname))
            return NULL;
          char *with_dir = (char *) malloc (strlen (progname) + 3);
          if (with_dir == NULL)
            return NULL;
          memcpy (with_dir, "./", 2);
          strcpy (with_dir + 2, progname);
          char *full = resolve_links ? lrealpath (with_dir) : with_dir;
          if (full != with_dir)
            free (with_dir);
          return full;
        }
    }

  char *full = resolve_links ? lrealpath (found) : copy_bytes (found, strlen (found));
  free (heap_buffer);
  return full;
}

static char *
make_relative_prefix_1 (const char *progname, const char *bin_prefix,
                        const char *prefix, bool resolve_links)
{
  if (progname == NULL || bin_prefix == NULL || prefix == NULL)
    return NULL;

  char *full_progname = locate_program (progname, resolve_links);
  if (full_progname == NULL)
    return NULL;

  int prog_num;
  char **prog_dirs = split_directories (full_progname, &prog_num);
  free (full_progname);
  if (prog_dirs == NULL)
    return NULL;

  /* Drop the program's own file name, keeping its directories.  */
  prog_num--;
  free (prog_dirs[prog_num]);
  prog_dirs[prog_num] = NULL;

  int bin_num;
  char **bin_dirs = split_directories (bin_prefix, &bin_num);
  char **prefix_dirs = NULL;
  char *result = NULL;
  if (bin_dirs == NULL || prog_num <= 0)
    goto out;

  /* A program in the configured binary directory itself needs no
     relocation.  */
  if (prog_num == bin_num)
    {
      int i;
      for (i = 0; i < bin_num; i++)
        if (filename_cmp (prog_dirs[i], bin_dirs[i]) != 0)
          break;
      if (i == bin_num)
        goto out;
    }

  int prefix_num;
  prefix_dirs = split_directories (prefix, &prefix_num);
  if (prefix_dirs == NULL)
    goto out;

  {
    int n = prefix_num < bin_num ? prefix_num : bin_num;
    int common;
    for (common = 0; common < n; common++)
      if (filename_cmp (bin_dirs[common], prefix_dirs[common]) != 0)
        break;
    if (common == 0)
      goto out;

    size_t needed = 1;
    for (int i = 0; i < prog_num; i++)
      needed += strlen (prog_dirs[i]);
    needed += (size_t) (bin_num - common) * 3;
    for (int i = common; i < prefix_num; i++)
      needed += strlen (prefix_dirs[i]);

    result = (char *) malloc (needed);
    if (result == NULL)
      goto out;
    char *p = result;
    for (int i = 0; i < prog_num; i++)
      {
        size_t len = strlen (prog_dirs[i]);
        memcpy (p, prog_dirs[i], len);
        p += len;
      }
    for (int i = common; i < bin_num; i++)
      {
        memcpy (p, "../", 3);
        p += 3;
      }
    for (int i = common; i < prefix_num; i++)
      {
        size_t len = strlen (prefix_dirs[i]);
        memcpy (p, prefix_dirs[i], len);
        p += len;
      }
    *p = '\0';
  }

out:
  free_split_directories (prog_dirs);
  free_split_directories (bin_dirs);
  free_split_directories (prefix_dirs);
  return result;
}

char *
make_relative_prefix (const char *progname, const char *bin_prefix,
                      const char *prefix)
{
  return make_relative_prefix_1 (progname, bin_prefix, prefix, true);
}

char *
make_relative_prefix_ignore_links (const char *progname, const char *bin_prefix,
                                   const char *prefix)
{
  return make_relative_prefix_1 (progname, bin_prefix, prefix, false);
}
