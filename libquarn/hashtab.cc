/* Open-addressing hash tables with double hashing, and their hash
   functions.  */

#include "hashtab.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "libquarn.h"

/* The largest primes below 2^3 .. 2^32, each with the multiplier and shift
   that divide by it (and by it less 2) without a division instruction.
   For a prime p with s = ceil(log2 p) - 1 the multiplier is
   floor(2^32 * (2^(s+1) - p) / p) + 1.  The second multipliers of the
   first two rows are one above that rule; they give the same remainders
   for every 32-bit value.  */
const struct prime_ent prime_tab[HTAB_N_PRIMES] = {
  {          7u, 0x24924925, 0x9999999b,  2 },
  {         13u, 0x3b13b13c, 0x745d1747,  3 },
  {         31u, 0x08421085, 0x1a7b9612,  4 },
  {         61u, 0x0c9714fc, 0x15b1e5f8,  5 },
  {        127u, 0x02040811, 0x0624dd30,  6 },
  {        251u, 0x05197f7e, 0x073260a5,  7 },
  {        509u, 0x01824366, 0x02864fc8,  8 },
  {       1021u, 0x00c0906d, 0x014191f7,  9 },
  {       2039u, 0x0121456f, 0x0161e69e, 10 },
  {       4093u, 0x00300902, 0x00501908, 11 },
  {       8191u, 0x00080041, 0x00180241, 12 },
  {      16381u, 0x000c0091, 0x00140191, 13 },
  {      32749u, 0x002605a5, 0x002a06e6, 14 },
  {      65521u, 0x000f00e2, 0x00110122, 15 },
  {     131071u, 0x00008001, 0x00018003, 16 },
  {     262139u, 0x00014002, 0x0001c004, 17 },
  {     524287u, 0x00002001, 0x00006001, 18 },
  {    1048573u, 0x00003001, 0x00005001, 19 },
  {    2097143u, 0x00004801, 0x00005801, 20 },
  {    4194301u, 0x00000c01, 0x00001401, 21 },
  {    8388593u, 0x00001e01, 0x00002201, 22 },
  {   16777213u, 0x00000301, 0x00000501, 23 },
  {   33554393u, 0x00001381, 0x00001481, 24 },
  {   67108859u, 0x00000141, 0x000001c1, 25 },
  {  134217689u, 0x000004e1, 0x00000521, 26 },
  {  268435399u, 0x00000391, 0x000003b1, 27 },
  {  536870909u, 0x00000019, 0x00000029, 28 },
  { 1073741789u, 0x0000008d, 0x00000095, 29 },
  { 2147483647u, 0x00000003, 0x00000007, 30 },
  { 4294967291u, 0x00000006, 0x00000008, 31 },
};

/* Slot arrays above this many slots (1 MiB of 8-byte pointers) are
   replaced, not cleared, by htab_empty.  */
static const size_t htab_empty_shrink_limit = 131072;

/* Size requested for the fresh slot array of an emptied large table.  */
static const size_t htab_empty_new_request = 128;

unsigned int
higher_prime_index (unsigned long n)
{
  unsigned int low = 0;
  unsigned int high = HTAB_N_PRIMES;

  while (low != high)
    {
      unsigned int mid = low + (high - low) / 2;
      if (n > prime_tab[mid].prime)
        low = mid + 1;
      else
        high = mid;
    }

  if (low == HTAB_N_PRIMES)
    {
      fprintf (stderr, "Cannot find prime bigger than %lu\n", n);
      abort ();
    }
  return low;
}

/* Probing in the table's own slot array.  */

static inline hashval_t
table_mod (htab_t htab, hashval_t hash)
{
  return htab_mod (hash, htab->size_prime_index);
}

static inline hashval_t
table_step (htab_t htab, hashval_t hash)
{
  return htab_probe_step (hash, htab->size_prime_index);
}

/* Allocation and release of slot arrays through whichever allocator the
   table was given.  */

static void **
alloc_slots (htab_t htab, size_t count)
{
  if (htab->alloc_with_arg_f != NULL)
    return (void **) htab->alloc_with_arg_f (htab->alloc_arg, count,
                                             sizeof (void *));
  if (htab->alloc_f != NULL)
    return (void **) htab->alloc_f (count, sizeof (void *));
  return NULL;
}

static void
free_block (htab_t htab, void *block)
{
  if (htab->free_f != NULL)
    htab->free_f (block);
  else if (htab->free_with_arg_f != NULL)
    htab->free_with_arg_f (htab->alloc_arg, block);
}

static inline int
is_live (const void *entry)
{
  return entry != HTAB_EMPTY_ENTRY && entry != HTAB_DELETED_ENTRY;
}

/* ---- Creation and destruction ---- */

/* Fills in a newly obtained table record: the slot array ENTRIES of the
   prime of row INDEX, the call-backs, zero counts and no allocator; the
   creating routine then installs its own allocator pair.  */
static void
init_table (htab_t result, void **entries, unsigned int index,
            htab_hash hash_f, htab_eq eq_f, htab_del del_f)
{
  result->hash_f = hash_f;
  result->eq_f = eq_f;
  result->del_f = del_f;
  result->entries = entries;
  result->size = prime_tab[index].prime;
  result->size_prime_index = index;
  result->n_elements = 0;
  result->n_deleted = 0;
  result->searches = 0;
  result->collisions = 0;
  result->alloc_f = NULL;
  result->free_f = NULL;
  result->alloc_arg = NULL;
  result->alloc_with_arg_f = NULL;
  result->free_with_arg_f = NULL;
}

htab_t
htab_create_typed_alloc (size_t size, htab_hash hash_f, htab_eq eq_f,
                         htab_del del_f, htab_alloc alloc_tab_f,
                         htab_alloc alloc_f, htab_free free_f)
{
  unsigned int index = higher_prime_index (size);

  htab_t result = (htab_t) alloc_tab_f (1, sizeof (struct htab));
  if (result == NULL)
    return NULL;
  void **entries = (void **) alloc_f (prime_tab[index].prime, sizeof (void *));
  if (entries == NULL)
    {
      if (free_f != NULL)
        free_f (result);
      return NULL;
    }
  init_table (result, entries, index, hash_f, eq_f, del_f);
  result->alloc_f = alloc_f;
  result->free_f = free_f;
  return result;
}

htab_t
htab_create_alloc (size_t size, htab_hash hash_f, htab_eq eq_f,
                   htab_del del_f, htab_alloc alloc_f, htab_free free_f)
{
  return htab_create_typed_alloc (size, hash_f, eq_f, del_f, alloc_f,
                                  alloc_f, free_f);
}

htab_t
htab_create_alloc_ex (size_t size, htab_hash hash_f, htab_eq eq_f,
                      htab_del del_f, void *alloc_arg,
                      htab_alloc_with_arg alloc_f,
                      htab_free_with_arg free_f)
{
  unsigned int index = higher_prime_index (size);

  htab_t result = (htab_t) alloc_f (alloc_arg, 1, sizeof (struct htab));
  if (result == NULL)
    return NULL;
  void **entries = (void **) alloc_f (alloc_arg, prime_tab[index].prime,
                                      sizeof (void *));
  if (entries == NULL)
    {
      if (free_f != NULL)
        free_f (alloc_arg, result);
      return NULL;
    }
  init_table (result, entries, index, hash_f, eq_f, del_f);
  result->alloc_arg = alloc_arg;
  result->alloc_with_arg_f = alloc_f;
  result->free_with_arg_f = free_f;
  return result;
}

htab_t
htab_create (size_t size, htab_hash hash_f, htab_eq eq_f, htab_del del_f)
{
  return htab_create_typed_alloc (size, hash_f, eq_f, del_f, xcalloc,
                                  xcalloc, free);
}

htab_t
htab_try_create (size_t size, htab_hash hash_f, htab_eq eq_f,
                 htab_del del_f)
{
  return htab_create_typed_alloc (size, hash_f, eq_f, del_f, calloc, calloc,
                                  free);
}

void
htab_set_functions_ex (htab_t htab, htab_hash hash_f, htab_eq eq_f,
                       htab_del del_f, void *alloc_arg,
                       htab_alloc_with_arg alloc_f,
                       htab_free_with_arg free_f)
{
  htab->hash_f = hash_f;
  htab->eq_f = eq_f;
  htab->del_f = del_f;
  htab->alloc_arg = alloc_arg;
  htab->alloc_with_arg_f = alloc_f;
  htab->free_with_arg_f = free_f;
}

/* Calls the deletion call-back on every live entry, last slot first.  */
static void
delete_entries (htab_t htab)
{
  if (htab->del_f == NULL)
    return;
  for (size_t i = htab->size; i-- > 0;)
    if (is_live (htab->entries[i]))
      htab->del_f (htab->entries[i]);
}

void
htab_delete (htab_t htab)
{
  delete_entries (htab);
  free_block (htab, htab->entries);
  free_block (htab, htab);
}

void
htab_empty (htab_t htab)
{
  delete_entries (htab);

  if (htab->size > htab_empty_shrink_limit)
    {
      /* A large array is replaced by a small one.  When the small one
         cannot be had, the old array is kept and cleared below: the table
         stays usable and no entry survives.  */
      unsigned int index = higher_prime_index (htab_empty_new_request);
      size_t new_size = prime_tab[index].prime;
      void **fresh = alloc_slots (htab, new_size);
      if (fresh != NULL)
        {
          free_block (htab, htab->entries);
          htab->entries = fresh;
          htab->size = new_size;
          htab->size_prime_index = index;
          htab->n_elements = 0;
          htab->n_deleted = 0;
          return;
        }
    }

  memset (htab->entries, 0, htab->size * sizeof (void *));
  htab->n_elements = 0;
  htab->n_deleted = 0;
}

/* ---- Rebuilding ---- */

/* The first empty slot of HASH's probe sequence in a table that holds no
   deleted markers (a fresh array during a rebuild).  */
static void **
find_empty_slot_for_expand (htab_t htab, hashval_t hash)
{
  hashval_t index = table_mod (htab, hash);
  size_t size = htab->size;
  void **slot = htab->entries + index;

  if (*slot == HTAB_EMPTY_ENTRY)
    return slot;
  if (*slot == HTAB_DELETED_ENTRY)
    abort ();

  hashval_t step = table_step (htab, hash);
  for (;;)
    {
      index += step;
      if (index >= size)
        index -= size;
      slot = htab->entries + index;
      if (*slot == HTAB_EMPTY_ENTRY)
        return slot;
      if (*slot == HTAB_DELETED_ENTRY)
        abort ();
    }
}

/* How many slots ahead a rebuild prefetches the entries it will hash.  */
static const size_t expand_prefetch_distance = 16;

/* Rebuilds the table into a fresh array sized for its live entries,
   dropping deleted markers.  Returns 0 and leaves the table unchanged when
   the new array cannot be allocated.  */
static int
htab_expand (htab_t htab)
{
  void **old_entries = htab->entries;
  size_t old_size = htab->size;
  size_t live = htab->n_elements - htab->n_deleted;
  unsigned int new_index = htab->size_prime_index;
  size_t new_size = old_size;

  if (live * 2 > old_size || (live * 8 < old_size && old_size > 32))
    {
      new_index = higher_prime_index (live * 2);
      new_size = prime_tab[new_index].prime;
    }

  void **fresh = alloc_slots (htab, new_size);
  if (fresh == NULL)
    return 0;

  htab->entries = fresh;
  htab->size = new_size;
  htab->size_prime_index = new_index;
  htab->n_elements = live;
  htab->n_deleted = 0;

  for (size_t i = 0; i < old_size; i++)
    {
      /* Entries are hashed again from their own memory, which lies
         anywhere: ask for it a few entries ahead.  */
      if (i + expand_prefetch_distance < old_size
          && is_live (old_entries[i + expand_prefetch_distance]))
        __builtin_prefetch (old_entries[i + expand_prefetch_distance]);
      void *entry = old_entries[i];
      if (is_live (entry))
        *find_empty_slot_for_expand (htab, htab->hash_f (entry)) = entry;
    }

  free_block (htab, old_entries);
  return 1;
}

/* ---- Lookup, insertion and removal ---- */

void *
htab_find_with_hash (htab_t htab, const void *key, hashval_t hash)
{
  size_t size = htab->size;
  hashval_t index = table_mod (htab, hash);

  htab->searches++;
  void *entry = htab->entries[index];
  if (entry == HTAB_EMPTY_ENTRY
      || (entry != HTAB_DELETED_ENTRY && htab->eq_f (entry, key)))
    return entry;

  hashval_t step = table_step (htab, hash);
  for (;;)
    {
      htab->collisions++;
      index += step;
      if (index >= size)
        index -= size;
      entry = htab->entries[index];
      if (entry == HTAB_EMPTY_ENTRY
          || (entry != HTAB_DELETED_ENTRY && htab->eq_f (entry, key)))
        return entry;
    }
}

void *
htab_find (htab_t htab, const void *key)
{
  return htab_find_with_hash (htab, key, htab->hash_f (key));
}

void **
htab_find_slot_with_hash (htab_t htab, const void *key, hashval_t hash,
                          enum insert_option insert)
{
  if (insert == INSERT && htab->size * 3 <= htab->n_elements * 4)
    if (!htab_expand (htab))
      return NULL;

  size_t size = htab->size;
  hashval_t index = table_mod (htab, hash);
  void **first_deleted_slot = NULL;

  htab->searches++;
  void *entry = htab->entries[index];
  if (entry == HTAB_EMPTY_ENTRY)
    goto empty_entry;
  else if (entry == HTAB_DELETED_ENTRY)
    first_deleted_slot = &htab->entries[index];
  else if (htab->eq_f (entry, key))
    return &htab->entries[index];

  {
    hashval_t step = table_step (htab, hash);
    for (;;)
      {
        htab->collisions++;
        index += step;
        if (index >= size)
          index -= size;
        entry = htab->entries[index];
        if (entry == HTAB_EMPTY_ENTRY)
          goto empty_entry;
        else if (entry == HTAB_DELETED_ENTRY)
          {
            if (first_deleted_slot == NULL)
              first_deleted_slot = &htab->entries[index];
          }
        else if (htab->eq_f (entry, key))
          return &htab->entries[index];
      }
  }

empty_entry:
  if (insert == NO_INSERT)
    return NULL;
  if (first_deleted_slot != NULL)
    {
      /* The new entry takes the first deleted slot on its path.  */
      htab->n_deleted--;
      *first_deleted_slot = HTAB_EMPTY_ENTRY;
      return first_deleted_slot;
    }
  htab->n_elements++;
  return &htab->entries[index];
}

void **
htab_find_slot (htab_t htab, const void *key, enum insert_option insert)
{
  return htab_find_slot_with_hash (htab, key, htab->hash_f (key), insert);
}

void
htab_remove_elt_with_hash (htab_t htab, const void *key, hashval_t hash)
{
  void **slot = htab_find_slot_with_hash (htab, key, hash, NO_INSERT);
  if (slot == NULL)
    return;
  if (htab->del_f != NULL)
    htab->del_f (*slot);
  *slot = HTAB_DELETED_ENTRY;
  htab->n_deleted++;
}

void
htab_remove_elt (htab_t htab, const void *key)
{
  htab_remove_elt_with_hash (htab, key, htab->hash_f (key));
}

void
htab_clear_slot (htab_t htab, void **slot)
{
  /* Compare addresses as integers: SLOT may point anywhere.  */
  uintptr_t first = (uintptr_t) htab->entries;
  uintptr_t end = (uintptr_t) (htab->entries + htab->size);
  uintptr_t at = (uintptr_t) slot;
  if (at < first || at >= end || (at - first) % sizeof (void *) != 0
      || !is_live (*slot))
    abort ();

  if (htab->del_f != NULL)
    htab->del_f (*slot);
  *slot = HTAB_DELETED_ENTRY;
  htab->n_deleted++;
}

/* ---- Traversal and queries ---- */

void
htab_traverse_noresize (htab_t htab, htab_trav callback, void *info)
{
  void **slot = htab->entries;
  void **limit = slot + htab->size;

  for (; slot < limit; slot++)
    if (is_live (*slot) && !callback (slot, info))
      break;
}

void
htab_traverse (htab_t htab, htab_trav callback, void *info)
{
  size_t live = htab_elements (htab);
  /* A failed shrink only costs speed: traverse the table as it is.  */
  if (htab->size > 32 && live * 8 < htab->size)
    htab_expand (htab);
  htab_traverse_noresize (htab, callback, info);
}

size_t
htab_size (htab_t htab)
{
  return htab->size;
}

size_t
htab_elements (htab_t htab)
{
  return htab->n_elements - htab->n_deleted;
}

double
htab_collisions (htab_t htab)
{
  if (htab->searches == 0)
    return 0.0;
  return (double) htab->collisions / (double) htab->searches;
}

/* ---- Hash functions ---- */

hashval_t
htab_hash_string (const void *p)
{
  const unsigned char *str = (const unsigned char *) p;
  hashval_t r = 0;
  unsigned char c;

  while ((c = *str++) != 0)
    r = r * 67 + c - 113;
  return r;
}

/* Four bytes at P as a little-endian word.  */
static inline hashval_t
load_le32 (const unsigned char *p)
{
  return (hashval_t) p[0] | ((hashval_t) p[1] << 8)
         | ((hashval_t) p[2] << 16) | ((hashval_t) p[3] << 24);
}

hashval_t
iterative_hash (const void *k_in, size_t length, hashval_t initval)
{
  const unsigned char *k = (const unsigned char *) k_in;
  hashval_t a = 0x9e3779b9;
  hashval_t b = 0x9e3779b9;
  hashval_t c = initval;
  size_t len = length;

  while (len >= 12)
    {
      a += load_le32 (k);
      b += load_le32 (k + 4);
      c += load_le32 (k + 8);
      iterative_hash_mix (a, b, c);
      k += 12;
      len -= 12;
    }

  /* The lowest byte of C is taken by the length.  */
  c += (hashval_t) length;
  switch (len)
    {
    case 11: c += (hashval_t) k[10] << 24; [[fallthrough]];
    case 10: c += (hashval_t) k[9] << 16; [[fallthrough]];
    case 9:  c += (hashval_t) k[8] << 8; [[fallthrough]];
    case 8:  b += (hashval_t) k[7] << 24; [[fallthrough]];
    case 7:  b += (hashval_t) k[6] << 16; [[fallthrough]];
    case 6:  b += (hashval_t) k[5] << 8; [[fallthrough]];
    case 5:  b += k[4]; [[fallthrough]];
    case 4:  a += (hashval_t) k[3] << 24; [[fallthrough]];
    case 3:  a += (hashval_t) k[2] << 16; [[fallthrough]];
    case 2:  a += (hashval_t) k[1] << 8; [[fallthrough]];
    case 1:  a += k[0];
      break;
    default:
      break;
    }
  iterative_hash_mix (a, b, c);
  return c;
}

static hashval_t
hash_pointer (const void *p)
{
  uint64_t v = (uint64_t) (uintptr_t) p;
  hashval_t a = 0x9e3779b9 + (hashval_t) (v >> 32);
  hashval_t b = 0x9e3779b9 + (hashval_t) v;
  hashval_t c = 0x42135234;
  iterative_hash_mix (a, b, c);
  return c;
}

static int
eq_pointer (const void *p1, const void *p2)
{
  return p1 == p2;
}

htab_hash htab_hash_pointer = hash_pointer;
htab_eq htab_eq_pointer = eq_pointer;
