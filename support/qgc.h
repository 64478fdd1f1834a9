/* The allocation interface for collected memory.  No collection is done
   in these programs: every routine is a plain heap routine, and blocks
   live until they are freed with qgc_free.  */

#ifndef QEL_SUPPORT_QGC_H
#define QEL_SUPPORT_QGC_H

#include <stddef.h>

/* A block of SIZE bytes (xmalloc).  FINALIZER must be null: no
   finaliser is ever run.  ELT_SIZE and COUNT describe the block for a
   collector and are not used.  */
extern void *qgc_internal_alloc (size_t size, void (*finalizer) (void *),
                                 size_t elt_size, size_t count);

/* The same, zero-filled (xcalloc).  */
extern void *qgc_internal_cleared_alloc (size_t size,
                                         void (*finalizer) (void *),
                                         size_t elt_size, size_t count);

/* BLOCK resized to SIZE bytes (xrealloc).  */
extern void *qgc_realloc_stat (void *block, size_t size);

/* Frees BLOCK.  */
extern void qgc_free (void *block);

/* The size a request of SIZE bytes really gets: SIZE itself.  */
extern size_t qgc_round_alloc_size (size_t size);

/* Collector hooks; they do nothing.  */
extern void qgc_grow ();
extern void qgc_trim ();

#endif /* QEL_SUPPORT_QGC_H */
