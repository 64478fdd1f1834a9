/* The identifier table: an open-addressing hash table that interns every
   identifier spelling once and hands out one node per spelling.  It knows
   nothing of the preprocessor beyond a back pointer to the reader, which
   it passes to the walk call-backs.  */

#ifndef DROM_SYMTAB_H
#define DROM_SYMTAB_H

#include <stddef.h>
#include <stdint.h>

#include "ht-identifier.h"
#include "obstack.h"

struct cpp_reader;

#define HT_LEN(NODE) ((NODE)->len)
#define HT_STR(NODE) ((NODE)->str)

typedef struct ht_identifier ht_identifier;
typedef struct ht_identifier *hashnode;

enum ht_lookup_option
{
  HT_NO_INSERT = 0,
  HT_ALLOC
};

/* One identifier table.  */
struct ht
{
  /* Copied spellings when no alloc_subobject is set; packed without
     alignment.  */
  struct obstack stack;

  /* The slots: null (empty), HT_DELETED, or a node.  */
  hashnode *entries;
  /* Makes a new zeroed node whose head is an ht_identifier.  */
  hashnode (*alloc_node) (struct ht *);
  /* When set, spellings are copied into memory from this allocator.  */
  void *(*alloc_subobject) (size_t);

  unsigned int nslots;
  /* Insertions since creation or the last ht_load.  */
  unsigned int nelements;

  /* Passed to the ht_forall and ht_purge call-backs.  */
  struct cpp_reader *pfile;

  unsigned int searches;
  unsigned int collisions;

  /* The table frees ENTRIES when it replaces or destroys them.  */
  bool entries_owned;
};

typedef struct ht cpp_hash_table;

/* The marker of a deleted slot: neither null nor a node.  */
#define HT_DELETED ((hashnode) -1)

/* Call-back of ht_forall and ht_purge.  */
typedef int (*ht_cb) (struct cpp_reader *, hashnode, const void *);

/* A zeroed table of 2**ORDER slots.  */
extern struct ht *ht_create (unsigned int order);
/* Frees the spellings on the table's stack, the slot array if owned and
   the table; nodes are left to whoever allocated them.  */
extern void ht_destroy (struct ht *);

/* The identifier hash of LEN bytes at STR.  */
extern unsigned int ht_calc_hash (const unsigned char *str, size_t len);

extern hashnode ht_lookup (struct ht *, const unsigned char *str, size_t len,
			   enum ht_lookup_option);
extern hashnode ht_lookup_with_hash (struct ht *, const unsigned char *str,
				     size_t len, unsigned int hash,
				     enum ht_lookup_option);

/* Whether the LEN bytes at A and at B are equal.  Names are short, and a
   probe compares only when the hash and the length already agree, so
   the bytes are nearly always equal: an inline word compare beats a
   call into the C library.  */
inline __attribute__ ((always_inline)) bool
ht_same_spelling (const unsigned char *a, const unsigned char *b, size_t len)
{
  if (len > 8)
    {
      while (len > 16)
	{
	  uint64_t x, y;
	  __builtin_memcpy (&x, a, 8);
	  __builtin_memcpy (&y, b, 8);
	  if (x != y)
	    return false;
	  a += 8;
	  b += 8;
	  len -= 8;
	}
      /* Two words that may overlap cover 9 to 16 bytes.  */
      uint64_t x1, y1, x2, y2;
      __builtin_memcpy (&x1, a, 8);
      __builtin_memcpy (&y1, b, 8);
      __builtin_memcpy (&x2, a + len - 8, 8);
      __builtin_memcpy (&y2, b + len - 8, 8);
      return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    }
  if (len >= 4)
    {
      /* And two smaller ones 4 to 8 bytes.  */
      uint32_t x1, y1, x2, y2;
      __builtin_memcpy (&x1, a, 4);
      __builtin_memcpy (&y1, b, 4);
      __builtin_memcpy (&x2, a + len - 4, 4);
      __builtin_memcpy (&y2, b + len - 4, 4);
      return ((x1 ^ y1) | (x2 ^ y2)) == 0;
    }
  if (len == 0)
    return true;
  /* One to three bytes: the first, the middle and the last.  */
  return ((a[0] ^ b[0]) | (a[len / 2] ^ b[len / 2])
	  | (a[len - 1] ^ b[len - 1])) == 0;
}

/* ht_lookup_with_hash with HT_ALLOC, the common case inline: a name
   already in the table and found in the first slot its hash names.  */
inline __attribute__ ((always_inline)) hashnode
ht_lookup_alloc_inline (struct ht *table, const unsigned char *str,
			size_t len, unsigned int hash)
{
  hashnode node = table->entries[hash & (table->nslots - 1)];
  if (node != NULL && node != HT_DELETED && node->hash_value == hash
      && node->len == len && ht_same_spelling (node->str, str, len))
    {
      table->searches++;
      return node;
    }
  return ht_lookup_with_hash (table, str, len, hash, HT_ALLOC);
}

/* The incremental form of the identifier hash, for a lexer that hashes
   while it scans.  */
#define HT_HASHSTEP(r, c) ((r) * 67 + ((c) - 113))
#define HT_HASHFINISH(r, len) ((r) + (len))

extern void ht_forall (struct ht *, ht_cb, const void *);
extern void ht_purge (struct ht *, ht_cb, const void *);

/* Installs a slot array from outside (a saved image).  */
extern void ht_load (struct ht *ht, hashnode *entries, unsigned int nslots,
		     unsigned int nelements, bool own);

/* Prints the table report to standard error.  */
extern void ht_dump_statistics (struct ht *);

#endif /* DROM_SYMTAB_H */
