/* Joining any number of strings, ended by a null pointer.  */

#include "libquarn.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

char *libquarn_concat_ptr;

/* Sum of the lengths of FIRST and the strings that follow it in ARGS.  */
static size_t
vconcat_length (const char *first, va_list args)
{
  size_t length = 0;
  for (const char *arg = first; arg != NULL; arg = va_arg (args, const char *))
    length += strlen (arg);
  return length;
}

/* Copy FIRST and the strings of ARGS into DST, terminate it and return
   DST.  */
static char *
vconcat_copy (char *dst, const char *first, va_list args)
{
  char *end = dst;
  for (const char *arg = first; arg != NULL; arg = va_arg (args, const char *))
    {
      size_t length = strlen (arg);
      memcpy (end, arg, length);
      end += length;
    }
  *end = '\0';
  return dst;
}

size_t
concat_length (const char *first, ...)
{
  va_list args;
  va_start (args, first);
  size_t length = vconcat_length (first, args);
  va_end (args);
  return length;
}

char *
concat_copy (char *dst, const char *first, ...)
{
  va_list args;
  va_start (args, first);
  vconcat_copy (dst, first, args);
  va_end (args);
  return dst;
}

char *
concat_copy2 (const char *first, ...)
{
  va_list args;
  va_start (args, first);
  vconcat_copy (libquarn_concat_ptr, first, args);
  va_end (args);
  return libquarn_concat_ptr;
}

/* A new string holding FIRST and the strings of ARGS joined.  */
static char *
vconcat (const char *first, va_list args)
{
  va_list measure;
  va_copy (measure, args);
  size_t length = vconcat_length (first, measure);
  va_end (measure);
  return vconcat_copy ((char *) xmalloc (length + 1), first, args);
}

char *
concat (const char *first, ...)
{
  va_list args;
  va_start (args, first);
  char *result = vconcat (first, args);
  va_end (args);
  return result;
}

char *
reconcat (char *optr, const char *first, ...)
{
  va_list args;
  va_start (args, first);
  char *result = vconcat (first, args);
  va_end (args);

  /* Released only now: OPTR may be one of the strings just copied.  */
  free (optr);
  return result;
}
