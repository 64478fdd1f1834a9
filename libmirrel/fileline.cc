/* Address lookups.

   Placeholder module: without a state there is nothing to look up; the
   backtrace library replaces this module.  */

#include "backtrace.h"

int
backtrace_pcinfo (struct backtrace_state *, uintptr_t,
		  backtrace_full_callback, backtrace_error_callback, void *)
{
  return 0;
}

int
backtrace_syminfo (struct backtrace_state *, uintptr_t,
		   backtrace_syminfo_callback, backtrace_error_callback,
		   void *)
{
  return 0;
}
