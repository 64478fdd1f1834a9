/* Demangling of C++ symbol names.  */

#ifndef QEL_DEMANGLE_H
#define QEL_DEMANGLE_H

#include <stddef.h>

/* Option bits.  */
#define DEMANGLE_OPT_SIGNATURES (1 << 0)
#define DEMANGLE_OPT_RESERVED (1 << 1)
#define DEMANGLE_OPT_JAVA (1 << 2)
#define DEMANGLE_OPT_FULL_STD_NAMES (1 << 3)
#define DEMANGLE_OPT_BARE_TYPES (1 << 4)
#define DEMANGLE_OPT_RETURN_AFTER (1 << 5)
#define DEMANGLE_OPT_NO_RETURN (1 << 6)
#define DEMANGLE_OPT_STYLE_V3 (1 << 14)
#define DEMANGLE_OPT_UNLIMITED (1 << 18)

/* Receives the demangled text in chunks.  */
typedef void (*demangle_callbackref) (const char *text, size_t len,
				      void *opaque);

/* The demangled form of MANGLED as a heap string that the caller frees
   with free, or null.  */
extern char *cplus_demangle_v3 (const char *mangled, int options);

/* The demangled form of MANGLED handed to CALLBACK; 1 on success.  */
extern int cplus_demangle_v3_callback (const char *mangled, int options,
				       demangle_callbackref callback,
				       void *opaque);

#endif /* QEL_DEMANGLE_H */
