/* The stack walk.

   Placeholder module: without a state there is nothing to walk; the
   backtrace library replaces this module.  */

#include "backtrace.h"

int
backtrace_full (struct backtrace_state *, int, backtrace_full_callback,
		backtrace_error_callback, void *)
{
  return 0;
}
