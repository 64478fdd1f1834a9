/* Vector growth, bounds failures and the vector statistics.  */

#include "vec.h"

#include <stdio.h>
#include <stdlib.h>

#include "mem-stats.h"

// Decides how many slots vector storage gets, ends the process on impossible sizes or indexes, and
// keeps usage figures. Growth goes through calculate_allocation, which checks the total against
// the 31-bit limit before calculate_allocation_1 applies the geometric step. The accounting
// routines share vec_mem_desc, which they address by storage pointer, and dump_vec_loc_statistics
// prints it.
vnull vNULL;

/* The vector statistics.  Constructed before main (three empty maps) and
   destroyed at exit.  */
mem_alloc_description<vec_usage> vec_mem_desc;

// With DESIRED 11, ALLOC 10 gives 20; with DESIRED 17, ALLOC 16 gives 24; with DESIRED 100, ALLOC
// 16 gives 100.
unsigned
vec_prefix::calculate_allocation_1 (unsigned alloc, unsigned desired)
{
  uint64_t grown;
  if (alloc == 0)
    grown = 4;
  else if (alloc < 16)
    grown = (uint64_t) alloc * 2;
  else
    grown = (uint64_t) alloc * 3 / 2;
  /* The header holds 31 bits: growth stops there rather than wrap.  */
  if (grown > max_alloc)
    grown = max_alloc;
  // This comes after the cap, so DESIRED must already be within max_alloc, as calculate_allocation
  // ensures.
  if (grown < desired)
    grown = desired;
  return (unsigned) grown;
}

void
vec_prefix::allocation_failed (uint64_t count, size_t elt_size, size_t header)
{
  // SIZE_MAX is reported when the true byte count does not fit; the division tests that without
  // overflowing.
  size_t bytes = SIZE_MAX;
  if (elt_size == 0 || count <= (SIZE_MAX - header) / elt_size)
    bytes = header + (size_t) count * elt_size;
  xmalloc_failed (bytes);
}

unsigned
vec_prefix::calculate_allocation (const vec_prefix *pfx, unsigned reserve,
                                  bool exact, size_t elt_size)
{
  // Added in 64 bits, so the sum cannot wrap and slip past the limit check.
  uint64_t needed = (uint64_t) (pfx ? pfx->m_num : 0) + reserve;
  if (needed > max_alloc)
    allocation_failed (needed, elt_size, sizeof (vec_prefix));
  // First storage: reserving 1 gives 4 slots, or just 1 with EXACT.
  if (pfx == nullptr)
    return exact ? reserve : (reserve > 4 ? reserve : 4);
  if (exact)
    return (unsigned) needed;
  return calculate_allocation_1 (pfx->m_alloc, (unsigned) needed);
}

void
vec_bounds_failed ()
{
  abort ();
}

void
vec_prefix::register_overhead (void *ptr, size_t elements, size_t elt_size)
{
  vec_mem_desc.register_descriptor (ptr, VEC_ORIGIN, false, nullptr, 0,
                                    nullptr);
  vec_usage *usage
    = vec_mem_desc.register_instance_overhead (elements * elt_size, ptr);
  usage->m_element_size = elt_size;
  usage->m_items += elements;
  if (usage->m_items_peak < usage->m_items)
    usage->m_items_peak = usage->m_items;
}

void
vec_prefix::release_overhead (void *ptr, size_t size, size_t elements,
                              bool in_dtor)
{
  // Storage without a descriptor gets one before its release is recorded.
  if (!vec_mem_desc.contains_descriptor_for_instance (ptr))
    vec_mem_desc.register_descriptor (ptr, VEC_ORIGIN, false, nullptr, 0,
                                      nullptr);
  vec_usage *usage = vec_mem_desc.release_instance_overhead (ptr, size, in_dtor);
  usage->m_items -= elements;
}

void
dump_vec_loc_statistics ()
{
  fprintf (stderr, "\n");
  unsigned length;
  mem_list_entry *list = vec_mem_desc.get_list (VEC_ORIGIN, &length);
  vec_usage total = vec_mem_desc.get_sum (VEC_ORIGIN);

  print_dash_line ();
  vec_usage::dump_header ("Heap vectors");
  print_dash_line ();
  /* Largest last.  */
  for (unsigned i = length; i-- > 0;)
    static_cast<const vec_usage *> (list[i].second)->dump (list[i].first, total);
  print_dash_line ();
  vec_usage::dump_header ("Heap vectors");
  print_dash_line ();
  total.dump_footer ();
  print_dash_line ();
  // The array from get_list is freed here, after its last use.
  free (list);
  fprintf (stderr, "\n");
}
