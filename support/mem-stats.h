/* Memory statistics: per source location, how much heap the vectors and
   hash tables made there hold, and a report of it.

   A descriptor (mem_alloc_description) maps each allocating location to
   its usage record, and each container instance to the usage record of
   its location, so that a container's storage can be accounted and later
   released.  Gathering is off in these programs (QEL_GATHER_STATISTICS
   in vec.h): only the vector descriptor's creation at start-up and its
   release at exit run.  */

#ifndef QEL_SUPPORT_MEM_STATS_H
#define QEL_SUPPORT_MEM_STATS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "hash-map.h"
#include "libquarn.h"
#include "sort.h"

/* What made an allocation.  */
enum mem_alloc_origin
{
  HASH_TABLE_ORIGIN,
  HASH_MAP_ORIGIN,
  HASH_SET_ORIGIN,
  VEC_ORIGIN,
  BITMAP_ORIGIN,
  QGC_ORIGIN,
  ALLOC_POOL_ORIGIN,
  MEM_ALLOC_ORIGIN_LENGTH
};

/* Width of the location column of the reports.  */
#define MEM_STATS_LOCATION_WIDTH 48

/* Scaling of report figures: below 10240 a value prints as it is with
   the unit " ", below 10 Mi divided by 1024 with "k", otherwise divided
   by 1024 * 1024 with "M".  */
inline unsigned long
mem_size_amount (size_t v)
{
  if (v < 10 * 1024)
    return (unsigned long) v;
  if (v < 10 * 1024 * 1024)
    return (unsigned long) (v / 1024);
  return (unsigned long) (v / (1024 * 1024));
}

inline char
mem_size_label (size_t v)
{
  if (v < 10 * 1024)
    return ' ';
  if (v < 10 * 1024 * 1024)
    return 'k';
  return 'M';
}

/* VALUE as a percentage of TOTAL; 0 when TOTAL is 0.  */
inline double
mem_percent (size_t value, size_t total)
{
  return total == 0 ? 0.0 : (double) value * 100.0 / (double) total;
}

/* The place in the source that made an allocation.  */
struct mem_location
{
  mem_location ()
    : m_filename (nullptr), m_function (nullptr), m_line (0),
      m_origin (HASH_TABLE_ORIGIN), m_qgc (false)
  {
  }

  mem_location (mem_alloc_origin origin, bool qgc, const char *filename,
                int line, const char *function)
    : m_filename (filename), m_function (function), m_line (line),
      m_origin (origin), m_qgc (qgc)
  {
  }

  /* Hash of the file pointer, the function pointer and the line.  */
  hashval_t hash () const;

  /* Equal when file pointer, function pointer and line are equal.  */
  bool equal (const mem_location &other) const
  {
    return m_filename == other.m_filename && m_function == other.m_function
           && m_line == other.m_line;
  }

  /* The file name after its last "qel/" (all of it when it holds
     none).  */
  const char *get_trimmed_filename () const;

  /* "FILE:LINE (FUNCTION)" with the trimmed file name, cut to
     MEM_STATS_LOCATION_WIDTH characters, in BUF.  */
  void to_string (char (&buf)[MEM_STATS_LOCATION_WIDTH + 1]) const;

  const char *m_filename;
  const char *m_function;
  int32_t m_line;
  mem_alloc_origin m_origin;
  bool m_qgc;
};

/* Key traits for maps keyed by mem_location pointers that compare the
   locations themselves.  */
struct mem_location_hash : pointer_hash<mem_location>
{
  static hashval_t hash (mem_location *const &l) { return l->hash (); }
  static bool equal (mem_location *const &a, mem_location *const &b)
  {
    return a->equal (*b);
  }
};

/* Heap use of one location.  */
struct mem_usage
{
  mem_usage () : m_allocated (0), m_times (0), m_peak (0), m_instances (1) {}

  /* One more allocation of SIZE bytes.  */
  void register_overhead (size_t size)
  {
    m_allocated += size;
    m_times++;
    if (m_peak < m_allocated)
      m_peak = m_allocated;
  }

  /* SIZE bytes given back.  */
  void release_overhead (size_t size) { m_allocated -= size; }

  mem_usage operator+ (const mem_usage &other) const
  {
    mem_usage r;
    r.m_allocated = m_allocated + other.m_allocated;
    r.m_times = m_times + other.m_times;
    r.m_peak = m_peak + other.m_peak;
    r.m_instances = m_instances + other.m_instances;
    return r;
  }

  /* qsort comparison of two mem_list_entry records that sorts the
     largest first: by allocated bytes, then peak, then times.  */
  static int compare (const void *a, const void *b);

  size_t m_allocated;  /* bytes currently allocated */
  size_t m_times;      /* number of allocations */
  size_t m_peak;       /* largest M_ALLOCATED seen */
  size_t m_instances;  /* descriptors registered for the location */
};

/* Heap use of the vectors of one location.  */
struct vec_usage : mem_usage
{
  vec_usage () : m_items (0), m_items_peak (0), m_element_size (0) {}

  vec_usage operator+ (const vec_usage &other) const
  {
    vec_usage r;
    static_cast<mem_usage &> (r) = mem_usage::operator+ (other);
    r.m_items = m_items + other.m_items;
    r.m_items_peak = m_items_peak + other.m_items_peak;
    r.m_element_size = m_element_size;
    return r;
  }

  /* Prints the report row of LOC to standard error, with percentages of
     TOTAL.  */
  void dump (const mem_location *loc, const vec_usage &total) const;

  /* Prints the column headings with NAME over the location column.  */
  static void dump_header (const char *name);

  /* Prints the totals row (this record being the sum).  */
  void dump_footer () const;

  size_t m_items;         /* elements in use */
  size_t m_items_peak;    /* largest M_ITEMS seen */
  size_t m_element_size;  /* bytes per element */
};

/* One row of a report list.  */
struct mem_list_entry
{
  mem_location *first;
  mem_usage *second;
};

/* A usage record and the bytes an instance or object accounts in it.  */
template <typename T>
struct mem_usage_pair
{
  T *usage;
  size_t allocated;
};

/* Prints a line of 140 dashes to standard error.  */
extern void print_dash_line ();

/* The statistics of one kind of container: usage records per location
   and the link from each instance to its usage.  The descriptor owns its
   three maps and every key and value of M_MAP.  */
template <typename T>
class mem_alloc_description
{
public:
  typedef hash_map<mem_location *, T *, mem_location_hash> mem_map_t;
  typedef hash_map<const void *, mem_usage_pair<T> > reverse_mem_map_t;
  typedef hash_map<const void *, mem_usage_pair<T> > reverse_object_map_t;

  mem_alloc_description ()
  {
    m_map = new mem_map_t (13);
    m_reverse_map = new reverse_mem_map_t (13);
    m_reverse_object_map = new reverse_object_map_t (13);
  }

  ~mem_alloc_description ()
  {
    for (auto &e : *m_map)
      {
        delete e.m_key;
        delete e.m_value;
      }
    delete m_map;
    delete m_reverse_map;
    delete m_reverse_object_map;
  }

  mem_alloc_description (const mem_alloc_description &) = delete;
  mem_alloc_description &operator= (const mem_alloc_description &) = delete;

  /* Whether the instance PTR has a usage record.  */
  bool contains_descriptor_for_instance (const void *ptr)
  {
    return m_reverse_map->get (ptr) != nullptr;
  }

  /* The usage record of the instance PTR, or null.  */
  T *get_descriptor_for_instance (const void *ptr)
  {
    mem_usage_pair<T> *p = m_reverse_map->get (ptr);
    return p ? p->usage : nullptr;
  }

  /* Links the instance PTR to the usage record of LOCATION, which the
     descriptor takes over (an equal location already known is used
     instead and LOCATION is deleted).  */
  T *register_descriptor (const void *ptr, mem_location *location)
  {
    T *usage;
    T **slot = m_map->get (location);
    if (slot != nullptr)
      {
        delete location;
        usage = *slot;
        usage->m_instances++;
      }
    else
      {
        usage = new T ();
        m_map->put (location, usage);
      }
    if (m_reverse_map->get (ptr) == nullptr)
      m_reverse_map->put (ptr, mem_usage_pair<T>{ usage, 0 });
    return usage;
  }

  T *register_descriptor (const void *ptr, mem_alloc_origin origin, bool qgc,
                          const char *filename, int line,
                          const char *function)
  {
    return register_descriptor (ptr, new mem_location (origin, qgc, filename,
                                                       line, function));
  }

  /* SIZE more bytes for the instance PTR; null when PTR is unknown.  */
  T *register_instance_overhead (size_t size, const void *ptr)
  {
    mem_usage_pair<T> *p = m_reverse_map->get (ptr);
    if (p == nullptr)
      return nullptr;
    p->usage->register_overhead (size);
    return p->usage;
  }

  /* SIZE bytes of the instance PTR given back; with REMOVE_FROM_MAP the
     instance is forgotten.  Null when PTR is unknown.  */
  T *release_instance_overhead (const void *ptr, size_t size,
                                bool remove_from_map = false)
  {
    mem_usage_pair<T> *p = m_reverse_map->get (ptr);
    if (p == nullptr)
      return nullptr;
    T *usage = p->usage;
    usage->release_overhead (size);
    if (remove_from_map)
      m_reverse_map->remove (ptr);
    return usage;
  }

  /* SIZE bytes of the object PTR accounted in USAGE.  */
  void register_object_overhead (T *usage, size_t size, const void *ptr)
  {
    usage->register_overhead (size);
    m_reverse_object_map->put (ptr, mem_usage_pair<T>{ usage, size });
  }

  /* The bytes of the object PTR given back.  */
  void release_object_overhead (const void *ptr)
  {
    mem_usage_pair<T> *r = m_reverse_object_map->get (ptr);
    if (r == nullptr)
      return;
    r->usage->release_overhead (r->allocated);
    m_reverse_object_map->remove (ptr);
  }

  /* The rows of ORIGIN, largest first, in a new array of *LENGTH entries
     (freed by the caller).  */
  mem_list_entry *get_list (mem_alloc_origin origin, unsigned *length)
  {
    size_t count = m_map->elements ();
    mem_list_entry *list
      = static_cast<mem_list_entry *> (xcalloc (count, sizeof (mem_list_entry)));
    unsigned i = 0;
    for (auto &e : *m_map)
      if (e.m_key->m_origin == origin)
        {
          list[i].first = e.m_key;
          list[i].second = e.m_value;
          i++;
        }
    qel_qsort (list, i, sizeof (mem_list_entry), mem_usage::compare);
    *length = i;
    return list;
  }

  /* The sum of the rows of ORIGIN.  */
  T get_sum (mem_alloc_origin origin)
  {
    unsigned length;
    mem_list_entry *list = get_list (origin, &length);
    T sum;
    for (unsigned i = 0; i < length; i++)
      sum = sum + *static_cast<T *> (list[i].second);
    free (list);
    return sum;
  }

  reverse_object_map_t *m_reverse_object_map;
  mem_location m_location;
  mem_map_t *m_map;
  reverse_mem_map_t *m_reverse_map;
};

/* The vector statistics, constructed before main and released at exit.  */
extern mem_alloc_description<vec_usage> vec_mem_desc;

/* The hash-table statistics, constructed on the first call.  */
extern mem_alloc_description<mem_usage> &hash_table_usage ();

#endif /* QEL_SUPPORT_MEM_STATS_H */
