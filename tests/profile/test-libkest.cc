// The kest-tool engine through its entry points: merge routines, object
// and profile merge, scaling and normalisation, overlap helpers, and the
// reader on small trees made with the fixture writer.

#include <math.h>
#include <stdint.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "kest-fixtures.h"
#include "libkest.h"
#include "libquarn.h"

namespace kf = kest_fixture;

namespace {

// Everything the tests allocate for the engine stays reachable from here:
// the engine never frees profiles, and the leak checker must not see them
// as lost once a test's locals are gone.
std::vector<void *> *const keep = new std::vector<void *>;

// Records the pointer in keep and hands it back unchanged, so an allocation can be wrapped where
// it is made. Keeping the head of a structure is enough: whatever it points to, such as the
// functions of an object or the next objects of a list, is reachable through it. A null pointer is
// recorded like any other.
template <typename T>
T *
kept (T *p)
{
  keep->push_back ((void *) p);
  return p;
}

class diag_env : public ::testing::Environment
{
public:
  // Runs once before the first test. The engine reports its messages through the diagnostic
  // machinery, so the global context has to be set up before a test calls an entry point. The
  // framework owns the environment object and deletes it.
  void SetUp () override
  {
    progname = "kest-tool";
    diagnostic_initialize (global_dc, 0);
  }
};

::testing::Environment *const diag = ::testing::AddGlobalTestEnvironment (new diag_env);

// One function of a hand-built object: its counter arrays follow the
// object's active kinds in kind order.
struct fn_desc
{
  uint32_t ident;
  uint32_t cfg;
  // Indexed by position among the active kinds, not by kind number: with arcs and IOR active,
  // ctrs[0] holds the arcs and ctrs[1] the IOR values, whatever kinds lie between them.
  std::vector<std::vector<int64_t>> ctrs;
};

// An object allocated the way the reader allocates it.
kest_info *
make_obj (const char *name, const std::vector<unsigned> &kinds,
          const std::vector<fn_desc> &fns)
{
  kest_info *o = kept ((kest_info *) xcalloc (1, sizeof (kest_info)));
  o->filename = xstrdup (name);
  o->stamp = 1;
  o->version = KEST_VERSION;
  // A kind is active when its merge slot is set; the slots of the other kinds stay null from
  // xcalloc. The order of the kinds argument does not matter here, but the arrays in fn_desc must
  // follow kind order.
  for (unsigned k : kinds)
    o->merge[k] = ctr_merge_functions[k];
  o->n_functions = fns.size ();
  // The extra slot keeps the allocation non-empty for an object without functions and leaves a
  // null entry behind the last function.
  o->functions = kept ((kest_fn_info **) xcalloc (fns.size () + 1,
                                                  sizeof (kest_fn_info *)));
  for (size_t i = 0; i < fns.size (); i++)
    {
      // Not recorded in keep itself: it is reachable only through o->functions. A test that
      // overwrites a slot of that array must keep the old function first, as mixed_object does.
      kest_fn_info *f = (kest_fn_info *) xcalloc (1, sizeof (kest_fn_info));
      // The back pointer says which object the function belongs to. A function placed in another
      // object's array still carries its first owner here, and that is how the writer tests build
      // a foreign function.
      f->key = o;
      f->ident = fns[i].ident;
      f->cfg_checksum = fns[i].cfg;
      for (size_t c = 0; c < fns[i].ctrs.size (); c++)
        {
          const std::vector<int64_t> &v = fns[i].ctrs[c];
          f->ctrs[c].num = v.size ();
          // An empty array becomes a null pointer with num 0. Otherwise the values are copied to
          // the heap, 8 bytes for each int64_t, so that merging and scaling can change them in
          // place.
          f->ctrs[c].values = v.empty () ? nullptr
            : (kest_type *) xmemdup (v.data (), v.size () * 8, v.size () * 8);
        }
      o->functions[i] = f;
    }
  return o;
}

kest_info *
link (std::vector<kest_info *> objs)
{
  // Sets next on each object but the last, whose own next is left alone; it is null for an object
  // fresh from make_obj. An empty vector gives a null list.
  for (size_t i = 0; i + 1 < objs.size (); i++)
    objs[i]->next = objs[i + 1];
  return objs.empty () ? nullptr : objs[0];
}

std::vector<int64_t>
values (const kest_info *o, unsigned fn, unsigned entry)
{
  // The entry is again a position among the active kinds. With num 0 and a null pointer the range
  // is empty, so the result is an empty vector.
  const kest_ctr_info &c = o->functions[fn]->ctrs[entry];
  return std::vector<int64_t> (c.values, c.values + c.num);
}

std::vector<kest_info *>
as_vector (kest_info *list)
{
  // A snapshot of the chain in list order. The merge tests take it after merging, to see which
  // source objects were appended to the target list and where.
  std::vector<kest_info *> v;
  for (; list; list = list->next)
    v.push_back (list);
  return v;
}

// ---- Merge routines ----

struct routine_case
{
  const char *what;
  kest_merge_fn fn;
  std::vector<int64_t> target;
  std::vector<int64_t> source;
  // Applies to the source only: the target always counts once, as in 1 + 10 * 3 = 31 in the first
  // case.
  uint32_t weight;
  std::vector<int64_t> expected;
};

// Single-value arrays are read in triples of value, count and total. Top-N arrays are read in
// groups of nine: one leading number, then four pairs of value and count. Whatever does not fill a
// whole triple or group must come out as it went in, which the short and the overlong rows check.
TEST (KestMergeRoutines, FoldSourceIntoTargetByKindRule)
{
  const int64_t max = std::numeric_limits<int64_t>::max ();
  const int64_t min = std::numeric_limits<int64_t>::min ();
  // Worked rows: on a tie, counts 3 and 3 cancel to 0 while totals add, 10 + 4 = 14. A larger
  // source count wins with the difference, 4 - 1 = 3. Top-N pools equal values first, 20 getting 5
  // + 60 = 65, then sorts by count and keeps the target's leading 1, not 99. With weight 2, value
  // 5 counts 12 and value 6 counts 2, so 5 takes the last of four places and 4 with its 10 drops
  // out.
  const routine_case cases[] = {
    {"add with weight", __kest_merge_add, {1, 2}, {10, 20}, 3, {31, 62}},
    {"add wraps", __kest_merge_add, {max}, {1}, 1, {min}},
    {"ior ignores weight", __kest_merge_ior, {5, 0}, {3, 8}, 7, {7, 8}},
    {"time: empty target takes source", __kest_merge_time_profile, {0}, {9}, 1, {9}},
    {"time: smaller target stays", __kest_merge_time_profile, {4}, {9}, 1, {4}},
    {"time: zero source ignored", __kest_merge_time_profile, {4}, {0}, 1, {4}},
    {"time: smaller source wins", __kest_merge_time_profile, {9}, {4}, 5, {4}},
    {"single: tie keeps target value", __kest_merge_single, {5, 3, 10}, {7, 3, 4}, 1, {5, 0, 14}},
    {"single: same value adds", __kest_merge_single, {5, 3, 10}, {5, 2, 1}, 2, {5, 7, 12}},
    {"single: larger source replaces", __kest_merge_single, {5, 1, 1}, {7, 4, 2}, 1, {7, 3, 3}},
    {"single: no complete triple", __kest_merge_single, {1, 2}, {3, 4}, 1, {1, 2}},
    {"single: trailing values untouched", __kest_merge_single, {5, 3, 10, 1}, {5, 1, 1, 9}, 1, {5, 4, 11, 1}},
    {"top-N pools, sorts, keeps evictions", __kest_merge_icall_topn,
     {1, 10, 50, 20, 5, 0, 0, 0, 0}, {99, 20, 60, 30, 7, 0, 0, 0, 0}, 1,
     {1, 20, 65, 10, 50, 30, 7, 0, 0}},
    {"top-N with weight drops the smallest", __kest_merge_icall_topn,
     {0, 1, 40, 2, 30, 3, 20, 4, 10}, {0, 5, 6, 6, 1, 0, 0, 0, 0}, 2,
     {0, 1, 40, 2, 30, 3, 20, 5, 12}},
    {"top-N partial group left alone", __kest_merge_icall_topn,
     {1, 10, 50, 20, 5, 0, 0, 0, 0, 7, 8, 9}, {0, 10, 1, 0, 0, 0, 0, 0, 0, 1, 2, 3}, 1,
     {1, 10, 51, 20, 5, 0, 0, 0, 0, 7, 8, 9}},
    {"top-N shorter than a group", __kest_merge_icall_topn,
     {1, 2, 3, 4, 5}, {6, 7, 8, 9, 10}, 1, {1, 2, 3, 4, 5}},
  };

  for (const routine_case &c : cases)
    {
      std::vector<int64_t> target = c.target;
      // The source gets its own heap block so that a read past its end is
      // caught.
      kest_type *src = new kest_type[c.source.size ()];
      std::copy (c.source.begin (), c.source.end (), src);
      // Only the target's length is passed, so each row must give a source at least as long as its
      // target; otherwise the routine would read past the source block.
      merge_wrapper (c.fn, target.data (), target.size (), src, c.weight);
      delete[] src;
      EXPECT_EQ (target, c.expected) << c.what;
    }
}

// The length counts array elements, not pairs. Equal counts keep their input order: 2 stays ahead
// of 4 at count 9, and 1 ahead of 3 at count 5. Counts compare as signed numbers, so -5 sorts
// behind 0.
TEST (KestMergeRoutines, SortPairsByDescendingCountStably)
{
  std::vector<int64_t> v = {1, 5, 2, 9, 3, 5, 4, 9};
  kest_sort_n_vals (v.data (), v.size ());
  EXPECT_EQ (v, (std::vector<int64_t>{2, 9, 4, 9, 1, 5, 3, 5}));

  std::vector<int64_t> one = {7, 1};
  kest_sort_n_vals (one.data (), 2);
  EXPECT_EQ (one, (std::vector<int64_t>{7, 1}));

  std::vector<int64_t> neg = {1, -5, 2, 3, 3, 0};
  kest_sort_n_vals (neg.data (), neg.size ());
  EXPECT_EQ (neg, (std::vector<int64_t>{2, 3, 3, 0, 1, -5}));
}

// ---- Object merge ----

TEST (KestObjectMerge, ShortSourceArrayMergesOnlyWhatItHolds)
{
  kest_info *t = make_obj ("./a.ksda", {KEST_COUNTER_ARCS},
                           {{1, 7, {{1, 2, 3, 4}}}});
  kest_info *s = make_obj ("./a.ksda", {KEST_COUNTER_ARCS},
                           {{1, 7, {{10, 20}}}});
  // A shorter source is no mismatch and the result is still 0. The first two positions add up to
  // 11 and 22; 3 and 4 have no partner and stay.
  EXPECT_EQ (kest_merge (t, s, 1), 0);
  EXPECT_EQ (values (t, 0, 0), (std::vector<int64_t>{11, 22, 3, 4}));
}

TEST (KestObjectMerge, DifferentActiveKindsMergeOnlyCommonKinds)
{
  kest_info *t = make_obj ("./a.ksda", {KEST_COUNTER_ARCS, KEST_COUNTER_V_SINGLE},
                           {{1, 7, {{1, 2}, {5, 3, 10}}}});
  kest_info *s = make_obj ("./a.ksda", {KEST_COUNTER_ARCS, KEST_COUNTER_IOR},
                           {{1, 7, {{10, 20}, {4, 4, 4}}}});
  // Both objects hold a second array at entry 1, but of different kinds. Pairing has to go by
  // kind: pairing by position would fold the IOR values into the single-value triple. Only the
  // arcs merge, 1 + 10 * 2 = 21 and 2 + 20 * 2 = 42.
  EXPECT_EQ (kest_merge (t, s, 2), 0);
  EXPECT_EQ (values (t, 0, 0), (std::vector<int64_t>{21, 42}));
  EXPECT_EQ (values (t, 0, 1), (std::vector<int64_t>{5, 3, 10}));
}

TEST (KestObjectMerge, ChecksumMismatchSkipsTheFunction)
{
  kest_info *t = make_obj ("./m.ksda", {KEST_COUNTER_ARCS},
                           {{1, 7, {{1}}}, {2, 8, {{1}}}});
  kest_info *s = make_obj ("./m.ksda", {KEST_COUNTER_ARCS},
                           {{1, 7, {{5}}}, {2, 9, {{5}}}});
  ::testing::internal::CaptureStderr ();
  // The result 1 reports the mismatch, but the merge is not undone or stopped by it: the first
  // function still gets 1 + 5 = 6, and only the function with checksums 8 and 9 keeps its old
  // count.
  EXPECT_EQ (kest_merge (t, s, 1), 1);
  EXPECT_EQ (::testing::internal::GetCapturedStderr (),
             "in ./m.ksda, cfg_checksum mismatch, skipping\n");
  EXPECT_EQ (values (t, 0, 0), (std::vector<int64_t>{6}));
  EXPECT_EQ (values (t, 1, 0), (std::vector<int64_t>{1}));
}

TEST (KestObjectMerge, SelfMergeScalesCountsButNotIorOrTime)
{
  kest_info *o = make_obj ("./s.ksda",
                           {KEST_COUNTER_ARCS, KEST_COUNTER_V_SINGLE,
                            KEST_COUNTER_IOR, KEST_TIME_PROFILER,
                            KEST_COUNTER_ICALL_TOPNV},
                           {{1, 7, {{3}, {5, 2, 4}, {6}, {9},
                                    {1, 10, 1, 20, 2, 0, 0, 0, 0}}}});
  // Source and target are the same arrays here, so a routine must not lose a source value by
  // writing the target too early. Weight 2 on top of the object itself multiplies counts by 3: 3
  // becomes 9, and the triple's 2 and 4 become 6 and 12. The IOR and time values combine with
  // themselves to the same number.
  kest_merge (o, o, 2);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{9}));
  EXPECT_EQ (values (o, 0, 1), (std::vector<int64_t>{5, 6, 12}));
  EXPECT_EQ (values (o, 0, 2), (std::vector<int64_t>{6}));
  EXPECT_EQ (values (o, 0, 3), (std::vector<int64_t>{9}));
  // The counts 1 and 2 become 3 and 6, and the pairs are then sorted by count, so value 20 moves
  // in front of value 10.
  EXPECT_EQ (values (o, 0, 4),
             (std::vector<int64_t>{1, 20, 6, 10, 3, 0, 0, 0, 0}));
}

// ---- Profile merge ----

TEST (KestProfileMerge, WeightsScaleMatchedAndUnmatchedObjects)
{
  kest_info *a1 = make_obj ("./a.ksda", {0}, {{1, 7, {{1, 2}}}});
  kest_info *b1 = make_obj ("./b.ksda", {0}, {{1, 7, {{5}}}});
  kest_info *a2 = make_obj ("./a.ksda", {0}, {{1, 7, {{10, 20}}}});
  kest_info *c2 = make_obj ("./c.ksda", {0}, {{1, 7, {{7}}}});
  kest_info *tgt = link ({a1, b1});
  // A matched pair gives 1 * 3 + 10 * 2 = 23. The target object without a partner is scaled by the
  // first weight, 5 * 3 = 15, and the source object without one by the second, 7 * 2 = 14.
  EXPECT_EQ (kest_profile_merge (tgt, link ({a2, c2}), 3, 2), 0);

  std::vector<kest_info *> out = as_vector (tgt);
  ASSERT_EQ (out.size (), 3u);
  EXPECT_EQ (out[0], a1);
  EXPECT_EQ (out[1], b1);
  // Compares pointers: the source object itself is moved into the target list, not a copy. Its
  // next field now belongs to that list, so the source list must not be walked as before after a
  // merge.
  EXPECT_EQ (out[2], c2);
  EXPECT_EQ (values (a1, 0, 0), (std::vector<int64_t>{23, 46}));
  EXPECT_EQ (values (b1, 0, 0), (std::vector<int64_t>{15}));
  EXPECT_EQ (values (c2, 0, 0), (std::vector<int64_t>{14}));
}

TEST (KestProfileMerge, FirstUntakenObjectOfTheNamePairs)
{
  // Targets a, b, a; sources a, a, a: the first two sources take the two
  // target objects named a in list order, the third finds both taken.
  kest_info *t1 = make_obj ("./a.ksda", {0}, {{1, 7, {{1}}}});
  kest_info *t2 = make_obj ("./b.ksda", {0}, {{1, 7, {{2}}}});
  kest_info *t3 = make_obj ("./a.ksda", {0}, {{1, 7, {{3}}}});
  kest_info *s1 = make_obj ("./a.ksda", {0}, {{1, 7, {{10}}}});
  kest_info *s2 = make_obj ("./a.ksda", {0}, {{1, 7, {{20}}}});
  kest_info *s3 = make_obj ("./a.ksda", {0}, {{1, 7, {{30}}}});
  kest_info *tgt = link ({t1, t2, t3});
  // Pairing is one to one, even for repeated names: 1 + 10 = 11 and 3 + 20 = 23. The third source
  // is appended as an object of its own instead of being added to a target that is already taken.
  kest_profile_merge (tgt, link ({s1, s2, s3}), 1, 1);

  std::vector<kest_info *> out = as_vector (tgt);
  ASSERT_EQ (out.size (), 4u);
  EXPECT_EQ (values (t1, 0, 0), (std::vector<int64_t>{11}));
  EXPECT_EQ (values (t2, 0, 0), (std::vector<int64_t>{2}));
  EXPECT_EQ (values (t3, 0, 0), (std::vector<int64_t>{23}));
  EXPECT_EQ (out[3], s3);
  EXPECT_EQ (values (s3, 0, 0), (std::vector<int64_t>{30}));
}

TEST (KestProfileMerge, FunctionCountMismatchTakesTheTargetAndAppends)
{
  kest_info *t1 = make_obj ("./a.ksda", {0}, {{1, 7, {{1}}}});
  kest_info *t2 = make_obj ("./a.ksda", {0}, {{1, 7, {{2}}}, {2, 7, {{2}}}});
  kest_info *s1 = make_obj ("./a.ksda", {0}, {{1, 7, {{10}}}, {2, 7, {{10}}}});
  kest_info *tgt = link ({t1, t2});

  ::testing::internal::CaptureStderr ();
  kest_profile_merge (tgt, s1, 1, 1);
  EXPECT_EQ (::testing::internal::GetCapturedStderr (),
             "mismatched profiles in ./a.ksda (1 functions vs 2 functions)\n");

  // The first target object is taken by the mismatching source, so the
  // second one, although it would fit, receives nothing.
  std::vector<kest_info *> out = as_vector (tgt);
  ASSERT_EQ (out.size (), 3u);
  EXPECT_EQ (values (t1, 0, 0), (std::vector<int64_t>{1}));
  EXPECT_EQ (values (t2, 0, 0), (std::vector<int64_t>{2}));
  // The mismatching source is not lost: it goes to the end of the list with its own counts, so the
  // result holds three objects of the same name.
  EXPECT_EQ (out[2], s1);
}

TEST (KestProfileMerge, ZeroSecondWeightClearsAppendedCounts)
{
  kest_info *t = make_obj ("./a.ksda", {0}, {{1, 7, {{4}}}});
  kest_info *s = make_obj ("./a.ksda", {0}, {{1, 7, {{10}}}});
  kest_info *u = make_obj ("./u.ksda",
                           {KEST_COUNTER_ARCS, KEST_COUNTER_V_SINGLE,
                            KEST_COUNTER_IOR, KEST_COUNTER_ICALL_TOPNV},
                           {{1, 7, {{5, 6}, {9, 4, 4}, {3},
                                    {2, 11, 5, 12, 4, 0, 0, 0, 0}}}});
  kest_info *tgt = link ({t});
  // With weight 0 the matched source adds nothing, 4 * 1 + 10 * 0 = 4, and the unmatched one is
  // still appended, but with its counts cleared.
  kest_profile_merge (tgt, link ({s, u}), 1, 0);

  ASSERT_EQ (as_vector (tgt).size (), 2u);
  EXPECT_EQ (values (t, 0, 0), (std::vector<int64_t>{4}));
  EXPECT_EQ (values (u, 0, 0), (std::vector<int64_t>{0, 0}));
  // Only the count and the total go to 0; the recorded value 9 is not a quantity and stays. For
  // the same reason the IOR bits and the top-N leading number and values 11 and 12 survive below.
  EXPECT_EQ (values (u, 0, 1), (std::vector<int64_t>{9, 0, 0}));
  EXPECT_EQ (values (u, 0, 2), (std::vector<int64_t>{3}));
  EXPECT_EQ (values (u, 0, 3),
             (std::vector<int64_t>{2, 11, 0, 12, 0, 0, 0, 0, 0}));
}

TEST (KestProfileMerge, ManyObjectsPairByName)
{
  // Enough objects that a pairing by scanning would be slow; checks that
  // every one pairs with its namesake.
  const int n = 3000;
  std::vector<kest_info *> t, s;
  std::vector<std::string> names;
  for (int i = 0; i < n; i++)
    names.push_back ("./d" + std::to_string (i % 97) + "/o" + std::to_string (i) + ".ksda");
  for (int i = 0; i < n; i++)
    t.push_back (make_obj (names[i].c_str (), {0}, {{1, 7, {{i}}}}));
  // The source list is built backwards, so pairing by list position would give wrong sums. Target
  // i holds i and its namesake adds 1, which makes i + 1 unique to each object and shows a wrong
  // pairing at once.
  for (int i = n - 1; i >= 0; i--)
    s.push_back (make_obj (names[i].c_str (), {0}, {{1, 7, {{1}}}}));
  kest_info *tgt = link (t);
  kest_profile_merge (tgt, link (s), 1, 1);
  ASSERT_EQ (as_vector (tgt).size (), (size_t) n);
  for (int i = 0; i < n; i++)
    ASSERT_EQ (values (t[i], 0, 0), (std::vector<int64_t>{i + 1})) << i;
}

// ---- Scaling and normalisation ----

TEST (KestScaling, ValueOperations)
{
  const int64_t max = std::numeric_limits<int64_t>::max ();
  const int64_t min = std::numeric_limits<int64_t>::min ();
  // The expected values fix the order of the steps: divide with rounding first, then multiply. For
  // 10 * 2/3 that is (10 + 1) / 3 = 3, then 3 * 2 = 6; multiplying first would give 7. For -5 *
  // 1/2 it is (-5 + 1) / 2 = -2, since integer division truncates toward zero.
  struct frac_case { int64_t value; int num, den; int64_t expected; };
  const frac_case fracs[] = {
    {5, 1, 2, 3}, {4, 1, 2, 2}, {10, 2, 3, 6}, {0, 7, 3, 0}, {-5, 1, 2, -2},
    {7, 0, 1, 0},
    // The rounding addition wraps instead of overflowing.
    {max, 1, 2, (int64_t) ((uint64_t) max + 1) / 2},
  };
  for (const frac_case &c : fracs)
    {
      int num = c.num, den = c.den;
      EXPECT_EQ (int_scale (c.value, &num, &den), c.expected)
        << c.value << " * " << c.num << "/" << c.den;
    }

  // The product is truncated toward zero, not rounded: 2.5 gives 2 and -2.5 gives -2. Results
  // beyond the range stop at its ends, and NAN gives 0, which also covers 0 times infinity.
  struct float_case { int64_t value; float factor; int64_t expected; };
  const float_case floats[] = {
    {5, 0.5f, 2}, {16777217, 0.5f, 8388608}, {7, 0.0f, 0}, {-5, 0.5f, -2},
    {max, 2.0f, max}, {min, 2.0f, min}, {5, NAN, 0}, {0, INFINITY, 0},
    {3, INFINITY, max},
  };
  for (const float_case &c : floats)
    {
      // The scaling functions take their operands through pointers, so the const case needs a
      // modifiable copy, as with num and den above.
      float factor = c.factor;
      EXPECT_EQ (fp_scale (c.value, &factor, nullptr), c.expected)
        << c.value << " * " << c.factor;
    }

  // Converting a floating-point number outside the int64_t range is undefined in C++, so the
  // function has to clamp or catch such input before the conversion.
  EXPECT_EQ (kest_float_to_counter (1e300), max);
  EXPECT_EQ (kest_float_to_counter (-1e300), min);
  EXPECT_EQ (kest_float_to_counter (-2.9), -2);
  EXPECT_EQ (kest_float_to_counter (NAN), 0);
}

TEST (KestScaling, OnlyCountsOfEachKindChange)
{
  kest_info *o = make_obj ("./s.ksda",
                           {KEST_COUNTER_ARCS, KEST_COUNTER_V_INDIR,
                            KEST_COUNTER_IOR, KEST_TIME_PROFILER,
                            KEST_COUNTER_ICALL_TOPNV},
                           {{1, 7, {{5, 4}, {42, 5, 4, 99}, {6}, {9},
                                    {3, 11, 5, 12, 4, 0, 0, 0, 0, 8, 8}}}});
  // The factor is 0 and the ratio 1/2 is what applies: 5 becomes 3 and 4 becomes 2, rounded as by
  // int_scale.
  EXPECT_EQ (kest_profile_scale (o, 0.0f, 1, 2), 0);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{3, 2}));
  // Value 42 stays, and so does 99, which belongs to no complete triple. In the top-N array below,
  // the trailing 8, 8 lie outside the group of nine and stay too.
  EXPECT_EQ (values (o, 0, 1), (std::vector<int64_t>{42, 3, 2, 99}));
  EXPECT_EQ (values (o, 0, 2), (std::vector<int64_t>{6}));
  EXPECT_EQ (values (o, 0, 3), (std::vector<int64_t>{9}));
  EXPECT_EQ (values (o, 0, 4),
             (std::vector<int64_t>{3, 11, 3, 12, 2, 0, 0, 0, 0, 8, 8}));

  // Now the ratio is 0/0 and the factor 4 applies. It works in place on the results of the first
  // call, so 3 and 2 become 12 and 8.
  kest_profile_scale (o, 4.0f, 0, 0);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{12, 8}));
  EXPECT_EQ (values (o, 0, 1), (std::vector<int64_t>{42, 12, 8, 99}));
}

TEST (KestScaling, NormaliseToTarget)
{
  kest_info *a = make_obj ("./a.ksda", {0}, {{1, 7, {{250, 100}}}});
  kest_info *b = make_obj ("./b.ksda", {0}, {{1, 7, {{3}}}});
  // The largest count is looked for over the whole list, not per object: 250 becomes 1000, so
  // everything is multiplied by 4, and 3 in the other object becomes 12.
  kest_profile_normalize (link ({a, b}), 1000);
  EXPECT_EQ (values (a, 0, 0), (std::vector<int64_t>{1000, 400}));
  EXPECT_EQ (values (b, 0, 0), (std::vector<int64_t>{12}));

  // Nothing above 0: the profile stays as it is.
  kest_info *z = make_obj ("./z.ksda", {0, KEST_COUNTER_V_SINGLE},
                           {{1, 7, {{0, -4}, {7, 3, 3}}}});
  kest_profile_normalize (z, 1000);
  EXPECT_EQ (values (z, 0, 0), (std::vector<int64_t>{0, -4}));
  EXPECT_EQ (values (z, 0, 1), (std::vector<int64_t>{7, 3, 3}));
}

// ---- Overlap helpers ----

TEST (KestOverlap, Helpers)
{
  // The arguments are two counts, then the two totals. The result is the smaller share: min(10/40,
  // 30/40) = 0.25, and min(30/40, 10/20) = 0.5 in the next line. A total of 0 gives 0 instead of a
  // division by zero.
  EXPECT_DOUBLE_EQ (calculate_2_entries (10, 30, 40, 40), 0.25);
  EXPECT_DOUBLE_EQ (calculate_2_entries (30, 10, 40, 20), 0.5);
  EXPECT_EQ (calculate_2_entries (10, 10, 0, 40), 0.0);
  EXPECT_EQ (calculate_2_entries (10, 10, 40, 0), 0.0);

  kest_info *o = make_obj ("./o.ksda", {0}, {{1, 7, {{0, 5}}}, {2, 7, {{3}}}});
  // The threshold is inclusive: the largest count of the object is 5, which is cold at 5 and no
  // longer cold at 4.
  EXPECT_TRUE (kest_info_count_all_cold (o, 5));
  EXPECT_FALSE (kest_info_count_all_cold (o, 4));
  EXPECT_FALSE (kest_info_count_all_zero (o));
  // A negative count does not make an object non-zero; only a count above 0 does. An object
  // without functions, as below, passes as well.
  kest_info *z = make_obj ("./z.ksda", {0}, {{1, 7, {{0, -1}}}});
  EXPECT_TRUE (kest_info_count_all_zero (z));
  kest_info *e = make_obj ("./e.ksda", {}, {});
  EXPECT_TRUE (kest_info_count_all_zero (e));

  for (auto c : std::vector<std::pair<const char *, const char *>>{
         {"./dir/sub/a.ksda", "a.ksda"}, {"a.ksda", "a.ksda"}, {"dir/", ""}})
    {
      // The name comes back in heap memory that the caller has to free. A path ending in a slash
      // gives an empty string, not null.
      char *b = extract_file_basename (c.first);
      EXPECT_STREQ (b, c.second);
      free (b);
    }
}

TEST (KestOverlap, WalksOnlyPositionsBothArraysHold)
{
  // Paired objects whose first arrays differ in length: only the first
  // position is compared; the totals still cover every value.
  kest_info *a = make_obj ("./x.ksda", {0}, {{1, 7, {{10, 30}}}});
  kest_info *b = make_obj ("./x.ksda", {0}, {{1, 7, {{10}}}});
  // A global switch that makes the overlap print its line per object. It is set back to 0 below so
  // that later tests in the same process do not see it.
  overlap_obj_level = 1;
  ::testing::internal::CaptureStdout ();
  EXPECT_EQ (kest_profile_overlap (a, b), 1);
  std::string out = ::testing::internal::GetCapturedStdout ();
  overlap_obj_level = 0;
  // The totals are 40 and 10. The one shared position gives min(10/40, 10/10) = 25%. The figures
  // in brackets are each side's share at the compared position, 10/40 and 10/10; the 30 is missing
  // from the first because it has no partner.
  EXPECT_EQ (out.substr (0, out.find ("   SUM:")),
             "   obj=" + std::string (30, ' ')
             + "x.ksda  overlap =  25.00% (25.00% 100.00%)\n");
}

// ---- Reader ----

class KestReader : public ::testing::Test
{
protected:
  kf::temp_dir dir;

  void save (const kf::writer &w, const std::string &rel)
  {
    std::string path = dir.file (rel);
    // Creates each parent directory from the top down, starting behind the temporary directory's
    // own path. The result of mkdir is ignored because a directory may exist from an earlier save;
    // a real failure shows when the file cannot be written.
    for (size_t i = dir.path ().size () + 1; i < path.size (); i++)
      if (path[i] == '/')
        mkdir (path.substr (0, i).c_str (), 0755);
    ASSERT_TRUE (w.save (path));
  }

  kest_info *read (std::string *err = nullptr)
  {
    if (err)
      ::testing::internal::CaptureStderr ();
    // Keeping the head is enough for the whole list. The result may be null when nothing could be
    // read, so callers have to check it before they look inside.
    kest_info *list = kept (kest_read_profile_dir (dir.path ().c_str (), 0));
    if (err)
      *err = ::testing::internal::GetCapturedStderr ();
    return list;
  }
};

TEST_F (KestReader, NamesAndOrderOfTheTree)
{
  kf::writer w;
  w.data_header (3).summary (1, 1).function (1, 2, 3)
    .counters (kf::ARCS, {1}).end ();
  save (w, "sub/a.ksda");
  // A name that is nothing but the suffix still counts as a counter file, while x.KSDA is passed
  // over because the suffix is compared with case.
  save (w, ".ksda");
  save (w, "b.ksda");
  save (w, "x.KSDA");
  save (w, "sub/deeper/c.ksda");

  kest_info *list = read ();
  // A set, because the order in which a directory walk meets its entries depends on the file
  // system. The names are relative to the directory read and start with "./".
  std::set<std::string> names;
  for (kest_info *o : as_vector (list))
    {
      names.insert (o->filename);
      EXPECT_EQ (o->stamp, 3u);
    }
  EXPECT_EQ (names, (std::set<std::string>{"./sub/a.ksda", "./.ksda", "./b.ksda",
                                           "./sub/deeper/c.ksda"}));
}

TEST_F (KestReader, KindsSeenLateAndPlaceholders)
{
  kf::writer w;
  w.data_header (1).summary (1, 1)
    .function (1, 2, 3).counters (kf::ARCS, {1, 2})
    .function_placeholder ()
    .function (4, 5, 6).counters (kf::ARCS, {3}).counters (kf::IOR, {7})
    .end ();
  save (w, "a.ksda");

  kest_info *o = read ();
  ASSERT_NE (o, nullptr);
  ASSERT_EQ (o->n_functions, 3u);
  EXPECT_NE (o->merge[KEST_COUNTER_ARCS], nullptr);
  EXPECT_NE (o->merge[KEST_COUNTER_IOR], nullptr);
  EXPECT_EQ (o->merge[KEST_COUNTER_V_SINGLE], nullptr);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{1, 2}));
  // The IOR kind turns up only in the last function, yet it is active for the whole object.
  // Functions read before it must therefore have an empty array at that entry, not a missing or
  // stale one.
  EXPECT_EQ (o->functions[0]->ctrs[1].num, 0u);
  EXPECT_EQ (o->functions[1]->ident, 0u);
  EXPECT_EQ (o->functions[1]->ctrs[0].num, 0u);
  EXPECT_EQ (values (o, 2, 0), (std::vector<int64_t>{3}));
  EXPECT_EQ (values (o, 2, 1), (std::vector<int64_t>{7}));
  EXPECT_EQ (o->functions[2]->cfg_checksum, 6u);
  // The placeholder is read back as one: not a function of the object.
  EXPECT_TRUE (owned_function (o, o->functions[0]));
  EXPECT_FALSE (owned_function (o, o->functions[1]));
  EXPECT_TRUE (owned_function (o, o->functions[2]));
}

TEST_F (KestReader, KindsInMixedOrderStayWithTheirFunctions)
{
  // A hand-made file: the first function has only a single-value triple,
  // a later one brings in arc counters (a lower kind), another the
  // indirect-call kind between them, and counters follow a placeholder.
  kf::writer w;
  w.data_header (1).summary (1, 1)
    .function (1, 2, 3).counters (kf::V_SINGLE, {5, 6, 7})
    .function (4, 5, 6).counters (kf::ARCS, {8, 9})
    .function_placeholder ().counters (kf::ARCS, {100})
    .function (7, 8, 9).counters (kf::V_INDIR, {1, 2, 3}).counters (kf::ARCS, {10})
    .end ();
  save (w, "a.ksda");

  kest_info *o = read ();
  ASSERT_NE (o, nullptr);
  ASSERT_EQ (o->n_functions, 4u);
  EXPECT_NE (o->merge[KEST_COUNTER_ARCS], nullptr);
  EXPECT_NE (o->merge[KEST_COUNTER_V_SINGLE], nullptr);
  EXPECT_NE (o->merge[KEST_COUNTER_V_INDIR], nullptr);
  // Entries: 0 arcs, 1 single value, 2 indirect call.
  typedef std::vector<int64_t> v;
  EXPECT_EQ (values (o, 0, 0), v{});
  // The triple was the first array read, when no other kind was known. Once the arcs appear as a
  // lower kind it has to move from entry 0 to entry 1, leaving entry 0 empty.
  EXPECT_EQ (values (o, 0, 1), (v{5, 6, 7}));
  EXPECT_EQ (values (o, 0, 2), v{});
  EXPECT_EQ (values (o, 1, 0), (v{8, 9}));
  EXPECT_EQ (values (o, 1, 1), v{});
  EXPECT_EQ (values (o, 1, 2), v{});
  EXPECT_FALSE (owned_function (o, o->functions[2]));
  // The 100 that follows the placeholder in the file must not be stored, neither here nor in the
  // function before it.
  EXPECT_EQ (values (o, 2, 0), v{});
  // The file lists this function's indirect-call counters before its arcs; the entries follow kind
  // order all the same.
  EXPECT_EQ (values (o, 3, 0), (v{10}));
  EXPECT_EQ (values (o, 3, 1), v{});
  EXPECT_EQ (values (o, 3, 2), (v{1, 2, 3}));
  EXPECT_EQ (o->functions[3]->ctrs[3].num, 0u);
}

TEST_F (KestReader, OtherByteOrderAndOddLength)
{
  // Writes the file in the other byte order. The length of 5 words covers two counters of two
  // words each and one word too many, 77, which is skipped and reported. The value 2^40 lies
  // wholly in the high word, so swapped halves would show as 256, and -2 checks the sign.
  kf::writer w (true);
  w.data_header (9).summary (1, 1).function (1, 2, 3)
    .tag_length (kf::counter_tag (kf::ARCS), 5)
    .counter ((int64_t) 1 << 40).counter (-2).word (77).end ();
  save (w, "a.ksda");

  std::string err;
  kest_info *o = read (&err);
  ASSERT_NE (o, nullptr);
  EXPECT_EQ (o->stamp, 9u);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{(int64_t) 1 << 40, -2}));
  EXPECT_NE (err.find ("./a.ksda:record size mismatch 1 bytes unread"),
             std::string::npos) << err;
}

TEST_F (KestReader, CounterLengthBeyondTheFileIsAReadError)
{
  kf::writer w;
  // The second function claims 0xfffffffe words of counters but only one counter follows. The
  // reader has to notice this from the file size, not by allocating or reading that much.
  w.data_header (1).summary (1, 1).function (1, 2, 3)
    .counters (kf::ARCS, {4})
    .function (5, 6, 7)
    .tag_length (kf::counter_tag (kf::ARCS), 0xfffffffe).counter (1);
  save (w, "a.ksda");

  std::string err;
  kest_info *o = read (&err);
  ASSERT_NE (o, nullptr);
  ASSERT_EQ (o->n_functions, 2u);
  EXPECT_EQ (values (o, 0, 0), (std::vector<int64_t>{4}));
  EXPECT_EQ (o->functions[1]->ident, 5u);
  // The array stays empty instead of holding the one counter that was there. What was read before,
  // including this function's header, is kept.
  EXPECT_EQ (o->functions[1]->ctrs[0].num, 0u);
  // Reading the counters would stop behind the one whole counter that
  // follows the length word (words 23 and 24).
  EXPECT_NE (err.find ("./a.ksda:read error at 25\n"), std::string::npos) << err;
}

TEST_F (KestReader, UnreadableTreesGiveNoProfile)
{
  std::string err;
  ::testing::internal::CaptureStderr ();
  EXPECT_EQ (kest_read_profile_dir ((dir.path () + "/missing").c_str (), 0),
             nullptr);
  err = ::testing::internal::GetCapturedStderr ();
  EXPECT_EQ (err, "cannot access directory " + dir.path () + "/missing\n");

  ASSERT_TRUE (kf::write_file (dir.file ("plain"), "x"));
  ::testing::internal::CaptureStderr ();
  EXPECT_EQ (kest_read_profile_dir (dir.file ("plain").c_str (), 0), nullptr);
  err = ::testing::internal::GetCapturedStderr ();
  EXPECT_EQ (err, dir.file ("plain") + " is not a directory\n");

  // The directory is not really empty: it holds a file without the counter suffix, which must not
  // count as a profile.
  mkdir (dir.file ("empty").c_str (), 0755);
  ASSERT_TRUE (kf::write_file (dir.file ("empty/notes.txt"), "x"));
  ::testing::internal::CaptureStderr ();
  EXPECT_EQ (kest_read_profile_dir (dir.file ("empty").c_str (), 0), nullptr);
  err = ::testing::internal::GetCapturedStderr ();
  EXPECT_EQ (err, "no counter file in directory " + dir.file ("empty") + "\n");
}

// ---- Writer, for objects whose functions are not all their own ----

class KestWriter : public ::testing::Test
{
protected:
  kf::temp_dir dir;
  std::string old_cwd;

  void SetUp () override
  {
    // With a null buffer getcwd allocates the string itself, so it is freed after copying. The
    // tests work inside the temporary directory because the objects are written under relative
    // names such as ./a.ksda.
    char *cwd = getcwd (nullptr, 0);
    old_cwd = cwd;
    free (cwd);
    ASSERT_EQ (chdir (dir.path ().c_str ()), 0);
  }
  // Fixture members are destroyed after TearDown, so the process has left the temporary directory
  // before dir goes away.
  void TearDown () override { ASSERT_EQ (chdir (old_cwd.c_str ()), 0); }

  // Function 0 its own, function 1 missing, function 2 another object's.
  kest_info *mixed_object ()
  {
    kest_info *other = make_obj ("./x.ksda", {0}, {{9, 9, {{1}}}});
    kest_info *o = make_obj ("./a.ksda", {KEST_COUNTER_ARCS, KEST_COUNTER_IOR},
                             {{1, 3, {{4}, {1}}}, {2, 3, {{0}, {0}}},
                              {3, 3, {{0}, {0}}}});
    // The two slots are overwritten next, and they were the only references to these functions;
    // without this the leak checker would report them.
    kept (o->functions[1]);
    kept (o->functions[2]);
    o->functions[1] = nullptr;
    o->functions[2] = other->functions[0];
    return o;
  }

  int dump (kest_info *o, std::string *err)
  {
    ::testing::internal::CaptureStderr ();
    // Returns 0 on success and non-zero when the object could not be written or merged into an
    // existing file, with the messages in err.
    int failed = kest_do_dump (o, 0);
    *err = ::testing::internal::GetCapturedStderr ();
    return failed;
  }
};

TEST_F (KestWriter, ForeignFunctionsAreKeptOrWrittenAsPlaceholders)
{
  std::string err;
  ASSERT_EQ (dump (mixed_object (), &err), 0);
  EXPECT_EQ (err, "");
  kf::data_file d;
  ASSERT_EQ (kf::read_data_file ("a.ksda", &d), "");
  ASSERT_EQ (d.functions.size (), 3u);
  EXPECT_FALSE (d.functions[0].placeholder);
  // With no earlier file there is nothing to carry over, so a missing function and one that
  // belongs to another object are both written as placeholders, which keeps the later positions
  // unchanged.
  EXPECT_TRUE (d.functions[1].placeholder);
  EXPECT_TRUE (d.functions[2].placeholder);

  // An existing file with the functions of other objects at 1 and 2.
  kf::writer w;
  w.data_header (1).summary (2, 50)
    .function (1, 0, 3).counters (kf::ARCS, {10}).counters (kf::IOR, {2})
    .function (20, 21, 22).counters (kf::ARCS, {6, 6}).counters (kf::IOR, {8})
    .function (30, 31, 32).counters (kf::ARCS, {7}).counters (kf::IOR, {0})
    .end ();
  ASSERT_TRUE (w.save ("a.ksda"));
  ASSERT_EQ (dump (mixed_object (), &err), 0);
  EXPECT_EQ (err, "");
  ASSERT_EQ (kf::read_data_file ("a.ksda", &d), "");
  // The object adds one run to the 2 in the file, and its largest count 4 to the 50, giving 54.
  // Function 0 merges by kind: arcs 10 + 4 = 14, IOR bits 2 | 1 = 3.
  EXPECT_EQ (d.runs, 3u);
  EXPECT_EQ (d.sum_max, 54u);
  ASSERT_EQ (d.functions.size (), 3u);
  EXPECT_EQ (d.functions[0].counters,
             (std::vector<std::pair<unsigned, std::vector<int64_t>>>{
               {kf::ARCS, {14}}, {kf::IOR, {3}}}));
  // Positions 1 and 2 take over what the file held, identifiers, checksums and counters alike,
  // even though the array {6, 6} is longer than those of the object.
  EXPECT_EQ (d.functions[1].ident, 20u);
  EXPECT_EQ (d.functions[1].cfg_checksum, 22u);
  EXPECT_EQ (d.functions[1].counters,
             (std::vector<std::pair<unsigned, std::vector<int64_t>>>{
               {kf::ARCS, {6, 6}}, {kf::IOR, {8}}}));
  EXPECT_EQ (d.functions[2].ident, 30u);
}

TEST_F (KestWriter, MalformedForeignFunctionsLeaveTheFileAlone)
{
  struct bad_case
  {
    const char *what;
    // The writer is kept with the case so that the file can be compared afterwards with the exact
    // bytes that were saved.
    kf::writer file;
    std::string err;
  };
  const std::string name = "./a.ksda";
  // In the first case function 1 has arcs but lacks the IOR record that the object's active kinds
  // call for. In both cases function 0 is well formed and could be merged, so the error comes
  // after part of the file has been accepted.
  bad_case cases[] = {
    {"missing counter record",
     kf::writer ().data_header (1).summary (1, 1)
       .function (1, 0, 3).counters (kf::ARCS, {10}).counters (kf::IOR, {2})
       .function (20, 21, 22).counters (kf::ARCS, {6}).end (),
     "libkest profiling error:" + name + ":Function 1 counter mismatch 6 \n"
     "libkest profiling error:" + name + ":Merge mismatch for function 1\n"},
    {"counter length beyond the file",
     kf::writer ().data_header (1).summary (1, 1)
       .function (1, 0, 3).counters (kf::ARCS, {10}).counters (kf::IOR, {2})
       .function (20, 21, 22).tag_length (kf::counter_tag (kf::ARCS), 0xfffffffe)
       .counter (1).end (),
     "libkest profiling error:" + name + ":Error merging\n"},
  };
  for (bad_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      ASSERT_TRUE (c.file.save ("a.ksda"));
      std::string err;
      EXPECT_EQ (dump (mixed_object (), &err), 1);
      EXPECT_EQ (err, c.err);
      // Compares the whole file byte for byte: neither the run count nor function 0 may have been
      // updated when a later function turns out to be malformed.
      EXPECT_EQ (kf::read_file ("a.ksda"), c.file.image ());
    }
}

} // namespace
