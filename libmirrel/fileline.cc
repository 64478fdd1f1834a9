/* First-use initialisation and the address lookups.  */

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

/* Find and read the executable the first time a lookup needs it.
   Returns 1 when the lookup data exist, 0 after a report.  */
static int
fileline_initialize (struct backtrace_state *state,
		     backtrace_error_callback error_callback, void *data)
{
  int failed;
  if (!state->threaded)
    failed = state->fileline_initialization_failed;
  else
    failed = backtrace_atomic_load_int (&state->fileline_initialization_failed);
  if (failed)
    {
      error_callback (data, "failed to read executable information", -1);
      return 0;
    }

  fileline current_fn;
  if (!state->threaded)
    current_fn = state->fileline_fn;
  else
    current_fn = backtrace_atomic_load_pointer (&state->fileline_fn);
  if (current_fn != nullptr)
    return 1;

  /* The candidates, in order; an absent one is skipped.  */
  char buf[64];
  const char *filename = nullptr;
  int descriptor = -1;
  int called_error_callback = 0;
  for (int pass = 0; pass < 4; ++pass)
    {
      switch (pass)
	{
	case 0:
	  filename = state->filename;
	  break;
	case 1:
	  filename = "/proc/self/exe";
	  break;
	case 2:
	  filename = "/proc/curproc/file";
	  break;
	case 3:
	  snprintf (buf, sizeof buf, "/proc/%ld/object/a.out",
		    (long) getpid ());
	  filename = buf;
	  break;
	}
      if (filename == nullptr)
	continue;

      int does_not_exist;
      descriptor = backtrace_open (filename, error_callback, data,
				   &does_not_exist);
      if (descriptor < 0 && !does_not_exist)
	{
	  called_error_callback = 1;
	  break;
	}
      if (descriptor >= 0)
	break;
    }

  fileline fileline_fn = nullptr;
  if (descriptor < 0)
    {
      if (!called_error_callback)
	{
	  if (state->filename != nullptr)
	    error_callback (data, state->filename, ENOENT);
	  else
	    error_callback (data,
			    "libmirrel could not find executable to open", 0);
	}
      failed = 1;
    }
  else if (!backtrace_initialize (state, filename, descriptor,
				  error_callback, data, &fileline_fn))
    failed = 1;

  if (failed)
    {
      if (!state->threaded)
	state->fileline_initialization_failed = 1;
      else
	backtrace_atomic_store_int (&state->fileline_initialization_failed, 1);
      return 0;
    }

  if (!state->threaded)
    state->fileline_fn = fileline_fn;
  else
    backtrace_atomic_store_pointer (&state->fileline_fn, fileline_fn);
  return 1;
}

int
backtrace_pcinfo (struct backtrace_state *state, uintptr_t pc,
		  backtrace_full_callback callback,
		  backtrace_error_callback error_callback, void *data)
{
  if (!fileline_initialize (state, error_callback, data))
    return 0;
  if (state->fileline_initialization_failed)
    return 0;
  return state->fileline_fn (state, pc, callback, error_callback, data);
}

int
backtrace_syminfo (struct backtrace_state *state, uintptr_t pc,
		   backtrace_syminfo_callback callback,
		   backtrace_error_callback error_callback, void *data)
{
  if (!fileline_initialize (state, error_callback, data))
    return 0;
  if (state->fileline_initialization_failed)
    return 0;
  state->syminfo_fn (state, pc, callback, error_callback, data);
  return 1;
}
