/* Key/value maps on hash_table.

   hash_map<Key, Value, KeyTraits> stores {key, value} entries; an entry
   is empty or deleted when its key is the empty or deleted marker of
   KeyTraits (for pointer keys the null pointer and the value 1).  Keys
   and values are plain records; the map never runs their constructors or
   destructors, and values are not released when they leave the map.  */

#ifndef QEL_SUPPORT_HASH_MAP_H
#define QEL_SUPPORT_HASH_MAP_H

#include <string.h>

#include <type_traits>

#include "hash-table.h"

template <typename Key, typename Value,
          typename KeyTraits = default_hash_traits<Key> >
class hash_map
{
public:
  /* One entry of the map.  */
  struct entry
  {
    Key m_key;
    Value m_value;
  };

private:
  /* The table descriptor: entries keyed by M_KEY.  */
  struct entry_traits
  {
    typedef entry value_type;
    typedef Key compare_type;

    static hashval_t hash (const entry &e) { return KeyTraits::hash (e.m_key); }
    static bool equal (const entry &e, const Key &k)
    {
      return KeyTraits::equal (e.m_key, k);
    }
    static void remove (entry &) {}
    static bool is_empty (const entry &e) { return KeyTraits::is_empty (e.m_key); }
    static bool is_deleted (const entry &e)
    {
      return KeyTraits::is_deleted (e.m_key);
    }
    static void mark_empty (entry &e) { KeyTraits::mark_empty (e.m_key); }
    static void mark_deleted (entry &e) { KeyTraits::mark_deleted (e.m_key); }
    static const bool empty_zero_p = KeyTraits::empty_zero_p;
  };

public:
  typedef hash_table<entry_traits> table_type;
  typedef typename table_type::iterator iterator;

  /* A map with room for about N entries (the table takes the prime at or
     above N slots).  */
  explicit hash_map (size_t n = 13, bool qgc = false) : m_table (n, qgc) {}

  /* Stores VALUE for KEY, replacing an old value; returns whether KEY was
     there before.  */
  bool put (const Key &key, const Value &value)
  {
    entry *e = m_table.find_slot_with_hash (key, KeyTraits::hash (key), INSERT);
    bool existed = !entry_traits::is_empty (*e);
    if (!existed)
      e->m_key = key;
    e->m_value = value;
    return existed;
  }

  /* The value stored for KEY, or null.  */
  Value *get (const Key &key)
  {
    entry &e = m_table.find_with_hash (key, KeyTraits::hash (key));
    return entry_traits::is_empty (e) ? nullptr : &e.m_value;
  }

  /* The value for KEY, inserting a zero-filled one when KEY is absent;
     *EXISTED (when given) tells which.  */
  Value &get_or_insert (const Key &key, bool *existed = nullptr)
  {
    entry *e = m_table.find_slot_with_hash (key, KeyTraits::hash (key), INSERT);
    bool ins = entry_traits::is_empty (*e);
    if (ins)
      {
        e->m_key = key;
        memset (static_cast<void *> (&e->m_value), 0, sizeof (Value));
      }
    if (existed != nullptr)
      *existed = !ins;
    return e->m_value;
  }

  /* Removes the entry for KEY, when there is one.  */
  void remove (const Key &key)
  {
    m_table.remove_elt_with_hash (key, KeyTraits::hash (key));
  }

  /* Removes every entry.  */
  void empty () { m_table.empty (); }

  /* Live entries.  */
  size_t elements () const { return m_table.elements (); }

  /* Visits the live entries in slot order; *it is an entry.  */
  iterator begin () { return m_table.begin (); }
  iterator end () { return m_table.end (); }

  /* The underlying table, for its counters.  */
  table_type &table () { return m_table; }
  const table_type &table () const { return m_table; }

private:
  static_assert (std::is_trivially_copyable<Key>::value
                 && std::is_trivially_copyable<Value>::value,
                 "map keys and values are plain records");

  table_type m_table;
};

#endif /* QEL_SUPPORT_HASH_MAP_H */
