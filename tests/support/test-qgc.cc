// Collected-memory routines: plain heap allocation without a collector.

#include <gtest/gtest.h>

#include <string.h>

#include "qgc.h"

namespace {

TEST (Qgc, HeapRoutines)
{
  unsigned char *p = static_cast<unsigned char *> (
    qgc_internal_cleared_alloc (64, nullptr, 8, 8));
  for (int i = 0; i < 64; i++)
    ASSERT_EQ (0, p[i]);
  memset (p, 7, 64);
  // The block may move, so p must be replaced; byte 63, the last one written, checks that the old
  // contents were carried over.
  p = static_cast<unsigned char *> (qgc_realloc_stat (p, 4096));
  EXPECT_EQ (7, p[63]);
  qgc_free (p);

  // A request for zero bytes still yields a pointer that can be freed.
  void *q = qgc_internal_alloc (0, nullptr, 0, 0);
  EXPECT_NE (nullptr, q);
  qgc_free (q);
  qgc_free (nullptr);

  EXPECT_EQ (0u, qgc_round_alloc_size (0));
  // Sizes come back unrounded, since there are no size classes.
  EXPECT_EQ (13u, qgc_round_alloc_size (13));
  qgc_grow ();
  qgc_trim ();
}

void
finalizer (void *)
{
}

TEST (QgcDeathTest, FinaliserIsAProgrammingError)
{
  EXPECT_DEATH (qgc_internal_alloc (8, finalizer, 8, 1), "");
  EXPECT_DEATH (qgc_internal_cleared_alloc (8, finalizer, 8, 1), "");
}

} // namespace
