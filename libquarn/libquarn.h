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

/* An argument vector is an array of strings ended by a null pointer.
   Vectors made here own their strings: the array and every string are
   separate blocks from xmalloc, released with freeargv.  */

/* Split INPUT at unquoted white space.  Single and double quotes group
   text (and are dropped); a backslash takes the next character
   literally, also inside quotes.  An empty or blank INPUT gives one
   empty argument; a null INPUT gives null.  */
extern char **buildargv (const char *input);
/* A deep copy of ARGV, or null when ARGV is null.  */
extern char **dupargv (char *const *argv);
/* Free every string of VECTOR and the array; null is ignored.  */
extern void freeargv (char **vector);
/* Number of strings before the null entry; 0 for a null vector.  */
extern int countargv (char *const *argv);
/* Write each argument on a line of its own, with a backslash before
   white space, backslashes and quotes, so that buildargv reads the same
   arguments back.  0 on success; 1 when F is null or a write fails.  */
extern int writeargv (char *const *argv, FILE *f);
/* Replace every argument "@FILE" (after the program name) by the
   arguments that FILE holds, recursively.  Arguments whose file cannot
   be read stay as they are.  A directory, or too many @-arguments (a
   file that names itself, for instance), prints a message and exits
   with status 1.  When something was expanded, *ARGVP becomes a new
   vector that owns its strings; the caller's vector is never changed.  */
extern void expandargv (int *argcp, char ***argvp);

/* ---- File names (lbasename, lrealpath) ---- */

/* The part of NAME after its last '/' (all of NAME when it has none);
   a pointer into NAME.  */
extern const char *lbasename (const char *name);
extern const char *unix_lbasename (const char *name);
/* The same after skipping a drive prefix ("c:"), with '\\' also taken
   as a separator.  */
extern const char *dos_lbasename (const char *name);
/* A new malloc block holding the canonical absolute path of FILENAME,
   or a copy of FILENAME when it cannot be resolved; null only when the
   copy cannot be allocated.  */
extern char *lrealpath (const char *filename);

/* ---- Concatenation, install-relative prefixes, temporary files ---- */

/* These live in the separate library quarn_exec.  Every list of strings
   ends with a null pointer.  */

/* Output pointer that concat_copy2 writes through; the caller points it
   at a buffer large enough for the joined strings.  */
extern char *libquarn_concat_ptr;

/* Sum of the lengths of the strings.  */
extern size_t concat_length (const char *first, ...)
  __attribute__ ((sentinel));
/* Join the strings into DST (terminated) and return DST.  */
extern char *concat_copy (char *dst, const char *first, ...)
  __attribute__ ((sentinel));
/* Join the strings into libquarn_concat_ptr and return it.  */
extern char *concat_copy2 (const char *first, ...) __attribute__ ((sentinel));
/* A new heap string holding the strings joined; "" when FIRST is null.  */
extern char *concat (const char *first, ...) __attribute__ ((sentinel));
/* Like concat, then frees OPTR when it is not null (OPTR may be one of
   the strings being joined).  */
extern char *reconcat (char *optr, const char *first, ...)
  __attribute__ ((sentinel));

/* Where PREFIX lies relative to the running program PROGNAME, given that
   the program was configured to live in BIN_PREFIX: a new string, or
   null when nothing can be said (the program sits in BIN_PREFIX itself,
   its directory cannot be determined, or the two prefixes share
   nothing).  Symbolic links in the program's path are resolved.  */
extern char *make_relative_prefix (const char *progname, const char *bin_prefix,
                                   const char *prefix);
/* The same without resolving symbolic links.  */
extern char *make_relative_prefix_ignore_links (const char *progname,
                                                const char *bin_prefix,
                                                const char *prefix);

/* Split PATH into its components, each keeping its trailing run of '/'
   ("/usr//bin/x" gives "/", "usr//", "bin/", "x"), ended by a null entry;
   *PTR_NUM_DIRS (when not null) gets the number of components.  Null for
   an empty path.  */
extern char **split_directories (const char *path, int *ptr_num_dirs);
extern void free_split_directories (char **dirs);

/* The directory for temporary files, ending in '/': the first usable of
   $TMPDIR, $TMP, $TEMP, /tmp, /var/tmp, /usr/tmp, else ".".  Chosen once
   and kept for the life of the process.  */
extern const char *choose_tmpdir (void);
/* Create a new empty file named tmpdir + PREFIX (or "cc") + six random
   characters + SUFFIX and return its name (the caller frees it).  A
   failure prints a message and aborts.  */
extern char *make_temp_file_with_prefix (const char *prefix, const char *suffix);
extern char *make_temp_file (const char *suffix);

#endif /* QEL_LIBQUARN_H */
