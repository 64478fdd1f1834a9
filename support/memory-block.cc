/* The memory-block pool and its obstack chunk routines.  */

#include "memory-block.h"

#include <stdlib.h>

#include "libquarn.h"
#include "mem-stats.h"
#include "obstack.h"

/* Constant-initialised (constexpr constructor): the list is empty before
   any start-up code runs.  */
memory_block_pool memory_block_pool::instance;

/* The support layer has two start-up objects: this pool and the vector
   statistics descriptor.  Every program that takes obstack chunks from
   the pool must also construct the descriptor before main (and release
   it at exit), so the pool's module holds a reference to it that makes
   the linker bring in the descriptor's module as well.  */
[[gnu::used]] static const void *const startup_objects[] = { &vec_mem_desc };

void *
memory_block_pool::allocate ()
{
  block_list *head = instance.m_blocks;
  if (head == nullptr)
    return xmalloc (block_size);
  instance.m_blocks = head->m_next;
  return head;
}

void
memory_block_pool::release (void *block)
{
  block_list *b = static_cast<block_list *> (block);
  b->m_next = instance.m_blocks;
  instance.m_blocks = b;
}

void
memory_block_pool::clear_free_list ()
{
  block_list *b = m_blocks;
  while (b != nullptr)
    {
      block_list *next = b->m_next;
      free (b);
      b = next;
    }
  m_blocks = nullptr;
}

size_t
memory_block_pool::free_count () const
{
  size_t n = 0;
  for (const block_list *b = m_blocks; b != nullptr; b = b->m_next)
    n++;
  return n;
}

void *
mempool_obstack_chunk_alloc (size_t size)
{
  if (size == memory_block_pool::block_size)
    return memory_block_pool::allocate ();
  return xmalloc (size);
}

void
mempool_obstack_chunk_free (void *chunk)
{
  /* Only chunks that span exactly one block are pooled.  */
  const _obstack_chunk *c = static_cast<const _obstack_chunk *> (chunk);
  if ((size_t) (c->limit - static_cast<const char *> (chunk))
      == memory_block_pool::block_size)
    memory_block_pool::release (chunk);
  else
    free (chunk);
}
