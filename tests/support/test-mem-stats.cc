// Memory statistics: the start-up descriptor, location texts, scaling,
// ordering, the accounting of vector storage and the report text.

#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "mem-stats.h"
#include "vec.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

TEST (MemStatsStartup, VectorDescriptorHasThreeEmptyMaps)
{
  // Constructed before main: three maps of 13 slots, nothing in them.
  ASSERT_NE (nullptr, vec_mem_desc.m_map);
  ASSERT_NE (nullptr, vec_mem_desc.m_reverse_map);
  ASSERT_NE (nullptr, vec_mem_desc.m_reverse_object_map);
  // The size of the table is its number of slots, used or not; elements () below counts the
  // entries.
  EXPECT_EQ (13u, vec_mem_desc.m_map->table ().size ());
  EXPECT_EQ (13u, vec_mem_desc.m_reverse_map->table ().size ());
  EXPECT_EQ (13u, vec_mem_desc.m_reverse_object_map->table ().size ());

  // Statistics gathering is off: growing vectors records nothing.
  size_t locations = vec_mem_desc.m_map->elements ();
  // Counts are compared before and after rather than with zero, because VectorReportText adds
  // entries to this same global descriptor and may run earlier when tests are shuffled.
  size_t instances = vec_mem_desc.m_reverse_map->elements ();
  vec<int> v = vNULL;
  for (int i = 0; i < 100; i++)
    v.safe_push (i);
  v.release ();
  EXPECT_EQ (locations, vec_mem_desc.m_map->elements ());
  EXPECT_EQ (instances, vec_mem_desc.m_reverse_map->elements ());
}

TEST (MemStatsStartup, HashTableDescriptorMadeOnFirstCall)
{
  // Both calls must return the same object; a second descriptor would split the figures between
  // two sets of maps.
  mem_alloc_description<mem_usage> &a = hash_table_usage ();
  mem_alloc_description<mem_usage> &b = hash_table_usage ();
  EXPECT_EQ (&a, &b);
  EXPECT_EQ (13u, a.m_map->table ().size ());

  CaptureStderr ();
  dump_hash_table_loc_statistics ();
  EXPECT_EQ ("", GetCapturedStderr ());
}

TEST (MemStatsFigures, Scaling)
{
  struct scale_case
  {
    size_t value;
    unsigned long amount;
    char label;
  };
  // A value stays in its unit up to ten times the next one: 10239 is printed as it is and 10240
  // becomes 10k. Division truncates, so 10485759 gives 10239k, one byte short of 10M. M is also
  // used for larger sizes: 5 << 40 bytes are 5 << 20 M. The cast is needed because 5 << 40 does
  // not fit in an int.
  const scale_case cases[] = {
    { 0, 0, ' ' },
    { 10239, 10239, ' ' },
    { 10240, 10, 'k' },
    { 10485759, 10239, 'k' },
    { 10485760, 10, 'M' },
    { (size_t) 5 << 40, 5 << 20, 'M' },
  };
  for (const scale_case &c : cases)
    {
      EXPECT_EQ (c.amount, mem_size_amount (c.value)) << c.value;
      EXPECT_EQ (c.label, mem_size_label (c.value)) << c.value;
    }
  EXPECT_EQ (0.0, mem_percent (5, 0));
  EXPECT_EQ (50.0, mem_percent (5, 10));
}

TEST (MemStatsLocation, TrimmedFileNameAndText)
{
  struct trim_case
  {
    const char *file;
    const char *trimmed;
  };
  // The match is on the characters "qel/" and not on a whole directory name: myqel/ is cut as
  // well, while qelx/ does not match and the path stays whole.
  const trim_case cases[] = {
    { "/src/qel/support/vec.cc", "support/vec.cc" },
    // The part after the last "qel/".
    { "/a/qel/b/qel/c.cc", "c.cc" },
    { "/x/myqel/y.cc", "y.cc" },
    { "plain.cc", "plain.cc" },
    { "/x/qelx/y.cc", "/x/qelx/y.cc" },
    { "qel/", "" },
    { nullptr, "(null)" },
  };
  for (const trim_case &c : cases)
    {
      mem_location l (VEC_ORIGIN, false, c.file, 1, "f");
      EXPECT_STREQ (c.trimmed, l.get_trimmed_filename ())
        << (c.file ? c.file : "null");
    }

  // One more than the width, for the terminating null character.
  char buf[MEM_STATS_LOCATION_WIDTH + 1];
  mem_location short_loc (VEC_ORIGIN, false, "/s/qel/input.cc", 42, "fn");
  short_loc.to_string (buf);
  EXPECT_STREQ ("input.cc:42 (fn)", buf);

  // Longer than 48 characters: cut at 48.
  mem_location long_loc (VEC_ORIGIN, false,
                         "/s/qel/a-very-long-directory-name/with-a-long-file-name.cc",
                         1234, "function");
  long_loc.to_string (buf);
  // The cut falls just before ".cc", so the line number and the function are lost too. A long path
  // can thus hide which line a row is about.
  EXPECT_STREQ ("a-very-long-directory-name/with-a-long-file-name", buf);
  EXPECT_EQ (48u, strlen (buf));

  mem_location none;
  none.to_string (buf);
  EXPECT_STREQ ("(null):0 ((null))", buf);
}

TEST (MemStatsLocation, EqualityAndHashFollowPointersAndLine)
{
  // Named arrays rather than literals: the compiler may merge equal literals, and file2 below has
  // to have the same text at a different address.
  static const char file[] = "f.cc";
  static const char fn[] = "g";
  mem_location a (VEC_ORIGIN, false, file, 3, fn);
  mem_location b (HASH_MAP_ORIGIN, true, file, 3, fn);
  mem_location c (VEC_ORIGIN, false, file, 4, fn);
  EXPECT_TRUE (a.equal (b)); // origin and collection flag do not count
  EXPECT_EQ (a.hash (), b.hash ());
  EXPECT_FALSE (a.equal (c));
  EXPECT_NE (a.hash (), c.hash ());
  // The same text at another address is another location.
  static const char file2[] = "f.cc";
  mem_location d (VEC_ORIGIN, false, file2, 3, fn);
  EXPECT_FALSE (a.equal (d));
}

// Largest first: by allocated bytes, then peak, then times.
TEST (MemStatsOrder, CompareSortsLargestFirst)
{
  struct cmp_case
  {
    size_t a_alloc, a_peak, a_times, b_alloc, b_peak, b_times;
    int expected;
  };
  // The results are exactly -1, 0 or 1, and 1 puts the first operand after the second. In the
  // second case 5 allocated bytes lose to 10 although peak and times are larger; these count only
  // when the figures before them are equal.
  const cmp_case cases[] = {
    { 10, 10, 1, 10, 10, 1, 0 },  { 5, 50, 9, 10, 0, 0, 1 },
    { 10, 0, 0, 5, 50, 9, -1 },   { 10, 20, 0, 10, 30, 0, 1 },
    { 10, 30, 0, 10, 20, 5, -1 }, { 10, 20, 1, 10, 20, 2, 1 },
    { 10, 20, 3, 10, 20, 2, -1 },
  };
  for (const cmp_case &c : cases)
    {
      mem_usage ua, ub;
      ua.m_allocated = c.a_alloc;
      ua.m_peak = c.a_peak;
      ua.m_times = c.a_times;
      ub.m_allocated = c.b_alloc;
      ub.m_peak = c.b_peak;
      ub.m_times = c.b_times;
      // The location is left null, so the comparison has to work from the usage alone.
      mem_list_entry ea = { nullptr, &ua }, eb = { nullptr, &ub };
      EXPECT_EQ (c.expected, mem_usage::compare (&ea, &eb))
        << c.a_alloc << "/" << c.a_peak << "/" << c.a_times << " vs "
        << c.b_alloc << "/" << c.b_peak << "/" << c.b_times;
    }
}

TEST (MemStatsDescriptor, RegistrationSharesUsageOfEqualLocations)
{
  static const char file[] = "x.cc";
  mem_alloc_description<mem_usage> d;
  // Only the addresses of these variables matter, as keys for the instances; their values are not
  // read.
  int obj1, obj2, obj3;
  mem_usage *u1 = d.register_descriptor (&obj1, HASH_TABLE_ORIGIN, false,
                                         file, 7, "f");
  mem_usage *u2 = d.register_descriptor (&obj2, HASH_TABLE_ORIGIN, false,
                                         file, 7, "f");
  EXPECT_EQ (u1, u2);
  EXPECT_EQ (2u, u1->m_instances);
  EXPECT_EQ (1u, d.m_map->elements ());
  EXPECT_EQ (2u, d.m_reverse_map->elements ());
  EXPECT_TRUE (d.contains_descriptor_for_instance (&obj1));
  EXPECT_FALSE (d.contains_descriptor_for_instance (&obj3));
  // An instance that was not registered gets a null result and must leave the figures below
  // unchanged.
  EXPECT_EQ (nullptr, d.register_instance_overhead (10, &obj3));

  d.register_instance_overhead (100, &obj1);
  d.register_instance_overhead (50, &obj2);
  // 100 and 50 bytes from two instances add up in the one shared usage, and each call counts as
  // one time.
  EXPECT_EQ (150u, u1->m_allocated);
  EXPECT_EQ (150u, u1->m_peak);
  EXPECT_EQ (2u, u1->m_times);
  // The last argument also removes the instance from the map. The bytes fall to 50 while the peak
  // stays at 150.
  d.release_instance_overhead (&obj1, 100, true);
  EXPECT_EQ (50u, u1->m_allocated);
  EXPECT_EQ (150u, u1->m_peak);
  EXPECT_FALSE (d.contains_descriptor_for_instance (&obj1));

  // Object overhead is recorded with its size, so the release needs only the pointer: 50 + 30
  // gives 80 and then 50 again. The entry goes with the first release, and the second finds
  // nothing to subtract.
  d.register_object_overhead (u1, 30, &obj3);
  EXPECT_EQ (80u, u1->m_allocated);
  d.release_object_overhead (&obj3);
  EXPECT_EQ (50u, u1->m_allocated);
  d.release_object_overhead (&obj3); // once only
  EXPECT_EQ (50u, u1->m_allocated);

  // Another origin does not show in the list of this one.
  d.register_descriptor (&obj3, VEC_ORIGIN, false, file, 8, "g");
  unsigned length;
  // The caller owns the returned array and releases it with free; the usages it points to still
  // belong to the descriptor, as u1 does.
  mem_list_entry *list = d.get_list (HASH_TABLE_ORIGIN, &length);
  EXPECT_EQ (1u, length);
  EXPECT_EQ (u1, list[0].second);
  free (list);
  EXPECT_EQ (50u, d.get_sum (HASH_TABLE_ORIGIN).m_allocated);
}

// A report row with a zero total prints 0.0% rather than dividing by
// zero.
TEST (MemStatsReport, RowsWithZeroAndLargeTotals)
{
  mem_location loc (VEC_ORIGIN, false, "f.cc", 3, "g");
  vec_usage u;
  u.m_element_size = 4;
  vec_usage zero_total;
  zero_total.m_allocated = 0;
  zero_total.m_times = 0;
  CaptureStderr ();
  u.dump (&loc, zero_total);
  EXPECT_EQ ("f.cc:3 (g)                                                4"
             "         0 : 0.0%        0          0: 0.0%         0          0 \n",
             GetCapturedStderr ());

  // Each figure sits beside a scaling limit: 10485760 prints as 10M and one byte less as 10239k,
  // 10239 items stay plain and 10240 become 10k. The share is 10485760 of 20971520, or 50.0%.
  vec_usage big;
  big.m_element_size = 16;
  big.m_allocated = 10485760;
  big.m_peak = 10485759;
  big.m_times = 7;
  big.m_items = 10239;
  big.m_items_peak = 10240;
  vec_usage total;
  total.m_allocated = 20971520;
  total.m_times = 0;
  CaptureStderr ();
  big.dump (&loc, total);
  EXPECT_EQ ("f.cc:3 (g)                                               16"
             "        10M:50.0%    10239k         7: 0.0%     10239         10k\n",
             GetCapturedStderr ());
}

// The whole vector report, with storage accounted through the vector
// routines (for the nameless location they register) and through a
// named location.  This is the only test that touches the global
// descriptor.
TEST (MemStatsReport, VectorReportText)
{
  static const char file[] = "/build/src/qel/support/input.cc";
  static const char fn[] = "add_file";
  char storage1, storage2, storage3;

  vec_prefix pfx = {};
  // Arguments are the storage, the number of elements and the element size: 10 * 8 + 20 * 8 gives
  // the 240 bytes checked below.
  pfx.register_overhead (&storage1, 10, 8);
  pfx.register_overhead (&storage2, 20, 8);
  vec_usage *n = vec_mem_desc.get_descriptor_for_instance (&storage1);
  ASSERT_NE (nullptr, n);
  EXPECT_EQ (n, vec_mem_desc.get_descriptor_for_instance (&storage2));
  EXPECT_EQ (2u, n->m_instances);
  EXPECT_EQ (240u, n->m_allocated);
  EXPECT_EQ (30u, n->m_items_peak);
  EXPECT_EQ (8u, n->m_element_size);

  // Here the bytes come before the elements: 80 bytes and 10 elements go, leaving 160 bytes and 20
  // items with the peak still at 240.
  pfx.release_overhead (&storage1, 80, 10, true);
  EXPECT_EQ (160u, n->m_allocated);
  EXPECT_EQ (20u, n->m_items);
  EXPECT_EQ (240u, n->m_peak);
  EXPECT_FALSE (vec_mem_desc.contains_descriptor_for_instance (&storage1));

  vec_usage *a = vec_mem_desc.register_descriptor (&storage3, VEC_ORIGIN,
                                                   false, file, 120, fn);
  vec_mem_desc.register_instance_overhead (20000, &storage3);
  // The item figures are filled in by hand to agree with the bytes: 20000 bytes of 4-byte elements
  // are 5000 items.
  a->m_element_size = 4;
  a->m_items = 5000;
  a->m_items_peak = 5000;

  // A location of another origin stays out of the vector report.
  int other;
  vec_mem_desc.register_descriptor (&other, HASH_MAP_ORIGIN, false, file, 1,
                                    fn);
  // Large enough to change the total and all the percentages if the other origin were let in.
  vec_mem_desc.register_instance_overhead (999999, &other);

  const std::string dash = std::string (140, '-') + "\n";
  const std::string header
    = "Heap vectors                                      sizeof(T)       Leak"
      "            Peak     Times       Leak items Peak items\n";
  // The total is 160 + 20000 = 20160 bytes, printed as 19k after truncation; the shares are 0.8%
  // and 99.2%. Times are 2 and 1 of 3, and the items left are 20 + 5000 = 5020. The smaller row
  // comes first, although compare sorts the largest first.
  const std::string expected
    = "\n" + dash + header + dash
      + "(null):0 ((null))                                         8       160"
        " : 0.8%      240          2:66.7%        20         30 \n"
      + "support/input.cc:120 (add_file)                           4        19k"
        ":99.2%       19k         1:33.3%      5000       5000 \n"
      + dash + header + dash
      + "Total                                                              19k"
        "                        3             5020 \n"
      + dash + "\n";
  CaptureStderr ();
  // The dump covers the whole global descriptor, so vector storage recorded there by another test
  // would change these figures.
  dump_vec_loc_statistics ();
  EXPECT_EQ (expected, GetCapturedStderr ());
}

} // namespace
