/* Creation of a backtrace state.

   Placeholder module: reading the program's debug information is not
   provided yet, so no state can be created and callers go on without
   frames.  The backtrace library replaces this module.  */

#include "backtrace.h"

struct backtrace_state *
backtrace_create_state (const char *, int, backtrace_error_callback, void *)
{
  return nullptr;
}
