/* The program-wide exit routine.  */

#include "libquarn.h"

#include <stdlib.h>

void (*_xexit_cleanup) (void) = NULL;

void
xexit (int code)
{
  if (_xexit_cleanup != NULL)
    (*_xexit_cleanup) ();
  exit (code);
}
