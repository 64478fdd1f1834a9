// The library's page allocator, its free list and vectors, file views,
// opening files, the sort, and the stack walk in this process.

#include "backtrace.h"
#include "internal.h"
#include "bt-test-support.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace bt_test;

namespace {

std::vector<std::string> errors;

void
record_error (void *, const char *msg, int errnum)
{
  errors.push_back (std::to_string (errnum) + " " + msg);
}

// The sizes on the free list, head first.
std::vector<size_t>
free_sizes (backtrace_state *state)
{
  std::vector<size_t> r;
  for (backtrace_freelist_struct *p = state->freelist; p != nullptr; p = p->next)
    r.push_back (p->size);
  return r;
}

// A state whose free list starts empty.
backtrace_state *
fresh_state ()
{
  backtrace_state *s = backtrace_create_state (nullptr, 0, record_error, nullptr);
  s->freelist = nullptr;
  return s;
}

TEST (Allocator, BlocksAreAlignedAndReused)
{
  backtrace_state *s = fresh_state ();
  void *a = backtrace_alloc (s, 100, record_error, nullptr);
  ASSERT_NE (a, nullptr);
  EXPECT_EQ ((uintptr_t) a % 8, 0u);
  // The rest of the page went to the free list.
  EXPECT_EQ (free_sizes (s), std::vector<size_t> { (size_t) getpagesize () - 104 });
  void *b = backtrace_alloc (s, 13, record_error, nullptr);
  EXPECT_EQ ((char *) b, (char *) a + 104);
  EXPECT_EQ ((uintptr_t) b % 8, 0u);
}

TEST (Allocator, FreeListKeepsAtMostSixteenBlocks)
{
  backtrace_state *s = fresh_state ();
  std::vector<char> arena (64 * 1024);
  char *base = (char *) (((uintptr_t) arena.data () + 7) & ~(uintptr_t) 7);

  // A block too small for its header changes nothing.
  backtrace_free (s, base, 12, record_error, nullptr);
  EXPECT_TRUE (free_sizes (s).empty ());

  // Sixteen blocks of 100 to 250 bytes.
  for (int i = 0; i < 16; ++i)
    backtrace_free (s, base + 1024 * i, 100 + 10 * i, record_error, nullptr);
  EXPECT_EQ (free_sizes (s).size (), 16u);

  // One smaller than all of them is dropped.
  backtrace_free (s, base + 1024 * 20, 50, record_error, nullptr);
  std::vector<size_t> sizes = free_sizes (s);
  EXPECT_EQ (sizes.size (), 16u);
  EXPECT_EQ (std::count (sizes.begin (), sizes.end (), 50u), 0);

  // One larger than all of them replaces the smallest (100).
  backtrace_free (s, base + 1024 * 21, 500, record_error, nullptr);
  sizes = free_sizes (s);
  EXPECT_EQ (sizes.size (), 16u);
  EXPECT_EQ (sizes.front (), 500u);
  EXPECT_EQ (std::count (sizes.begin (), sizes.end (), 100u), 0);
  EXPECT_EQ (*std::min_element (sizes.begin (), sizes.end ()), 110u);
}

TEST (Allocator, SizesThatWouldWrapFail)
{
  backtrace_state *s = fresh_state ();
  errors.clear ();
  EXPECT_EQ (backtrace_alloc (s, (size_t) -1 - 100, record_error, nullptr), nullptr);
  EXPECT_EQ (errors, std::vector<std::string> { std::to_string (ENOMEM) + " mmap" });

  backtrace_vector v = { nullptr, 0, 0 };
  errors.clear ();
  EXPECT_EQ (backtrace_vector_grow (s, (size_t) -1 / 2, record_error, nullptr, &v), nullptr);
  EXPECT_EQ (v.size, 0u);
  EXPECT_EQ (errors.size (), 1u);
}

TEST (Vector, GrowthSizes)
{
  backtrace_state *s = fresh_state ();
  backtrace_vector v = { nullptr, 0, 0 };

  // An empty vector gets 16 times the request.
  void *p = backtrace_vector_grow (s, 24, record_error, nullptr, &v);
  ASSERT_NE (p, nullptr);
  EXPECT_EQ (v.size, 24u);
  EXPECT_EQ (v.size + v.alc, 384u);

  // 100 bytes in use, 60 more: twice the 160 bytes.
  backtrace_vector w = { nullptr, 0, 0 };
  backtrace_vector_grow (s, 100, record_error, nullptr, &w);
  w.alc = 10;  // fewer spare bytes than the request
  unsigned char *old = (unsigned char *) w.base;
  memset (old, 0xab, 100);
  unsigned char *q = (unsigned char *) backtrace_vector_grow (s, 60, record_error, nullptr, &w);
  ASSERT_NE (q, nullptr);
  EXPECT_EQ (w.size, 160u);
  EXPECT_EQ (w.size + w.alc, 320u);
  EXPECT_EQ (q, (unsigned char *) w.base + 100);
  EXPECT_EQ (((unsigned char *) w.base)[99], 0xab);  // the data moved along

  // From a page on: twice the total, rounded to whole pages.
  size_t page = getpagesize ();
  backtrace_vector x = { nullptr, 0, 0 };
  backtrace_vector_grow (s, page, record_error, nullptr, &x);
  x.alc = 0;
  backtrace_vector_grow (s, 8, record_error, nullptr, &x);
  EXPECT_EQ (x.size + x.alc, ((2 * (page + 8) + page - 1) / page) * page);
}

// A vector that grows row by row into many megabytes, past the sizes at
// which its block is whole pages of its own, keeps every row in place
// and order, gets the growth sizes of the smaller vectors, and leaves
// the free list as it was (such blocks go back to the system).
TEST (Vector, LargeGrowthKeepsTheData)
{
  errors.clear ();
  backtrace_state *s = fresh_state ();
  size_t page = getpagesize ();
  backtrace_vector v = { nullptr, 0, 0 };
  const size_t rows = 400000;
  size_t last_total = 0;
  for (size_t i = 0; i < rows; ++i)
    {
      uint64_t *row = (uint64_t *) backtrace_vector_grow (s, 24, record_error, nullptr, &v);
      ASSERT_NE (row, nullptr) << i;
      row[0] = i;
      row[1] = ~i;
      row[2] = i * 3;
      size_t total = v.size + v.alc;
      if (total != last_total && last_total >= page)
        {
          // From a page on: twice the used bytes, rounded to whole pages.
          size_t want = ((2 * v.size + page - 1) / page) * page;
          EXPECT_EQ (total, want) << i;
        }
      last_total = total;
    }
  EXPECT_GT (v.size + v.alc, 4u << 20);
  const uint64_t *rowsp = (const uint64_t *) v.base;
  size_t bad = 0;
  for (size_t i = 0; i < rows; ++i)
    if (rowsp[3 * i] != i || rowsp[3 * i + 1] != ~i || rowsp[3 * i + 2] != i * 3)
      ++bad;
  EXPECT_EQ (bad, 0u);
  for (size_t sz : free_sizes (s))
    EXPECT_LT (sz, 64u * 1024) << "a large old block stayed on the free list";
  EXPECT_TRUE (errors.empty ());
}

TEST (Vector, FinishAndRelease)
{
  backtrace_state *s = fresh_state ();
  backtrace_vector v = { nullptr, 0, 0 };
  memcpy (backtrace_vector_grow (s, 5, record_error, nullptr, &v), "abcde", 5);
  size_t spare = v.alc;
  char *done = (char *) backtrace_vector_finish (s, &v, record_error, nullptr);
  EXPECT_EQ (std::string (done, 5), "abcde");
  // The vector starts empty behind the data and keeps the spare room.
  EXPECT_EQ (v.base, done + 5);
  EXPECT_EQ (v.size, 0u);
  EXPECT_EQ (v.alc, spare);

  backtrace_vector r = { nullptr, 0, 0 };
  backtrace_vector_grow (s, 12, record_error, nullptr, &r);
  EXPECT_EQ (backtrace_vector_release (s, &r, record_error, nullptr), 1);
  EXPECT_EQ (r.alc, 0u);
  EXPECT_NE (r.base, nullptr);

  backtrace_vector e = { nullptr, 0, 0 };
  backtrace_vector_grow (s, 8, record_error, nullptr, &e);
  e.alc += e.size;
  e.size = 0;
  backtrace_vector_release (s, &e, record_error, nullptr);
  EXPECT_EQ (e.base, nullptr);
}

TEST (Views, PageArithmetic)
{
  scratch_dir dir;
  std::vector<unsigned char> content (3 * 65536 + 100);
  for (size_t i = 0; i < content.size (); ++i)
    content[i] = (unsigned char) (i * 13);
  write_file (dir / "f", content, false);
  int fd = open ((dir / "f").c_str (), O_RDONLY);
  ASSERT_GE (fd, 0);
  backtrace_state *s = fresh_state ();

  size_t page = getpagesize ();
  backtrace_view v;
  ASSERT_EQ (backtrace_get_view (s, fd, 70000, 10, record_error, nullptr, &v), 1);
  EXPECT_EQ ((uintptr_t) v.base % page, 0u);
  EXPECT_EQ ((const char *) v.data - (const char *) v.base, (long) (70000 % page));
  EXPECT_EQ (v.len, ((70000 % page + 10 + page - 1) / page) * page);
  EXPECT_EQ (memcmp (v.data, content.data () + 70000, 10), 0);
  backtrace_release_view (s, &v, record_error, nullptr);

  // A negative offset or a size that would wrap fails with a report.
  errors.clear ();
  EXPECT_EQ (backtrace_get_view (s, fd, -4096, 10, record_error, nullptr, &v), 0);
  EXPECT_EQ (backtrace_get_view (s, fd, 4096, ~(uint64_t) 0 - 10, record_error, nullptr, &v), 0);
  EXPECT_EQ (errors.size (), 2u);
  close (fd);
}

TEST (Files, OpenAndClose)
{
  scratch_dir dir;
  errors.clear ();
  int does_not_exist = 7;
  EXPECT_EQ (backtrace_open ((dir / "absent").c_str (), record_error, nullptr,
                             &does_not_exist), -1);
  EXPECT_EQ (does_not_exist, 1);
  EXPECT_TRUE (errors.empty ());

  // Without the flag, absence is reported with the name.
  EXPECT_EQ (backtrace_open ((dir / "absent").c_str (), record_error, nullptr,
                             nullptr), -1);
  EXPECT_EQ (errors, std::vector<std::string> { std::to_string (ENOENT) + " " + (dir / "absent") });

  write_file (dir / "present", { 1, 2, 3 }, false);
  int fd = backtrace_open ((dir / "present").c_str (), record_error, nullptr,
                           &does_not_exist);
  ASSERT_GE (fd, 0);
  EXPECT_EQ (does_not_exist, 0);
  EXPECT_NE (fcntl (fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_EQ (backtrace_close (fd, record_error, nullptr), 1);

  errors.clear ();
  EXPECT_EQ (backtrace_close (fd, record_error, nullptr), 0);
  EXPECT_EQ (errors, std::vector<std::string> { std::to_string (EBADF) + " close" });
}

int
compare_int (const void *a, const void *b)
{
  int x = *(const int *) a, y = *(const int *) b;
  return x < y ? -1 : x > y;
}

TEST (Sort, SortsInPlace)
{
  // Nothing to do for 0 or 1 elements.
  backtrace_qsort (nullptr, 0, sizeof (int), compare_int);
  int one = 5;
  backtrace_qsort (&one, 1, sizeof (int), compare_int);
  EXPECT_EQ (one, 5);

  std::vector<int> same (100, 3);
  backtrace_qsort (same.data (), same.size (), sizeof (int), compare_int);
  EXPECT_EQ (same, std::vector<int> (100, 3));

  std::mt19937 gen (42);
  for (size_t n : { 2, 3, 17, 1000, 20000 })
    {
      std::vector<int> v (n);
      for (auto &x : v)
        x = gen () % (n / 2 + 1);
      std::vector<int> want = v;
      std::sort (want.begin (), want.end ());
      backtrace_qsort (v.data (), v.size (), sizeof (int), compare_int);
      EXPECT_EQ (v, want) << n;
    }

  // Already sorted and reversed inputs.
  std::vector<int> asc (5000), desc (5000);
  for (int i = 0; i < 5000; ++i)
    {
      asc[i] = i;
      desc[i] = 5000 - i;
    }
  backtrace_qsort (asc.data (), asc.size (), sizeof (int), compare_int);
  backtrace_qsort (desc.data (), desc.size (), sizeof (int), compare_int);
  EXPECT_TRUE (std::is_sorted (asc.begin (), asc.end ()));
  EXPECT_TRUE (std::is_sorted (desc.begin (), desc.end ()));
}

// Records of 24 bytes (swapped by words) and of 3 or 12 bytes (swapped
// byte by byte or at 4-byte alignment), in random, nearly sorted and
// sorted orders, all come out in the order the comparison asks for, with
// every record intact.
struct rec24
{
  uint64_t key, a, b;
};

int
compare_rec24 (const void *x, const void *y)
{
  uint64_t p = ((const rec24 *) x)->key, q = ((const rec24 *) y)->key;
  return p < q ? -1 : p > q;
}

int
compare_first_byte (const void *x, const void *y)
{
  return *(const unsigned char *) x - *(const unsigned char *) y;
}

TEST (Sort, RecordSizesAndOrders)
{
  std::mt19937 gen (7);
  for (int order = 0; order < 3; ++order)
    {
      const size_t n = 3000;
      std::vector<rec24> v (n);
      for (size_t i = 0; i < n; ++i)
        {
          uint64_t key = order == 0 ? gen () % 1000 : i;
          v[i] = { key, key * 7 + 1, ~key };
        }
      if (order == 1)
        std::swap (v[10], v[n - 20]);  // nearly sorted
      backtrace_qsort (v.data (), n, sizeof (rec24), compare_rec24);
      for (size_t i = 0; i < n; ++i)
        {
          if (i > 0)
            {
              ASSERT_LE (v[i - 1].key, v[i].key) << order << " " << i;
            }
          ASSERT_EQ (v[i].a, v[i].key * 7 + 1);
          ASSERT_EQ (v[i].b, ~v[i].key);
        }
    }

  // 3-byte records: the key byte and two bytes derived from it.
  std::vector<unsigned char> b3;
  for (int i = 0; i < 500; ++i)
    {
      unsigned char k = gen () % 200;
      b3.insert (b3.end (), { k, (unsigned char) (k + 1), (unsigned char) (k ^ 0x55) });
    }
  backtrace_qsort (b3.data (), 500, 3, compare_first_byte);
  for (size_t i = 0; i < 500; ++i)
    {
      if (i > 0)
        {
          ASSERT_LE (b3[3 * (i - 1)], b3[3 * i]);
        }
      ASSERT_EQ (b3[3 * i + 1], (unsigned char) (b3[3 * i] + 1));
      ASSERT_EQ (b3[3 * i + 2], b3[3 * i] ^ 0x55);
    }

  // 12-byte records at 4-byte alignment: three ints, the first the key.
  std::vector<int> i3;
  for (int i = 0; i < 700; ++i)
    {
      int k = gen () % 300;
      i3.insert (i3.end (), { k, -k, k * 5 });
    }
  backtrace_qsort (i3.data (), 700, 12, compare_int);
  for (size_t i = 0; i < 700; ++i)
    {
      if (i > 0)
        {
          ASSERT_LE (i3[3 * (i - 1)], i3[3 * i]);
        }
      ASSERT_EQ (i3[3 * i + 1], -i3[3 * i]);
      ASSERT_EQ (i3[3 * i + 2], i3[3 * i] * 5);
    }
}

// ---- The stack walk in this process ----

struct walk_record
{
  std::vector<std::string> functions;
  int stop_at = -1;  // return 7 from this call-back on
  int calls = 0;
};

int
walk_callback (void *data, uintptr_t, const char *, int, const char *function)
{
  walk_record *w = (walk_record *) data;
  w->functions.push_back (function ? function : "-");
  ++w->calls;
  return w->calls - 1 == w->stop_at ? 7 : 0;
}

backtrace_state *walk_state;

extern "C" __attribute__ ((noinline, noclone)) int
walk_inner (walk_record *w, int skip)
{
  int r = backtrace_full (walk_state, skip, walk_callback, record_error, w);
  // Not a tail call: this frame stays on the stack during the walk.
  __asm__ volatile ("" ::: "memory");
  return r;
}

extern "C" __attribute__ ((noinline, noclone)) int
walk_outer (walk_record *w, int skip)
{
  int r = walk_inner (w, skip);
  __asm__ volatile ("" ::: "memory");
  return r;
}

TEST (Walk, SkipAndStop)
{
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime brings debug information of a DWARF version
  // that is not read, which leaves this program without lines.
  GTEST_SKIP () << "built with the sanitizers";
#endif
  walk_state = backtrace_create_state (nullptr, 0, record_error, nullptr);
  ASSERT_NE (walk_state, nullptr);

  walk_record w;
  EXPECT_EQ (walk_outer (&w, 0), 0);
  ASSERT_GE (w.functions.size (), 3u);
  EXPECT_EQ (w.functions[0], "walk_inner");
  EXPECT_EQ (w.functions[1], "walk_outer");

  walk_record skipped;
  walk_outer (&skipped, 1);
  ASSERT_GE (skipped.functions.size (), 1u);
  EXPECT_EQ (skipped.functions[0], "walk_outer");

  // A call-back that returns 7 ends the walk at once.
  walk_record stopped;
  stopped.stop_at = 1;
  EXPECT_EQ (walk_outer (&stopped, 0), 7);
  EXPECT_EQ (stopped.calls, 2);
}

} // namespace
