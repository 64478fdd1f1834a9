/* Open-addressing hash tables of typed entries.

   hash_table<Descriptor> keeps its entries in one array whose size is a
   prime of the utility library's prime table; collisions are resolved by
   double hashing (first probe hash mod size, step 1 + hash mod
   (size - 2)), with both remainders computed by multiply-and-shift.  The
   table grows before an insertion would make it three quarters full
   (deleted entries counted), to the prime at or above twice the live
   count, and a rebuild of a sparse large table shrinks it the same way.

   The descriptor gives the entry type and how to hash, compare, empty
   and delete entries:

     typedef ... value_type;     the entry (a plain record)
     typedef ... compare_type;   what lookups pass
     static hashval_t hash (const value_type &);
     static bool equal (const value_type &, const compare_type &);
     static void remove (value_type &);       an entry leaves the table
     static bool is_empty (const value_type &);
     static bool is_deleted (const value_type &);
     static void mark_empty (value_type &);
     static void mark_deleted (value_type &);
     static const bool empty_zero_p;          zero bytes are an empty entry

   pointer_hash and int_hash below are key traits of that shape for the
   common keys; hash-map.h builds key/value maps on them.  */

#ifndef QEL_SUPPORT_HASH_TABLE_H
#define QEL_SUPPORT_HASH_TABLE_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <type_traits>

#include "hashtab.h"
#include "libquarn.h"
#include "qgc.h"

/* The index of the first row of prime_tab whose prime is at least N.  A
   request above the largest prime (4294967291) has no row: it prints
   "Cannot find prime bigger than N" and aborts.  */
extern unsigned int hash_table_higher_prime_index (unsigned long n);

/* Prints the hash-table statistics report; hash tables record nothing
   while statistics gathering is off, so it prints nothing.  */
extern void dump_hash_table_loc_statistics ();

/* HASH mod the prime of row INDEX.  */
inline hashval_t
hash_table_mod1 (hashval_t hash, unsigned int index)
{
  return htab_mod (hash, index);
}

/* 1 + HASH mod (the prime of row INDEX less 2): the probe step.  */
inline hashval_t
hash_table_mod2 (hashval_t hash, unsigned int index)
{
  return 1 + htab_mod_m2 (hash, index);
}

/* ---- Key traits ---- */

/* Pointer keys: the null pointer is empty, the value 1 deleted; the hash
   is the address shifted right by 3, cut to 32 bits.  */
template <typename T>
struct pointer_hash
{
  typedef T *value_type;
  typedef T *compare_type;

  static hashval_t hash (const value_type &p)
  {
    return (hashval_t) ((uintptr_t) p >> 3);
  }
  static bool equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void remove (value_type &) {}
  static bool is_empty (const value_type &p) { return p == nullptr; }
  static bool is_deleted (const value_type &p)
  {
    return p == reinterpret_cast<T *> (1);
  }
  static void mark_empty (value_type &p) { p = nullptr; }
  static void mark_deleted (value_type &p) { p = reinterpret_cast<T *> (1); }
  static const bool empty_zero_p = true;
};

/* Integer keys: EMPTY and DELETED are two values that no real key takes;
   the hash is the value itself.  */
template <typename Type, Type Empty, Type Deleted = Type (Empty + 1)>
struct int_hash
{
  static_assert (Empty != Deleted, "the two markers must differ");
  typedef Type value_type;
  typedef Type compare_type;

  static hashval_t hash (const value_type &v) { return (hashval_t) v; }
  static bool equal (const value_type &a, const compare_type &b)
  {
    return a == b;
  }
  static void remove (value_type &) {}
  static bool is_empty (const value_type &v) { return v == Empty; }
  static bool is_deleted (const value_type &v) { return v == Deleted; }
  static void mark_empty (value_type &v) { v = Empty; }
  static void mark_deleted (value_type &v) { v = Deleted; }
  static const bool empty_zero_p = Empty == 0;
};

/* The traits a key type gets by default: pointers hash by address.  */
template <typename T> struct default_hash_traits;

template <typename T>
struct default_hash_traits<T *> : pointer_hash<T>
{
};

/* ---- The table ---- */

template <typename Descriptor>
class hash_table
{
public:
  typedef typename Descriptor::value_type value_type;
  typedef typename Descriptor::compare_type compare_type;

  static_assert (std::is_trivially_copyable<value_type>::value,
                 "hash-table entries are plain records");

  /* A table of the prime at or above SIZE slots, all empty.  With QGC
     the entry arrays come from the collected-memory routines.  */
  explicit hash_table (size_t size, bool qgc = false)
    : m_n_elements (0), m_n_deleted (0), m_searches (0), m_collisions (0),
      m_qgc (qgc)
  {
    m_size_prime_index = hash_table_higher_prime_index (size);
    m_size = prime_tab[m_size_prime_index].prime;
    m_entries = alloc_entries (m_size);
  }

  /* Removes every live entry (Descriptor::remove) and frees the array.  */
  ~hash_table ()
  {
    for (size_t i = m_size; i-- > 0;)
      if (!is_empty (m_entries[i]) && !is_deleted (m_entries[i]))
        Descriptor::remove (m_entries[i]);
    free_entries (m_entries);
  }

  hash_table (const hash_table &) = delete;
  hash_table &operator= (const hash_table &) = delete;

  /* Slots in the table.  */
  size_t size () const { return m_size; }

  /* Live entries.  */
  size_t elements () const { return m_n_elements - m_n_deleted; }

  /* Live entries plus deleted markers.  */
  size_t elements_with_deleted () const { return m_n_elements; }

  /* Extra probes per lookup; 0 before any lookup.  */
  double collisions () const
  {
    return m_searches ? (double) m_collisions / m_searches : 0.0;
  }

  /* The entry holding COMPARABLE, or the empty entry where the search
     ended.  */
  value_type &find_with_hash (const compare_type &comparable, hashval_t hash)
  {
    m_searches++;
    size_t index = hash_table_mod1 (hash, m_size_prime_index);
    value_type *entry = &m_entries[index];
    if (is_empty (*entry)
        || (!is_deleted (*entry) && Descriptor::equal (*entry, comparable)))
      return *entry;

    hashval_t step = hash_table_mod2 (hash, m_size_prime_index);
    for (;;)
      {
        m_collisions++;
        index += step;
        if (index >= m_size)
          index -= m_size;
        entry = &m_entries[index];
        if (is_empty (*entry)
            || (!is_deleted (*entry) && Descriptor::equal (*entry, comparable)))
          return *entry;
      }
  }

  /* The entry for COMPARABLE: the existing one, or with INSERT the slot
     for the caller to fill (a deleted entry passed on the way is reused);
     with NO_INSERT null when COMPARABLE is absent.  */
  value_type *find_slot_with_hash (const compare_type &comparable,
                                   hashval_t hash, insert_option insert)
  {
    if (insert == INSERT && m_size * 3 <= m_n_elements * 4)
      expand ();

    m_searches++;
    value_type *first_deleted = nullptr;
    size_t index = hash_table_mod1 (hash, m_size_prime_index);
    value_type *entry = &m_entries[index];
    hashval_t step = 0;
    for (;;)
      {
        if (is_empty (*entry))
          break;
        if (is_deleted (*entry))
          {
            if (first_deleted == nullptr)
              first_deleted = entry;
          }
        else if (Descriptor::equal (*entry, comparable))
          return entry;

        if (step == 0)
          step = hash_table_mod2 (hash, m_size_prime_index);
        m_collisions++;
        index += step;
        if (index >= m_size)
          index -= m_size;
        entry = &m_entries[index];
      }

    if (insert == NO_INSERT)
      return nullptr;
    if (first_deleted != nullptr)
      {
        m_n_deleted--;
        Descriptor::mark_empty (*first_deleted);
        return first_deleted;
      }
    m_n_elements++;
    return entry;
  }

  /* Removes the entry for COMPARABLE, when there is one.  */
  void remove_elt_with_hash (const compare_type &comparable, hashval_t hash)
  {
    value_type *slot = find_slot_with_hash (comparable, hash, NO_INSERT);
    if (slot == nullptr)
      return;
    clear_slot (slot);
  }

  /* Removes the live entry in SLOT, a slot of this table.  */
  void clear_slot (value_type *slot)
  {
    if (slot < m_entries || slot >= m_entries + m_size
        || is_empty (*slot) || is_deleted (*slot))
      abort ();
    Descriptor::remove (*slot);
    Descriptor::mark_deleted (*slot);
    m_n_deleted++;
  }

  /* Removes every live entry; the table keeps its size.  */
  void empty ()
  {
    for (size_t i = m_size; i-- > 0;)
      {
        if (!is_empty (m_entries[i]) && !is_deleted (m_entries[i]))
          Descriptor::remove (m_entries[i]);
        Descriptor::mark_empty (m_entries[i]);
      }
    m_n_elements = 0;
    m_n_deleted = 0;
  }

  /* Rebuilds the table: to the prime at or above twice the live count
     when it is more than half full or (above 32 slots) less than an
     eighth full, otherwise at the same size, which only drops the deleted
     markers.  */
  void expand ()
  {
    value_type *oentries = m_entries;
    size_t osize = m_size;
    size_t live = m_n_elements - m_n_deleted;
    unsigned int nindex = m_size_prime_index;
    size_t nsize = osize;
    if (live * 2 > osize || (live * 8 < osize && osize > 32))
      {
        nindex = hash_table_higher_prime_index (live * 2);
        nsize = prime_tab[nindex].prime;
      }

    value_type *nentries = alloc_entries (nsize);
    m_entries = nentries;
    m_size = nsize;
    m_size_prime_index = nindex;
    m_n_elements = live;
    m_n_deleted = 0;

    for (size_t i = 0; i < osize; i++)
      {
        value_type &x = oentries[i];
        if (!is_empty (x) && !is_deleted (x))
          *find_empty_slot_for_expand (Descriptor::hash (x)) = x;
      }
    free_entries (oentries);
  }

  /* Visits the live entries in slot order.  */
  class iterator
  {
  public:
    iterator (value_type *slot, value_type *limit)
      : m_slot (slot), m_limit (limit)
    {
      slide ();
    }
    value_type &operator* () const { return *m_slot; }
    value_type *operator-> () const { return m_slot; }
    iterator &operator++ ()
    {
      ++m_slot;
      slide ();
      return *this;
    }
    bool operator!= (const iterator &other) const
    {
      return m_slot != other.m_slot;
    }
    bool operator== (const iterator &other) const
    {
      return m_slot == other.m_slot;
    }

  private:
    void slide ()
    {
      while (m_slot < m_limit
             && (Descriptor::is_empty (*m_slot)
                 || Descriptor::is_deleted (*m_slot)))
        ++m_slot;
    }
    value_type *m_slot;
    value_type *m_limit;
  };

  iterator begin () { return iterator (m_entries, m_entries + m_size); }
  iterator end ()
  {
    return iterator (m_entries + m_size, m_entries + m_size);
  }

  value_type *m_entries;
  size_t m_size;
  size_t m_n_elements;
  size_t m_n_deleted;
  uint32_t m_searches;
  uint32_t m_collisions;
  uint32_t m_size_prime_index;
  bool m_qgc;

private:
  static bool is_empty (const value_type &v) { return Descriptor::is_empty (v); }
  static bool is_deleted (const value_type &v)
  {
    return Descriptor::is_deleted (v);
  }

  /* A zero-filled array of N entries, all marked empty.  */
  value_type *alloc_entries (size_t n) const
  {
    value_type *entries;
    if (m_qgc)
      entries = static_cast<value_type *> (
        qgc_internal_cleared_alloc (n * sizeof (value_type), nullptr,
                                    sizeof (value_type), n));
    else
      entries = static_cast<value_type *> (xcalloc (n, sizeof (value_type)));
    if (!Descriptor::empty_zero_p)
      for (size_t i = 0; i < n; i++)
        Descriptor::mark_empty (entries[i]);
    return entries;
  }

  void free_entries (value_type *entries) const
  {
    if (m_qgc)
      qgc_free (entries);
    else
      free (entries);
  }

  /* The first empty slot of HASH's probe sequence, for a rebuild: no
     comparison, no counting.  */
  value_type *find_empty_slot_for_expand (hashval_t hash)
  {
    size_t index = hash_table_mod1 (hash, m_size_prime_index);
    value_type *slot = &m_entries[index];
    if (is_empty (*slot))
      return slot;
    hashval_t step = hash_table_mod2 (hash, m_size_prime_index);
    for (;;)
      {
        index += step;
        if (index >= m_size)
          index -= m_size;
        slot = &m_entries[index];
        if (is_empty (*slot))
          return slot;
      }
  }
};

#endif /* QEL_SUPPORT_HASH_TABLE_H */
