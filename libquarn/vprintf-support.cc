/* Upper estimate of the size of a printf expansion.  */

#include "libquarn.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* The estimate is kept as a 32-bit total that wraps like the signed
   integer it is returned as; the unsigned type avoids undefined overflow.  */
static uint32_t
abs_int (int v)
{
  return v < 0 ? 0u - (uint32_t) v : (uint32_t) v;
}

static uint32_t
read_number (const char **pp)
{
  const char *p = *pp;
  if (*p < '0' || *p > '9')
    return 0;
  char *end;
  unsigned long v = strtoul (p, &end, 10);
  *pp = end;
  return (uint32_t) v;
}

int
libquarn_vprintf_buffer_size (const char *format, va_list args)
{
  const char *p = format;
  uint32_t total = (uint32_t) strlen (format) + 1;
  va_list ap;

  va_copy (ap, args);

  while (*p != '\0')
    {
      if (*p++ != '%')
        continue;

      while (strchr ("-+ #0", *p) && *p != '\0')
        ++p;

      if (*p == '*')
        {
          ++p;
          total += abs_int (va_arg (ap, int));
        }
      else
        total += read_number (&p);

      /* The precision, when one is given: it also bounds how much of a
         string argument is read (a negative one from "*" counts as
         none).  */
      bool has_precision = false;
      uint32_t precision = 0;
      if (*p == '.')
        {
          ++p;
          has_precision = true;
          if (*p == '*')
            {
              ++p;
              int v = va_arg (ap, int);
              total += abs_int (v);
              if (v < 0)
                has_precision = false;
              else
                precision = (uint32_t) v;
            }
          else
            {
              precision = read_number (&p);
              total += precision;
            }
        }

      int longs = 0;
      bool long_double = false;
      while (*p != '\0' && strchr ("hlL", *p))
        {
          if (*p == 'l')
            ++longs;
          else if (*p == 'L')
            long_double = true;
          ++p;
        }

      total += 30;
      switch (*p)
        {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
          if (longs >= 2)
            (void) va_arg (ap, long long);
          else if (longs == 1)
            (void) va_arg (ap, long);
          else
            (void) va_arg (ap, int);
          break;
        case 'p': case 'n':
          (void) va_arg (ap, void *);
          break;
        case 'e': case 'E': case 'f': case 'g': case 'G':
          total += 307;
          if (long_double)
            (void) va_arg (ap, long double);
          else
            (void) va_arg (ap, double);
          break;
        case 's':
          if (longs)
            {
              const wchar_t *ws = va_arg (ap, const wchar_t *);
              if (ws == NULL)
                total += 6;
              else if (has_precision)
                /* At most PRECISION bytes are written, whatever the
                   characters.  */
                total += precision;
              else
                total += (uint32_t) wcslen (ws) * MB_LEN_MAX;
            }
          else
            {
              const char *s = va_arg (ap, const char *);
              /* The system's printf shows a null string as "(null)".  A
                 precision bounds the bytes read: the argument need not
                 end with a zero within them.  */
              if (s == NULL)
                total += 6;
              else if (has_precision)
                total += (uint32_t) strnlen (s, precision);
              else
                total += (uint32_t) strlen (s);
            }
          break;
        case '\0':
          /* A lone percent sign at the end: nothing more to scan.  */
          va_end (ap);
          return (int) total;
        default:
          break;
        }
      ++p;
    }

  va_end (ap);
  return (int) total;
}
