/* Obstacks: the out-of-line routines.  */

#include "obstack.h"

#include <stdio.h>
#include <stdlib.h>

/* Defaults for a size or alignment of 0.  The chunk size leaves room for
   the allocator's own header within a 4 KiB block.  */
enum
{
  DEFAULT_ALIGNMENT = 16,
  DEFAULT_CHUNK_SIZE = 4064
};

void (*obstack_alloc_failed_handler) (void) = print_and_abort;

void
print_and_abort (void)
{
  fprintf (stderr, "%s\n", "memory exhausted");
  exit (1);
}

/* Report that no chunk could be obtained.  The handler must not return;
   one that does would leave the obstack without room for the caller's
   bytes, so the process stops here instead.  */
[[noreturn]] static void
report_alloc_failure (void)
{
  (*obstack_alloc_failed_handler) ();
  abort ();
}

static void *
call_chunkfun (struct obstack *h, size_t size)
{
  if (h->use_extra_arg)
    return h->chunkfun.extra (h->extra_arg, size);
  return h->chunkfun.plain (size);
}

static void
call_freefun (struct obstack *h, struct _obstack_chunk *chunk)
{
  if (h->use_extra_arg)
    h->freefun.extra (h->extra_arg, chunk);
  else
    h->freefun.plain (chunk);
}

/* The first address at or after the contents of CHUNK that is a multiple
   of the alignment.  */
static char *
first_object (struct obstack *h, struct _obstack_chunk *chunk)
{
  uintptr_t start = (uintptr_t) chunk->contents;
  uintptr_t aligned = (start + h->alignment_mask) & ~(uintptr_t) h->alignment_mask;
  return chunk->contents + (aligned - start);
}

static int
begin (struct obstack *h, size_t size, size_t alignment)
{
  if (alignment == 0)
    alignment = DEFAULT_ALIGNMENT;
  if (size == 0)
    size = DEFAULT_CHUNK_SIZE;

  /* Rounding by the mask only works for powers of two.  */
  if ((alignment & (alignment - 1)) != 0)
    abort ();

  /* A chunk must at least hold its header and the padding before the
     first aligned address; a smaller one would be written past its
     end.  */
  size_t minimum = offsetof (struct _obstack_chunk, contents) + (alignment - 1);
  if (size < minimum)
    size = minimum;

  h->chunk_size = size;
  h->alignment_mask = alignment - 1;

  struct _obstack_chunk *chunk = (struct _obstack_chunk *) call_chunkfun (h, size);
  if (chunk == NULL)
    report_alloc_failure ();

  h->chunk = chunk;
  h->next_free = h->object_base = first_object (h, chunk);
  h->chunk_limit = chunk->limit = (char *) chunk + size;
  chunk->prev = NULL;
  h->maybe_empty_object = 0;
  h->alloc_failed = 0;
  return 1;
}

int
_obstack_begin (struct obstack *h, size_t size, size_t alignment,
                obstack_chunk_alloc_fn chunkfun, obstack_chunk_free_fn freefun)
{
  h->chunkfun.plain = chunkfun;
  h->freefun.plain = freefun;
  h->use_extra_arg = 0;
  return begin (h, size, alignment);
}

int
_obstack_begin_1 (struct obstack *h, size_t size, size_t alignment,
                  obstack_chunk_alloc_arg_fn chunkfun,
                  obstack_chunk_free_arg_fn freefun, void *arg)
{
  h->chunkfun.extra = chunkfun;
  h->freefun.extra = freefun;
  h->extra_arg = arg;
  h->use_extra_arg = 1;
  return begin (h, size, alignment);
}

void
_obstack_newchunk (struct obstack *h, size_t length)
{
  struct _obstack_chunk *old_chunk = h->chunk;
  size_t obj_size = (size_t) (h->next_free - h->object_base);

  /* Room for the object, the request and the alignment padding, plus an
     eighth of the object and 100 bytes so that repeated growth of one
     large object stays amortised.  */
  size_t sum1 = obj_size + length;
  size_t sum2 = sum1 + h->alignment_mask;
  size_t new_size = sum2 + obj_size / 8 + 100;
  if (new_size < sum2)
    new_size = sum2;
  if (new_size < h->chunk_size)
    new_size = h->chunk_size;

  struct _obstack_chunk *new_chunk = NULL;
  if (sum1 >= obj_size && sum2 >= sum1)
    new_chunk = (struct _obstack_chunk *) call_chunkfun (h, new_size);
  if (new_chunk == NULL)
    report_alloc_failure ();

  h->chunk = new_chunk;
  new_chunk->prev = old_chunk;
  new_chunk->limit = h->chunk_limit = (char *) new_chunk + new_size;

  char *object_base = first_object (h, new_chunk);
  if (obj_size != 0)
    memcpy (object_base, h->object_base, obj_size);

  /* When the growing object was all the old chunk held, the old chunk
     can go, unless an empty object may have been finished at its end
     (its address would then still be in use).  */
  if (!h->maybe_empty_object && h->object_base == first_object (h, old_chunk))
    {
      new_chunk->prev = old_chunk->prev;
      call_freefun (h, old_chunk);
    }

  h->object_base = object_base;
  h->next_free = object_base + obj_size;
  h->maybe_empty_object = 0;
}

void
_obstack_free (struct obstack *h, void *obj)
{
  uintptr_t o = (uintptr_t) obj;
  struct _obstack_chunk *lp = h->chunk;

  /* Release every chunk newer than the one holding OBJ.  */
  while (lp != NULL && ((uintptr_t) lp >= o || (uintptr_t) lp->limit < o))
    {
      struct _obstack_chunk *plp = lp->prev;
      call_freefun (h, lp);
      lp = plp;
      /* An empty object may have been finished at the end of one of the
         remaining chunks.  */
      h->maybe_empty_object = 1;
    }

  if (lp != NULL)
    {
      h->object_base = h->next_free = (char *) obj;
      h->chunk_limit = lp->limit;
      h->chunk = lp;
    }
  else if (obj != NULL)
    /* OBJ never belonged to this obstack.  */
    abort ();
  else
    {
      /* Everything is released; leave no pointer to a freed chunk.  */
      h->chunk = NULL;
      h->object_base = h->next_free = h->chunk_limit = NULL;
    }
}

int
_obstack_allocated_p (struct obstack *h, void *obj)
{
  uintptr_t o = (uintptr_t) obj;
  for (struct _obstack_chunk *lp = h->chunk; lp != NULL; lp = lp->prev)
    if ((uintptr_t) lp < o && o <= (uintptr_t) lp->limit)
      return 1;
  return 0;
}

size_t
_obstack_memory_used (struct obstack *h)
{
  size_t nbytes = 0;
  for (struct _obstack_chunk *lp = h->chunk; lp != NULL; lp = lp->prev)
    nbytes += (size_t) (lp->limit - (char *) lp);
  return nbytes;
}
