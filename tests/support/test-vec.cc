// Growable vectors: allocation growth, both layouts, auto storage, the
// element operations, and growth that would overflow the slot count.

#include <gtest/gtest.h>

#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "vec.h"

namespace {

// ---- Allocation growth ----

struct alloc_case
{
  unsigned alloc, desired, expected;
};

TEST (VecGrowth, CalculateAllocation)
{
  const alloc_case cases[] = {
    { 0, 1, 4 },    { 0, 5, 5 },     { 4, 5, 8 },     { 8, 9, 16 },
    { 15, 16, 30 }, { 16, 17, 24 },  { 16, 40, 40 },  { 24, 25, 36 },
    { 100, 101, 150 },
    // Growth stops at the 31-bit limit instead of wrapping around in 32
    // bits (3 * 1500000000 does not fit).
    { 1500000000u, 1500000001u, 0x7fffffffu },
    { 0x7ffffff0u, 0x7ffffff1u, 0x7fffffffu },
    { 0x7fffffffu, 0x7fffffffu, 0x7fffffffu },
  };
  for (const alloc_case &c : cases)
    EXPECT_EQ (c.expected, vec_prefix::calculate_allocation_1 (c.alloc, c.desired))
      << "(" << c.alloc << ", " << c.desired << ")";
}

// The allocation after each push onto an empty pointer vector: one block
// of 4, doubling below 16, then by half.
TEST (VecGrowth, PushSequence)
{
  struct step
  {
    unsigned pushes, allocated;
  };
  const step steps[] = { { 1, 4 },   { 4, 4 },   { 5, 8 },   { 8, 8 },
                         { 9, 16 },  { 16, 16 }, { 17, 24 }, { 24, 24 },
                         { 25, 36 }, { 37, 54 }, { 55, 81 } };
  vec<int> v = vNULL;
  EXPECT_FALSE (v.exists ());
  EXPECT_EQ (0u, v.allocated ());
  unsigned pushed = 0;
  for (const step &s : steps)
    {
      while (pushed < s.pushes)
        v.safe_push ((int) pushed++);
      EXPECT_EQ (s.allocated, v.allocated ()) << "after " << s.pushes << " pushes";
      EXPECT_EQ (s.pushes, v.length ());
    }
  for (unsigned i = 0; i < v.length (); i++)
    ASSERT_EQ ((int) i, v[i]);
  v.release ();
  EXPECT_FALSE (v.exists ());
  EXPECT_EQ (0u, v.length ());
}

// Reservations: exact ones give just the room asked for, others grow
// geometrically; room already there changes nothing.
TEST (VecGrowth, ReserveSequence)
{
  struct step
  {
    unsigned grow_to;  // length after safe_grow, before the reserve
    unsigned reserve;
    bool exact;
    bool moved;
    unsigned allocated;
  };
  const step steps[] = {
    { 0, 0, false, false, 0 }, // nothing asked: still no storage
    { 0, 3, true, true, 3 },   // exact on an empty vector: 3
    { 0, 2, true, false, 3 },  // fits
    { 3, 1, true, true, 4 },   // exact: length + 1
    { 4, 1, false, true, 8 },  // 4 doubles
    { 8, 9, false, true, 17 }, // doubling to 16 is short of 17
    { 17, 1, false, true, 25 },// 17 * 3 / 2 = 25
    { 20, 5, false, false, 25 },
  };
  vec<int> v = vNULL;
  for (const step &s : steps)
    {
      v.safe_grow_cleared (s.grow_to);
      EXPECT_EQ (s.moved, v.reserve (s.reserve, s.exact))
        << "reserve " << s.reserve << " at length " << s.grow_to;
      EXPECT_EQ (s.allocated, v.allocated ())
        << "reserve " << s.reserve << " at length " << s.grow_to;
      EXPECT_EQ (s.grow_to, v.length ());
    }
  v.release ();

  // Without storage the non-exact reservation takes at least 4.
  vec<int> w = vNULL;
  w.reserve (2);
  EXPECT_EQ (4u, w.allocated ());
  w.release ();
  w.reserve (6);
  EXPECT_EQ (6u, w.allocated ());
  w.release ();
}

// ---- Auto storage ----

TEST (VecAuto, StartsInsideTheObjectAndMovesToTheHeap)
{
  auto_vec<int, 4> v;
  EXPECT_TRUE (v.using_auto_storage ());
  EXPECT_EQ (4u, v.allocated ());
  const char *obj = reinterpret_cast<const char *> (&v);
  for (int i = 0; i < 4; i++)
    v.safe_push (i * 10);
  const char *data = reinterpret_cast<const char *> (v.address ());
  EXPECT_TRUE (data >= obj && data < obj + sizeof v) << "slots inside the object";
  EXPECT_TRUE (v.using_auto_storage ());

  // The fifth element: new heap storage for max (4, 4 + 1) slots.
  v.safe_push (40);
  EXPECT_FALSE (v.using_auto_storage ());
  EXPECT_EQ (5u, v.allocated ());
  data = reinterpret_cast<const char *> (v.address ());
  EXPECT_FALSE (data >= obj && data < obj + sizeof v);
  ASSERT_EQ (5u, v.length ());
  for (unsigned i = 0; i < 5; i++)
    EXPECT_EQ ((int) i * 10, v[i]);
  // Then ordinary growth; the destructor frees the heap storage.
  v.safe_push (50);
  EXPECT_EQ (10u, v.allocated ());
}

TEST (VecAuto, ExactReserveAndReleaseKeepAutoStorage)
{
  auto_vec<uint64_t, 2> v;
  v.safe_push (1);
  v.reserve_exact (3);
  EXPECT_EQ (4u, v.allocated ()); // length 1 + 3
  EXPECT_EQ (1u, v[0]);

  auto_vec<short, 8> w;
  w.safe_push (7);
  w.release ();
  EXPECT_TRUE (w.using_auto_storage ());
  EXPECT_EQ (0u, w.length ());
  w.safe_push (8);
  EXPECT_EQ (8, w[0]);
}

TEST (VecAuto, ZeroSlotsStartsEmptyAndMoves)
{
  auto_vec<int> v;
  EXPECT_FALSE (v.exists ());
  v.safe_push (3);
  EXPECT_EQ (4u, v.allocated ());
  auto_vec<int> w (std::move (v));
  EXPECT_FALSE (v.exists ());
  EXPECT_EQ (3, w[0]);
  auto_vec<int> x (10);
  EXPECT_EQ (10u, x.allocated ());
  EXPECT_EQ (0u, x.length ());
}

// ---- Element operations ----

std::vector<int>
contents (const vec<int> &v)
{
  return std::vector<int> (v.begin (), v.end ());
}

int
cmp_int (const void *a, const void *b)
{
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return x < y ? -1 : x > y;
}

bool
int_less (const int &a, const int &b)
{
  return a < b;
}

TEST (VecOps, InsertRemoveTruncate)
{
  auto_vec<int> v;
  for (int i = 0; i < 6; i++)
    v.safe_push (i);
  v.safe_insert (0, 100);
  v.safe_insert (7, 200);
  v.safe_insert (3, 300);
  EXPECT_EQ ((std::vector<int>{ 100, 0, 1, 300, 2, 3, 4, 5, 200 }), contents (v));
  v.ordered_remove (0);
  EXPECT_EQ ((std::vector<int>{ 0, 1, 300, 2, 3, 4, 5, 200 }), contents (v));
  v.unordered_remove (1);
  EXPECT_EQ ((std::vector<int>{ 0, 200, 300, 2, 3, 4, 5 }), contents (v));
  v.block_remove (2, 3);
  EXPECT_EQ ((std::vector<int>{ 0, 200, 4, 5 }), contents (v));
  EXPECT_EQ (5, v.pop ());
  EXPECT_EQ (4, v.last ());
  v.truncate (1);
  EXPECT_EQ ((std::vector<int>{ 0 }), contents (v));
  v.block_remove (1, 0);
  EXPECT_EQ (1u, v.length ());
}

TEST (VecOps, GrowClearedIterateCopySplice)
{
  auto_vec<int> v;
  v.safe_push (9);
  v.safe_grow_cleared (5);
  EXPECT_EQ ((std::vector<int>{ 9, 0, 0, 0, 0 }), contents (v));

  int x;
  int sum = 0;
  unsigned n = 0;
  for (unsigned ix = 0; v.iterate (ix, &x); ix++)
    {
      sum += x;
      n++;
    }
  EXPECT_EQ (5u, n);
  EXPECT_EQ (9, sum);
  int *p;
  EXPECT_TRUE (v.iterate (0, &p));
  *p = 1;
  EXPECT_FALSE (v.iterate (5, &p));
  EXPECT_EQ (nullptr, p);

  vec<int> c = v.copy ();
  EXPECT_EQ (5u, c.allocated ());
  EXPECT_EQ (contents (v), contents (c));
  c.safe_splice (v);
  EXPECT_EQ (10u, c.length ());
  EXPECT_EQ (1, c[5]);
  c.release ();

  vec<int> empty = vNULL;
  vec<int> ec = empty.copy ();
  EXPECT_FALSE (ec.exists ());
  EXPECT_TRUE (empty.is_empty ());
  EXPECT_FALSE (empty.iterate (0, &x));
  EXPECT_EQ (empty.begin (), empty.end ());
}

TEST (VecOps, SortSearchContains)
{
  auto_vec<int> v;
  for (int x : { 5, 3, 9, 1, 7, 3 })
    v.safe_push (x);
  v.qsort (cmp_int);
  EXPECT_EQ ((std::vector<int>{ 1, 3, 3, 5, 7, 9 }), contents (v));
  int key = 7;
  int *found = v.bsearch (&key, cmp_int);
  ASSERT_NE (nullptr, found);
  EXPECT_EQ (4, found - v.address ());
  key = 4;
  EXPECT_EQ (nullptr, v.bsearch (&key, cmp_int));
  EXPECT_EQ (1u, v.lower_bound (3, int_less));
  EXPECT_EQ (3u, v.lower_bound (4, int_less));
  EXPECT_EQ (6u, v.lower_bound (10, int_less));
  EXPECT_TRUE (v.contains (9));
  EXPECT_FALSE (v.contains (8));
}

// ---- Embedded vectors held by pointer ----

struct point
{
  int x, y;
};

TEST (VecEmbedded, SafeRoutinesOnNullAndGrowingVectors)
{
  vec<point, vl_embed> *v = nullptr;
  EXPECT_EQ (0u, vec_safe_length (v));
  EXPECT_TRUE (vec_safe_is_empty (v));
  EXPECT_FALSE (vec_safe_reserve (v, 0));
  EXPECT_EQ (nullptr, v);

  for (int i = 0; i < 20; i++)
    vec_safe_push (v, point{ i, -i });
  EXPECT_EQ (20u, vec_safe_length (v));
  EXPECT_EQ (24u, v->allocated ());
  EXPECT_EQ (13, (*v)[13].x);
  EXPECT_EQ (-19, v->last ().y);
  // Elements start right behind the header.
  EXPECT_EQ (reinterpret_cast<char *> (v) + sizeof (vec_prefix),
             reinterpret_cast<char *> (v->address ()));

  vec<point, vl_embed> *c = vec_safe_copy (v);
  EXPECT_EQ (20u, c->allocated ());
  vec_safe_splice (c, v);
  EXPECT_EQ (40u, vec_safe_length (c));
  EXPECT_EQ (19, (*c)[39].x);
  vec_free (c);
  EXPECT_EQ (nullptr, c);

  vec_safe_grow_cleared (v, 22);
  EXPECT_EQ (0, (*v)[21].x);
  vec_free (v);
  vec_alloc (v, 0);
  EXPECT_EQ (nullptr, v);
  vec_alloc (v, 6);
  EXPECT_EQ (6u, v->allocated ());
  EXPECT_EQ (0u, v->length ());
  vec_free (v);
}

// Elements aligned beyond the header still start on their alignment.
struct alignas (16) wide
{
  unsigned char b[16];
};

TEST (VecEmbedded, OverAlignedElements)
{
  vec<wide> v = vNULL;
  for (int i = 0; i < 9; i++)
    {
      wide w;
      memset (&w, i, sizeof w);
      v.safe_push (w);
    }
  EXPECT_EQ (0u, reinterpret_cast<uintptr_t> (v.address ()) % 16);
  EXPECT_EQ (8, v[8].b[15]);
  v.release ();

  auto_vec<wide, 2> a;
  a.safe_push (wide{});
  EXPECT_EQ (0u, reinterpret_cast<uintptr_t> (a.address ()) % 16);
}

// ---- Overflow and misuse ----

void
grow_past_32_bits ()
{
  vec<int> v = vNULL;
  v.safe_grow (10);
  // 10 + (UINT_MAX - 5) wraps to 4 in 32 bits.
  v.reserve (UINT_MAX - 5);
}

void
reserve_beyond_31_bits ()
{
  vec<int> v = vNULL;
  v.reserve_exact (0x80000000u);
}

void
grow_auto_vec_past_32_bits ()
{
  auto_vec<int, 2> v;
  v.safe_push (1);
  v.safe_grow (UINT_MAX);
}

void
push_onto_full_slot_count ()
{
  // A header that claims every slot is in use: the push must fail before
  // the storage is touched.
  typedef vec<char, vl_embed> embedded;
  embedded *v = static_cast<embedded *> (xmalloc (sizeof (vec_prefix)));
  v->embedded_init (vec_prefix::max_alloc, vec_prefix::max_alloc);
  vec_safe_push (v, 'x');
}

// Elements so large that the block's byte size would not fit a size_t.
struct enormous
{
  char b[(size_t) 1 << 40];
};

void
reserve_beyond_size_t ()
{
  vec<enormous> v = vNULL;
  v.reserve_exact (1u << 24);
}

// Growth beyond what the 31-bit slot count can hold ends in the
// out-of-memory report (status 1) instead of wrapping around to a small
// allocation.
TEST (VecOverflowDeathTest, HugeGrowthFailsInsteadOfWrapping)
{
  // The bytes reported are those of a header and 4294967300 ints.
  EXPECT_EXIT (grow_past_32_bits (), testing::ExitedWithCode (1),
               "\nout of memory allocating 17179869208 bytes after a total of");
  EXPECT_EXIT (reserve_beyond_31_bits (), testing::ExitedWithCode (1),
               "out of memory allocating 8589934600 bytes");
  EXPECT_EXIT (grow_auto_vec_past_32_bits (), testing::ExitedWithCode (1),
               "out of memory allocating 17179869188 bytes");
  EXPECT_EXIT (push_onto_full_slot_count (), testing::ExitedWithCode (1),
               "out of memory allocating 2147483656 bytes");
  // A byte size beyond size_t reports the largest size_t.
  EXPECT_EXIT (reserve_beyond_size_t (), testing::ExitedWithCode (1),
               "out of memory allocating 18446744073709551615 bytes");
}

void
index_past_length ()
{
  auto_vec<int> v;
  v.safe_push (1);
  v[1] = 2;
}

void
quick_push_without_room ()
{
  auto_vec<int, 2> v;
  v.quick_push (1);
  v.quick_push (2);
  v.quick_push (3);
}

void
pop_empty ()
{
  vec<int> v = vNULL;
  v.pop ();
}

void
truncate_longer ()
{
  auto_vec<int> v;
  v.safe_push (1);
  v.truncate (2);
}

TEST (VecBoundsDeathTest, MisuseAborts)
{
  EXPECT_DEATH (index_past_length (), "");
  EXPECT_DEATH (quick_push_without_room (), "");
  EXPECT_DEATH (pop_empty (), "");
  EXPECT_DEATH (truncate_longer (), "");
}

} // namespace
