// Allocation wrappers, string duplication, the printf size estimate and
// the out-of-memory report.

#include "libquarn.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

int
estimate (const char *format, ...)
{
  va_list ap;
  va_start (ap, format);
  int n = libquarn_vprintf_buffer_size (format, ap);
  va_end (ap);
  return n;
}

std::string
format (const char *fmt, ...)
{
  va_list ap;
  va_start (ap, fmt);
  char *s = xvasprintf (fmt, ap);
  va_end (ap);
  std::string r (s);
  free (s);
  return r;
}

TEST (Allocation, ZeroSizesGiveOneUsableByte)
{
  char *p = (char *) xmalloc (0);
  p[0] = 'x';
  free (p);

  for (auto [n, sz] : {std::pair<size_t, size_t> {0, 8}, {8, 0}, {0, 0}})
    {
      char *z = (char *) xcalloc (n, sz);
      EXPECT_EQ (z[0], 0);
      free (z);
    }

  char *r = (char *) xrealloc (NULL, 10);
  memset (r, 'a', 10);
  r = (char *) xrealloc (r, 0);
  EXPECT_EQ (r[0], 'a');
  free (r);
}

TEST (Strings, DuplicationKeepsExactBytes)
{
  char *s = xstrndup ("abcdef", 3);
  EXPECT_STREQ (s, "abc");
  free (s);

  // The source has no byte beyond its terminator that may be read.
  char *heap = (char *) malloc (3);
  memcpy (heap, "ab", 3);
  s = xstrndup (heap, 10);
  EXPECT_STREQ (s, "ab");
  free (s);
  free (heap);

  unsigned char *m = (unsigned char *) xmemdup ("xyz", 3, 8);
  const unsigned char want[8] = {'x', 'y', 'z', 0, 0, 0, 0, 0};
  EXPECT_EQ (memcmp (m, want, 8), 0);
  free (m);

  s = xstrdup ("");
  EXPECT_STREQ (s, "");
  free (s);
}

TEST (Strings, StrerrorIsNeverNull)
{
  EXPECT_STREQ (xstrerror (ENOENT), strerror (ENOENT));
  for (int e : {-1, 100000, INT32_MIN})
    {
      const char *t = xstrerror (e);
      ASSERT_NE (t, nullptr);
      EXPECT_GT (strlen (t), 0u);
    }
}

TEST (Estimate, MatchesTheDocumentedTotals)
{
  EXPECT_EQ (estimate ("x=%d\n", 5), 36);
  EXPECT_EQ (estimate ("%5.2f", 1.5), 350);
  EXPECT_EQ (estimate ("%-*s", -4, "abc"), 42);
  EXPECT_EQ (estimate ("%%"), 3 + 30);
  EXPECT_EQ (estimate ("%s and %s", "ab", "cde"), 10 + 30 + 2 + 30 + 3);
  EXPECT_EQ (estimate ("%.*s", 7, "hello"), 5 + 7 + 30 + 5);
  EXPECT_EQ (estimate ("%lu %Lf", 1ul, (long double) 2), 8 + 30 + 337);
  EXPECT_EQ (estimate ("plain"), 6);
}

TEST (Estimate, LeavesTheArgumentListUsable)
{
  EXPECT_EQ (format ("%d-%s-%c", 42, "mid", 'z'), "42-mid-z");
  EXPECT_EQ (format ("%5.1f|%-4s|", 3.25, "ab"), "  3.2|ab  |");
}

TEST (Xvasprintf, NeverWritesPastAShortEstimate)
{
  // A width larger than the 32-bit estimate wraps to a small or negative
  // total; the block must still hold the whole expansion.
  std::string big (100000, 'q');
  EXPECT_EQ (format ("%s", big.c_str ()), big);
  EXPECT_EQ (format ("%*d", 70000, 1).size (), 70000u);
  // A conversion outside the estimate's table (a pointer difference with
  // its own length letter) still gets an exact-size block.
  EXPECT_EQ (format ("%zd|%jd", (ssize_t) 12, (intmax_t) -3), "12|-3");
}

TEST (Xvasprintf, PrecisionBoundsWhatIsReadOfAString)
{
  // Four bytes without a terminator, followed here by more bytes that are
  // not part of the argument: only the first three may be looked at.
  const char padded[16] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',
                           'i', 'j', 'k', 'l', 'm', 'n', 'o', '\0'};
  EXPECT_EQ (estimate ("%.3s", padded), 5 + 3 + 30 + 3);
  EXPECT_EQ (estimate ("%.*s", 2, padded), 5 + 2 + 30 + 2);
  EXPECT_EQ (estimate ("%.9s", "ab"), 5 + 9 + 30 + 2);
  // A negative precision from an argument is no precision at all.
  EXPECT_EQ (estimate ("%.*s", -1, "abc"), 5 + 1 + 30 + 3);

  // The same through xvasprintf on a heap block of exactly four bytes, so
  // that a read past it is caught by the address checker.
  char *four = (char *) xmalloc (4);
  memcpy (four, "wxyz", 4);
  EXPECT_EQ (format ("<%.3s>", four), "<wxy>");
  EXPECT_EQ (format ("<%.*s>", 4, four), "<wxyz>");
  free (four);
}

TEST (OutOfMemory, ReportWithoutProgramName)
{
  EXPECT_EXIT (xmalloc_failed (24), ::testing::ExitedWithCode (1),
               "^\nout of memory allocating 24 bytes after a total of [0-9]+ bytes\n$");
}

TEST (OutOfMemory, ReportWithProgramNameAndHugeRequest)
{
  EXPECT_EXIT (
    {
      xmalloc_set_program_name ("kest-tool");
      (void) xmalloc (SIZE_MAX / 2);
    },
    ::testing::ExitedWithCode (1),
    "\nkest-tool: out of memory allocating [0-9]+ bytes after a total of [0-9]+ bytes\n$");
}

TEST (Exit, RunsTheCleanupHook)
{
  EXPECT_EXIT (
    {
      _xexit_cleanup = [] { fputs ("cleanup ran\n", stderr); };
      xexit (3);
    },
    ::testing::ExitedWithCode (3), "cleanup ran");
}

} // namespace
