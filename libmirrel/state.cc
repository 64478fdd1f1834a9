/* Creation of a backtrace state.  */

#include <errno.h>
#include <string.h>

#include "backtrace.h"
#include "internal.h"

struct backtrace_state *
backtrace_create_state (const char *filename, int threaded,
			backtrace_error_callback error_callback, void *data)
{
  struct backtrace_state init;
  memset (&init, 0, sizeof init);
  init.filename = filename;
  init.threaded = threaded;

  /* The state lives in allocator memory like everything else; the
     allocator works on this stack copy until the record has a home.  */
  struct backtrace_state *state
    = (struct backtrace_state *) backtrace_alloc (&init, sizeof *state,
						  error_callback, data);
  if (state == nullptr)
    return nullptr;
  *state = init;
  return state;
}
