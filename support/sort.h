/* A deterministic sort for small arrays of small elements: merge sort
   over fixed compare-exchange networks, with a stable variant.  Unlike
   the system's qsort its results do not depend on the library, so output
   built from sorted data is the same on every host.  */

#ifndef QEL_SUPPORT_SORT_H
#define QEL_SUPPORT_SORT_H

#include <stddef.h>

/* qsort-style comparison: negative, zero or positive.  The two pointers
   may lie in the caller's array or in the sort's scratch space.  */
typedef int (*sort_cmp_fn) (const void *, const void *);

/* Sorts the N elements of SIZE bytes at BASE in ascending order of CMP.
   Deterministic, not stable.  A SIZE with its top bit set is the bitwise
   complement of the element size and asks for a stable sort.  */
extern void qel_qsort (void *base, size_t n, size_t size, sort_cmp_fn cmp);

/* The same, stable: elements that compare equal keep their order.  */
extern void qel_stablesort (void *base, size_t n, size_t size,
                            sort_cmp_fn cmp);

#endif /* QEL_SUPPORT_SORT_H */
