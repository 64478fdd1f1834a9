/* The library's page allocator: whole pages from mmap, sub-allocated
   first fit, with a free list of at most 16 blocks, and the growable
   vectors built on it.  */

#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
#include <errno.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

/* Free blocks smaller than this cannot hold their header.  */
#define MIN_FREE_BLOCK sizeof (struct backtrace_freelist_struct)
/* The most blocks kept on the free list.  */
#define MAX_FREE_BLOCKS 16

int backtrace_track_mappings;

namespace {

/* The recorded mappings.  */
struct mapping
{
  void *base;
  size_t len;
};
const size_t max_tracked = 1 << 14;
mapping tracked[max_tracked];
size_t tracked_count;

} // namespace

void
backtrace_note_mapping (void *base, size_t len, int mapped)
{
  if (!backtrace_track_mappings)
    return;
  if (mapped)
    {
      if (tracked_count < max_tracked)
	tracked[tracked_count++] = { base, len };
      return;
    }
  /* Trim every record that overlaps the unmapped range, keeping what
     is left of it on either side.  */
  char *lo = (char *) base, *hi = (char *) base + len;
  for (size_t i = 0; i < tracked_count;)
    {
      char *b = (char *) tracked[i].base, *e = b + tracked[i].len;
      if (e <= lo || b >= hi)
	{
	  ++i;
	  continue;
	}
      mapping left = { b, (size_t) (lo > b ? lo - b : 0) };
      mapping right = { hi, (size_t) (e > hi ? e - hi : 0) };
      tracked[i] = tracked[--tracked_count];
      if (left.len > 0 && tracked_count < max_tracked)
	tracked[tracked_count++] = left;
      if (right.len > 0 && tracked_count < max_tracked)
	tracked[tracked_count++] = right;
    }
}

void
backtrace_release_all_mappings (void)
{
  while (tracked_count > 0)
    {
      --tracked_count;
      munmap (tracked[tracked_count].base, tracked[tracked_count].len);
    }
}

static size_t
round_up (size_t n, size_t to)
{
  return (n + to - 1) & ~(to - 1);
}

static void
lock_release (struct backtrace_state *state)
{
  __atomic_store_n (&state->lock_alloc, 0, __ATOMIC_RELEASE);
}

static int
lock_take (struct backtrace_state *state)
{
  return __atomic_exchange_n (&state->lock_alloc, 1, __ATOMIC_ACQUIRE) == 0;
}

/* Put a block on the free list, taking the lock in threaded mode.  */
static void
backtrace_free_locked (struct backtrace_state *state, void *addr, size_t size)
{
  if (size < MIN_FREE_BLOCK)
    return;

  struct backtrace_freelist_struct **ppsmall = nullptr;
  size_t count = 0;
  for (struct backtrace_freelist_struct **pp = &state->freelist;
       *pp != nullptr; pp = &(*pp)->next)
    {
      if (ppsmall == nullptr || (*pp)->size < (*ppsmall)->size)
	ppsmall = pp;
      ++count;
    }
  if (count >= MAX_FREE_BLOCKS)
    {
      if (size <= (*ppsmall)->size)
	return;
      *ppsmall = (*ppsmall)->next;
    }

  struct backtrace_freelist_struct *p
    = (struct backtrace_freelist_struct *) addr;
  p->next = state->freelist;
  p->size = size;
  state->freelist = p;
}

void *
backtrace_alloc (struct backtrace_state *state, size_t size,
		 backtrace_error_callback error_callback, void *data)
{
  size_t pagesize = getpagesize ();

  /* A request so large that rounding it would wrap cannot be met.  */
  if (size > (size_t) -1 - pagesize - 8)
    {
      if (error_callback != nullptr)
	error_callback (data, "mmap", ENOMEM);
      return nullptr;
    }

  int locked = 1;
  if (state->threaded)
    locked = lock_take (state);

  void *ret = nullptr;
  if (locked)
    {
      for (struct backtrace_freelist_struct **pp = &state->freelist;
	   *pp != nullptr; pp = &(*pp)->next)
	{
	  if ((*pp)->size >= size)
	    {
	      struct backtrace_freelist_struct *p = *pp;
	      *pp = p->next;
	      size_t asksize = round_up (size, 8);
	      if (asksize < p->size)
		{
		  size_t rest = p->size - asksize;
		  /* The list lost a block just now, so it holds fewer than
		     MAX_FREE_BLOCKS and the rest simply goes on its head,
		     as backtrace_free_locked would do after walking it.  */
		  if (rest >= MIN_FREE_BLOCK)
		    {
		      struct backtrace_freelist_struct *r
			= (struct backtrace_freelist_struct *) ((char *) p
								+ asksize);
		      r->next = state->freelist;
		      r->size = rest;
		      state->freelist = r;
		    }
		}
	      ret = p;
	      break;
	    }
	}
      if (state->threaded)
	lock_release (state);
    }

  if (ret == nullptr)
    {
      size_t asksize = round_up (size, pagesize);
      if (asksize == 0)
	asksize = pagesize;
      void *page = mmap (nullptr, asksize, PROT_READ | PROT_WRITE,
			 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (page == MAP_FAILED)
	{
	  if (error_callback != nullptr)
	    error_callback (data, "mmap", errno);
	  return nullptr;
	}
      backtrace_note_mapping (page, asksize, 1);
      size_t used = round_up (size, 8);
      if (used < asksize)
	backtrace_free (state, (char *) page + used, asksize - used,
			error_callback, data);
      ret = page;
    }
  return ret;
}

void
backtrace_free (struct backtrace_state *state, void *addr, size_t size,
		backtrace_error_callback, void *)
{
  size_t pagesize = getpagesize ();

  /* Large page-aligned blocks go straight back to the system.  */
  if (size >= 64 * 1024
      && ((uintptr_t) addr & (pagesize - 1)) == 0
      && (size & (pagesize - 1)) == 0)
    {
      if (munmap (addr, size) == 0)
	{
	  backtrace_note_mapping (addr, size, 0);
	  return;
	}
    }

  int locked = 1;
  if (state->threaded)
    locked = lock_take (state);
  if (locked)
    {
      backtrace_free_locked (state, addr, size);
      if (state->threaded)
	lock_release (state);
    }
}

void *
backtrace_vector_grow (struct backtrace_state *state, size_t size,
		       backtrace_error_callback error_callback, void *data,
		       struct backtrace_vector *vec)
{
  if (size > vec->alc)
    {
      size_t pagesize = getpagesize ();
      size_t alc;

      if (size > ((size_t) -1 - pagesize) / 32
	  || vec->size > ((size_t) -1 - pagesize) / 4)
	{
	  if (error_callback != nullptr)
	    error_callback (data, "mmap", ENOMEM);
	  return nullptr;
	}

      if (vec->size == 0)
	alc = 16 * size;
      else
	{
	  alc = vec->size + size;
	  if (alc < pagesize)
	    {
	      alc *= 2;
	      if (alc > pagesize)
		alc = pagesize;
	    }
	  else
	    alc = round_up (alc * 2, pagesize);
	}
      /* The new size must always hold the request.  */
      if (alc < vec->size + size)
	alc = vec->size + size;

      void *base = nullptr;
      size_t old_total = vec->size + vec->alc;
      /* A block that is whole pages of its own, large enough that
	 releasing it would unmap it, moves to its new size with mremap:
	 the kernel moves the pages instead of copying the data, and the
	 pages behind them are only touched when written.  */
      if (vec->base != nullptr && old_total >= 64 * 1024
	  && ((uintptr_t) vec->base & (pagesize - 1)) == 0
	  && (old_total & (pagesize - 1)) == 0
	  && (alc & (pagesize - 1)) == 0)
	{
	  void *moved = mremap (vec->base, old_total, alc, MREMAP_MAYMOVE);
	  if (moved != MAP_FAILED)
	    {
	      backtrace_note_mapping (vec->base, old_total, 0);
	      backtrace_note_mapping (moved, alc, 1);
	      base = moved;
#ifdef MADV_POPULATE_WRITE
	      /* The new pages are about to be written in order; mapping
		 them in one call is much cheaper than a fault per page.
		 Only a hint: without it they are faulted in on first use.  */
	      madvise ((char *) moved + old_total, alc - old_total,
		       MADV_POPULATE_WRITE);
#endif
	    }
	}
      if (base == nullptr)
	{
	  base = backtrace_alloc (state, alc, error_callback, data);
	  if (base == nullptr)
	    return nullptr;
	  if (vec->size > 0)
	    memcpy (base, vec->base, vec->size);
	  if (vec->base != nullptr)
	    backtrace_free (state, vec->base, old_total, error_callback, data);
	}
      vec->base = base;
      vec->alc = alc - vec->size;
    }

  void *ret = (char *) vec->base + vec->size;
  vec->size += size;
  vec->alc -= size;
  return ret;
}

void *
backtrace_vector_finish (struct backtrace_state *, struct backtrace_vector *vec,
			 backtrace_error_callback, void *)
{
  void *ret = vec->base;
  vec->base = (char *) vec->base + vec->size;
  vec->size = 0;
  return ret;
}

int
backtrace_vector_release (struct backtrace_state *state,
			  struct backtrace_vector *vec,
			  backtrace_error_callback error_callback, void *data)
{
  /* The spare room starts at the next 8-byte boundary behind the data.  */
  size_t aligned = round_up (vec->size, 8);
  if (vec->alc > aligned - vec->size)
    {
      size_t spare = vec->alc - (aligned - vec->size);
      backtrace_free (state, (char *) vec->base + aligned, spare,
		      error_callback, data);
    }
  vec->alc = 0;
  if (vec->size == 0)
    vec->base = nullptr;
  return 1;
}
