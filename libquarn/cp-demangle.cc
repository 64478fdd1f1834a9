/* The C++ demangler.

   Placeholder module: demangling is not provided yet, so every name is
   refused and callers print the raw name.  The demangler replaces this
   module.  */

#include "demangle.h"

char *
cplus_demangle_v3 (const char *, int)
{
  return nullptr;
}

int
cplus_demangle_v3_callback (const char *, int, demangle_callbackref, void *)
{
  return 0;
}
