/* Merge sort over compare-exchange networks.

   Arrays of up to NLIM elements (5, or 3 for the stable sort) are sorted
   by a fixed network that permutes pointers and then moves the elements
   once.  Longer arrays are split in two halves that are sorted
   recursively and merged; the merge is skipped when the halves are
   already in order.  Networks of 2 and 3 elements never exchange equal
   elements and the merge takes the left element on ties, so with NLIM 3
   the whole sort is stable.  */

#include "sort.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "libquarn.h"

struct sort_ctx
{
  sort_cmp_fn cmp;  /* the comparison */
  char *out;        /* where the network sort writes */
  size_t n;         /* elements for the network sort */
  size_t size;      /* element size in bytes */
  size_t nlim;      /* largest count sorted by a network */
};

/* Copies one element from SRC to DST; 8- and 4-byte elements move as
   whole words.  */
static inline void
copy_elt (char *dst, const char *src, size_t size)
{
  if (size == 8)
    {
      uint64_t w;
      memcpy (&w, src, 8);
      memcpy (dst, &w, 8);
    }
  else if (size == 4)
    {
      uint32_t w;
      memcpy (&w, src, 4);
      memcpy (dst, &w, 4);
    }
  else
    memcpy (dst, src, size);
}

/* Writes the N elements that E points to, in that order, to OUT.  OUT may
   overlap the elements (it may be the input itself), so at every offset
   all N pieces are read before any is written.  */
template <typename W>
static inline void
reorder_words (char *out, char *const *e, size_t n, size_t stride)
{
  W t[5];
  for (size_t i = 0; i < n; i++)
    memcpy (&t[i], e[i], sizeof (W));
  for (size_t i = 0; i < n; i++)
    memcpy (out + i * stride, &t[i], sizeof (W));
}

static void
reorder (sort_ctx *c, char *const *e)
{
  size_t n = c->n, size = c->size;
  char *out = c->out;
  if (size == 8)
    {
      reorder_words<uint64_t> (out, e, n, 8);
      return;
    }
  if (size == 4)
    {
      reorder_words<uint32_t> (out, e, n, 4);
      return;
    }
  /* Other sizes: 8-byte pieces, then single bytes, each piece of all
     elements read before any is written.  */
  size_t off = 0;
  for (; off + 8 <= size; off += 8)
    {
      char *p[5];
      for (size_t i = 0; i < n; i++)
        p[i] = e[i] + off;
      reorder_words<uint64_t> (out + off, p, n, size);
    }
  for (; off < size; off++)
    {
      char *p[5];
      for (size_t i = 0; i < n; i++)
        p[i] = e[i] + off;
      reorder_words<unsigned char> (out + off, p, n, size);
    }
}

/* One compare-exchange: order the elements that A and B point to, without
   exchanging equal ones.  */
static inline void
cmp_exchange (sort_ctx *c, char *&a, char *&b)
{
  if (c->cmp (b, a) < 0)
    {
      char *t = a;
      a = b;
      b = t;
    }
}

/* Sorts the C->N (2 to 5) elements at IN into C->OUT.  */
static void
netsort (char *in, sort_ctx *c)
{
  size_t size = c->size;
  char *e[5];
  for (size_t i = 0; i < c->n; i++)
    e[i] = in + i * size;
  switch (c->n)
    {
    case 2:
      cmp_exchange (c, e[0], e[1]);
      break;
    case 3:
      cmp_exchange (c, e[0], e[1]);
      cmp_exchange (c, e[1], e[2]);
      cmp_exchange (c, e[0], e[1]);
      break;
    case 4:
      cmp_exchange (c, e[0], e[1]);
      cmp_exchange (c, e[2], e[3]);
      cmp_exchange (c, e[0], e[2]);
      cmp_exchange (c, e[1], e[3]);
      cmp_exchange (c, e[1], e[2]);
      break;
    case 5:
      cmp_exchange (c, e[0], e[1]);
      cmp_exchange (c, e[3], e[4]);
      cmp_exchange (c, e[2], e[4]);
      cmp_exchange (c, e[2], e[3]);
      cmp_exchange (c, e[0], e[3]);
      cmp_exchange (c, e[1], e[4]);
      cmp_exchange (c, e[0], e[2]);
      cmp_exchange (c, e[1], e[3]);
      cmp_exchange (c, e[1], e[2]);
      break;
    default:
      break;
    }
  reorder (c, e);
}

/* Sorts the N elements at IN into OUT.  TMP has room for N / 2 elements
   and is needed only when IN and OUT are the same.  */
static void
mergesort (char *in, sort_ctx *c, size_t n, char *out, char *tmp)
{
  if (n <= c->nlim)
    {
      c->out = out;
      c->n = n;
      netsort (in, c);
      return;
    }
  size_t size = c->size;
  size_t nl = n / 2, nr = n - nl;
  char *mid = in + nl * size;
  char *r = out + nl * size;
  /* Where the sorted left half goes before the merge.  */
  char *l = in == out ? tmp : in;
  /* The right half into the right half of OUT; the left source is free
     scratch while that runs.  */
  mergesort (mid, c, nr, r, l);
  /* The left half into L; the right half of the input is consumed.  */
  mergesort (in, c, nl, l, mid);

  char *lend = l + nl * size;
  char *rend = out + n * size;
  /* Already in order: no merge.  */
  if (c->cmp (r, lend - size) >= 0)
    {
      memcpy (out, l, nl * size);
      return;
    }
  char *o = out;
  for (;;)
    {
      if (c->cmp (r, l) < 0)
        {
          copy_elt (o, r, size);
          o += size;
          r += size;
          if (r == rend)
            {
              /* Right part used up: the rest of the left goes behind.  */
              memcpy (o, l, lend - l);
              return;
            }
        }
      else
        {
          copy_elt (o, l, size);
          o += size;
          l += size;
          /* Left part used up: the rest of the right is in place.  */
          if (l == lend)
            return;
        }
    }
}

void
qel_qsort (void *vbase, size_t n, size_t size, sort_cmp_fn cmp)
{
  if (n < 2)
    return;
  sort_ctx c;
  c.cmp = cmp;
  c.out = nullptr;
  c.n = 0;
  c.nlim = 5;
  if (size > SIZE_MAX / 2)
    {
      /* A stable sort was asked for.  */
      size = ~size;
      c.nlim = 3;
    }
  c.size = size;
  char *base = static_cast<char *> (vbase);
  size_t tmp_size = (n / 2) * size;
  /* Scratch of up to 256 bytes lives on the stack.  */
  uint64_t scratch[32];
  char *tmp = reinterpret_cast<char *> (scratch);
  if (tmp_size > sizeof scratch)
    tmp = static_cast<char *> (xmalloc (tmp_size));
  mergesort (base, &c, n, base, tmp);
  if (tmp != reinterpret_cast<char *> (scratch))
    free (tmp);
}

void
qel_stablesort (void *base, size_t n, size_t size, sort_cmp_fn cmp)
{
  qel_qsort (base, n, ~size, cmp);
}
