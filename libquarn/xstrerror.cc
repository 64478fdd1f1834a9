/* A never-null text for an error number.  */

#include "libquarn.h"

#include <string.h>

/* Room for "undocumented error #%d" with any int plus its terminator.  */
static char xstrerror_buf[43];

char *
xstrerror (int errnum)
{
  char *errstr = strerror (errnum);
  if (!errstr)
    {
      snprintf (xstrerror_buf, sizeof xstrerror_buf, "undocumented error #%d",
                errnum);
      errstr = xstrerror_buf;
    }
  return errstr;
}
