/* Obstacks: stacks of objects carved out of large chunks.

   One object at a time may be growing at the top of an obstack.  The
   growing operations below append to it; obstack_seal fixes its address
   and starts the next one; obstack_release frees an object together with
   everything allocated after it.  Chunks come from a chunk allocator
   that the client chooses and go back through its release routine.

   Typical use:

     struct obstack ob;
     obstack_start (&ob, xmalloc, free);
     obstack_append (&ob, "abc", 3);
     obstack_append_byte (&ob, '\0');
     char *s = (char *) obstack_seal (&ob);
     ...
     obstack_release (&ob, s);       // frees s and all later objects
     _obstack_free (&ob, NULL);      // returns every chunk

   The growing operations are inline and cost a call only when the
   current chunk is full.  */

#ifndef QEL_OBSTACK_H
#define QEL_OBSTACK_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Header at the start of every chunk.  */
struct _obstack_chunk
{
  char *limit;                  /* one past the last byte of the chunk */
  struct _obstack_chunk *prev;  /* the chunk allocated before; null */
  char contents[];              /* objects begin at the first aligned
                                   address in here */
};

/* Chunk allocator and release, plain or with the obstack's extra
   argument first.  */
typedef void *(*obstack_chunk_alloc_fn) (size_t size);
typedef void (*obstack_chunk_free_fn) (void *chunk);
typedef void *(*obstack_chunk_alloc_arg_fn) (void *arg, size_t size);
typedef void (*obstack_chunk_free_arg_fn) (void *arg, void *chunk);

/* The control record, owned by the client.  */
struct obstack
{
  size_t chunk_size;              /* preferred size of each chunk */
  struct _obstack_chunk *chunk;   /* the current (newest) chunk */
  char *object_base;              /* start of the growing object */
  char *next_free;                /* where its next byte goes */
  char *chunk_limit;              /* end of the current chunk */
  union
  {
    size_t i;
    void *p;
  } temp;                         /* scratch for the inline operations */
  size_t alignment_mask;          /* alignment minus 1 */
  union
  {
    obstack_chunk_alloc_fn plain;
    obstack_chunk_alloc_arg_fn extra;
  } chunkfun;
  union
  {
    obstack_chunk_free_fn plain;
    obstack_chunk_free_arg_fn extra;
  } freefun;
  void *extra_arg;                /* first argument of the pair when
                                     use_extra_arg is set */
  unsigned use_extra_arg : 1;
  /* An empty object may have been finished at the very end of some
     chunk, so a chunk whose only object is the growing one must not be
     released when that object moves.  */
  unsigned maybe_empty_object : 1;
  /* Kept for compatibility: cleared when the obstack begins, never set.  */
  unsigned alloc_failed : 1;
};

/* Called when no chunk can be obtained; must not return.  Initially
   print_and_abort.  */
extern void (*obstack_alloc_failed_handler) (void);

/* Writes "memory exhausted" to standard error and exits with status 1.  */
[[noreturn]] extern void print_and_abort (void);

/* Begin H with chunks of SIZE bytes (0: 4064) whose objects are aligned
   to ALIGNMENT (0: 16; otherwise a power of two).  Return 1.  */
extern int _obstack_begin (struct obstack *h, size_t size, size_t alignment,
                           obstack_chunk_alloc_fn chunkfun,
                           obstack_chunk_free_fn freefun);
extern int _obstack_begin_1 (struct obstack *h, size_t size, size_t alignment,
                             obstack_chunk_alloc_arg_fn chunkfun,
                             obstack_chunk_free_arg_fn freefun, void *arg);

/* Move the growing object to a new chunk with room for LENGTH more
   bytes.  */
extern void _obstack_newchunk (struct obstack *h, size_t length);

/* Release OBJ and everything allocated after it; OBJ then starts the
   growing object.  A null OBJ releases every chunk (the obstack must be
   begun again before further use).  Aborts when OBJ lies in no chunk of
   H.  */
extern void _obstack_free (struct obstack *h, void *obj);

/* 1 when OBJ lies in a chunk of H (after its header address, up to and
   including its limit), else 0.  */
extern int _obstack_allocated_p (struct obstack *h, void *obj);

/* Bytes held in chunks, headers included.  */
extern size_t _obstack_memory_used (struct obstack *h);

/* ---- Inline operations ---- */

inline int
obstack_start (struct obstack *h, obstack_chunk_alloc_fn chunkfun,
               obstack_chunk_free_fn freefun)
{
  return _obstack_begin (h, 0, 0, chunkfun, freefun);
}

inline void *
obstack_object_base (const struct obstack *h)
{
  return h->object_base;
}

inline size_t
obstack_object_length (const struct obstack *h)
{
  return (size_t) (h->next_free - h->object_base);
}

inline size_t
obstack_room_left (const struct obstack *h)
{
  return (size_t) (h->chunk_limit - h->next_free);
}

/* Make room for N bytes without growing the object.  */
inline void
obstack_ensure_room (struct obstack *h, size_t n)
{
  if (obstack_room_left (h) < n)
    _obstack_newchunk (h, n);
}

inline void
obstack_append (struct obstack *h, const void *data, size_t n)
{
  obstack_ensure_room (h, n);
  if (n != 0)
    memcpy (h->next_free, data, n);
  h->next_free += n;
}

/* Append N bytes and a zero byte.  */
inline void
obstack_append0 (struct obstack *h, const void *data, size_t n)
{
  obstack_ensure_room (h, n + 1);
  if (n != 0)
    memcpy (h->next_free, data, n);
  h->next_free += n;
  *h->next_free++ = '\0';
}

inline void
obstack_append_byte (struct obstack *h, int c)
{
  obstack_ensure_room (h, 1);
  *h->next_free++ = (char) c;
}

inline void
obstack_append_ptr (struct obstack *h, const void *p)
{
  obstack_ensure_room (h, sizeof (void *));
  memcpy (h->next_free, &p, sizeof (void *));
  h->next_free += sizeof (void *);
}

/* Grow the object by N bytes without writing them.  */
inline void
obstack_extend (struct obstack *h, size_t n)
{
  obstack_ensure_room (h, n);
  h->next_free += n;
}

/* Finish the growing object and return its address.  The next object
   starts at the next aligned address (or at the chunk's end).  */
inline void *
obstack_seal (struct obstack *h)
{
  void *result = h->object_base;
  if (h->next_free == h->object_base)
    h->maybe_empty_object = 1;

  /* Rounding may pass the end of the chunk; compare as offsets from the
     chunk so that no pointer outside it is ever formed.  */
  uintptr_t chunk = (uintptr_t) h->chunk;
  uintptr_t aligned
    = ((uintptr_t) h->next_free + h->alignment_mask) & ~(uintptr_t) h->alignment_mask;
  if (aligned - chunk > (uintptr_t) h->chunk_limit - chunk)
    h->next_free = h->chunk_limit;
  else
    h->next_free += aligned - (uintptr_t) h->next_free;
  h->object_base = h->next_free;
  return result;
}

/* An uninitialised object of N bytes.  */
inline void *
obstack_take (struct obstack *h, size_t n)
{
  obstack_extend (h, n);
  return obstack_seal (h);
}

/* A NUL-terminated copy of the N bytes at DATA.  */
inline void *
obstack_take_copy0 (struct obstack *h, const void *data, size_t n)
{
  obstack_append0 (h, data, n);
  return obstack_seal (h);
}

/* Free OBJ and everything allocated after it.  */
inline void
obstack_release (struct obstack *h, void *obj)
{
  uintptr_t o = (uintptr_t) obj;
  if (o > (uintptr_t) h->chunk && o < (uintptr_t) h->chunk_limit)
    h->next_free = h->object_base = (char *) obj;
  else
    _obstack_free (h, obj);
}

#endif /* QEL_OBSTACK_H */
