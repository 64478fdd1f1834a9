// Open-addressing hash tables: sizes and growth, probing and deleted-slot
// reuse, removal, traversal, emptying, allocator failures, the aborts, and
// the string, block and pointer hashes.

#include "hashtab.h"
#include "libquarn.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <deque>
#include <random>
#include <set>
#include <vector>

namespace {

// An entry with a hash chosen by the test, so that collisions can be
// arranged at will.
struct item
{
  hashval_t hash;
  int id;
};

hashval_t
item_hash (const void *p)
{
  return ((const item *) p)->hash;
}

// Compares ids and ignores hashes, so items with one hash remain distinct entries, and a separate
// key object with the same id finds the stored item.
int
item_eq (const void *entry, const void *key)
{
  return ((const item *) entry)->id == ((const item *) key)->id;
}

// Ids passed to the deletion call-back, in call order.
std::vector<int> deleted_ids;

// Records the id and frees nothing, since the items belong to the pool or to the test's stack.
void
item_del (void *p)
{
  deleted_ids.push_back (((item *) p)->id);
}

// Items live in a deque so that their addresses stay put.
struct item_pool
{
  std::deque<item> items;
  // Items are appended in call order, so the n-th item made is pool.items[n], counting from 0.
  // Many tests look entries up by that index.
  item *
  make (int id, hashval_t hash)
  {
    items.push_back (item {hash, id});
    return &items.back ();
  }
};

// htab_find_slot counts the new entry when it hands out the slot, and the caller must then store
// the pointer. The ASSERT leaves just this helper on failure, not the calling test.
void
insert (htab_t h, item *it)
{
  void **slot = htab_find_slot (h, it, INSERT);
  ASSERT_NE (slot, nullptr);
  *slot = it;
}

// A calloc-like allocator that fails on request and counts blocks.
struct alloc_state
{
  int fail_from = -1;  // calls numbered from 0; -1: never fail
  int calls = 0;
  int live_blocks = 0;
};
// The plain allocator call-backs take no user argument, so their state has to be global.
alloc_state heap;

void *
test_calloc (size_t count, size_t size)
{
  // Failed calls are numbered too. Setting fail_from to the current value of calls therefore makes
  // the very next allocation fail, and those after it.
  int n = heap.calls++;
  if (heap.fail_from >= 0 && n >= heap.fail_from)
    return nullptr;
  heap.live_blocks++;
  return calloc (count, size);
}

void
test_free (void *block)
{
  if (block != nullptr)
    heap.live_blocks--;
  free (block);
}

class Htab : public ::testing::Test
{
protected:
  // Call-back records and allocator state are shared by the tests in this process, so each one
  // starts by resetting them.
  void
  SetUp () override
  {
    deleted_ids.clear ();
    heap = alloc_state ();
  }
  item_pool pool;
};

TEST (HtabPrimes, ConstantsFollowTheDivisionRule)
{
  for (unsigned r = 0; r < HTAB_N_PRIMES; r++)
    {
      const prime_ent &e = prime_tab[r];
      SCOPED_TRACE (e.prime);
      // Finds the smallest power of two not below the prime. For 7 that gives bits = 3, so shift =
      // 2 and top = 8.
      unsigned bits = 0;
      while (bits < 32 && (1ull << bits) < e.prime)
        bits++;
      EXPECT_EQ (e.shift, bits - 1);
      unsigned __int128 two32 = (unsigned __int128) 1 << 32;
      // For the largest primes shift + 1 is 32, so the shift needs a 64-bit operand.
      uint64_t top = 1ull << (e.shift + 1);
      // For prime 7: 2^32 * (8 - 7) / 7 = 613566756, plus 1 is 613566757, or 0x24924925, the value
      // pinned below.
      hashval_t inv = (hashval_t) (two32 * (top - e.prime) / e.prime + 1);
      hashval_t inv_m2
        = (hashval_t) (two32 * (top - (e.prime - 2)) / (e.prime - 2) + 1);
      EXPECT_EQ (e.inv, inv);
      // The first two rows hold a multiplier one above the formula. For divisor 5 the formula
      // gives 0x9999999a and the row has 0x9999999b. The next test compares these rows with real
      // division too.
      EXPECT_EQ (e.inv_m2, r < 2 ? inv_m2 + 1 : inv_m2);
      if (r > 0)
        {
          EXPECT_LT (prime_tab[r - 1].prime, e.prime);
        }
    }
  EXPECT_EQ (prime_tab[0].prime, 7u);
  EXPECT_EQ (prime_tab[0].inv, 0x24924925u);
  EXPECT_EQ (prime_tab[0].inv_m2, 0x9999999bu);
  EXPECT_EQ (prime_tab[1].inv, 0x3b13b13cu);
  EXPECT_EQ (prime_tab[HTAB_N_PRIMES - 1].prime, 4294967291u);
  // Here top is 2^32, which is 5 above the prime and 7 above the prime minus 2. The quotients are
  // 5 and 7, and adding 1 gives 6 and 8.
  EXPECT_EQ (prime_tab[HTAB_N_PRIMES - 1].inv, 6u);
  EXPECT_EQ (prime_tab[HTAB_N_PRIMES - 1].inv_m2, 8u);
}

TEST (HtabPrimes, FastRemaindersEqualDivision)
{
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937 gen (12345);
  std::vector<hashval_t> values = {0, 1, 2, 5, 6, 7, 8, 12, 13, 0x7fffffff,
                                   0x80000000, 0xfffffffa, 0xfffffffb,
                                   0xfffffffe, 0xffffffff};
  for (int i = 0; i < 20000; i++)
    values.push_back (gen ());
  for (unsigned r = 0; r < HTAB_N_PRIMES; r++)
    {
      // Remainder errors show up first beside a multiple of the divisor, hence the values one
      // below, at and one above. The product is formed in 64 bits and skipped when it exceeds 32,
      // as 2 * 4294967291 would.
      hashval_t p = prime_tab[r].prime;
      // Values next to multiples of both divisors.
      for (hashval_t k : {1u, 2u, 3u, 1000u})
        for (hashval_t d : {p, p - 2})
          if ((uint64_t) k * d <= 0xffffffffu)
            for (int delta = -1; delta <= 1; delta++)
              values.push_back ((hashval_t) ((uint64_t) k * d + delta));
      // The list is not cleared between rows, so each row also checks the values added for the
      // smaller primes.
      for (hashval_t h : values)
        {
          ASSERT_EQ (htab_mod (h, r), h % p) << "row " << r << " h " << h;
          ASSERT_EQ (htab_mod_m2 (h, r), h % (p - 2))
            << "row " << r << " h " << h;
          // The table size is prime, so a step from 1 to p - 1 reaches every slot before it
          // repeats. A step of 0 would stay on one slot for ever.
          hashval_t step = htab_probe_step (h, r);
          ASSERT_GE (step, 1u);
          ASSERT_LT (step, p);
        }
    }
}

TEST (HtabPrimes, HigherPrimeIndex)
{
  // The index is that of the first prime not below the request. A request of 7 stays in row 0, 8
  // moves to row 1, and 128 just passes 127 and lands in row 5, whose prime is 251.
  struct
  {
    unsigned long request;
    unsigned index;
  } cases[] = {{0, 0},   {1, 0},         {7, 0},
               {8, 1},   {13, 1},        {14, 2},
               {128, 5}, {131071, 14},   {131072, 15},
               {4294967291ul, 29}};
  for (auto c : cases)
    EXPECT_EQ (higher_prime_index (c.request), c.index) << c.request;
}

TEST (HtabPrimesDeathTest, RequestBeyondLargestPrimeAborts)
{
  // This is one more than the last tabulated prime, the smallest request that has no answer.
  EXPECT_DEATH (higher_prime_index (4294967292ul),
                "^Cannot find prime bigger than 4294967292\n");
  // The request does not fit in 32 bits. Cut to that width it would be 705032704 and would wrongly
  // succeed, so the message must show the full number.
  EXPECT_DEATH (htab_create (5000000000ul, item_hash, item_eq, nullptr),
                "Cannot find prime bigger than 5000000000");
}

TEST_F (Htab, CreationRoundsUpToATabulatedPrime)
{
  struct
  {
    size_t request;
    size_t slots;
  } cases[] = {{0, 7}, {7, 7}, {8, 13}, {128, 251}, {1000, 1021}};
  for (auto c : cases)
    {
      htab_t h = htab_create (c.request, item_hash, item_eq, nullptr);
      EXPECT_EQ (htab_size (h), c.slots) << c.request;
      // The row index must agree with the size, because htab_mod takes a row number, not a size.
      EXPECT_EQ (prime_tab[h->size_prime_index].prime, c.slots);
      EXPECT_EQ (htab_elements (h), 0u);
      // With no searches made, the ratio must come out as 0.0 and not as 0/0.
      EXPECT_EQ (htab_collisions (h), 0.0);
      htab_delete (h);
    }
}

TEST_F (Htab, GrowsAtThreeQuartersToThePrimeAboveTwiceTheLiveCount)
{
  // After N insertions the table has SIZE slots: a rebuild happens before
  // an insertion that finds 4 * n_elements >= 3 * size.
  struct
  {
    // The sixth insertion finds 4 * 5 = 20 < 21 and stays at 7 slots. The seventh finds 24 >= 21
    // and takes the prime above 2 * 6, which is 13. The eleventh finds 40 >= 39 and takes the one
    // above 20, which is 31.
    int inserted;
    size_t size;
  } expect[] = {{1, 7},   {6, 7},   {7, 13},  {10, 13}, {11, 31},
                {24, 31}, {25, 61}, {46, 61}, {47, 127}};
  htab_t h = htab_create (0, item_hash, item_eq, nullptr);
  int done = 0;
  for (auto e : expect)
    {
      // The count carries over from row to row, so one table grows through all the sizes. The
      // multiplier is odd, so different ids get different hashes modulo 2^32.
      for (; done < e.inserted; done++)
        insert (h, pool.make (done, (hashval_t) done * 2654435761u));
      EXPECT_EQ (htab_size (h), e.size) << "after " << e.inserted;
      EXPECT_EQ (htab_elements (h), (size_t) e.inserted);
    }
  for (int i = 0; i < done; i++)
    {
      // The key is a separate object, so the lookup has to return the stored pointer and not its
      // argument.
      item key {(hashval_t) i * 2654435761u, i};
      EXPECT_EQ (htab_find (h, &key), &pool.items[i]);
    }
  htab_delete (h);
}

TEST_F (Htab, FindInsertAndRemove)
{
  htab_t h = htab_create (0, item_hash, item_eq, item_del);
  item *a = pool.make (1, 100);
  item *b = pool.make (2, 200);
  insert (h, a);
  insert (h, b);

  item key_a {100, 1}, key_c {300, 3};
  EXPECT_EQ (htab_find (h, &key_a), a);
  EXPECT_EQ (htab_find (h, &key_c), nullptr);
  // With NO_INSERT an absent key gives null, never a free slot.
  EXPECT_EQ (htab_find_slot (h, &key_c, NO_INSERT), nullptr);
  void **slot = htab_find_slot (h, &key_a, NO_INSERT);
  ASSERT_NE (slot, nullptr);
  EXPECT_EQ (*slot, a);
  // Looking up an existing entry with INSERT returns its own slot and
  // counts nothing.
  EXPECT_EQ (htab_find_slot (h, &key_a, INSERT), slot);
  EXPECT_EQ (htab_elements (h), 2u);

  htab_remove_elt (h, &key_a);
  EXPECT_EQ (deleted_ids, std::vector<int> ({1}));
  EXPECT_EQ (htab_find (h, &key_a), nullptr);
  EXPECT_EQ (htab_elements (h), 1u);
  // Removal leaves a marker in the slot, counted in n_deleted, while htab_elements leaves it out.
  EXPECT_EQ (h->n_deleted, 1u);
  // Removing an absent key does nothing.
  htab_remove_elt (h, &key_c);
  EXPECT_EQ (deleted_ids.size (), 1u);

  // The explicit-hash forms use the hash given, not hash_f.
  item odd {12345, 9};
  // The hash passed here is 7 although the item carries 12345, so lookup and removal below succeed
  // only if they are given 7 as well.
  void **s = htab_find_slot_with_hash (h, &odd, 7, INSERT);
  *s = &odd;
  EXPECT_EQ (htab_find_with_hash (h, &odd, 7), &odd);
  htab_remove_elt_with_hash (h, &odd, 7);
  EXPECT_EQ (htab_find_with_hash (h, &odd, 7), nullptr);

  // Removing odd has also run item_del, so its id is cleared before the final deletion is checked.
  deleted_ids.clear ();
  htab_delete (h);
  EXPECT_EQ (deleted_ids, std::vector<int> ({2}));
}

TEST_F (Htab, InsertionReusesTheFirstDeletedSlotOnItsPath)
{
  htab_t h = htab_create (100, item_hash, item_eq, nullptr);
  // Three entries with the same hash occupy the first three slots of one
  // probe sequence.
  item *a = pool.make (1, 5), *b = pool.make (2, 5), *c = pool.make (3, 5);
  insert (h, a);
  insert (h, b);
  insert (h, c);
  void **slot_a = htab_find_slot (h, a, NO_INSERT);
  void **slot_b = htab_find_slot (h, b, NO_INSERT);
  // A request of 100 gives 127 slots, and the first probe for hash 5 is slot 5 % 127 = 5.
  ASSERT_EQ (slot_a, &h->entries[5]);

  htab_remove_elt (h, a);
  htab_remove_elt (h, b);
  EXPECT_EQ (h->n_deleted, 2u);
  // n_elements counts markers as well as live entries: one live entry and two markers make 3.
  EXPECT_EQ (h->n_elements, 3u);

  // An entry already present behind the deleted slots is still found.
  EXPECT_EQ (htab_find_slot (h, c, INSERT), htab_find_slot (h, c, NO_INSERT));
  // The markers passed on the way stay as they are, since a marker is used up only when the key
  // turns out to be absent. Taking the first one at once would store c twice.
  EXPECT_EQ (h->n_deleted, 2u);

  item *d = pool.make (4, 5);
  void **slot_d = htab_find_slot (h, d, INSERT);
  EXPECT_EQ (slot_d, slot_a);
  *slot_d = d;
  // The reused marker was already part of n_elements, so only n_deleted changes.
  EXPECT_EQ (h->n_deleted, 1u);
  EXPECT_EQ (h->n_elements, 3u);
  item *e = pool.make (5, 5);
  void **slot_e = htab_find_slot (h, e, INSERT);
  EXPECT_EQ (slot_e, slot_b);
  *slot_e = e;
  EXPECT_EQ (h->n_deleted, 0u);
  EXPECT_EQ (htab_elements (h), 3u);
  for (item *it : {c, d, e})
    EXPECT_EQ (htab_find (h, it), it);
  EXPECT_EQ (htab_find (h, a), nullptr);
  htab_delete (h);
}

TEST_F (Htab, CollisionStatistics)
{
  htab_t h = htab_create (100, item_hash, item_eq, nullptr);
  for (int i = 0; i < 4; i++)
    insert (h, pool.make (i, 9));
  // Four insertions into one chain: 0 + 1 + 2 + 3 extra probes.
  EXPECT_EQ (h->searches, 4u);
  EXPECT_EQ (h->collisions, 6u);
  EXPECT_DOUBLE_EQ (htab_collisions (h), 1.5);
  // The key matches the last entry of the chain, so the lookup passes three others first: searches
  // goes from 4 to 5 and collisions from 6 to 9.
  item key {9, 3};
  EXPECT_EQ (htab_find (h, &key), &pool.items[3]);
  EXPECT_EQ (h->searches, 5u);
  EXPECT_EQ (h->collisions, 9u);
  htab_delete (h);
}

TEST_F (Htab, DeletionVisitsLiveEntriesFromTheLastSlot)
{
  htab_t h = htab_create (50, item_hash, item_eq, item_del);
  // The table has 61 slots, so the last hash, 66, wraps to slot 5 and item 9 lands between items 0
  // and 1. Slot order thus differs from insertion order, which lets the test tell the two apart.
  for (int i = 0; i < 10; i++)
    insert (h, pool.make (i, (hashval_t) (i * 7 + 3)));
  // This leaves a marker, which emptying must skip, since a marker is not an item that item_del
  // could read.
  htab_remove_elt (h, &pool.items[4]);
  deleted_ids.clear ();

  // The order has to be noted before htab_empty, which clears the slots.
  std::vector<int> reverse_slot_order;
  for (size_t i = h->size; i-- > 0;)
    if (h->entries[i] != HTAB_EMPTY_ENTRY
        && h->entries[i] != HTAB_DELETED_ENTRY)
      reverse_slot_order.push_back (((item *) h->entries[i])->id);
  ASSERT_EQ (reverse_slot_order.size (), 9u);

  htab_empty (h);
  EXPECT_EQ (deleted_ids, reverse_slot_order);
  EXPECT_EQ (htab_elements (h), 0u);
  EXPECT_EQ (h->n_deleted, 0u);
  for (size_t i = 0; i < h->size; i++)
    EXPECT_EQ (h->entries[i], nullptr);

  insert (h, pool.make (20, 1));
  deleted_ids.clear ();
  htab_delete (h);
  EXPECT_EQ (deleted_ids, std::vector<int> ({20}));
}

TEST_F (Htab, ClearSlotRemovesALiveEntry)
{
  htab_t h = htab_create (0, item_hash, item_eq, item_del);
  item *a = pool.make (1, 3);
  insert (h, a);
  htab_clear_slot (h, htab_find_slot (h, a, NO_INSERT));
  EXPECT_EQ (deleted_ids, std::vector<int> ({1}));
  EXPECT_EQ (htab_elements (h), 0u);
  // The cleared slot becomes a marker and not an empty slot, so that probe chains running through
  // it stay whole.
  EXPECT_EQ (h->n_deleted, 1u);
  EXPECT_EQ (htab_find (h, a), nullptr);
  htab_delete (h);
}

TEST_F (Htab, ClearSlotAbortsOnAnythingButALiveSlot)
{
  htab_t h = htab_create (0, item_hash, item_eq, nullptr);
  item *a = pool.make (1, 3);
  insert (h, a);
  // Hash 3 in a table of 7 slots goes to slot 3, which leaves slot 0 empty for the check below.
  void **live = &h->entries[3];
  ASSERT_EQ (*live, a);
  // EXPECT_DEATH runs its statement in a child process, so the aborts leave this table alone and
  // the slot is still live for the real call further down. The empty pattern accepts any message.
  void *outside = nullptr;

  EXPECT_DEATH (htab_clear_slot (h, &h->entries[0]), "");       // empty
  EXPECT_DEATH (htab_clear_slot (h, h->entries + h->size), "");  // past end
  EXPECT_DEATH (htab_clear_slot (h, &outside), "");
  htab_clear_slot (h, live);
  EXPECT_DEATH (htab_clear_slot (h, live), "");  // already deleted
  htab_delete (h);
}

// A nonzero return asks the traversal to go on.
int
collect_ids (void **slot, void *info)
{
  ((std::vector<int> *) info)->push_back (((item *) *slot)->id);
  return 1;
}

// Returns 1 at the first entry and 0 at the second, which ends the traversal with the count at 2.
int
stop_after_two (void **, void *info)
{
  int *count = (int *) info;
  return ++*count < 2;
}

TEST_F (Htab, TraversalShrinksASparseTableFirst)
{
  // Seven entries in 61 slots are fewer than an eighth, as 7 * 8 = 56. The smaller size is the
  // prime above 2 * 7 = 14, which is 31.
  htab_t h = htab_create (61, item_hash, item_eq, nullptr);
  ASSERT_EQ (htab_size (h), 61u);
  for (int i = 0; i < 7; i++)
    insert (h, pool.make (i, (hashval_t) i * 40503u));

  std::vector<int> seen;
  htab_traverse_noresize (h, collect_ids, &seen);
  EXPECT_EQ (htab_size (h), 61u);
  EXPECT_EQ (std::set<int> (seen.begin (), seen.end ()),
             std::set<int> ({0, 1, 2, 3, 4, 5, 6}));

  seen.clear ();
  htab_traverse (h, collect_ids, &seen);
  EXPECT_EQ (htab_size (h), 31u);
  // The set comparison below would hide an entry visited twice, so the number of visits is checked
  // separately.
  EXPECT_EQ (seen.size (), 7u);
  EXPECT_EQ (std::set<int> (seen.begin (), seen.end ()),
             std::set<int> ({0, 1, 2, 3, 4, 5, 6}));

  // A table of 32 slots or fewer, or one at least an eighth full, keeps
  // its size.
  seen.clear ();
  htab_traverse (h, collect_ids, &seen);
  EXPECT_EQ (htab_size (h), 31u);

  int count = 0;
  htab_traverse (h, stop_after_two, &count);
  EXPECT_EQ (count, 2);
  htab_delete (h);
}

TEST_F (Htab, RebuildDropsDeletedMarkersWithoutGrowing)
{
  htab_t h = htab_create (13, item_hash, item_eq, nullptr);
  // Fill 10 slots, delete 7: the eleventh insertion finds 40 >= 39 and
  // rebuilds at the same size, since 3 live entries need no more.
  for (int i = 0; i < 10; i++)
    insert (h, pool.make (i, (hashval_t) i));
  for (int i = 0; i < 7; i++)
    htab_remove_elt (h, &pool.items[i]);
  EXPECT_EQ (h->n_deleted, 7u);
  insert (h, pool.make (10, 10));
  EXPECT_EQ (htab_size (h), 13u);
  EXPECT_EQ (h->n_deleted, 0u);
  // The three survivors and the new entry make 4. n_elements has the same value because no markers
  // remain.
  EXPECT_EQ (htab_elements (h), 4u);
  EXPECT_EQ (h->n_elements, 4u);
  for (int i = 7; i <= 10; i++)
    EXPECT_EQ (htab_find (h, &pool.items[i]), &pool.items[i]);
  htab_delete (h);
}

TEST_F (Htab, EmptyClearsMidSizedTablesInPlaceAndShrinksLargeOnes)
{
  struct
  {
    // Both requests are tabulated primes, so they are also the exact starting sizes. The first
    // table keeps its array when emptied, and the second is replaced by one of 251 slots.
    size_t request;
    size_t size_after;
  } cases[] = {{131071, 131071}, {262139, 251}};
  for (auto c : cases)
    {
      htab_t h = htab_create (c.request, item_hash, item_eq, item_del);
      ASSERT_EQ (htab_size (h), c.request);
      void **before = h->entries;
      for (int i = 0; i < 3; i++)
        insert (h, pool.make (i, (hashval_t) i * 1000003u));
      deleted_ids.clear ();
      htab_empty (h);
      EXPECT_EQ (deleted_ids.size (), 3u);
      EXPECT_EQ (htab_size (h), c.size_after);
      EXPECT_EQ (prime_tab[h->size_prime_index].prime, c.size_after);
      EXPECT_EQ (htab_elements (h), 0u);
      // The old address is compared only if the size is kept. Otherwise that array has been
      // released, and its address says nothing.
      if (c.size_after == c.request)
        {
          EXPECT_EQ (h->entries, before);
        }
      // Still usable.
      item *it = pool.make (50, 77);
      // After a shrink this probe must use the constants of the new row, so a stale
      // size_prime_index would show here.
      insert (h, it);
      EXPECT_EQ (htab_find (h, it), it);
      deleted_ids.clear ();
      htab_delete (h);
      EXPECT_EQ (deleted_ids, std::vector<int> ({50}));
    }
}

TEST_F (Htab, EmptyKeepsTheOldArrayWhenTheSmallOneCannotBeHad)
{
  htab_t h = htab_create_alloc (262139, item_hash, item_eq, item_del,
                                test_calloc, test_free);
  ASSERT_NE (h, nullptr);
  for (int i = 0; i < 5; i++)
    insert (h, pool.make (i, (hashval_t) i * 977u));
  void **before = h->entries;
  heap.fail_from = heap.calls;  // every further allocation fails
  deleted_ids.clear ();
  // Emptying a table of this size asks for a smaller array. When that is refused, the old array
  // has to be cleared and kept.
  htab_empty (h);
  EXPECT_EQ (deleted_ids.size (), 5u);
  EXPECT_EQ (h->entries, before);
  EXPECT_EQ (htab_size (h), 262139u);
  // If the index had already moved to the smaller row, it would no longer match the 262139 slots
  // still in use.
  EXPECT_EQ (prime_tab[h->size_prime_index].prime, 262139u);
  EXPECT_EQ (htab_elements (h), 0u);
  EXPECT_EQ (h->n_deleted, 0u);
  // ASSERT stops at the first bad slot, where EXPECT could print a message for each of 262139.
  for (size_t i = 0; i < h->size; i++)
    ASSERT_EQ (h->entries[i], nullptr);

  // The table stays fully usable, and later deletion releases it whole.
  item *it = pool.make (9, 9);
  insert (h, it);
  EXPECT_EQ (htab_find (h, it), it);
  htab_delete (h);
  EXPECT_EQ (heap.live_blocks, 0);
}

TEST_F (Htab, FailedGrowthReturnsNullAndLeavesTheTableAsItWas)
{
  htab_t h = htab_create_alloc (0, item_hash, item_eq, nullptr, test_calloc,
                                test_free);
  ASSERT_NE (h, nullptr);
  // Six entries are the most that 7 slots take without a rebuild, so the next insertion has to
  // allocate.
  for (int i = 0; i < 6; i++)
    insert (h, pool.make (i, (hashval_t) i * 31u));
  heap.fail_from = heap.calls;
  item *more = pool.make (6, 6);
  EXPECT_EQ (htab_find_slot (h, more, INSERT), nullptr);
  EXPECT_EQ (htab_size (h), 7u);
  // The refused entry must not be counted, although htab_find_slot normally counts an entry before
  // the caller stores it.
  EXPECT_EQ (htab_elements (h), 6u);
  for (int i = 0; i < 6; i++)
    EXPECT_EQ (htab_find (h, &pool.items[i]), &pool.items[i]);
  // A lookup without insertion needs no growth.
  EXPECT_EQ (htab_find_slot (h, more, NO_INSERT), nullptr);

  // With the allocator working again, the same insertion goes through, so the failure left nothing
  // behind that blocks a retry.
  heap.fail_from = -1;
  insert (h, more);
  EXPECT_EQ (htab_size (h), 13u);
  htab_delete (h);
  EXPECT_EQ (heap.live_blocks, 0);
}

TEST_F (Htab, CreationFailureReleasesTheRecord)
{
  // First call: the record; second: the slots.
  for (int fail_at : {0, 1})
    {
      // Call numbers must start from 0 in each round, or fail_at would no longer pick out the
      // record or the slots.
      heap = alloc_state ();
      heap.fail_from = fail_at;
      EXPECT_EQ (htab_create_alloc (10, item_hash, item_eq, nullptr,
                                    test_calloc, test_free),
                 nullptr);
      EXPECT_EQ (heap.live_blocks, 0);
    }
}

// This state travels through the allocator's argument, so separate tables can have separate
// counts.
struct arg_heap
{
  int allocs = 0;
  int frees = 0;
  bool fail = false;
  int fail_after = -1;  // fail once this many blocks were handed out
};

void *
arg_calloc (void *arg, size_t count, size_t size)
{
  arg_heap *a = (arg_heap *) arg;
  // allocs counts successes only, so once it reaches fail_after it stays there and all later
  // requests fail too.
  if (a->fail || a->allocs == a->fail_after)
    return nullptr;
  a->allocs++;
  return calloc (count, size);
}

void
arg_free (void *arg, void *block)
{
  ((arg_heap *) arg)->frees++;
  free (block);
}

TEST_F (Htab, AllocatorWithArgumentIsUsedThroughout)
{
  arg_heap a;
  htab_t h = htab_create_alloc_ex (0, item_hash, item_eq, nullptr, &a,
                                   arg_calloc, arg_free);
  ASSERT_NE (h, nullptr);
  // One block is the record and one is the slot array.
  EXPECT_EQ (a.allocs, 2);
  for (int i = 0; i < 20; i++)  // grows twice: 7 -> 13 -> 31
    insert (h, pool.make (i, (hashval_t) i));
  EXPECT_EQ (htab_size (h), 31u);
  // Each rebuild takes a new array and releases the old one: 2 + 2 allocations and 2 releases,
  // with the record and the current array still held.
  EXPECT_EQ (a.allocs, 4);
  EXPECT_EQ (a.frees, 2);
  htab_delete (h);
  EXPECT_EQ (a.frees, a.allocs);

  arg_heap failing;
  failing.fail = true;
  EXPECT_EQ (htab_create_alloc_ex (0, item_hash, item_eq, nullptr, &failing,
                                   arg_calloc, arg_free),
             nullptr);

  // The record was obtained but the slots were not: the record goes back
  // through the release with the argument.
  arg_heap no_slots;
  no_slots.fail_after = 1;
  EXPECT_EQ (htab_create_alloc_ex (0, item_hash, item_eq, nullptr, &no_slots,
                                   arg_calloc, arg_free),
             nullptr);
  EXPECT_EQ (no_slots.allocs, 1);
  EXPECT_EQ (no_slots.frees, 1);
}

TEST_F (Htab, SetFunctionsExSwitchesCallbacksAndAllocator)
{
  htab_t h = htab_try_create (0, item_hash, item_eq, nullptr);
  ASSERT_NE (h, nullptr);
  arg_heap a;
  htab_set_functions_ex (h, item_hash, item_eq, item_del, &a, arg_calloc,
                         arg_free);
  // Seven insertions into 7 slots cause exactly one rebuild, which is when the new allocator first
  // comes into play.
  for (int i = 0; i < 7; i++)
    insert (h, pool.make (i, (hashval_t) i));
  // The rebuild took its array from the new allocator; the old array,
  // from calloc, went to free_f, which is still the system's free.
  EXPECT_EQ (a.allocs, 1);
  EXPECT_EQ (a.frees, 0);
  htab_remove_elt (h, &pool.items[2]);
  EXPECT_EQ (deleted_ids, std::vector<int> ({2}));
  // free_f stays in charge of releases while it is set.
  htab_delete (h);
  // The array from arg_calloc is released through free here. The two fit together because
  // arg_calloc gets its memory from calloc.
  EXPECT_EQ (a.frees, 0);
}

TEST_F (Htab, CollidingHashesStayCorrectAndBounded)
{
  // Every entry has the same hash: each operation walks one long probe
  // chain, but results stay right and the table stays sized by its live
  // entries.
  htab_t h = htab_create (0, item_hash, item_eq, nullptr);
  // With one shared hash, each insertion passes all the earlier entries, so the work grows with
  // the square of n. That limits how large n can sensibly be.
  const int n = 1500;
  for (int i = 0; i < n; i++)
    insert (h, pool.make (i, 0xdeadbeef));
  EXPECT_EQ (htab_elements (h), (size_t) n);
  EXPECT_LE (htab_size (h), (size_t) 4 * n);
  for (int i = 0; i < n; i += 7)
    EXPECT_EQ (htab_find (h, &pool.items[i]), &pool.items[i]);
  // An absent key has to walk the whole chain and ends only at an empty slot. The three-quarter
  // limit makes sure there is one.
  item absent {0xdeadbeef, -1};
  EXPECT_EQ (htab_find (h, &absent), nullptr);
  htab_delete (h);

  // Churn: a handful of live colliding entries inserted and removed many
  // times.  Deleted markers are reclaimed by rebuilds at the same size.
  h = htab_create (0, item_hash, item_eq, nullptr);
  for (int round = 0; round < 20000; round++)
    {
      item *it = pool.make (n + round, 42);
      insert (h, it);
      // The pool still holds the n items of the first part, so this index names the item inserted
      // five rounds earlier. At most six entries are live at once, and five remain at the end.
      if (round >= 5)
        htab_remove_elt (h, &pool.items[n + round - 5]);
      // All entries share one probe path, so an insertion can take over the marker left by an
      // earlier removal. Thousands of rounds must therefore not add up to growth.
      ASSERT_LE (htab_size (h), 31u);
    }
  EXPECT_EQ (htab_elements (h), 5u);
  htab_delete (h);
}

TEST_F (Htab, RandomOperationsMatchAReferenceSet)
{
  // Weak hash (17 buckets) so that chains, deleted markers and rebuilds
  // all happen; every step is checked against std::set.
  std::mt19937 gen (7);
  // The vector gets its full size at once, since the table stores the addresses of its elements
  // and a reallocation would leave them dangling.
  std::vector<item> keys (400);
  for (int i = 0; i < 400; i++)
    keys[i] = item {(hashval_t) (i % 17), i};
  htab_t h = htab_create (0, item_hash, item_eq, nullptr);
  std::set<int> model;
  for (int step = 0; step < 40000; step++)
    {
      item *k = &keys[gen () % keys.size ()];
      switch (gen () % 6)
        {
        case 0:
        case 1:
          {
            void **slot = htab_find_slot (h, k, INSERT);
            ASSERT_NE (slot, nullptr);
            // A new key's slot must read as empty even where it reuses a marker. If the marker
            // were left in it, the comparison with k in the other branch would fail.
            if (*slot == HTAB_EMPTY_ENTRY)
              {
                ASSERT_EQ (model.count (k->id), 0u);
                *slot = k;
                model.insert (k->id);
              }
            else
              ASSERT_EQ (*slot, k);
            break;
          }
        case 2:
          // The key may be absent here, which both the table and the set have to treat as nothing
          // to do.
          htab_remove_elt (h, k);
          model.erase (k->id);
          break;
        case 3:
          {
            void **slot = htab_find_slot (h, k, NO_INSERT);
            ASSERT_EQ (slot != nullptr, model.count (k->id) == 1);
            if (slot)
              {
                htab_clear_slot (h, slot);
                model.erase (k->id);
              }
            break;
          }
        case 4:
          ASSERT_EQ (htab_find (h, k) != nullptr, model.count (k->id) == 1);
          break;
        case 5:
          // A traversal reads every slot and may shrink the table, so it runs only when step is a
          // multiple of 50.
          if (step % 50 == 0)
            {
              std::vector<int> seen;
              htab_traverse (h, collect_ids, &seen);
              ASSERT_EQ (std::set<int> (seen.begin (), seen.end ()), model);
              ASSERT_EQ (seen.size (), model.size ());
            }
          break;
        }
      ASSERT_EQ (htab_elements (h), model.size ());
      // An insertion starts with 4 * n_elements < 3 * size and adds at most one element, which
      // raises the left side by 4. With 7 slots the limit is 25, and six elements give 24. Markers
      // count here too.
      ASSERT_LT (h->n_elements * 4, h->size * 3 + 4);
    }
  htab_delete (h);
}

TEST (HtabHash, StringHash)
{
  // For "ab", -16 * 67 - 15 = -1087, which is 4294966209 modulo 2^32. Read as a signed char, the
  // byte 0xff would give -1 - 113 = -114 and not 142. "q" hashes to 0 just like the empty string,
  // so a hash of 0 does not mean an empty key.
  struct
  {
    const char *s;
    hashval_t hash;
  } cases[] = {
    {"", 0},
    {"a", 4294967280u},        // 97 - 113
    {"ab", 4294966209u},       // (97 - 113) * 67 + 98 - 113
    {"\xff", 142u},            // bytes count as unsigned
    {"q", 0u},                 // 113 - 113
  };
  for (auto c : cases)
    EXPECT_EQ (htab_hash_string (c.s), c.hash) << c.s;
}

TEST (HtabHash, BlockHashPinnedValues)
{
  // Values of the block hash over a fixed byte pattern, for lengths on
  // both sides of the 12-byte block, with two starting values.
  unsigned char buf[40];
  for (int i = 0; i < 40; i++)
    buf[i] = (unsigned char) (i * 37 + 11);
  // The lengths lie at and beside 12 and 24, where a block fills up and the leftover bytes start
  // again from none. The nonzero start value shows that it matters at each length, 0 included.
  struct
  {
    size_t len;
    hashval_t init, hash;
  } cases[] = {
    {0, 0u, 0xbd49d10du},  {0, 0x12345678u, 0x3df641a9u},
    {1, 0u, 0x9e34cd8au},  {1, 0x12345678u, 0xb47c0149u},
    {4, 0u, 0xc5522bbdu},  {4, 0x12345678u, 0x244cc997u},
    {5, 0u, 0x9b66b29fu},  {5, 0x12345678u, 0xc5f41cdau},
    {8, 0u, 0x371b6f81u},  {8, 0x12345678u, 0xe721b9e6u},
    {9, 0u, 0x60fc4bf4u},  {9, 0x12345678u, 0x65ded82fu},
    {11, 0u, 0xf9df30c5u}, {11, 0x12345678u, 0xa482feb5u},
    {12, 0u, 0x80c4706du}, {12, 0x12345678u, 0x328b5512u},
    {13, 0u, 0x7bad5cf2u}, {13, 0x12345678u, 0x42664314u},
    {23, 0u, 0xc9389c4cu}, {23, 0x12345678u, 0x1462be7bu},
    {24, 0u, 0xed8d671bu}, {24, 0x12345678u, 0xd4d8e65du},
    {25, 0u, 0x4c0035f4u}, {25, 0x12345678u, 0x0d9645b9u},
    {36, 0u, 0xa1c7aaabu}, {36, 0x12345678u, 0xc64e6d90u},
  };
  for (auto c : cases)
    EXPECT_EQ (iterative_hash (buf, c.len, c.init), c.hash)
      << "length " << c.len << " init " << c.init;
}

TEST (HtabHash, BlockHashIgnoresAlignmentAndSeesEveryByte)
{
  // The longest run, 40 bytes moved by 7, ends at byte 47 and fits in the buffer.
  unsigned char buf[64 + 8];
  for (size_t i = 0; i < sizeof buf; i++)
    buf[i] = (unsigned char) (i * 131 + 7);
  for (size_t len = 0; len <= 40; len++)
    {
      hashval_t base = iterative_hash (buf, len, 99);
      // Moving the same bytes by 1 to 7 places gives each misalignment within an 8-byte word, and
      // the hash must not change with the address.
      for (size_t shift = 1; shift < 8; shift++)
        {
          unsigned char moved[64 + 8];
          memcpy (moved + shift, buf, len);
          EXPECT_EQ (iterative_hash (moved + shift, len, 99), base) << len;
        }
      for (size_t i = 0; i < len; i++)
        {
          // The bit is flipped for one comparison and flipped back below, so the later checks see
          // the original bytes again.
          buf[i] ^= 0x01;
          EXPECT_NE (iterative_hash (buf, len, 99), base)
            << "byte " << i << " of " << len;
          buf[i] ^= 0x01;
        }
      if (len > 0)
        {
          // A prefix must hash differently from the full run, so the length has to take part in
          // the hash.
          EXPECT_NE (iterative_hash (buf, len - 1, 99), base);
        }
      EXPECT_NE (iterative_hash (buf, len, 100), base);
    }
}

TEST (HtabHash, MixStepIsExported)
{
  // The exported mixing step reproduces the hash of an empty block: the
  // golden-ratio constant in a and b, the start value plus length 0 in c.
  hashval_t a = 0x9e3779b9, b = 0x9e3779b9, c = 0x12345678;
  // The step changes its arguments in place, so they have to be variables, and the result is read
  // from c.
  iterative_hash_mix (a, b, c);
  EXPECT_EQ (c, iterative_hash ("", 0, 0x12345678));
}

TEST_F (Htab, PointerKeyedTable)
{
  std::vector<long> objects (3000);
  htab_t h = htab_create (0, htab_hash_pointer, htab_eq_pointer, nullptr);
  // Each slot is filled as soon as it is returned. A later insertion may rebuild the table, after
  // which an older slot pointer is no longer valid.
  for (long &o : objects)
    *htab_find_slot (h, &o, INSERT) = &o;
  EXPECT_EQ (htab_elements (h), objects.size ());
  for (long &o : objects)
    EXPECT_EQ (htab_find (h, &o), &o);
  // The address alone is the key, so the uninitialized value is never read.
  long other;
  EXPECT_EQ (htab_find (h, &other), nullptr);
  EXPECT_TRUE (htab_eq_pointer (&other, &other));
  EXPECT_FALSE (htab_eq_pointer (&other, &objects[0]));
  // Neighbouring addresses spread: few extra probes per lookup.
  EXPECT_LT (htab_collisions (h), 2.0);
  htab_delete (h);
}

} // namespace
