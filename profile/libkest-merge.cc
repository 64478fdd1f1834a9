/* The per-counter-kind merge routines.  Each folds the values handed out by
   the value source (kest_read_counter_mem) into a target counter array,
   multiplying them by the current weight where the kind's counts scale.
   Products and sums wrap modulo 2^64.  */

#include "libkest.h"

/* Wrapping arithmetic on counters.  */

static inline kest_type
wrap_add (kest_type a, kest_type b)
{
  return (kest_type) ((uint64_t) a + (uint64_t) b);
}

static inline kest_type
wrap_sub (kest_type a, kest_type b)
{
  return (kest_type) ((uint64_t) a - (uint64_t) b);
}

static inline kest_type
weighted (kest_type value, kest_unsigned_t weight)
{
  return (kest_type) ((uint64_t) value * (uint64_t) weight);
}

/* c[i] += v * w.  */

void
__kest_merge_add (kest_type *counters, kest_unsigned_t n)
{
  kest_unsigned_t w = kest_get_merge_weight ();
  for (kest_unsigned_t i = 0; i < n; i++)
    counters[i] = wrap_add (counters[i], weighted (kest_read_counter_mem (), w));
}

/* c[i] |= v; no weight.  */

void
__kest_merge_ior (kest_type *counters, kest_unsigned_t n)
{
  for (kest_unsigned_t i = 0; i < n; i++)
    counters[i] |= kest_read_counter_mem ();
}

/* The smallest non-zero value wins; no weight.  */

void
__kest_merge_time_profile (kest_type *counters, kest_unsigned_t n)
{
  for (kest_unsigned_t i = 0; i < n; i++)
    {
      kest_type v = kest_read_counter_mem ();
      if (v != 0 && (counters[i] == 0 || v < counters[i]))
	counters[i] = v;
    }
}

/* Triples {value, count, total}: equal values add their counts, different
   ones cancel, the larger count keeping its value.  */

void
__kest_merge_single (kest_type *counters, kest_unsigned_t n)
{
  kest_unsigned_t w = kest_get_merge_weight ();
  kest_unsigned_t triples = n / 3;
  for (kest_unsigned_t i = 0; i < triples; i++)
    {
      kest_type *t = counters + 3 * i;
      kest_type value = kest_read_counter_mem ();
      kest_type count = weighted (kest_read_counter_mem (), w);
      kest_type total = weighted (kest_read_counter_mem (), w);

      if (t[0] == value)
	t[1] = wrap_add (t[1], count);
      else if (t[1] < count)
	{
	  t[0] = value;
	  t[1] = wrap_sub (count, t[1]);
	}
      else
	t[1] = wrap_sub (t[1], count);
      t[2] = wrap_add (t[2], total);
    }
}

/* Groups of 9 {evictions, 4 pairs {target, count}}: the pairs of both sides
   are pooled (equal targets adding their counts), sorted by count, and the
   four largest kept.  The target keeps its own eviction count.  Only
   complete groups are merged.  */

void
__kest_merge_icall_topn (kest_type *counters, kest_unsigned_t n)
{
  kest_unsigned_t w = kest_get_merge_weight ();
  for (kest_unsigned_t g = 0; g < n && n - g >= 9; g += 9)
    {
      kest_type *group = counters + g;
      kest_type scratch[16];
      int pairs = 4;

      for (int j = 0; j < 8; j++)
	scratch[j] = group[1 + j];

      /* The source's eviction count is not used.  */
      kest_read_counter_mem ();

      for (int j = 0; j < 4; j++)
	{
	  kest_type id = kest_read_counter_mem ();
	  kest_type count = weighted (kest_read_counter_mem (), w);
	  int k;
	  for (k = 0; k < pairs; k++)
	    if (scratch[2 * k] == id)
	      {
		scratch[2 * k + 1] = wrap_add (scratch[2 * k + 1], count);
		break;
	      }
	  if (k == pairs)
	    {
	      scratch[2 * pairs] = id;
	      scratch[2 * pairs + 1] = count;
	      pairs++;
	    }
	}

      kest_sort_n_vals (scratch, 2 * pairs);
      for (int j = 0; j < 8; j++)
	group[1 + j] = scratch[j];
    }
}
