// The read-write build of the counter-file layer: opening and locking,
// word and counter I/O in both byte orders, block boundaries, rewrite,
// sync and seek, and the record-walk rules.

#include "kest-io.h"
#include "kest-fixtures.h"
#include "unprivileged.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using kest_fixture::temp_dir;
using kest_fixture::writer;

// The file's bytes as native words.
std::vector<uint32_t>
file_words (const std::string &path)
{
  std::string bytes = kest_fixture::read_file (path);
  std::vector<uint32_t> w (bytes.size () / 4);
  if (!w.empty ())
    memcpy (w.data (), bytes.data (), w.size () * 4);
  return w;
}

class KestIo : public ::testing::Test
{
protected:
  void TearDown () override
  {
    if (kest_var.file)
      kest_close ();
  }
  temp_dir dir;
};

TEST_F (KestIo, FormatConstantsMatchTheFileFormat)
{
  EXPECT_EQ (KEST_DATA_MAGIC, kest_fixture::DATA_MAGIC);
  EXPECT_EQ (KEST_NOTE_MAGIC, kest_fixture::NOTE_MAGIC);
  EXPECT_EQ (KEST_VERSION, kest_fixture::VERSION);
  EXPECT_EQ (KEST_TAG_OBJECT_SUMMARY, kest_fixture::TAG_OBJECT_SUMMARY);
  EXPECT_EQ (KEST_TAG_FUNCTION, kest_fixture::TAG_FUNCTION);
  EXPECT_EQ (KEST_COUNTERS, 9);
  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    {
      EXPECT_EQ (KEST_TAG_FOR_COUNTER (kind), kest_fixture::counter_tag (kind));
      EXPECT_EQ (KEST_COUNTER_FOR_TAG (KEST_TAG_FOR_COUNTER (kind)), kind);
    }
  EXPECT_EQ (KEST_TAG_FOR_COUNTER (KEST_TIME_PROFILER), 0x01af0000u);
}

TEST_F (KestIo, WrittenFileReadsBackAndMatchesTheFormat)
{
  std::string path = dir.file ("a.ksda");
  // A missing file is created by the open.
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  EXPECT_EQ (kest_var.mode, 1);
  EXPECT_EQ (kest_is_error (), 0);
  kest_rewrite ();
  EXPECT_EQ (kest_var.mode, -1);
  kest_write_unsigned (KEST_DATA_MAGIC);
  kest_write_unsigned (KEST_VERSION);
  kest_write_unsigned (77);
  struct kest_summary sum = {3, ((kest_type) 5 << 32) | 1000};
  kest_write_summary (KEST_TAG_OBJECT_SUMMARY, &sum);
  kest_write_tag_length (KEST_TAG_FUNCTION, 3);
  kest_write_unsigned (42);
  kest_write_unsigned (0xdeadbeef);
  kest_write_unsigned (0x12345678);
  kest_write_tag_length (KEST_TAG_FOR_COUNTER (KEST_COUNTER_ARCS), 6);
  kest_write_counter (((kest_type) 1 << 32) + 2);
  kest_write_counter (-1);
  kest_write_counter (0);
  kest_write_unsigned (0);
  EXPECT_EQ (kest_position (), 21u);
  EXPECT_EQ (kest_close (), 0);
  EXPECT_EQ (kest_var.mode, 0);
  EXPECT_EQ (kest_is_error (), 1);

  // The same bytes as the independent writer makes; only the low half of
  // sum_max is stored, and 2^32 + 2 is stored as the words 2, 1.
  writer w;
  w.data_header (77).summary (3, 1000).function (42, 0xdeadbeef, 0x12345678)
    .counters (kest_fixture::ARCS, {((int64_t) 1 << 32) + 2, -1, 0}).end ();
  EXPECT_EQ (kest_fixture::read_file (path), w.image ());
  std::vector<uint32_t> words = file_words (path);
  ASSERT_EQ (words.size (), 21u);
  EXPECT_EQ (words[14], 2u);
  EXPECT_EQ (words[15], 1u);

  ASSERT_EQ (kest_open (path.c_str ()), 1);
  EXPECT_EQ (kest_magic (kest_read_unsigned (), KEST_DATA_MAGIC), 1);
  EXPECT_EQ (kest_var.endian, 0);
  EXPECT_EQ (kest_read_unsigned (), KEST_VERSION);
  EXPECT_EQ (kest_read_unsigned (), 77u);
  EXPECT_EQ (kest_read_unsigned (), KEST_TAG_OBJECT_SUMMARY);
  EXPECT_EQ (kest_read_unsigned (), 2u);
  struct kest_summary back;
  kest_read_summary (&back);
  EXPECT_EQ (back.runs, 3u);
  EXPECT_EQ (back.sum_max, 1000);
  EXPECT_EQ (kest_position (), 7u);
  kest_sync (kest_position (), 5);  // skip the function record
  EXPECT_EQ (kest_read_unsigned (), KEST_TAG_FOR_COUNTER (0));
  EXPECT_EQ (kest_read_unsigned (), 6u);
  EXPECT_EQ (kest_read_counter (), ((kest_type) 1 << 32) + 2);
  EXPECT_EQ (kest_read_counter (), -1);
  EXPECT_EQ (kest_read_counter (), 0);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  EXPECT_EQ (kest_close (), 0);
}

TEST_F (KestIo, OtherByteOrderIsSwappedWordByWordUntilTheNextOpen)
{
  std::string swapped = dir.file ("swapped.ksda");
  std::string native = dir.file ("native.ksda");
  writer (true).data_header (0x01020304).summary (9, 0xfffffff0)
    .counters (kest_fixture::ARCS, {0x0000000100000002ll, -5}).save (swapped);
  writer (false).data_header (5).save (native);

  ASSERT_EQ (kest_open (swapped.c_str ()), 1);
  kest_unsigned_t magic = kest_read_unsigned ();
  EXPECT_EQ (magic, 0x6164736bu);  // read raw: the reversed characters
  EXPECT_EQ (kest_magic (magic, KEST_NOTE_MAGIC), 0);
  EXPECT_EQ (kest_var.endian, 0);
  EXPECT_EQ (kest_magic (magic, KEST_DATA_MAGIC), -1);
  EXPECT_EQ (kest_var.endian, 1);
  EXPECT_EQ (kest_read_unsigned (), KEST_VERSION);
  EXPECT_EQ (kest_read_unsigned (), 0x01020304u);
  EXPECT_EQ (kest_read_unsigned (), KEST_TAG_OBJECT_SUMMARY);
  EXPECT_EQ (kest_read_unsigned (), 2u);
  struct kest_summary s;
  kest_read_summary (&s);
  EXPECT_EQ (s.runs, 9u);
  EXPECT_EQ (s.sum_max, 0xfffffff0);  // zero-extended
  EXPECT_EQ (kest_read_unsigned (), KEST_TAG_FOR_COUNTER (0));
  EXPECT_EQ (kest_read_unsigned (), 4u);
  EXPECT_EQ (kest_read_counter (), 0x0000000100000002ll);
  EXPECT_EQ (kest_read_counter (), -5);
  kest_close ();

  ASSERT_EQ (kest_open (native.c_str ()), 1);
  EXPECT_EQ (kest_var.endian, 0);
  EXPECT_EQ (kest_magic (kest_read_unsigned (), KEST_DATA_MAGIC), 1);
  EXPECT_EQ (kest_read_unsigned (), KEST_VERSION);
  EXPECT_EQ (kest_read_unsigned (), 5u);
  kest_close ();
}

TEST_F (KestIo, EmptyFileHasNoMagicAndShortReadsStayShort)
{
  std::string path = dir.file ("empty.ksda");
  ASSERT_TRUE (kest_fixture::write_file (path, ""));
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  kest_unsigned_t before = kest_var.overread;
  kest_unsigned_t magic = kest_read_unsigned ();
  EXPECT_EQ (magic, 0u);
  EXPECT_EQ (kest_magic (magic, KEST_DATA_MAGIC), 0);
  EXPECT_EQ (kest_magic (magic, KEST_NOTE_MAGIC), 0);
  EXPECT_EQ (kest_var.overread - before, 1u);
  EXPECT_EQ (kest_read_words (2), nullptr);
  EXPECT_EQ (kest_read_counter (), 0);
  EXPECT_EQ (kest_position (), 0u);
  kest_close ();

  // A file that ends inside a counter: the counter reads as 0 and so
  // does everything after it.
  writer w;
  w.words ({1, 2, 3});
  w.save (path, 10);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  EXPECT_EQ (kest_read_unsigned (), 1u);
  EXPECT_EQ (kest_read_counter (), 0);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  EXPECT_EQ (kest_var.length, 0u);
  kest_close ();
}

TEST_F (KestIo, NothingIsReadWhileClosedOrWriting)
{
  EXPECT_EQ (kest_read_words (1), nullptr);
  EXPECT_EQ (kest_read_unsigned (), 0u);

  std::string path = dir.file ("w.ksda");
  writer ().words ({7, 8, 9}).save (path);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  kest_rewrite ();
  EXPECT_EQ (kest_read_words (1), nullptr);
  kest_close ();
  // Nothing was written: the file is unchanged.
  EXPECT_EQ (file_words (path), (std::vector<uint32_t> {7, 8, 9}));
}

// Write enough words to fill several blocks, with counters straddling the
// block edges, and read them back from every kind of position.
TEST_F (KestIo, BlockBoundariesKeepEveryWord)
{
  std::string path = dir.file ("big.ksda");
  std::vector<uint32_t> expect;
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  kest_rewrite ();
  // 1023 single words, so the first counter takes words 1023 and 1024.
  for (uint32_t i = 0; i < 1023; i++)
    {
      kest_write_unsigned (i * 3);
      expect.push_back (i * 3);
    }
  for (uint32_t i = 0; i < 1100; i++)
    {
      kest_type v = ((kest_type) i << 32) | (0x80000000u + i);
      kest_write_counter (v);
      expect.push_back (0x80000000u + i);
      expect.push_back (i);
    }
  kest_write_unsigned (0xabcdef01);
  expect.push_back (0xabcdef01);
  EXPECT_EQ (kest_position (), (kest_position_t) expect.size ());
  EXPECT_EQ (kest_close (), 0);
  ASSERT_EQ (file_words (path), expect);

  ASSERT_EQ (kest_open (path.c_str ()), 1);
  for (uint32_t i = 0; i < 1023; i++)
    ASSERT_EQ (kest_read_unsigned (), i * 3) << i;
  for (uint32_t i = 0; i < 1100; i++)
    {
      ASSERT_EQ (kest_position (), 1023 + 2 * i);
      ASSERT_EQ (kest_read_counter (), ((kest_type) i << 32) | (0x80000000u + i))
        << i;
    }
  EXPECT_EQ (kest_read_unsigned (), 0xabcdef01u);
  EXPECT_EQ (kest_read_unsigned (), 0u);
  kest_close ();

  // One word before a block edge, then a counter across it.
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  kest_sync (0, 1024 + 1023);
  EXPECT_EQ (kest_read_unsigned (), expect[2047]);
  kest_sync (0, 2047);
  EXPECT_EQ (kest_read_counter (),
             ((kest_type) expect[2048] << 32) | expect[2047]);
  kest_close ();
}

TEST_F (KestIo, RewriteKeepsTheWordsBehindTheNewEnd)
{
  std::string path = dir.file ("r.ksda");
  writer ().words ({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}).save (path);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  EXPECT_EQ (kest_read_unsigned (), 1u);
  EXPECT_EQ (kest_read_unsigned (), 2u);
  kest_rewrite ();
  EXPECT_EQ (kest_position (), 0u);
  kest_write_unsigned (100);
  kest_write_counter (((kest_type) 300 << 32) | 200);
  kest_write_unsigned (0);
  EXPECT_EQ (kest_close (), 0);
  EXPECT_EQ (file_words (path),
             (std::vector<uint32_t> {100, 200, 300, 0, 5, 6, 7, 8, 9, 10}));
}

TEST_F (KestIo, SeekWritesPendingWordsThenMoves)
{
  std::string path = dir.file ("s.ksda");
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  kest_rewrite ();
  for (uint32_t i = 1; i <= 6; i++)
    kest_write_unsigned (i);
  kest_seek (2);
  EXPECT_EQ (kest_position (), 2u);
  kest_write_unsigned (33);
  kest_write_unsigned (44);
  EXPECT_EQ (kest_close (), 0);
  EXPECT_EQ (file_words (path), (std::vector<uint32_t> {1, 2, 33, 44, 5, 6}));
}

// Targets inside the buffer, in a later block, past the end of the file,
// and past every 32-bit position (which must not wrap back to the start).
TEST_F (KestIo, SyncFindsTheTargetOrTheEndOfTheData)
{
  std::string path = dir.file ("sync.ksda");
  writer w;
  for (uint32_t i = 0; i < 3000; i++)
    w.word (i + 1000);
  w.save (path);

  struct
  {
    kest_position_t base;
    kest_unsigned_t length;
    kest_unsigned_t expect;  // the word read there; 0 for the end
  } cases[] = {
    {0, 0, 1000},
    {1, 2, 1003},
    {0, 1024, 2024},
    {2000, 999, 3999},
    {2000, 1000, 0},              // exactly the end
    {2000, 5000, 0},              // past the end
    {10, 0xfffffff6u, 0},         // 2^32: wraps to 0 in 32 bits
    {3, 0xffffffffu, 0},          // 2^32 + 2
    {0xfffffff0u, 0xfffffff0u, 0},
  };
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  for (auto &c : cases)
    {
      kest_read_unsigned ();  // leave something buffered
      kest_sync (c.base, c.length);
      EXPECT_EQ (kest_read_unsigned (), c.expect)
        << c.base << " + " << c.length;
      // Moving back after the end works again.
      kest_sync (0, 5);
      EXPECT_EQ (kest_read_unsigned (), 1005u);
    }
  kest_close ();
}

// Record lengths are checked against the words left in the file before
// anything is allocated for them; each open measures its own file.
TEST_F (KestIo, WithinFileBoundsLengthsByTheWordsLeft)
{
  std::string small = dir.file ("small.ksda");
  std::string big = dir.file ("big.ksda");
  writer s;
  for (uint32_t i = 0; i < 10; i++)
    s.word (i);
  s.save (small);
  writer b;
  for (uint32_t i = 0; i < 3000; i++)
    b.word (i);
  b.save (big);

  ASSERT_EQ (kest_open (small.c_str ()), 1);
  kest_read_words (2);
  EXPECT_EQ (kest_within_file (8), 1);
  EXPECT_EQ (kest_within_file (9), 0);
  EXPECT_EQ (kest_within_file (0xffffffffu), 0);
  kest_close ();
  EXPECT_EQ (kest_within_file (1), 0);  // nothing open

  // Past the first block, where the buffered words no longer settle it.
  ASSERT_EQ (kest_open (big.c_str ()), 1);
  kest_sync (0, 1500);
  EXPECT_EQ (kest_read_unsigned (), 1500u);
  EXPECT_EQ (kest_within_file (1499), 1);
  EXPECT_EQ (kest_within_file (1500), 0);
  kest_close ();

  // The small file again: its own size, not the big one's.
  ASSERT_EQ (kest_open (small.c_str ()), 1);
  kest_sync (0, 4);
  EXPECT_EQ (kest_within_file (6), 1);
  EXPECT_EQ (kest_within_file (7), 0);
  kest_close ();
}

TEST_F (KestIo, OpenFailsForUnreachablePaths)
{
  EXPECT_EQ (kest_open (dir.file ("no/such/dir/x.ksda").c_str ()), 0);
  EXPECT_EQ (kest_var.file, nullptr);
  EXPECT_EQ (kest_is_error (), 1);

  // A file that may be read but not written: the open asks for both.
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  std::string path = dir.file ("ro.ksda");
  writer ().data_header (1).save (path);
  as_user.hand_over (dir.path ());
  chmod (path.c_str (), 0444);
  as_user.run ([&] {
    EXPECT_EQ (kest_open (path.c_str ()), 0);
    EXPECT_EQ (kest_var.file, nullptr);
  });
}

// While the layer has a file open, another process sees a whole-file
// write lock held by this one.
TEST_F (KestIo, OpenHoldsAWholeFileWriteLock)
{
  std::string path = dir.file ("lock.ksda");
  writer ().data_header (1).save (path);
  ASSERT_EQ (kest_open (path.c_str ()), 1);
  pid_t parent = getpid ();
  pid_t child = fork ();
  if (child == 0)
    {
      int fd = open (path.c_str (), O_RDONLY);
      struct flock lk;
      memset (&lk, 0, sizeof lk);
      lk.l_type = F_RDLCK;
      lk.l_whence = SEEK_SET;
      lk.l_start = 1000;  // beyond the current end: still covered
      lk.l_len = 4;
      if (fd < 0 || fcntl (fd, F_GETLK, &lk) != 0)
        _exit (2);
      _exit (lk.l_type == F_WRLCK && lk.l_pid == parent ? 0 : 1);
    }
  int status;
  ASSERT_EQ (waitpid (child, &status, 0), child);
  EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
  kest_close ();
}

TEST (ManglePath, ReplacesSlashesAndParentComponents)
{
  struct
  {
    const char *path, *expect;
  } cases[] = {
    {"a/../b", "a#^#b"},
    {"/x", "#x"},
    {"a/", "a#"},
    {"../x/y", "^#x#y"},
    {"..", "^"},
    {"...", "..."},
    {"a..", "a.."},
    {"../..//c", "^#^##c"},
    {"", ""},
    {"dir/sub/file.ksda", "dir#sub#file.ksda"},
  };
  for (auto &c : cases)
    {
      char *m = mangle_path (c.path);
      ASSERT_NE (m, nullptr);
      EXPECT_STREQ (m, c.expect) << c.path;
      free (m);
    }
}

// ---- Record walk rules ----

TEST (WalkRules, TagDepthFollowsTheLowestSetBit)
{
  struct
  {
    kest_unsigned_t tag;
    unsigned depth;
    int invalid;
  } cases[] = {
    {0x01000000, 1, 0},  // FUNCTION
    {0xa1000000, 1, 0},  // OBJECT_SUMMARY
    {0x01a10000, 2, 0},  // COUNTERS of kind 0
    {0x01b10000, 2, 0},  // COUNTERS of kind 8
    {0x01410000, 2, 0},  // BLOCKS
    {0x01430000, 2, 0},
    {0x01450000, 2, 0},
    {0x01a10100, 3, 0},  // lowest set bit 8
    {0x01a10101, 4, 0},  // odd
    {0x00000001, 4, 0},
    {0x01a10010, 4, 1},  // lowest set bit 4
    {0x01a11000, 3, 1},  // lowest set bit 12: one whole byte, then a broken one
    {0x80000000, 1, 1},  // lowest set bit 31
  };
  for (auto &c : cases)
    {
      int invalid = -1;
      EXPECT_EQ (kest_tag_depth (c.tag, &invalid), c.depth) << std::hex << c.tag;
      EXPECT_EQ (invalid, c.invalid) << std::hex << c.tag;
    }
  EXPECT_EQ (kest_tag_depth (0x01000000, nullptr), 1u);
}

TEST (WalkRules, NestingComparesWithTheLastTagOfTheShallowerDepth)
{
  // Each sequence is walked from a fresh state; the result of the last
  // tag is checked.
  struct
  {
    std::vector<kest_unsigned_t> tags;
    int nested;
  } cases[] = {
    {{0x01a10000}, 1},                          // first record: no check
    {{0x01000000, 0x01a10000}, 1},
    {{0x01000000, 0x01a10000, 0x01a30000}, 1},  // same depth: no check
    {{0xa1000000, 0x01a10000}, 0},              // below the summary
    {{0x01000000, 0x02a10000}, 0},              // differs above its level
    {{0x01000000, 0x01a10100}, 0},              // two levels below
    {{0x01000000, 0x01a10000, 0x01a10100}, 1},  // depth 3 under depth 2
    {{0x01000000, 0x01a10000, 0x01a30100}, 0},
    {{0x01000000, 0x01a10000, 0xa1000000}, 1},  // shallower: no check
    {{0x01a10000, 0x01a10000}, 1},
  };
  for (auto &c : cases)
    {
      struct kest_walk walk;
      kest_walk_reset (&walk);
      int nested = -1;
      for (kest_unsigned_t t : c.tags)
        nested = kest_walk_nested (&walk, t, kest_tag_depth (t, nullptr));
      EXPECT_EQ (nested, c.nested) << std::hex << c.tags.back ();
    }

  // A badly nested tag is still kept at its depth.
  struct kest_walk walk;
  kest_walk_reset (&walk);
  kest_walk_nested (&walk, 0xa1000000, 1);
  EXPECT_EQ (kest_walk_nested (&walk, 0x01a10000, 2), 0);
  EXPECT_EQ (kest_walk_nested (&walk, 0x01a10100, 3), 1);
  EXPECT_EQ (walk.tags[1], 0x01a10000u);
  EXPECT_EQ (walk.prev_depth, 3u);
}

void proc_a (const char *, kest_unsigned_t, kest_unsigned_t, unsigned) {}

TEST (WalkRules, LookupTakesExactRowsThenTheCounterRule)
{
  static const struct tag_format table[] = {
    {0, "NOP", nullptr},
    {0, "UNKNOWN", nullptr},
    {0, "COUNTERS", proc_a},
    {KEST_TAG_FUNCTION, "FUNCTION", proc_a},
    {KEST_TAG_BLOCKS, "BLOCKS", proc_a},
    {KEST_TAG_ARCS, "ARCS", proc_a},
    {KEST_TAG_LINES, "LINES", proc_a},
    {KEST_TAG_OBJECT_SUMMARY, "OBJECT_SUMMARY", proc_a},
    {0, nullptr, nullptr},
  };
  struct
  {
    kest_unsigned_t tag;
    const char *row;
  } cases[] = {
    {0x01000000, "FUNCTION"},
    {0x01410000, "BLOCKS"},
    {0x01430000, "ARCS"},
    {0x01450000, "LINES"},
    {0xa1000000, "OBJECT_SUMMARY"},
    {0x01a10000, "COUNTERS"},
    {0x01b10000, "COUNTERS"},  // kind 8
    {0x01b20000, "COUNTERS"},  // kind 8 plus 0x10000: still kind 8
    {0x01a20000, "COUNTERS"},  // between kinds 0 and 1: kind 0
    {0x01b30000, "UNKNOWN"},   // kind 9
    {0x01a00000, "UNKNOWN"},   // below kind 0
    {0x01a10001, "UNKNOWN"},   // low 16 bits set
    {0x01470000, "UNKNOWN"},
    {0x12345678, "UNKNOWN"},
  };
  for (auto &c : cases)
    EXPECT_STREQ (kest_tag_lookup (table, c.tag)->name, c.row) << std::hex << c.tag;
  EXPECT_EQ (KEST_COUNTER_FOR_TAG (0x01a20000), 0u);
  EXPECT_EQ (KEST_COUNTER_FOR_TAG (0x01b20000), 8u);
}

} // namespace
