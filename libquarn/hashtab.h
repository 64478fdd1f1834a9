/* Open-addressing hash tables of untyped entries with double hashing over
   prime-sized slot arrays, and the hash functions that go with them.

   Each slot holds one pointer: the null pointer marks an empty slot, the
   value 1 a deleted one, anything else is a live entry (so an entry can
   never be 0 or 1).  The caller supplies the hash, equality and deletion
   functions and, optionally, the allocator of the slot array.  */

#ifndef QEL_LIBQUARN_HASHTAB_H
#define QEL_LIBQUARN_HASHTAB_H

#include <stddef.h>
#include <stdint.h>

/* Hash values are unsigned 32-bit numbers.  */
typedef uint32_t hashval_t;

/* Hash of an entry, and of a key for the calls without an explicit hash.  */
typedef hashval_t (*htab_hash) (const void *entry);

/* Non-zero when ENTRY (always the stored one) matches KEY (always the
   caller's).  */
typedef int (*htab_eq) (const void *entry, const void *key);

/* Called on an entry that leaves the table.  */
typedef void (*htab_del) (void *entry);

/* Traversal call-back; returning 0 stops the traversal.  */
typedef int (*htab_trav) (void **slot, void *info);

/* A calloc-like allocator (zeroed memory) and its release.  */
typedef void *(*htab_alloc) (size_t count, size_t size);
typedef void (*htab_free) (void *block);

/* The same with a caller's argument passed first.  */
typedef void *(*htab_alloc_with_arg) (void *arg, size_t count, size_t size);
typedef void (*htab_free_with_arg) (void *arg, void *block);

/* Slot values.  */
#define HTAB_EMPTY_ENTRY ((void *) 0)
#define HTAB_DELETED_ENTRY ((void *) 1)

struct htab
{
  /* Hash of an entry (and of a key).  */
  htab_hash hash_f;
  /* Equality of a stored entry and a key.  */
  htab_eq eq_f;
  /* Deletion call-back, or null.  */
  htab_del del_f;
  /* The SIZE slots.  */
  void **entries;
  /* Number of slots: always a prime of PRIME_TAB.  */
  size_t size;
  /* Live entries plus deleted markers.  */
  size_t n_elements;
  /* Deleted markers.  */
  size_t n_deleted;
  /* Lookups started, and the extra probes they made.  */
  uint32_t searches;
  uint32_t collisions;
  /* Allocator and release of the slot array (and of the record).  */
  htab_alloc alloc_f;
  htab_free free_f;
  /* Forms with an argument: ALLOC_WITH_ARG_F is used instead of ALLOC_F
     when set, FREE_WITH_ARG_F when FREE_F is null.  */
  void *alloc_arg;
  htab_alloc_with_arg alloc_with_arg_f;
  htab_free_with_arg free_with_arg_f;
  /* Row of PRIME_TAB that gives SIZE.  */
  uint32_t size_prime_index;
};

typedef struct htab *htab_t;

enum insert_option
{
  NO_INSERT = 0,
  INSERT = 1
};

/* ---- Prime table and remainders without division ----

   Row R holds a prime and the constants that turn a remainder by it
   (and by the prime less 2) into a multiplication and two shifts.  */

struct prime_ent
{
  hashval_t prime;
  hashval_t inv;     /* multiplier for division by PRIME */
  hashval_t inv_m2;  /* multiplier for division by PRIME - 2 */
  hashval_t shift;
};

/* Number of rows of PRIME_TAB.  */
#define HTAB_N_PRIMES 30

extern const struct prime_ent prime_tab[HTAB_N_PRIMES];

/* Index of the first row whose prime is at least N.  A request above the
   largest prime prints "Cannot find prime bigger than N" to standard error
   and aborts.  */
extern unsigned int higher_prime_index (unsigned long n);

/* X mod Y, where INV and SHIFT are the division constants of Y.  */
static inline hashval_t
htab_mod_1 (hashval_t x, hashval_t y, hashval_t inv, int shift)
{
  hashval_t t1 = (hashval_t) (((uint64_t) x * inv) >> 32);
  hashval_t t2 = x - t1;
  hashval_t t3 = t2 >> 1;
  hashval_t t4 = t1 + t3;
  hashval_t q = t4 >> shift;
  return x - q * y;
}

/* HASH mod the prime of row INDEX: the first probe index.  */
static inline hashval_t
htab_mod (hashval_t hash, unsigned int index)
{
  const struct prime_ent *p = &prime_tab[index];
  return htab_mod_1 (hash, p->prime, p->inv, (int) p->shift);
}

/* HASH mod (the prime of row INDEX less 2).  */
static inline hashval_t
htab_mod_m2 (hashval_t hash, unsigned int index)
{
  const struct prime_ent *p = &prime_tab[index];
  return htab_mod_1 (hash, p->prime - 2, p->inv_m2, (int) p->shift);
}

/* The probe step of HASH in a table of row INDEX: 1 + HASH mod (prime - 2),
   never 0 and never a multiple of the prime.  */
static inline hashval_t
htab_probe_step (hashval_t hash, unsigned int index)
{
  return 1 + htab_mod_m2 (hash, index);
}

/* ---- Creation and destruction ---- */

/* A table of the smallest tabulated prime >= SIZE slots; the record comes
   from ALLOC_TAB_F, the slots from ALLOC_F.  Null when either allocation
   fails.  */
extern htab_t htab_create_typed_alloc (size_t size, htab_hash hash_f,
                                       htab_eq eq_f, htab_del del_f,
                                       htab_alloc alloc_tab_f,
                                       htab_alloc alloc_f, htab_free free_f);

/* The same with ALLOC_F for both the record and the slots.  */
extern htab_t htab_create_alloc (size_t size, htab_hash hash_f, htab_eq eq_f,
                                 htab_del del_f, htab_alloc alloc_f,
                                 htab_free free_f);

/* The same with ALLOC_ARG passed first to every allocation and release.  */
extern htab_t htab_create_alloc_ex (size_t size, htab_hash hash_f,
                                    htab_eq eq_f, htab_del del_f,
                                    void *alloc_arg,
                                    htab_alloc_with_arg alloc_f,
                                    htab_free_with_arg free_f);

/* With xcalloc and free: never null.  */
extern htab_t htab_create (size_t size, htab_hash hash_f, htab_eq eq_f,
                           htab_del del_f);

/* With calloc and free: null on failure.  */
extern htab_t htab_try_create (size_t size, htab_hash hash_f, htab_eq eq_f,
                               htab_del del_f);

/* Replaces the call-backs and the allocator with an argument.  */
extern void htab_set_functions_ex (htab_t htab, htab_hash hash_f,
                                   htab_eq eq_f, htab_del del_f,
                                   void *alloc_arg,
                                   htab_alloc_with_arg alloc_f,
                                   htab_free_with_arg free_f);

/* Deletes every live entry (through DEL_F) and releases the table.  */
extern void htab_delete (htab_t htab);

/* Deletes every live entry and leaves the table empty; a large slot array
   is replaced by a small one.  */
extern void htab_empty (htab_t htab);

/* ---- Lookup, insertion and removal ---- */

/* The live entry equal to KEY, or null.  */
extern void *htab_find (htab_t htab, const void *key);
extern void *htab_find_with_hash (htab_t htab, const void *key, hashval_t hash);

/* The address of the slot holding the entry equal to KEY; with INSERT and
   no such entry, the slot where the caller is to store it.  Null with
   NO_INSERT and no such entry, or when a needed growth fails.  */
extern void **htab_find_slot (htab_t htab, const void *key,
                              enum insert_option insert);
extern void **htab_find_slot_with_hash (htab_t htab, const void *key,
                                        hashval_t hash,
                                        enum insert_option insert);

/* Removes the entry equal to KEY, when there is one.  */
extern void htab_remove_elt (htab_t htab, const void *key);
extern void htab_remove_elt_with_hash (htab_t htab, const void *key,
                                       hashval_t hash);

/* Removes the live entry in SLOT; any other slot aborts the process.  */
extern void htab_clear_slot (htab_t htab, void **slot);

/* ---- Traversal and queries ---- */

/* CALLBACK on each live slot in slot order until it returns 0.  */
extern void htab_traverse_noresize (htab_t htab, htab_trav callback,
                                    void *info);

/* The same after shrinking a sparse table.  */
extern void htab_traverse (htab_t htab, htab_trav callback, void *info);

extern size_t htab_size (htab_t htab);
extern size_t htab_elements (htab_t htab);

/* Extra probes per lookup; 0.0 before any lookup.  */
extern double htab_collisions (htab_t htab);

/* ---- Hash functions ---- */

/* Hash of a NUL-terminated string.  */
extern hashval_t htab_hash_string (const void *p);

/* Hash of the LENGTH bytes at K_IN, chained from the previous hash INITVAL.
   The bytes are read as little-endian words on every machine.  */
extern hashval_t iterative_hash (const void *k_in, size_t length,
                                 hashval_t initval);

/* The mixing step of iterative_hash over three words; C carries the
   result.  */
static inline void
iterative_hash_mix (hashval_t &a, hashval_t &b, hashval_t &c)
{
  a -= b; a -= c; a ^= (c >> 13);
  b -= c; b -= a; b ^= (a << 8);
  c -= a; c -= b; c ^= (b >> 13);
  a -= b; a -= c; a ^= (c >> 12);
  b -= c; b -= a; b ^= (a << 16);
  c -= a; c -= b; c ^= (b >> 5);
  a -= b; a -= c; a ^= (c >> 3);
  b -= c; b -= a; b ^= (a << 10);
  c -= a; c -= b; c ^= (b >> 15);
}

/* Hash and equality of entries that are keyed by their address.  */
extern htab_hash htab_hash_pointer;
extern htab_eq htab_eq_pointer;

#endif /* QEL_LIBQUARN_HASHTAB_H */
