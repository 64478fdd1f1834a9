/* The identifier table: open addressing over a power-of-two slot array,
   double hashing with an odd step, growth at three quarters load.  */

#include <stdio.h>
#include <string.h>

#include "symtab.h"
#include "diagnostic-core.h"
#include "libquarn.h"

/* The identifier hash of LEN bytes at STR: the same value the lexer
   computes while it scans.  */
unsigned int
ht_calc_hash (const unsigned char *str, size_t len)
{
  size_t n = len;
  unsigned int r = 0;

  // The sum wraps modulo 2**32, and HT_HASHSTEP is shared with the scanning lexer, so both must
  // change together or equal names would hash differently. For "a" (97) the step gives 97 - 113 =
  // -16, and adding the length 1 leaves -15, stored as 4294967281.
  while (n--)
    r = HT_HASHSTEP (r, *str++);
  return HT_HASHFINISH (r, (unsigned int) len);
}

struct ht *
ht_create (unsigned int order)
{
  unsigned int nslots = 1U << order;
  // The zeroed record leaves alloc_node null, so the caller must set it before the first
  // insertion. A null alloc_subobject means that spellings go to the stack.
  struct ht *table = (struct ht *) xcalloc (1, sizeof (struct ht));

  /* Spellings are packed byte after byte: alignment 1.  */
  _obstack_begin (&table->stack, 0, 1, xmalloc, free);
  table->entries = (hashnode *) xcalloc (nslots, sizeof (hashnode));
  table->entries_owned = true;
  table->nslots = nslots;
  return table;
}

void
ht_destroy (struct ht *table)
{
  // A null object releases every chunk of the stack; this comes before the table is freed because
  // the obstack is a member of it.
  _obstack_free (&table->stack, NULL);
  if (table->entries_owned)
    free (table->entries);
  free (table);
}

hashnode
ht_lookup (struct ht *table, const unsigned char *str, size_t len,
	   enum ht_lookup_option insert)
{
  return ht_lookup_with_hash (table, str, len, ht_calc_hash (str, len),
			      insert);
}

/* Doubles the slot array, placing every node by its stored hash.  */
static void
ht_expand (struct ht *table)
{
  unsigned int size = table->nslots * 2;
  hashnode *nentries = (hashnode *) xcalloc (size, sizeof (hashnode));
  unsigned int sizemask = size - 1;

  // Deleted markers are dropped here. No spellings are compared, since the nodes are already
  // distinct, but the probe sequence must be the one ht_lookup_with_hash follows, or moved nodes
  // would not be found.
  for (unsigned int i = 0; i < table->nslots; i++)
    {
      hashnode node = table->entries[i];
      if (node == NULL || node == HT_DELETED)
	continue;
      unsigned int index = node->hash_value & sizemask;
      if (nentries[index])
	{
	  unsigned int hash2 = ((node->hash_value * 17) & sizemask) | 1;
	  do
	    index = (index + hash2) & sizemask;
	  while (nentries[index]);
	}
      nentries[index] = node;
    }

  if (table->entries_owned)
    free (table->entries);
  table->entries_owned = true;
  table->entries = nentries;
  table->nslots = size;
}

hashnode
ht_lookup_with_hash (struct ht *table, const unsigned char *str, size_t len,
		     unsigned int hash, enum ht_lookup_option insert)
{
  unsigned int sizemask = table->nslots - 1;
  unsigned int index = hash & sizemask;
  // An index equal to nslots names no slot and so means that no deleted slot has been met yet.
  unsigned int deleted_index = table->nslots;
  hashnode node;

  table->searches++;

  node = table->entries[index];
  if (node != NULL)
    {
      if (node == HT_DELETED)
	deleted_index = index;
      else if (node->hash_value == hash && node->len == len
	       && ht_same_spelling (node->str, str, len))
	return node;

      // An odd step shares no factor with the power-of-two size, so the probe reaches every slot.
      // With 16 slots and hash 5 the step is (85 & 15) | 1 = 5, giving slots 5, 10, 15, 4 and so
      // on. The loop ends because the load limit keeps some slots null.
      unsigned int hash2 = ((hash * 17) & sizemask) | 1;
      for (;;)
	{
	  table->collisions++;
	  index = (index + hash2) & sizemask;
	  node = table->entries[index];
	  if (node == NULL)
	    break;
	  if (node == HT_DELETED)
	    {
	      if (deleted_index == table->nslots)
		deleted_index = index;
	    }
	  else if (node->hash_value == hash && node->len == len
		   && ht_same_spelling (node->str, str, len))
	    return node;
	}
    }

  if (insert == HT_NO_INSERT)
    return NULL;

  // The first deleted slot on the path is reused, but only after a null slot has shown that the
  // name is absent; stopping at the marker could enter a name twice.
  if (deleted_index != table->nslots)
    index = deleted_index;

  node = (*table->alloc_node) (table);
  table->entries[index] = node;

  node->len = (unsigned int) len;
  node->hash_value = hash;
  if (table->alloc_subobject)
    {
      unsigned char *chars = (unsigned char *) table->alloc_subobject (len + 1);
      memcpy (chars, str, len);
      chars[len] = '\0';
      node->str = chars;
    }
  else
    node->str = (const unsigned char *) obstack_take_copy0 (&table->stack,
							    str, len);

  // With 16 slots the twelfth insertion triggers growth (48 >= 48). Only the slot array is
  // replaced, so the node returned below stays valid.
  if (++table->nelements * 4 >= table->nslots * 3)
    ht_expand (table);

  return node;
}

void
ht_forall (struct ht *table, ht_cb cb, const void *v)
{
  for (unsigned int i = 0; i < table->nslots; i++)
    {
      hashnode node = table->entries[i];
      // A zero result from the call-back stops the walk.
      if (node && node != HT_DELETED)
	if ((*cb) (table->pfile, node, v) == 0)
	  break;
    }
}

void
ht_purge (struct ht *table, ht_cb cb, const void *v)
{
  for (unsigned int i = 0; i < table->nslots; i++)
    {
      hashnode node = table->entries[i];
      // A non-zero result deletes the node here, unlike in ht_forall. The marker keeps probe paths
      // that run through this slot intact, where a null would hide names placed further along. The
      // element count is not lowered, so marked slots still count towards the load.
      if (node && node != HT_DELETED)
	if ((*cb) (table->pfile, node, v))
	  table->entries[i] = HT_DELETED;
    }
}

void
ht_load (struct ht *ht, hashnode *entries, unsigned int nslots,
	 unsigned int nelements, bool own)
{
  if (ht->entries_owned)
    free (ht->entries);
  // NSLOTS must be a power of two, as lookups mask with NSLOTS - 1, and the array needs a null
  // slot to end a failed probe. If OWN is true the array is later passed to free.
  ht->entries = entries;
  ht->nslots = nslots;
  ht->nelements = nelements;
  ht->entries_owned = own;
}

/* Square root by Newton's iteration; converges from any positive
   start, also for values below 1, where the first step overshoots
   downwards and the difference turns negative: the loop therefore runs
   on the size of the step, not its sign.  */
static double
approx_sqrt (double x)
{
  double s, d;

  if (x < 0)
    fancy_abort (__FILE__, __LINE__, __func__);
  if (x == 0)
    return 0;

  // For x = 4 the estimates run 4, 2.5, 2.05 and then about 2.0006. Zero was handled above because
  // it would divide by zero here.
  s = x;
  do
    {
      d = (s * s - x) / (2 * s);
      s -= d;
    }
  while (d > 0.0001 || d < -0.0001);

  return s;
}

/* Scaling of a byte count for the report.  */
#define SCALE(x) ((unsigned long) ((x) < 1024 * 10				\
				   ? (x)					\
				   : ((x) < 1024 * 1024 * 10			\
				      ? (x) / 1024				\
				      : (x) / (1024 * 1024))))
// The limits must match those of SCALE so that number and unit agree: 10239 prints unscaled, 10240
// prints as 10k.
#define LABEL(x) ((x) < 1024 * 10 ? ' ' : ((x) < 1024 * 1024 * 10 ? 'k' : 'M'))

void
ht_dump_statistics (struct ht *table)
{
  size_t nelts, nids, overhead, headers;
  size_t total_bytes, longest, deleted = 0;
  double sum_of_squares, exp_len, exp_len2, exp2_len;

  total_bytes = longest = sum_of_squares = nids = 0;
  for (unsigned int i = 0; i < table->nslots; i++)
    {
      hashnode node = table->entries[i];
      if (node == HT_DELETED)
	deleted++;
      else if (node)
	{
	  size_t n = node->len;

	  total_bytes += n;
	  sum_of_squares += (double) n * n;
	  if (n > longest)
	    longest = n;
	  nids++;
	}
    }

  // This counts insertions, including nodes purged since, while nids counts the nodes found in the
  // slots; the two differ after a purge.
  nelts = table->nelements;
  headers = table->nslots * sizeof (hashnode);

  fprintf (stderr, "\nString pool\n%-32s%lu\n", "entries:",
	   (unsigned long) nelts);
  fprintf (stderr, "%-32s%lu (%.2f%%)\n", "identifiers:",
	   (unsigned long) nids, nids * 100.0 / nelts);
  fprintf (stderr, "%-32s%lu\n", "slots:", (unsigned long) table->nslots);
  fprintf (stderr, "%-32s%lu\n", "deleted:", (unsigned long) deleted);

  if (table->alloc_subobject)
    fprintf (stderr, "%-32s%lu%c\n", "QGC bytes:", SCALE (total_bytes),
	     LABEL (total_bytes));
  else
    {
      // The overhead takes in terminating NULs, unused chunk space and the spellings of purged
      // nodes, as total_bytes covers only nodes still in the table.
      overhead = _obstack_memory_used (&table->stack) - total_bytes;
      fprintf (stderr, "%-32s%lu%c (%lu%c overhead)\n", "obstack bytes:",
	       SCALE (total_bytes), LABEL (total_bytes), SCALE (overhead),
	       LABEL (overhead));
    }
  fprintf (stderr, "%-32s%lu%c\n", "table size:", SCALE (headers),
	   LABEL (headers));

  exp_len = (double) total_bytes / (double) nelts;
  exp2_len = exp_len * exp_len;
  exp_len2 = (double) sum_of_squares / (double) nelts;

  fprintf (stderr, "%-32s%.4f\n", "coll/search:",
	   (double) table->collisions / (double) table->searches);
  fprintf (stderr, "%-32s%.4f\n", "ins/search:",
	   (double) nelts / (double) table->searches);
  // The variance is the mean of the squares less the square of the mean: lengths 2 and 4 give 10 -
  // 9 = 1.
  double variance = exp_len2 - exp2_len;
  /* With no insertions the ratios are not numbers; print them as the
     C library prints a not-a-number rather than stopping.  Rounding
     may leave a tiny negative variance for equal lengths.  */
  double dev;
  // Only a not-a-number differs from itself. A variance of -1e-9 or lower is passed on unchanged
  // and makes approx_sqrt call fancy_abort.
  if (variance != variance)
    dev = variance;
  else
    dev = approx_sqrt (variance < 0 && variance > -1e-9 ? 0 : variance);
  fprintf (stderr, "%-32s%.2f bytes (+/- %.2f)\n", "avg. entry:", exp_len,
	   dev);
  fprintf (stderr, "%-32s%lu\n", "longest entry:", (unsigned long) longest);
}
