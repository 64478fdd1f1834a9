/* Opening and closing files.  */

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

int
backtrace_open (const char *filename, backtrace_error_callback error_callback,
		void *data, int *does_not_exist)
{
  if (does_not_exist != nullptr)
    *does_not_exist = 0;

  int descriptor = open (filename, O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    {
      if (does_not_exist != nullptr && errno == ENOENT)
	*does_not_exist = 1;
      else
	error_callback (data, filename, errno);
      return -1;
    }

  /* The flag may not have been honoured by an older system; failure to
     set it again is harmless.  */
  fcntl (descriptor, F_SETFD, FD_CLOEXEC);
  return descriptor;
}

int
backtrace_close (int descriptor, backtrace_error_callback error_callback,
		 void *data)
{
  if (close (descriptor) < 0)
    {
      error_callback (data, "close", errno);
      return 0;
    }
  return 1;
}
