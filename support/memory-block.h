/* The memory-block pool: a free list of 64 KiB blocks that obstacks take
   their chunks from.  Chunks of exactly the block size are recycled
   through the list; every other size goes to and comes from the heap.  */

#ifndef QEL_SUPPORT_MEMORY_BLOCK_H
#define QEL_SUPPORT_MEMORY_BLOCK_H

#include <stddef.h>

class memory_block_pool
{
public:
  /* Size of every block kept by the pool.  */
  static constexpr size_t block_size = 64 * 1024;

  /* An empty pool.  Constant-initialised, so the one instance is empty
     before any start-up code of the program runs.  */
  constexpr memory_block_pool () : m_blocks (nullptr) {}

  /* A block of BLOCK_SIZE bytes: the most recently released one, or a
     fresh one from the heap when the list is empty.  */
  static void *allocate ();

  /* Puts BLOCK (of BLOCK_SIZE bytes) on the free list.  */
  static void release (void *block);

  /* Frees every block of the list and leaves it empty.  */
  void clear_free_list ();

  /* Number of blocks now on the free list.  */
  size_t free_count () const;

  /* The process-wide pool.  */
  static memory_block_pool instance;

private:
  /* A free block starts with the link to the next free block.  */
  struct block_list
  {
    block_list *m_next;
  };

  block_list *m_blocks;
};

/* Chunk allocator for obstacks: a chunk of exactly BLOCK_SIZE bytes comes
   from the pool, any other size from xmalloc.  */
extern void *mempool_obstack_chunk_alloc (size_t size);

/* Chunk release for obstacks: a chunk whose limit (the first field of an
   obstack chunk) lies BLOCK_SIZE bytes after its start goes back to the
   pool, any other chunk is freed.  */
extern void mempool_obstack_chunk_free (void *chunk);

#endif /* QEL_SUPPORT_MEMORY_BLOCK_H */
