// The memory-block pool and its obstack chunk routines.

#include <gtest/gtest.h>

#include <string.h>

#include "libquarn.h"
#include "memory-block.h"
#include "obstack.h"

namespace {

// Read before main has started: the pool must already be empty.
const size_t free_blocks_at_startup = memory_block_pool::instance.free_count ();

TEST (MemPool, EmptyBeforeMain)
{
  EXPECT_EQ (0u, free_blocks_at_startup);
}

// Sets up CHUNK as an obstack chunk of SIZE bytes: its first field, the
// limit, lies SIZE bytes after its start.
void
set_limit (void *chunk, size_t size)
{
  _obstack_chunk *c = static_cast<_obstack_chunk *> (chunk);
  c->limit = static_cast<char *> (chunk) + size;
  c->prev = nullptr;
}

TEST (MemPool, BlockSizedChunksAreRecycledLastInFirstOut)
{
  memory_block_pool::instance.clear_free_list ();
  const size_t bs = memory_block_pool::block_size;
  ASSERT_EQ (65536u, bs);

  // An empty pool: both come from the heap.
  void *a = mempool_obstack_chunk_alloc (bs);
  void *b = mempool_obstack_chunk_alloc (bs);
  ASSERT_NE (a, b);
  memset (a, 0xaa, bs);
  memset (b, 0xbb, bs);
  set_limit (a, bs);
  set_limit (b, bs);

  mempool_obstack_chunk_free (a);
  mempool_obstack_chunk_free (b);
  EXPECT_EQ (2u, memory_block_pool::instance.free_count ());

  // Last in, first out.
  EXPECT_EQ (b, mempool_obstack_chunk_alloc (bs));
  EXPECT_EQ (a, mempool_obstack_chunk_alloc (bs));
  EXPECT_EQ (0u, memory_block_pool::instance.free_count ());

  set_limit (a, bs);
  set_limit (b, bs);
  mempool_obstack_chunk_free (a);
  mempool_obstack_chunk_free (b);
  memory_block_pool::instance.clear_free_list ();
  EXPECT_EQ (0u, memory_block_pool::instance.free_count ());
}

TEST (MemPool, OtherSizesGoToTheHeap)
{
  memory_block_pool::instance.clear_free_list ();
  struct size_case
  {
    size_t alloc, limit;
  };
  // A chunk is pooled only when its limit is exactly one block after its
  // start, whatever was asked for.
  const size_case cases[] = {
    { 4064, 4064 },
    { 65535, 65535 },
    { 65537, 65537 },
    { 200000, 200000 },
    { 65536 + 100, 65536 + 100 },
  };
  for (const size_case &c : cases)
    {
      void *p = mempool_obstack_chunk_alloc (c.alloc);
      set_limit (p, c.limit);
      mempool_obstack_chunk_free (p);
      EXPECT_EQ (0u, memory_block_pool::instance.free_count ()) << c.alloc;
    }
  // A larger heap chunk whose limit marks one block is pooled (and comes
  // back as a block).
  void *p = mempool_obstack_chunk_alloc (70000);
  set_limit (p, 65536);
  mempool_obstack_chunk_free (p);
  EXPECT_EQ (1u, memory_block_pool::instance.free_count ());
  EXPECT_EQ (p, mempool_obstack_chunk_alloc (65536));
  set_limit (p, 70000);
  mempool_obstack_chunk_free (p);
  EXPECT_EQ (0u, memory_block_pool::instance.free_count ());
}

TEST (MemPool, ObstacksOfBlockSizeShareBlocks)
{
  memory_block_pool::instance.clear_free_list ();
  struct obstack first;
  _obstack_begin (&first, memory_block_pool::block_size, 0,
                  mempool_obstack_chunk_alloc, mempool_obstack_chunk_free);
  void *chunk = first.chunk;
  obstack_append (&first, "hello", 6);
  EXPECT_STREQ ("hello", static_cast<char *> (obstack_seal (&first)));
  _obstack_free (&first, nullptr);
  EXPECT_EQ (1u, memory_block_pool::instance.free_count ());

  // The next obstack starts in the block the first one returned.
  struct obstack second;
  _obstack_begin (&second, memory_block_pool::block_size, 0,
                  mempool_obstack_chunk_alloc, mempool_obstack_chunk_free);
  EXPECT_EQ (chunk, static_cast<void *> (second.chunk));
  EXPECT_EQ (0u, memory_block_pool::instance.free_count ());
  // Growing past the block takes a larger chunk from the heap; releasing
  // everything pools only the block-sized one.
  char big[100000];
  memset (big, 'x', sizeof big);
  obstack_append (&second, "a", 1);
  obstack_seal (&second);
  obstack_append (&second, big, sizeof big);
  obstack_seal (&second);
  _obstack_free (&second, nullptr);
  EXPECT_EQ (1u, memory_block_pool::instance.free_count ());
  memory_block_pool::instance.clear_free_list ();
}

TEST (MemPool, DefaultObstacksUseTheHeap)
{
  memory_block_pool::instance.clear_free_list ();
  struct obstack ob;
  obstack_start (&ob, mempool_obstack_chunk_alloc, mempool_obstack_chunk_free);
  for (int i = 0; i < 5000; i++)
    obstack_append (&ob, "0123456789", 10);
  const char *s = static_cast<const char *> (obstack_seal (&ob));
  EXPECT_EQ (0, memcmp (s, "0123456789", 10));
  _obstack_free (&ob, nullptr);
  EXPECT_EQ (0u, memory_block_pool::instance.free_count ());
}

} // namespace
