// Obstacks: chunk sizing and alignment, growth, sealing, freeing back to
// an address, and the failure paths.

#include "libquarn.h"
#include "obstack.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// A chunk allocator that records what it is asked for and can be told
// to fail.
struct chunk_log
{
  // A refused request is recorded too, because the size is pushed before the fail flag is looked
  // at.
  std::vector<size_t> sizes;    // every allocation request, in order
  std::vector<void *> freed;    // every released chunk, in order
  // Successful allocations minus releases. It is unsigned, so one release too many wraps to a huge
  // value and still fails the zero check in TearDown.
  size_t live = 0;
  bool fail = false;
};

// The two callbacks below receive no context argument, so they reach the log through this global.
// It must point at a log before an obstack using them is begun, and until its last chunk is freed.
chunk_log *current_log;

void *
logged_alloc (size_t size)
{
  current_log->sizes.push_back (size);
  if (current_log->fail)
    return nullptr;
  current_log->live++;
  return malloc (size);
}

void
logged_free (void *chunk)
{
  current_log->freed.push_back (chunk);
  current_log->live--;
  free (chunk);
}

// Fixture that owns one obstack and the log of its chunks. The obstack starts zeroed, so a null
// chunk pointer means that there is nothing to free, both before begin() and after a test has
// freed everything itself.
class Obstack : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    current_log = &log;
  }

  void
  TearDown () override
  {
    if (ob.chunk != nullptr)
      _obstack_free (&ob, nullptr);
    // Leak check for every test of the fixture: each chunk handed out must have come back by now.
    EXPECT_EQ (log.live, 0u);
    current_log = nullptr;
  }

  // Zero for either argument selects the default, a 4064-byte chunk or 16-byte alignment. The
  // ASSERT leaves only this helper when it fails; the calling test runs on.
  void
  begin (size_t size = 0, size_t alignment = 0)
  {
    ASSERT_EQ (_obstack_begin (&ob, size, alignment, logged_alloc, logged_free), 1);
  }

  // Rounds the start of the chunk's contents up to the alignment, which must be a power of two for
  // the mask to work. With contents at 0x1018 and alignment 16, 0x1018 + 15 is 0x1027, and
  // clearing the low four bits gives 0x1020.
  static uintptr_t
  first_aligned (const _obstack_chunk *c, size_t alignment)
  {
    uintptr_t p = (uintptr_t) c->contents;
    return (p + alignment - 1) & ~(uintptr_t) (alignment - 1);
  }

  chunk_log log;
  struct obstack ob = {};
};

TEST_F (Obstack, DefaultChunkAndAlignment)
{
  ASSERT_EQ (obstack_start (&ob, logged_alloc, logged_free), 1);
  ASSERT_EQ (log.sizes, std::vector<size_t> {4064});
  EXPECT_EQ (ob.chunk_size, 4064u);
  EXPECT_EQ (ob.alignment_mask, 15u);
  EXPECT_EQ (ob.chunk->prev, nullptr);
  // The chunk size includes the header, so the limit is measured from the chunk itself and not
  // from its contents.
  EXPECT_EQ (ob.chunk_limit, (char *) ob.chunk + 4064);
  EXPECT_EQ (ob.chunk->limit, ob.chunk_limit);
  EXPECT_EQ ((uintptr_t) obstack_object_base (&ob), first_aligned (ob.chunk, 16));
  EXPECT_EQ ((uintptr_t) obstack_object_base (&ob) % 16, 0u);
  EXPECT_EQ (obstack_object_length (&ob), 0u);
  EXPECT_EQ (obstack_room_left (&ob),
             (size_t) (ob.chunk_limit - (char *) obstack_object_base (&ob)));
  EXPECT_EQ (_obstack_memory_used (&ob), 4064u);
}

// Size of the chunk that a growth request moves the object into.
struct growth_case
{
  const char *what;
  size_t chunk_size, alignment;
  size_t object;   // bytes already in the growing object
  size_t request;  // bytes asked for beyond the room left
  // Expected sum: object + request + (alignment - 1) + object / 8 + 100, but at least the chunk
  // size.
  size_t new_size;
};

TEST_F (Obstack, NewChunkSizes)
{
  // The second case gives 4000 + 100 + 15 + 500 + 100 = 4715. The third would give only 10 + 100 +
  // 15 + 1 + 100 = 226, so the chunk size of 4064 wins. In the last, 100 / 8 is cut to 12.
  const growth_case cases[] = {
    {"fresh, 10000 bytes", 0, 0, 0, 10000, 10000 + 15 + 0 / 8 + 100},
    {"4000-byte object, 100 more", 0, 0, 4000, 100, 4000 + 100 + 15 + 500 + 100},
    {"never below the chunk size", 0, 0, 10, 100, 4064},
    {"packing alignment", 0, 1, 0, 10000, 10000 + 0 + 100},
    {"large chunk size", 65536, 0, 3000, 70000, 73000 + 15 + 375 + 100},
    {"wide alignment", 0, 64, 100, 5000, 5100 + 63 + 12 + 100},
  };
  for (const growth_case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // Nothing is lost by this reset, as the previous round freed all its chunks. current_log
      // stays valid because the log keeps its address.
      log = chunk_log ();
      begin (c.chunk_size, c.alignment);
      std::string object (c.object, 'o');
      obstack_append (&ob, object.data (), object.size ());
      // Forget the requests made by begin() and the append, so that only the one under test is
      // compared.
      log.sizes.clear ();
      // Called directly because it moves the object even when there is room: the 100 bytes of the
      // third case would have fitted in the old chunk.
      _obstack_newchunk (&ob, c.request);
      ASSERT_EQ (log.sizes, std::vector<size_t> {c.new_size});
      EXPECT_EQ (ob.chunk_limit, (char *) ob.chunk + c.new_size);
      EXPECT_EQ ((uintptr_t) ob.object_base,
                 first_aligned (ob.chunk, c.alignment ? c.alignment : 16));
      EXPECT_EQ (obstack_object_length (&ob), c.object);
      EXPECT_EQ (std::string (ob.object_base, c.object), object);
      EXPECT_GE (obstack_room_left (&ob), c.request);
      _obstack_free (&ob, nullptr);
    }
}

TEST_F (Obstack, GrowingTheOnlyObjectReleasesTheOldChunk)
{
  begin ();
  _obstack_chunk *first = ob.chunk;
  // The old chunk holds nothing but the growing object, still empty, so nobody can have an address
  // in it once the object has moved.
  obstack_extend (&ob, 10000);
  EXPECT_EQ (log.sizes, (std::vector<size_t> {4064, 10115}));
  EXPECT_EQ (log.freed, std::vector<void *> {first});
  EXPECT_EQ (ob.chunk->prev, nullptr);
  EXPECT_EQ (obstack_object_length (&ob), 10000u);
}

TEST_F (Obstack, GrowthKeepsAChunkThatHoldsOtherObjects)
{
  begin ();
  _obstack_chunk *first = ob.chunk;
  // Sealing this string gives out an address in the first chunk, which must therefore survive the
  // move of the next object.
  char *kept = (char *) obstack_take_copy0 (&ob, "kept", 4);
  obstack_append (&ob, "grow", 4);
  obstack_extend (&ob, 8000);
  EXPECT_TRUE (log.freed.empty ());
  EXPECT_EQ (ob.chunk->prev, first);
  EXPECT_EQ (memcmp (ob.object_base, "grow", 4), 0);
  EXPECT_STREQ (kept, "kept");
  EXPECT_EQ (_obstack_memory_used (&ob), 4064u + log.sizes.back ());
}

TEST_F (Obstack, EmptyObjectAtTheChunkEndKeepsTheChunk)
{
  begin ();
  _obstack_chunk *first = ob.chunk;
  // Fill the chunk exactly, then finish an empty object at its end.
  obstack_extend (&ob, obstack_room_left (&ob));
  obstack_seal (&ob);
  ASSERT_EQ (ob.next_free, ob.chunk_limit);
  // With no room left, the empty object gets the limit itself as its address. The flag records
  // that such an object may exist, since the positions in the chunk do not show it.
  void *empty = obstack_seal (&ob);
  EXPECT_EQ (empty, (void *) ob.chunk_limit);
  EXPECT_TRUE (ob.maybe_empty_object);

  // Rewind to the start of the chunk: the growing object is again the
  // first in it, yet the empty object's address must stay valid.
  obstack_release (&ob, (char *) first_aligned (first, 16));
  obstack_append (&ob, "x", 1);
  obstack_extend (&ob, 5000);
  EXPECT_TRUE (log.freed.empty ());
  EXPECT_EQ (ob.chunk->prev, first);
  // The flag describes the current chunk only, and the new one holds no empty object.
  EXPECT_FALSE (ob.maybe_empty_object);
  EXPECT_EQ (_obstack_allocated_p (&ob, empty), 1);
}

TEST_F (Obstack, EmptyObjectAtTheChunkStartKeepsTheChunk)
{
  begin ();
  _obstack_chunk *first = ob.chunk;
  // The empty object shares its address with the object that grows next, so comparing the object's
  // base with the chunk's start would wrongly suggest that the chunk is unused.
  void *empty = obstack_seal (&ob);
  obstack_extend (&ob, 10000);
  EXPECT_TRUE (log.freed.empty ());
  EXPECT_EQ (ob.chunk->prev, first);
  EXPECT_EQ (_obstack_allocated_p (&ob, empty), 1);
}

TEST_F (Obstack, SealAlignsTheNextObject)
{
  // A chunk size that leaves the chunk's end unaligned.
  begin (4001);
  char *a = (char *) obstack_take_copy0 (&ob, "abc", 3);
  EXPECT_STREQ (a, "abc");
  EXPECT_EQ ((uintptr_t) ob.object_base % 16, 0u);
  // Three letters and the terminating zero take 4 bytes, which are rounded up to 16.
  EXPECT_EQ (ob.object_base, a + 16);

  // An empty object has the address that the next object will have.
  void *empty = obstack_seal (&ob);
  char *b = (char *) obstack_take (&ob, 1);
  EXPECT_EQ (empty, (void *) b);

  // Rounding that passes the end of the chunk stops at the end.
  ASSERT_NE ((uintptr_t) ob.chunk_limit % 16, 0u);
  // In a chunk that starts on a multiple of 16, the end at offset 4001 would round up to 4016,
  // outside the chunk.
  obstack_extend (&ob, obstack_room_left (&ob));
  obstack_seal (&ob);
  EXPECT_EQ (ob.next_free, ob.chunk_limit);
  EXPECT_EQ (ob.object_base, ob.chunk_limit);
  EXPECT_EQ (obstack_room_left (&ob), 0u);
}

TEST_F (Obstack, PackingAlignmentPutsObjectsBackToBack)
{
  begin (0, 1);
  EXPECT_EQ (ob.alignment_mask, 0u);
  char *a = (char *) obstack_take_copy0 (&ob, "id", 2);
  char *b = (char *) obstack_take_copy0 (&ob, "name", 4);
  // Two letters and a zero make 3 bytes, with no padding after them; "name" likewise takes 5.
  EXPECT_EQ (b, a + 3);
  EXPECT_EQ (ob.object_base, b + 5);
}

TEST_F (Obstack, AppendOperationsKeepEveryByte)
{
  begin ();
  std::string want;
  // The pieces add up to 16890 bytes, far more than a default chunk, so the object has to move
  // while it grows.
  for (int i = 0; i < 3000; i++)
    {
      std::string piece = std::to_string (i) + ",";
      obstack_append (&ob, piece.data (), piece.size ());
      obstack_append_byte (&ob, 'x' + i % 3);
      want += piece;
      want += (char) ('x' + i % 3);
    }
  // A null source is accepted with length zero and adds nothing.
  obstack_append (&ob, nullptr, 0);
  obstack_append0 (&ob, "end", 3);
  // The length of 4 takes in the literal's terminating zero, which obstack_append0 adds to the
  // object.
  want += std::string ("end", 4);
  ASSERT_EQ (obstack_object_length (&ob), want.size ());
  EXPECT_EQ (std::string ((char *) obstack_object_base (&ob), want.size ()), want);
  char *s = (char *) obstack_seal (&ob);
  EXPECT_EQ (std::string (s, want.size ()), want);
  // Several chunks were needed; earlier ones that held only this object
  // went back.
  EXPECT_GT (log.sizes.size (), 1u);
  EXPECT_EQ (log.live, 1u);
}

TEST_F (Obstack, PointerArrays)
{
  begin ();
  int values[1000];
  for (int &v : values)
    obstack_append_ptr (&ob, &v);
  EXPECT_EQ (obstack_object_length (&ob), 1000 * sizeof (void *));
  // Read the array only after sealing: growth may move the object, so an earlier base address
  // could be stale.
  int **array = (int **) obstack_seal (&ob);
  for (int i = 0; i < 1000; i++)
    EXPECT_EQ (array[i], &values[i]);
}

TEST_F (Obstack, EnsureRoomDoesNotGrowTheObject)
{
  begin ();
  obstack_append (&ob, "ab", 2);
  obstack_ensure_room (&ob, 9000);
  EXPECT_EQ (obstack_object_length (&ob), 2u);
  EXPECT_GE (obstack_room_left (&ob), 9000u);
  EXPECT_EQ (memcmp (obstack_object_base (&ob), "ab", 2), 0);
  // The second request is already met by the room left, so it must not reach the allocator.
  size_t calls = log.sizes.size ();
  obstack_ensure_room (&ob, 9000);
  EXPECT_EQ (log.sizes.size (), calls);
}

TEST_F (Obstack, ReleaseWithinTheCurrentChunk)
{
  begin ();
  char *a = (char *) obstack_take_copy0 (&ob, "a", 1);
  obstack_take_copy0 (&ob, "b", 1);
  // Releasing an object also drops whatever was sealed after it, here "b". The chunk stays, and
  // the next object reuses the address.
  obstack_release (&ob, a);
  EXPECT_EQ (ob.object_base, a);
  EXPECT_EQ (ob.next_free, a);
  EXPECT_TRUE (log.freed.empty ());
  char *again = (char *) obstack_take_copy0 (&ob, "c", 1);
  EXPECT_EQ (again, a);
}

TEST_F (Obstack, ReleaseToAnOlderChunkFreesTheNewerOnes)
{
  begin ();
  std::vector<_obstack_chunk *> chunks {ob.chunk};
  char *first_in_second = nullptr;
  while (chunks.size () < 4)
    {
      char *obj = (char *) obstack_take (&ob, 1000);
      // A changed chunk pointer means that this object did not fit in the old chunk and is the
      // first in the new one.
      if (ob.chunk != chunks.back ())
        {
          chunks.push_back (ob.chunk);
          if (chunks.size () == 2)
            first_in_second = obj;
        }
    }
  ASSERT_EQ (first_in_second, (char *) first_aligned (chunks[1], 16));
  obstack_release (&ob, first_in_second);
  // Chunks are released from the newest back, stopping at the one that holds the address.
  EXPECT_EQ (log.freed, (std::vector<void *> {chunks[3], chunks[2]}));
  EXPECT_EQ (ob.chunk, chunks[1]);
  EXPECT_EQ (ob.object_base, first_in_second);
  EXPECT_EQ (ob.next_free, first_in_second);
  EXPECT_EQ (ob.chunk_limit, chunks[1]->limit);
  // After returning to an older chunk the obstack cannot tell whether an empty object was sealed
  // there, so it has to assume so.
  EXPECT_TRUE (ob.maybe_empty_object);
}

TEST_F (Obstack, AllocatedP)
{
  begin ();
  char *obj = (char *) obstack_take (&ob, 10);
  EXPECT_EQ (_obstack_allocated_p (&ob, obj), 1);
  // The range tested excludes the chunk's own address, where the header lies, but includes the
  // limit, where an empty object may sit.
  EXPECT_EQ (_obstack_allocated_p (&ob, ob.chunk), 0);
  EXPECT_EQ (_obstack_allocated_p (&ob, (char *) ob.chunk + 1), 1);
  EXPECT_EQ (_obstack_allocated_p (&ob, ob.chunk->limit), 1);
  int local;
  EXPECT_EQ (_obstack_allocated_p (&ob, &local), 0);
  EXPECT_EQ (_obstack_allocated_p (&ob, nullptr), 0);
}

TEST_F (Obstack, FreeingEverythingReturnsEveryChunk)
{
  begin ();
  // These 50000 bytes need at least 13 chunks of 4064 bytes.
  for (int i = 0; i < 50; i++)
    obstack_take (&ob, 1000);
  EXPECT_GT (log.live, 5u);
  _obstack_free (&ob, nullptr);
  EXPECT_EQ (log.live, 0u);
  EXPECT_EQ (ob.chunk, nullptr);
  EXPECT_EQ (_obstack_memory_used (&ob), 0u);
  // It can be begun again.
  begin ();
  EXPECT_NE (obstack_take (&ob, 10), nullptr);
}

TEST_F (Obstack, TooSmallAChunkSizeIsRaisedToHoldTheHeader)
{
  begin (1, 0);
  // The first aligned address must not lie beyond the end of even the smallest chunk.
  EXPECT_LE (ob.object_base, ob.chunk_limit);
  EXPECT_GE (ob.chunk_size, sizeof (_obstack_chunk));
  char *s = (char *) obstack_take_copy0 (&ob, "hello", 5);
  EXPECT_STREQ (s, "hello");
}

struct arg_log
{
  int allocs = 0, frees = 0;
};

void *
arg_alloc (void *arg, size_t size)
{
  ((arg_log *) arg)->allocs++;
  return xmalloc (size);
}

void
arg_free (void *arg, void *chunk)
{
  ((arg_log *) arg)->frees++;
  free (chunk);
}

// The counters are reached through the extra argument, not a global. The sealed 1000 bytes keep
// the first chunk in place when the extension needs a second, so both are released by the final
// free. There is no fixture here to do that.
TEST (ObstackExtraArg, AllocatorGetsTheArgument)
{
  arg_log counts;
  struct obstack ob = {};
  ASSERT_EQ (_obstack_begin_1 (&ob, 0, 0, arg_alloc, arg_free, &counts), 1);
  EXPECT_TRUE (ob.use_extra_arg);
  obstack_take (&ob, 1000);
  obstack_extend (&ob, 20000);
  _obstack_free (&ob, nullptr);
  EXPECT_EQ (counts.allocs, 2);
  EXPECT_EQ (counts.frees, 2);
}

using ObstackDeathTest = Obstack;

TEST_F (ObstackDeathTest, ForeignAddressAborts)
{
  begin ();
  obstack_take (&ob, 100);
  static char foreign[16];
  // The statement runs in a child process, so the obstack here is untouched and TearDown can still
  // free it.
  EXPECT_EXIT (obstack_release (&ob, foreign + 1),
               ::testing::KilledBySignal (SIGABRT), "");
}

TEST_F (ObstackDeathTest, ExhaustionReportsAndExits)
{
  begin ();
  log.fail = true;
  EXPECT_EXIT (obstack_extend (&ob, 100000), ::testing::ExitedWithCode (1),
               "^memory exhausted\n$");
  // Let the allocator succeed again, so that the exits below can come only from the size check.
  log.fail = false;
  // A request that wraps the size around never reaches the allocator.
  EXPECT_EXIT (obstack_ensure_room (&ob, SIZE_MAX - 4), ::testing::ExitedWithCode (1),
               "^memory exhausted\n$");
  // Here 3 + (SIZE_MAX - 10) does not wrap yet; adding the 15 for alignment does, giving 7. The
  // pattern is anchored at both ends, so the extra line printed if the allocator was called would
  // fail the test.
  EXPECT_EXIT (
    {
      obstack_append (&ob, "abc", 3);
      log.sizes.clear ();
      _obstack_newchunk (&ob, SIZE_MAX - 10);
      if (!log.sizes.empty ())
        fprintf (stderr, "allocator asked\n");
    },
    ::testing::ExitedWithCode (1), "^memory exhausted\n$");
  // Despite its name, the default handler is expected to exit with status 1, not to raise SIGABRT.
  EXPECT_EQ (obstack_alloc_failed_handler, print_and_abort);
}

// The log pointer and the handler are replaced inside the child process only, so other tests keep
// the default handler.
TEST (ObstackFailure, FirstChunkFailureAndCustomHandler)
{
  EXPECT_EXIT (
    {
      chunk_log failing;
      failing.fail = true;
      current_log = &failing;
      obstack_alloc_failed_handler = [] {
        fputs ("custom handler\n", stderr);
        exit (7);
      };
      struct obstack ob = {};
      _obstack_begin (&ob, 0, 0, logged_alloc, logged_free);
    },
    ::testing::ExitedWithCode (7), "custom handler");
}

TEST (ObstackFailure, HandlerThatReturnsStillStops)
{
  // If the call came back, the child would print and exit with 0 instead of dying by SIGABRT, and
  // the test would fail.
  EXPECT_EXIT (
    {
      chunk_log failing;
      failing.fail = true;
      current_log = &failing;
      obstack_alloc_failed_handler = [] {};
      struct obstack ob = {};
      _obstack_begin (&ob, 0, 0, logged_alloc, logged_free);
      fputs ("continued\n", stderr);
      exit (0);
    },
    ::testing::KilledBySignal (SIGABRT), "");
}

// Rounding with a mask fails for 24: (24 + 23) & ~23 is 40, which is no multiple of 24.
TEST (ObstackFailure, AlignmentMustBeAPowerOfTwo)
{
  EXPECT_EXIT (
    {
      struct obstack ob = {};
      _obstack_begin (&ob, 0, 24, xmalloc, free);
    },
    ::testing::KilledBySignal (SIGABRT), "");
}

} // namespace
