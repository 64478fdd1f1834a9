/* The stack walk over the platform's unwinder.  */

#include <unwind.h>

#include "backtrace.h"
#include "internal.h"

namespace {

/* The walk record.  */
struct backtrace_data
{
  int skip;
  struct backtrace_state *state;
  backtrace_full_callback callback;
  backtrace_error_callback error_callback;
  void *data;
  int ret;
  int can_alloc;
};

_Unwind_Reason_Code
unwind (struct _Unwind_Context *context, void *vdata)
{
  struct backtrace_data *bdata = (struct backtrace_data *) vdata;
  int ip_before_insn = 0;
  // ip_before_insn comes back non-zero when pc is the interrupted instruction itself, as in a
  // signal frame; pc must then not be lowered.
  uintptr_t pc = _Unwind_GetIPInfo (context, &ip_before_insn);

  if (bdata->skip > 0)
    {
      --bdata->skip;
      return _URC_NO_REASON;
    }

  /* A return address names the instruction after the call.  */
  if (!ip_before_insn)
    --pc;

  if (!bdata->can_alloc)
    bdata->ret = bdata->callback (bdata->data, pc, nullptr, 0, nullptr);
  else
    bdata->ret = backtrace_pcinfo (bdata->state, pc, bdata->callback,
				   bdata->error_callback, bdata->data);
  if (bdata->ret != 0)
    return _URC_END_OF_STACK;
  return _URC_NO_REASON;
}

} // namespace

// Kept out of line because the skip count relies on this function having a frame of its own.
__attribute__ ((noinline)) int
backtrace_full (struct backtrace_state *state, int skip,
		backtrace_full_callback callback,
		backtrace_error_callback error_callback, void *data)
{
  struct backtrace_data bdata;
  // The first frame walked is this function's own: with skip 0 the count starts at 1, so reporting
  // begins at the caller.
  bdata.skip = skip + 1;
  bdata.state = state;
  bdata.callback = callback;
  bdata.error_callback = error_callback;
  bdata.data = data;
  bdata.ret = 0;

  /* Lookups allocate; find out whether that is possible at all.  */
  void *p = backtrace_alloc (state, 4096, nullptr, nullptr);
  if (p != nullptr)
    {
      backtrace_free (state, p, 4096, nullptr, nullptr);
      bdata.can_alloc = 1;
    }
  else
    bdata.can_alloc = 0;

  _Unwind_Backtrace (unwind, &bdata);
  // Still 0 when no callback stopped the walk, even if skip exceeded the stack's depth.
  return bdata.ret;
}
