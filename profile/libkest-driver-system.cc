/* The error reporter of the counter-file writer.  */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

#include "libkest.h"

// Prints the message to stderr and returns vfprintf's result, negative on failure, unless the
// environment asks for an exit.
int
kest_error (const char *format, ...)
{
  va_list args;
  va_start (args, format);
  int printed = vfprintf (stderr, format, args);
  va_end (args);

  // Only the variable's presence is tested, so even an empty value or "0" ends the process.
  if (getenv ("KEST_EXIT_AT_ERROR"))
    {
      fprintf (stderr, "profiling:exiting after an error\n");
      exit (1);
    }
  return printed;
}
