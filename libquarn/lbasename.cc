/* The last component of a path, without allocating.  */

#include "libquarn.h"
#include "safe-ctype.h"

const char *
unix_lbasename (const char *name)
{
  const char *base = name;

  for (; *name; name++)
    if (*name == '/')
      base = name + 1;
  return base;
}

const char *
dos_lbasename (const char *name)
{
  /* A drive prefix such as "c:" is never part of the base name.  */
  if (ISALPHA (name[0]) && name[1] == ':')
    name += 2;

  const char *base = name;
  for (; *name; name++)
    if (*name == '/' || *name == '\\')
      base = name + 1;
  return base;
}

const char *
lbasename (const char *name)
{
  return unix_lbasename (name);
}
