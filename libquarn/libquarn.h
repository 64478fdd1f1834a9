/* The utility library: allocation that never fails back to its caller,
   string duplication and formatting, unlocked streams, argument vectors
   and response files, file-name helpers.  */

#ifndef QEL_LIBQUARN_H
#define QEL_LIBQUARN_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>

/* ---- Allocation and exit (xmalloc, xexit) ---- */

/* Name printed by the out-of-memory report; the pointer is kept, not a
   copy.  The first call also records the program break.  */
extern void xmalloc_set_program_name (const char *s);

/* Print the out-of-memory report for SIZE bytes and exit with status 1.  */
[[noreturn]] extern void xmalloc_failed (size_t size);

extern void *xmalloc (size_t size);
extern void *xcalloc (size_t nelem, size_t elsize);
extern void *xrealloc (void *oldmem, size_t size);

/* Hook run by xexit before the process ends; nothing sets it by default.  */
extern void (*_xexit_cleanup) (void);
[[noreturn]] extern void xexit (int code);

/* ---- Strings (xmemdup, xstrdup, xstrndup, xstrerror, xvasprintf) ---- */

extern void *xmemdup (const void *input, size_t copy_size, size_t alloc_size);
extern char *xstrdup (const char *s);
extern char *xstrndup (const char *s, size_t n);
extern char *xstrerror (int errnum);
extern char *xvasprintf (const char *format, va_list args);

/* Upper estimate of the bytes FORMAT expands to with ARGS, terminator
   included.  ARGS stays usable by the caller.  */
extern int libquarn_vprintf_buffer_size (const char *format, va_list args);

/* ---- Unlocked streams (fopen_unlocked) ---- */

extern void unlock_stream (FILE *fp);
extern void unlock_std_streams (void);
extern FILE *fopen_unlocked (const char *path, const char *mode);
extern FILE *fdopen_unlocked (int fildes, const char *mode);
extern FILE *freopen_unlocked (const char *path, const char *mode, FILE *stream);

/* ---- Argument vectors and response files (argv) ---- */

/* ---- File names (lbasename, lrealpath) ---- */

/* ---- Concatenation, install-relative prefixes, temporary files ---- */

#endif /* QEL_LIBQUARN_H */
