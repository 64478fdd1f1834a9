// The read-only build of the counter-file layer: read lock, no creation,
// a buffer that grows for large requests but never beyond what the file
// holds, strings handed out in place and never read past their words.

#include "kest-io.h"
#include "kest-fixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

using kest_fixture::temp_dir;
using kest_fixture::writer;

class KestIoReadOnly : public ::testing::Test
{
protected:
  void TearDown () override
  {
    if (kest_var.file)
      kest_close ();
  }
  bool open_image (const writer &w, const char *name = "f.ksno")
  {
    std::string path = dir.file (name);
    return w.save (path) && kest_open (path.c_str ()) == 1;
  }
  temp_dir dir;
};

TEST_F (KestIoReadOnly, MissingFileIsNotCreated)
{
  std::string path = dir.file ("missing.ksda");
  EXPECT_EQ (kest_open (path.c_str ()), 0);
  EXPECT_EQ (kest_var.file, nullptr);
  EXPECT_NE (access (path.c_str (), F_OK), 0);
}

TEST_F (KestIoReadOnly, ReadOnlyFileOpensForReading)
{
  std::string path = dir.file ("ro.ksda");
  writer ().data_header (3).save (path);
  chmod (path.c_str (), 0444);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  EXPECT_EQ (kest_read_unsigned (), KEST_DATA_MAGIC);
  kest_close ();
  chmod (path.c_str (), 0644);
}

TEST_F (KestIoReadOnly, StringsAreHandedOutInPlace)
{
  writer w (true);  // other byte order: characters are never swapped
  w.notes_header (99, "/home/user/build").string (nullptr).string ("abc")
    .string ("abcd").word (0x11223344);
  ASSERT_TRUE (open_image (w));
  EXPECT_EQ (kest_magic (kest_read_unsigned (), KEST_NOTE_MAGIC), -1);
  EXPECT_EQ (kest_read_unsigned (), KEST_VERSION);
  EXPECT_EQ (kest_read_unsigned (), 99u);
  kest_position_t before = kest_position ();
  const char *cwd = kest_read_string ();
  ASSERT_NE (cwd, nullptr);
  EXPECT_STREQ (cwd, "/home/user/build");
  EXPECT_EQ (kest_position () - before, 1u + 5u);
  // In place: the characters lie inside the layer's buffer.
  EXPECT_GE ((const void *) cwd, (const void *) kest_var.buffer);
  EXPECT_LT ((const void *) cwd, (const void *) (kest_var.buffer + kest_var.alloc));
  EXPECT_EQ (kest_read_unsigned (), 1u);  // unexecuted blocks
  EXPECT_EQ (kest_read_string (), nullptr);  // absent
  EXPECT_STREQ (kest_read_string (), "abc");
  EXPECT_STREQ (kest_read_string (), "abcd");
  EXPECT_EQ (kest_read_unsigned (), 0x11223344u);
}

// A string whose words hold no zero byte ends with its words, and the
// word behind it is still read as data.
TEST_F (KestIoReadOnly, UnterminatedStringStopsAtItsWords)
{
  writer w;
  w.string_raw (2, "ABCDEFGH").word (0x41414141).string_raw (1, "WXYZ");
  ASSERT_TRUE (open_image (w));
  const char *s = kest_read_string ();
  ASSERT_NE (s, nullptr);
  EXPECT_EQ (std::string (s), "ABCDEFGH");
  EXPECT_EQ (kest_read_unsigned (), 0x41414141u);
  // Last in the file: nothing at all behind it.
  s = kest_read_string ();
  ASSERT_NE (s, nullptr);
  EXPECT_EQ (std::string (s), "WXYZ");
  EXPECT_EQ (kest_read_unsigned (), 0u);
}

// A size that the file does not hold is a short read: no huge buffer,
// and the end of the data from there on.
TEST_F (KestIoReadOnly, OversizedRequestsAreShortReadsWithBoundedMemory)
{
  for (uint32_t size : {0xffffffffu, 0x80000000u, 0x40000001u, 7u})
    {
      writer w;
      w.word (1).string_raw (size, "abcdefghijklmnopqrst");  // 5 words
      ASSERT_TRUE (open_image (w));
      EXPECT_EQ (kest_read_unsigned (), 1u);
      kest_unsigned_t overread = kest_var.overread;
      EXPECT_EQ (kest_read_string (), nullptr) << size;
      EXPECT_NE (kest_var.overread, overread);
      EXPECT_LE (kest_var.alloc, (size_t) 4 * KEST_BLOCK_SIZE) << size;
      EXPECT_EQ (kest_read_unsigned (), 0u);
      EXPECT_EQ (kest_read_words (1), nullptr);
      kest_close ();
      EXPECT_EQ (kest_var.alloc, 0u);
      EXPECT_EQ (kest_var.buffer, nullptr);
    }

  // In a larger file the buffer grows at most to about twice the file.
  writer big;
  big.word (3000000);
  for (uint32_t i = 0; i < 200000; i++)
    big.word (i);
  ASSERT_TRUE (open_image (big, "big.ksda"));
  EXPECT_EQ (kest_read_string (), nullptr);
  EXPECT_LE (kest_var.alloc, (size_t) 2 * 200001 + 2 * KEST_BLOCK_SIZE);
}

// Requests larger than a block are served in one piece, wherever they
// start, and the words behind them follow in order.
TEST_F (KestIoReadOnly, LargeRequestsAreServedWhole)
{
  writer w;
  const uint32_t n = 5000;
  for (uint32_t i = 0; i < 3 * n; i++)
    w.word (i);
  ASSERT_TRUE (open_image (w, "large.ksda"));
  EXPECT_EQ (kest_read_unsigned (), 0u);
  for (uint32_t start : {1u, 1u + n})
    {
      const kest_unsigned_t *p = kest_read_words (n);
      ASSERT_NE (p, nullptr);
      for (uint32_t i = 0; i < n; i++)
        ASSERT_EQ (p[i], start + i);
      EXPECT_EQ (kest_position (), start + n);
    }
  for (uint32_t i = 1 + 2 * n; i < 3 * n; i++)
    ASSERT_EQ (kest_read_unsigned (), i);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  EXPECT_EQ (kest_position (), 3 * n);
}

TEST_F (KestIoReadOnly, CountersAndSyncInTheOtherByteOrder)
{
  writer w (true);
  w.data_header (5).counters (KEST_COUNTER_ARCS, {0x0000000100000002ll, -2});
  for (int i = 0; i < 3000; i++)
    w.word (i);
  ASSERT_TRUE (open_image (w, "swap.ksda"));
  EXPECT_EQ (kest_magic (kest_read_unsigned (), KEST_DATA_MAGIC), -1);
  kest_sync (kest_position (), 2);
  EXPECT_EQ (kest_read_unsigned (), KEST_TAG_FOR_COUNTER (0));
  EXPECT_EQ (kest_read_unsigned (), 4u);
  EXPECT_EQ (kest_read_counter (), 0x0000000100000002ll);
  EXPECT_EQ (kest_read_counter (), -2);
  kest_position_t data = kest_position ();
  kest_sync (data, 2500);
  EXPECT_EQ (kest_read_unsigned (), 2500u);
  kest_sync (data, 10);
  EXPECT_EQ (kest_read_unsigned (), 10u);
  kest_sync (data, 3000);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  kest_sync (data, 0xfffffff0u);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  kest_sync (data, 2999);
  EXPECT_EQ (kest_read_unsigned (), 2999u);
}

TEST_F (KestIoReadOnly, OpenHoldsAWholeFileReadLock)
{
  std::string path = dir.file ("lock.ksda");
  writer ().data_header (1).save (path);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  pid_t child = fork ();
  if (child == 0)
    {
      int fd = open (path.c_str (), O_RDWR);
      struct flock lk;
      memset (&lk, 0, sizeof lk);
      lk.l_type = F_WRLCK;
      lk.l_whence = SEEK_SET;
      lk.l_start = 0;
      lk.l_len = 0;
      if (fd < 0 || fcntl (fd, F_GETLK, &lk) != 0)
        _exit (2);
      _exit (lk.l_type == F_RDLCK ? 0 : 1);
    }
  int status;
  ASSERT_EQ (waitpid (child, &status, 0), child);
  EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
}

TEST (ManglePathReadOnly, AllocatesThroughTheUtilityLibrary)
{
  char *m = mangle_path ("../a/b");
  EXPECT_STREQ (m, "^#a#b");
  free (m);
}

} // namespace
