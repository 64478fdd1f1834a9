/* Prime sizes and statistics of the support layer's hash tables.  */

#include "hash-table.h"

#include <stdio.h>
#include <stdlib.h>

#include "mem-stats.h"

/* The same search as the utility library's tables: the index of the
   least tabulated prime not below N; aborts past the largest one.  */
unsigned int
hash_table_higher_prime_index (unsigned long n)
{
  return higher_prime_index (n);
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
