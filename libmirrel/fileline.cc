/* First-use initialisation and the address lookups.  */

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

/* The state's lookups and its failure mark, as initialisation left them.
   In threaded mode another thread may be storing them at the same time
   (two threads may both initialise), so they are read with acquire loads
   that pair with the release stores of the initialisation.  */
static int
initialization_failed (struct backtrace_state *state)
{
  if (!state->threaded)
    return state->fileline_initialization_failed;
  return backtrace_atomic_load_int (&state->fileline_initialization_failed);
}

static fileline
current_fileline_fn (struct backtrace_state *state)
{
  if (!state->threaded)
    return state->fileline_fn;
  return backtrace_atomic_load_pointer (&state->fileline_fn);
}

static syminfo
current_syminfo_fn (struct backtrace_state *state)
{
  if (!state->threaded)
    return state->syminfo_fn;
  return backtrace_atomic_load_pointer (&state->syminfo_fn);
}

/* Find and read the executable the first time a lookup needs it.
   Returns 1 when the lookup data exist, 0 after a report.  */
static int
fileline_initialize (struct backtrace_state *state,
		     backtrace_error_callback error_callback, void *data)
{
  int failed = initialization_failed (state);
  if (failed)
    {
      error_callback (data, "failed to read executable information", -1);
      return 0;
    }

  if (current_fileline_fn (state) != nullptr)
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
  if (initialization_failed (state))
    return 0;
  return current_fileline_fn (state) (state, pc, callback, error_callback,
				      data);
}

int
backtrace_syminfo (struct backtrace_state *state, uintptr_t pc,
		   backtrace_syminfo_callback callback,
		   backtrace_error_callback error_callback, void *data)
{
  if (!fileline_initialize (state, error_callback, data))
    return 0;
  if (initialization_failed (state))
    return 0;
  current_syminfo_fn (state) (state, pc, callback, error_callback, data);
  return 1;
}
