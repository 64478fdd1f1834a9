// Hash tables and maps: prime sizes, growth and shrinking, deleted-entry
// reuse with colliding hashes, iteration, and a differential run against
// std::map.

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>

#include <map>
#include <random>
#include <vector>

#include "hash-map.h"
#include "hash-table.h"

namespace {

// ---- Prime sizes ----

TEST (HashTablePrimes, HigherPrimeIndex)
{
  struct prime_case
  {
    unsigned long n;
    unsigned index;
    unsigned prime;
  };
  const prime_case cases[] = {
    { 0, 0, 7 },           { 1, 0, 7 },
    { 7, 0, 7 },           { 8, 1, 13 },
    { 13, 1, 13 },         { 14, 2, 31 },
    { 20, 2, 31 },         { 128, 5, 251 },
    { 65521, 13, 65521 },  { 65522, 14, 131071 },
    { 2147483648ul, 29, 4294967291u },
    { 4294967291ul, 29, 4294967291u },
  };
  for (const prime_case &c : cases)
    {
      unsigned idx = hash_table_higher_prime_index (c.n);
      EXPECT_EQ (c.index, idx) << "n = " << c.n;
      EXPECT_EQ (c.prime, prime_tab[idx].prime) << "n = " << c.n;
    }
}

// A request above the largest prime has no row: the process aborts
// instead of reading past the table.
TEST (HashTablePrimesDeathTest, BeyondLargestPrimeAborts)
{
  EXPECT_DEATH (hash_table_higher_prime_index (4294967292ul),
                "Cannot find prime bigger than 4294967292");
  EXPECT_DEATH (hash_table_higher_prime_index (ULONG_MAX),
                "Cannot find prime bigger than");
}

// ---- Colliding keys ----

// Integer keys (0 empty, 1 deleted) whose hash is always the same, so
// that every key follows one probe sequence: first slot 0 (hash 0), then
// steps of 1 + 0 mod (size - 2) = 1.
struct colliding_traits : int_hash<unsigned, 0, 1>
{
  static hashval_t hash (const unsigned &) { return 0; }
};

typedef hash_map<unsigned, int, colliding_traits> colliding_map;

// Slot index of KEY in M, or -1.
long
slot_of (colliding_map &m, unsigned key)
{
  auto &t = m.table ();
  for (size_t i = 0; i < t.size (); i++)
    if (t.m_entries[i].m_key == key)
      return (long) i;
  return -1;
}

TEST (HashTableCollisions, ProbeSequenceAndDeletedReuse)
{
  colliding_map m (13);
  ASSERT_EQ (13u, m.table ().size ());
  for (unsigned k = 10; k < 15; k++)
    EXPECT_FALSE (m.put (k, (int) k * 2));
  for (unsigned k = 10; k < 15; k++)
    EXPECT_EQ ((long) (k - 10), slot_of (m, k)) << "key " << k;
  for (unsigned k = 10; k < 15; k++)
    {
      int *v = m.get (k);
      ASSERT_NE (nullptr, v);
      EXPECT_EQ ((int) k * 2, *v);
    }
  EXPECT_EQ (nullptr, m.get (99));

  // Remove the key in slot 1: a deleted marker stays there and lookups
  // of later keys go past it.
  m.remove (11);
  EXPECT_EQ (nullptr, m.get (11));
  EXPECT_EQ (4u, m.elements ());
  EXPECT_EQ (5u, m.table ().elements_with_deleted ());
  EXPECT_EQ (1u, m.table ().m_n_deleted);
  ASSERT_NE (nullptr, m.get (14));
  EXPECT_EQ (28, *m.get (14));

  // Overwriting a key that lies behind the marker finds it, not the
  // marker.
  EXPECT_TRUE (m.put (13, 7));
  EXPECT_EQ (3, slot_of (m, 13));
  EXPECT_EQ (1u, m.table ().m_n_deleted);

  // A new key's probe passes the marker: the marker's slot is reused and
  // the element count does not grow.
  EXPECT_FALSE (m.put (20, 40));
  EXPECT_EQ (1, slot_of (m, 20));
  EXPECT_EQ (0u, m.table ().m_n_deleted);
  EXPECT_EQ (5u, m.table ().elements_with_deleted ());
  EXPECT_EQ (5u, m.elements ());

  // Removing a missing key changes nothing.
  m.remove (12345);
  EXPECT_EQ (5u, m.elements ());
  EXPECT_EQ (0u, m.table ().m_n_deleted);
}

TEST (HashTableCollisions, SearchAndCollisionCounters)
{
  colliding_map m (7);
  m.put (2, 1); // slot 0: no collision
  m.put (3, 1); // slot 1: one extra probe
  m.put (4, 1); // slot 2: two
  auto &t = m.table ();
  EXPECT_EQ (3u, t.m_searches);
  EXPECT_EQ (3u, t.m_collisions);
  m.get (4);
  EXPECT_EQ (4u, t.m_searches);
  EXPECT_EQ (5u, t.m_collisions);
  m.get (5); // ends at the empty slot 3
  EXPECT_EQ (8u, t.m_collisions);
  EXPECT_DOUBLE_EQ (8.0 / 5.0, t.collisions ());
}

TEST (HashTableCollisions, ManyCollidingKeysSurviveRebuilds)
{
  colliding_map m (7);
  for (unsigned k = 2; k < 300; k++)
    m.put (k, (int) k);
  for (unsigned k = 2; k < 300; k += 3)
    m.remove (k);
  for (unsigned k = 2; k < 300; k++)
    {
      int *v = m.get (k);
      if ((k - 2) % 3 == 0)
        {
          EXPECT_EQ (nullptr, v) << k;
        }
      else
        {
          ASSERT_NE (nullptr, v) << k;
          EXPECT_EQ ((int) k, *v);
        }
    }
}

// ---- Growth and shrinking ----

TEST (HashTableGrowth, ThirteenSlotMapRebuildsBeforeTheEleventhInsertion)
{
  hash_map<const void *, int> m (13);
  static char objects[64];
  std::vector<size_t> sizes;
  for (int i = 0; i < 12; i++)
    {
      m.put (&objects[i * 4 + 1], i);
      sizes.push_back (m.table ().size ());
    }
  // Ten fit (10 * 4 = 40 >= 13 * 3 = 39 only after the tenth); before the
  // eleventh the table becomes the prime at or above 20.
  const std::vector<size_t> expected
    = { 13, 13, 13, 13, 13, 13, 13, 13, 13, 13, 31, 31 };
  EXPECT_EQ (expected, sizes);
  EXPECT_EQ (2u, m.table ().m_size_prime_index);
  for (int i = 0; i < 12; i++)
    {
      int *v = m.get (&objects[i * 4 + 1]);
      ASSERT_NE (nullptr, v);
      EXPECT_EQ (i, *v);
    }
}

TEST (HashTableGrowth, InsertionSizesAsATable)
{
  // Size of a table begun at 7 slots after N insertions: it grows before
  // an insertion that finds it three quarters full, to the prime at or
  // above twice the live count.
  struct step
  {
    unsigned inserted;
    size_t size;
  };
  const step steps[] = { { 5, 7 },    { 6, 7 },    { 7, 13 },   { 10, 13 },
                         { 11, 31 },  { 24, 31 },  { 25, 61 },  { 46, 61 },
                         { 47, 127 }, { 96, 127 }, { 97, 251 } };
  hash_map<unsigned, unsigned, int_hash<unsigned, 0, 1> > m (7);
  unsigned inserted = 0;
  for (const step &s : steps)
    {
      while (inserted < s.inserted)
        {
          inserted++;
          m.put (inserted + 1, inserted);
        }
      EXPECT_EQ (s.size, m.table ().size ()) << "after " << s.inserted;
    }
}

TEST (HashTableGrowth, ExpandShrinksSparseTablesAndDropsMarkers)
{
  hash_map<unsigned, int, int_hash<unsigned, 0, 1> > m (61);
  ASSERT_EQ (61u, m.table ().size ());
  for (unsigned k = 2; k < 9; k++)
    m.put (k, (int) k);
  m.put (100, 1);
  m.remove (100);
  ASSERT_EQ (1u, m.table ().m_n_deleted);
  // 7 live in 61 slots: less than an eighth of more than 32.
  m.table ().expand ();
  EXPECT_EQ (31u, m.table ().size ());
  EXPECT_EQ (0u, m.table ().m_n_deleted);
  EXPECT_EQ (7u, m.table ().elements_with_deleted ());
  for (unsigned k = 2; k < 9; k++)
    ASSERT_NE (nullptr, m.get (k));

  // In the middle band the size stays and only the markers go.
  m.remove (2);
  m.table ().expand ();
  EXPECT_EQ (31u, m.table ().size ());
  EXPECT_EQ (0u, m.table ().m_n_deleted);
  EXPECT_EQ (6u, m.elements ());

  // A small table never shrinks below its size when sparse.
  hash_map<unsigned, int, int_hash<unsigned, 0, 1> > small (31);
  small.put (5, 5);
  small.table ().expand ();
  EXPECT_EQ (31u, small.table ().size ());
}

// ---- Keys, iteration and insertion forms ----

TEST (HashMapKeys, NonZeroEmptyMarkerAndZeroKey)
{
  // With -1 empty, 0 is an ordinary key; the entry array is marked empty
  // explicitly.
  hash_map<int, int, int_hash<int, -1, -2> > m (7);
  EXPECT_EQ (nullptr, m.get (0));
  m.put (0, 10);
  m.put (7, 70);
  ASSERT_NE (nullptr, m.get (0));
  EXPECT_EQ (10, *m.get (0));
  for (int k = 100; k < 130; k++)
    m.put (k, k);
  EXPECT_EQ (10, *m.get (0));
  EXPECT_EQ (32u, m.elements ());
}

TEST (HashMapKeys, PointerKeysHashByAddress)
{
  int x;
  EXPECT_EQ ((hashval_t) ((uintptr_t) &x >> 3), pointer_hash<int>::hash (&x));
  EXPECT_TRUE (pointer_hash<int>::is_empty (nullptr));
  EXPECT_TRUE (pointer_hash<int>::is_deleted (reinterpret_cast<int *> (1)));
}

TEST (HashMapIteration, VisitsLiveEntriesInSlotOrder)
{
  colliding_map m (13);
  for (unsigned k = 2; k < 8; k++)
    m.put (k, (int) k);
  m.remove (4);
  m.remove (7);
  std::vector<unsigned> keys;
  for (auto &e : m)
    keys.push_back (e.m_key);
  // Colliding keys sit in insertion order from slot 0.
  EXPECT_EQ ((std::vector<unsigned>{ 2, 3, 5, 6 }), keys);

  colliding_map empty (7);
  EXPECT_TRUE (empty.begin () == empty.end ());
}

TEST (HashMapInsert, GetOrInsert)
{
  hash_map<unsigned, long, int_hash<unsigned, 0, 1> > m;
  bool existed = true;
  long &v = m.get_or_insert (42, &existed);
  EXPECT_FALSE (existed);
  EXPECT_EQ (0, v);
  v = 5;
  EXPECT_EQ (5, m.get_or_insert (42, &existed));
  EXPECT_TRUE (existed);
  m.empty ();
  EXPECT_EQ (0u, m.elements ());
  EXPECT_EQ (nullptr, m.get (42));
}

TEST (HashTableQgc, CollectedEntryArrays)
{
  hash_map<unsigned, int, int_hash<unsigned, 0, 1> > m (7, true);
  EXPECT_TRUE (m.table ().m_qgc);
  for (unsigned k = 2; k < 100; k++)
    m.put (k, (int) k);
  EXPECT_EQ (98u, m.elements ());
  EXPECT_EQ (50, *m.get (50));
}

// A descriptor whose entries are records released through remove ().
struct counted
{
  unsigned key;
  int payload;
};

int removed_count;

struct counted_descriptor
{
  typedef counted value_type;
  typedef unsigned compare_type;
  static hashval_t hash (const counted &c) { return c.key * 2654435761u; }
  static bool equal (const counted &c, const unsigned &k) { return c.key == k; }
  static void remove (counted &) { removed_count++; }
  static bool is_empty (const counted &c) { return c.key == 0; }
  static bool is_deleted (const counted &c) { return c.key == 1; }
  static void mark_empty (counted &c) { c.key = 0; }
  static void mark_deleted (counted &c) { c.key = 1; }
  static const bool empty_zero_p = true;
};

TEST (HashTableDescriptor, RemoveRunsForClearedAndDestroyedEntries)
{
  removed_count = 0;
  {
    hash_table<counted_descriptor> t (7);
    for (unsigned k = 2; k < 12; k++)
      {
        counted *slot = t.find_slot_with_hash (k, k * 2654435761u, INSERT);
        ASSERT_TRUE (counted_descriptor::is_empty (*slot));
        slot->key = k;
        slot->payload = (int) k;
      }
    // Absent without insertion: null; find_with_hash gives the empty
    // entry where the search ended.
    EXPECT_EQ (nullptr, t.find_slot_with_hash (50, 50 * 2654435761u, NO_INSERT));
    EXPECT_TRUE (counted_descriptor::is_empty (t.find_with_hash (50, 50 * 2654435761u)));
    EXPECT_EQ (7, t.find_with_hash (7, 7 * 2654435761u).payload);
    t.remove_elt_with_hash (5, 5 * 2654435761u);
    EXPECT_EQ (1, removed_count);
    EXPECT_EQ (9u, t.elements ());
  }
  EXPECT_EQ (10, removed_count);
}

void
clear_empty_slot ()
{
  hash_table<counted_descriptor> t (7);
  t.clear_slot (&t.m_entries[0]);
}

TEST (HashTableDescriptorDeathTest, ClearingAnEmptySlotAborts)
{
  EXPECT_DEATH (clear_empty_slot (), "");
}

// ---- Differential run ----

TEST (HashMapDifferential, RandomOperationsMatchStdMap)
{
  std::mt19937 rng (2024);
  hash_map<unsigned, unsigned, int_hash<unsigned, 0, 1> > m (13);
  std::map<unsigned, unsigned> ref;
  for (int step = 0; step < 20000; step++)
    {
      unsigned key = 2 + rng () % 600;
      switch (rng () % 4)
        {
        case 0:
        case 1:
          {
            unsigned val = rng ();
            bool had = ref.count (key) != 0;
            EXPECT_EQ (had, m.put (key, val));
            ref[key] = val;
            break;
          }
        case 2:
          m.remove (key);
          ref.erase (key);
          break;
        default:
          {
            unsigned *v = m.get (key);
            auto it = ref.find (key);
            if (it == ref.end ())
              {
                ASSERT_EQ (nullptr, v);
              }
            else
              {
                ASSERT_NE (nullptr, v);
                ASSERT_EQ (it->second, *v);
              }
          }
        }
      ASSERT_EQ (ref.size (), m.elements ());
      // The load stays below three quarters, deleted entries counted.
      ASSERT_LT (m.table ().elements_with_deleted () * 4,
                 m.table ().size () * 3 + 4);
    }
  std::map<unsigned, unsigned> seen;
  for (auto &e : m)
    seen[e.m_key] = e.m_value;
  EXPECT_EQ (ref, seen);
}

} // namespace
