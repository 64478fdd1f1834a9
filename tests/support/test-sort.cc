// The deterministic sorts: results against a reference sort for every
// permutation of small arrays with duplicates, stability, element sizes
// that take each copying path, and exact comparison counts.

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "sort.h"

namespace {

// Comparisons made by the comparison routines below.
unsigned long n_compares;

// Records of SIZE bytes: a key, the original position (to see
// stability), and padding that must travel with them.
template <size_t Size>
struct rec
{
  static_assert (Size >= 3, "room for key, index and a check byte");
  unsigned char key;
  unsigned char idx;
  unsigned char pad[Size - 2];
};

template <size_t Size>
rec<Size>
make_rec (unsigned char key, unsigned char idx)
{
  rec<Size> r;
  r.key = key;
  r.idx = idx;
  for (size_t i = 0; i < Size - 2; i++)
    r.pad[i] = (unsigned char) (key * 31 + idx * 7 + i);
  return r;
}

template <size_t Size>
int
cmp_rec (const void *a, const void *b)
{
  n_compares++;
  const rec<Size> *x = static_cast<const rec<Size> *> (a);
  const rec<Size> *y = static_cast<const rec<Size> *> (b);
  return (int) x->key - (int) y->key;
}

// 4- and 8-byte elements (moved as whole words): key in the high part,
// index in the low part, compared by key only.
int
cmp_u32_key (const void *a, const void *b)
{
  n_compares++;
  uint32_t x, y;
  memcpy (&x, a, 4);
  memcpy (&y, b, 4);
  return (int) (x >> 16) - (int) (y >> 16);
}

int
cmp_u64_key (const void *a, const void *b)
{
  n_compares++;
  uint64_t x, y;
  memcpy (&x, a, 8);
  memcpy (&y, b, 8);
  uint32_t kx = (uint32_t) (x >> 32), ky = (uint32_t) (y >> 32);
  return kx < ky ? -1 : kx > ky;
}

int
cmp_int (const void *a, const void *b)
{
  n_compares++;
  int x = *static_cast<const int *> (a), y = *static_cast<const int *> (b);
  return x < y ? -1 : x > y;
}

// Key multisets whose every distinct permutation is sorted: all equal,
// all distinct, pairs, and lopsided runs of duplicates.
const std::vector<std::vector<unsigned char> > &
key_sets ()
{
  static const std::vector<std::vector<unsigned char> > sets = {
    {},
    { 0 },
    { 0, 0 },
    { 0, 1 },
    { 0, 0, 0 },
    { 0, 0, 1 },
    { 0, 1, 2 },
    { 0, 0, 1, 1 },
    { 0, 1, 2, 3 },
    { 0, 0, 0, 1 },
    { 0, 0, 1, 1, 2 },
    { 0, 1, 2, 3, 4 },
    { 1, 1, 1, 1, 1 },
    { 0, 0, 1, 1, 2, 2 },
    { 0, 1, 2, 3, 4, 5 },
    { 0, 0, 0, 0, 1, 2 },
    { 0, 0, 1, 2, 2, 3, 3 },
    { 0, 1, 2, 3, 4, 5, 6 },
    { 0, 0, 1, 1, 2, 2, 3, 3 },
    { 0, 0, 0, 1, 1, 1, 2, 2 },
    { 0, 1, 2, 3, 4, 5, 6, 7 },
  };
  return sets;
}

// Runs the sort on every distinct permutation of every key set with
// records of SIZE bytes, checking the result against std::stable_sort:
// the same keys in order always, and the same records for the stable
// sort.
template <size_t Size>
void
check_all_permutations (bool stable)
{
  for (const std::vector<unsigned char> &keys : key_sets ())
    {
      std::vector<unsigned char> perm (keys);
      do
        {
          std::vector<rec<Size> > a;
          for (size_t i = 0; i < perm.size (); i++)
            a.push_back (make_rec<Size> (perm[i], (unsigned char) i));
          std::vector<rec<Size> > ref (a);
          std::stable_sort (ref.begin (), ref.end (),
                            [] (const rec<Size> &x, const rec<Size> &y) {
                              return x.key < y.key;
                            });
          if (stable)
            qel_stablesort (a.data (), a.size (), Size, cmp_rec<Size>);
          else
            qel_qsort (a.data (), a.size (), Size, cmp_rec<Size>);

          ASSERT_EQ (a.size (), ref.size ());
          for (size_t i = 0; i < a.size (); i++)
            {
              // Every record arrives whole: its padding matches its key
              // and index.
              rec<Size> whole = make_rec<Size> (a[i].key, a[i].idx);
              ASSERT_EQ (0, memcmp (&whole, &a[i], Size))
                << "record " << i << " torn, size " << Size;
              ASSERT_EQ (ref[i].key, a[i].key) << "size " << Size;
              if (stable)
                {
                  ASSERT_EQ (ref[i].idx, a[i].idx) << "size " << Size;
                }
            }
          // Each original record appears exactly once.
          std::vector<int> seen (a.size (), 0);
          for (const rec<Size> &r : a)
            seen[r.idx]++;
          for (int s : seen)
            ASSERT_EQ (1, s);
        }
      while (std::next_permutation (perm.begin (), perm.end ()));
    }
}

TEST (SortPermutations, OddSizesMatchReference)
{
  // 3 and 5 bytes: single-byte moves; 12, 20 and 17: 8-byte pieces and
  // a tail.
  check_all_permutations<3> (false);
  check_all_permutations<5> (false);
  check_all_permutations<12> (false);
  check_all_permutations<17> (false);
  check_all_permutations<20> (false);
}

TEST (SortPermutations, StableOddSizesMatchReference)
{
  check_all_permutations<3> (true);
  check_all_permutations<12> (true);
  check_all_permutations<17> (true);
}

// Word-sized elements, with the key in the high half and the original
// position in the low half.
template <typename W>
void
check_word_permutations (bool stable, int (*cmp) (const void *, const void *))
{
  const int shift = sizeof (W) == 4 ? 16 : 32;
  for (const std::vector<unsigned char> &keys : key_sets ())
    {
      std::vector<unsigned char> perm (keys);
      do
        {
          std::vector<W> a;
          for (size_t i = 0; i < perm.size (); i++)
            a.push_back (((W) perm[i] << shift) | (W) i);
          std::vector<W> ref (a);
          std::stable_sort (ref.begin (), ref.end (), [shift] (W x, W y) {
            return (x >> shift) < (y >> shift);
          });
          if (stable)
            qel_stablesort (a.data (), a.size (), sizeof (W), cmp);
          else
            qel_qsort (a.data (), a.size (), sizeof (W), cmp);
          for (size_t i = 0; i < a.size (); i++)
            {
              ASSERT_EQ (ref[i] >> shift, a[i] >> shift);
              if (stable)
                {
                  ASSERT_EQ (ref[i], a[i]);
                }
            }
          std::vector<W> sorted_a (a), sorted_ref (ref);
          std::sort (sorted_a.begin (), sorted_a.end ());
          std::sort (sorted_ref.begin (), sorted_ref.end ());
          ASSERT_EQ (sorted_ref, sorted_a) << "elements lost or duplicated";
        }
      while (std::next_permutation (perm.begin (), perm.end ()));
    }
}

TEST (SortPermutations, WordSizesMatchReference)
{
  check_word_permutations<uint32_t> (false, cmp_u32_key);
  check_word_permutations<uint64_t> (false, cmp_u64_key);
  check_word_permutations<uint32_t> (true, cmp_u32_key);
  check_word_permutations<uint64_t> (true, cmp_u64_key);
}

// Long arrays need scratch space beyond the 256 bytes on the stack.
TEST (SortLarge, RandomArraysMatchReference)
{
  std::mt19937 rng (12345);
  for (size_t n : { 33, 64, 65, 100, 257, 1000, 4099 })
    {
      std::vector<int> a (n);
      for (int &x : a)
        x = (int) (rng () % 50);
      std::vector<int> ref (a);
      std::sort (ref.begin (), ref.end ());
      qel_qsort (a.data (), a.size (), sizeof (int), cmp_int);
      EXPECT_EQ (ref, a) << "n = " << n;
    }
}

TEST (SortLarge, StableRandomRecordsMatchReference)
{
  std::mt19937 rng (777);
  for (size_t n : { 31, 200, 1500 })
    {
      std::vector<uint64_t> a (n);
      for (size_t i = 0; i < n; i++)
        a[i] = ((uint64_t) (rng () % 20) << 32) | i;
      std::vector<uint64_t> ref (a);
      std::stable_sort (ref.begin (), ref.end (), [] (uint64_t x, uint64_t y) {
        return (x >> 32) < (y >> 32);
      });
      qel_stablesort (a.data (), a.size (), sizeof (uint64_t), cmp_u64_key);
      EXPECT_EQ (ref, a) << "n = " << n;
    }
}

TEST (SortStable, AllEqualKeepOrderForEveryCount)
{
  for (size_t n = 1; n <= 70; n++)
    {
      std::vector<rec<12> > a;
      for (size_t i = 0; i < n; i++)
        a.push_back (make_rec<12> (9, (unsigned char) i));
      qel_stablesort (a.data (), n, sizeof (rec<12>), cmp_rec<12>);
      for (size_t i = 0; i < n; i++)
        ASSERT_EQ (i, a[i].idx) << "n = " << n;
    }
}

TEST (SortQsort, TwoEqualElementsStayInPlace)
{
  uint64_t a[2] = { (7ull << 32) | 0, (7ull << 32) | 1 };
  n_compares = 0;
  qel_qsort (a, 2, sizeof a[0], cmp_u64_key);
  EXPECT_EQ (1u, n_compares);
  EXPECT_EQ (0u, (unsigned) a[0]);
  EXPECT_EQ (1u, (unsigned) a[1]);
}

TEST (SortQsort, FewerThanTwoElementsNeverCompare)
{
  int a[1] = { 5 };
  n_compares = 0;
  qel_qsort (a, 0, sizeof (int), cmp_int);
  qel_qsort (a, 1, sizeof (int), cmp_int);
  qel_stablesort (a, 0, sizeof (int), cmp_int);
  qel_stablesort (a, 1, sizeof (int), cmp_int);
  qel_qsort (nullptr, 0, sizeof (int), cmp_int);
  EXPECT_EQ (0u, n_compares);
  EXPECT_EQ (5, a[0]);
}

// Exact comparison counts: the networks make a fixed number of
// comparisons; a merge costs one comparison to see that the halves are in
// order, plus one per element taken when they are not.
struct count_case
{
  bool stable;
  std::vector<int> input;
  unsigned long compares;
};

TEST (SortCounts, ExactComparisonCounts)
{
  const count_case cases[] = {
    { false, { 1, 2 }, 1 },
    { false, { 2, 1 }, 1 },
    { false, { 1, 2, 3 }, 3 },
    { false, { 3, 2, 1 }, 3 },
    { false, { 1, 2, 3, 4 }, 5 },
    { false, { 4, 3, 2, 1 }, 5 },
    { false, { 1, 2, 3, 4, 5 }, 9 },
    { false, { 5, 4, 3, 2, 1 }, 9 },
    // Two networks of 3, one comparison between the halves, no merge.
    { false, { 1, 2, 3, 4, 5, 6 }, 7 },
    // The same, then three right elements taken before the left.
    { false, { 6, 5, 4, 3, 2, 1 }, 10 },
    { true, { 1, 2 }, 1 },
    { true, { 1, 2, 3 }, 3 },
    // Stable: networks of 2 for the halves.
    { true, { 1, 2, 3, 4 }, 3 },
    { true, { 4, 3, 2, 1 }, 5 },
    { true, { 1, 2, 3, 4, 5, 6 }, 7 },
  };
  for (const count_case &c : cases)
    {
      std::vector<int> a (c.input);
      n_compares = 0;
      if (c.stable)
        qel_stablesort (a.data (), a.size (), sizeof (int), cmp_int);
      else
        qel_qsort (a.data (), a.size (), sizeof (int), cmp_int);
      EXPECT_EQ (c.compares, n_compares)
        << (c.stable ? "stable" : "qsort") << " of " << a.size ()
        << " elements starting " << c.input[0];
      EXPECT_TRUE (std::is_sorted (a.begin (), a.end ()));
    }
}

} // namespace
