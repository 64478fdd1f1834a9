/* Prime sizes and statistics of the support layer's hash tables.  */

#include "hash-table.h"

#include <stdio.h>
#include <stdlib.h>

#include "mem-stats.h"

unsigned int
hash_table_higher_prime_index (unsigned long n)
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
  /* Past the largest prime there is no row to return.  */
  if (low >= HTAB_N_PRIMES)
    {
      fprintf (stderr, "Cannot find prime bigger than %lu\n", n);
      abort ();
    }
  return low;
}

mem_alloc_description<mem_usage> &
hash_table_usage ()
{
  static mem_alloc_description<mem_usage> usage;
  return usage;
}

void
dump_hash_table_loc_statistics ()
{
  /* Hash tables record nothing while statistics gathering is off.  */
}
