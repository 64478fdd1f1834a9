// Joining strings: concat, reconcat, concat_length, concat_copy and
// concat_copy2.

#include "libquarn.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

namespace {

const char *const end = nullptr;

TEST (Concat, JoinsInOrderIntoANewString)
{
  char *s = concat ("/opt/", "tc", "/", "bin", end);
  EXPECT_STREQ (s, "/opt/tc/bin");
  free (s);

  s = concat ("", "a", "", "bc", "", end);
  EXPECT_STREQ (s, "abc");
  free (s);

  // Nothing before the end entry: an empty string, still a heap block.
  s = concat (end, end);
  EXPECT_STREQ (s, "");
  free (s);

  EXPECT_EQ (concat_length ("ab", "", "cde", end), 5u);
  EXPECT_EQ (concat_length (end, end), 0u);
}

TEST (Concat, ReconcatFreesTheOldStringAfterUsingIt)
{
  // The old string is one of those joined: it must be read before it is
  // released (AddressSanitizer catches the other order).
  char *s = xstrdup ("lib");
  s = reconcat (s, s, "quarn", ".a", end);
  EXPECT_STREQ (s, "libquarn.a");
  s = reconcat (s, "-> ", s, end);
  EXPECT_STREQ (s, "-> libquarn.a");
  free (s);

  s = reconcat (nullptr, "x", "y", end);
  EXPECT_STREQ (s, "xy");
  free (s);
}

TEST (Concat, CopiesIntoTheCallersBuffer)
{
  char buf[16];
  memset (buf, '#', sizeof buf);
  EXPECT_EQ (concat_copy (buf, "ab", "c", end), buf);
  EXPECT_STREQ (buf, "abc");
  EXPECT_EQ (buf[4], '#');

  char other[16];
  libquarn_concat_ptr = other;
  EXPECT_EQ (concat_copy2 ("x", "", "yz", end), other);
  EXPECT_STREQ (other, "xyz");
  EXPECT_EQ (concat_copy2 (end, end), other);
  EXPECT_STREQ (other, "");
}

} // namespace
