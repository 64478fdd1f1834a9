/* File-name comparison and hashing.

   On the hosts this tool set runs on, file names are case-sensitive and
   only '/' separates directories, so comparison is plain byte
   comparison.  The hash is deliberately looser (it folds case and takes
   a backslash as '/'): names that compare equal always hash alike.  */

#ifndef QEL_FILENAMES_H
#define QEL_FILENAMES_H

#include <stddef.h>

#include "hashtab.h"

#define IS_DIR_SEPARATOR(c) ((c) == '/')
#define IS_ABSOLUTE_PATH(f) (IS_DIR_SEPARATOR ((f)[0]))

/* Negative, zero or positive exactly as strcmp and strncmp.  */
extern int filename_cmp (const char *s1, const char *s2);
extern int filename_ncmp (const char *s1, const char *s2, size_t n);

/* Hash and equality callbacks for hash tables keyed by file name.  */
extern hashval_t filename_hash (const void *s);
extern int filename_eq (const void *s1, const void *s2);

/* 1 when both names resolve (lrealpath) to the same path, else 0.  */
extern int canonical_filename_eq (const char *a, const char *b);

#endif /* QEL_FILENAMES_H */
