/* The MD5 message digest of RFC 1321.  */

#include "md5.h"

#include <stdint.h>
#include <string.h>

/* Padding source: a one bit, then zeros.  */
static const unsigned char fillbuf[64] = {0x80};

/* Four bytes at P as a little-endian word, P of any alignment.  */
static inline md5_uint32
load_le32 (const unsigned char *p)
{
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  md5_uint32 v;
  // Copying through memcpy keeps the load valid for a pointer of any alignment, which a cast to a
  // word pointer would not.
  memcpy (&v, p, sizeof v);
  return v;
#else
  return (md5_uint32) p[0] | ((md5_uint32) p[1] << 8)
         | ((md5_uint32) p[2] << 16) | ((md5_uint32) p[3] << 24);
#endif
}

// Shifts fix the order as low byte first on any host, so 0x67452301 is stored as 01 23 45 67.
static inline void
store_le32 (unsigned char *p, md5_uint32 v)
{
  p[0] = (unsigned char) v;
  p[1] = (unsigned char) (v >> 8);
  p[2] = (unsigned char) (v >> 16);
  p[3] = (unsigned char) (v >> 24);
}

/* Adds N bytes to the 64-bit byte count.  */
static inline void
add_total (struct md5_ctx *ctx, uint64_t n)
{
  // The halves are joined before adding so that a carry out of the low word reaches the high one.
  uint64_t total = ((uint64_t) ctx->total[1] << 32) | ctx->total[0];
  total += n;
  ctx->total[0] = (md5_uint32) total;
  ctx->total[1] = (md5_uint32) (total >> 32);
}

void
md5_init_ctx (struct md5_ctx *ctx)
{
  // RFC 1321 fixes these start words. The buffer needs no clearing, because a buflen of 0 marks
  // all of it as unused.
  ctx->A = 0x67452301;
  ctx->B = 0xefcdab89;
  ctx->C = 0x98badcfe;
  ctx->D = 0x10325476;
  ctx->total[0] = ctx->total[1] = 0;
  ctx->buflen = 0;
}

static inline md5_uint32
rotl (md5_uint32 x, int n)
{
  // N must lie between 1 and 31, since a shift by 32 is undefined; the steps below use 4 to 23.
  return (x << n) | (x >> (32 - n));
}

/* The four auxiliary functions of the rounds.  */
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// Takes the bits of x where z is one and those of y where z is zero.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

/* One operation: a = b + ((a + f(b,c,d) + X[k] + T) <<< s).  */
#define MD5_STEP(f, a, b, c, d, xk, t, s)                                    \
  do                                                                         \
    {                                                                        \
      (a) += f ((b), (c), (d)) + (xk) + (md5_uint32) (t);                    \
      (a) = rotl ((a), (s));                                                 \
      (a) += (b);                                                            \
    }                                                                        \
  while (0)

// The loop takes 64 bytes per pass and tests only the start of each block, so another length would
// read past the end. BUFFER may be the context's own buffer, which is not written here.
void
md5_process_block (const void *buffer, size_t len, struct md5_ctx *ctx)
{
  const unsigned char *p = (const unsigned char *) buffer;
  const unsigned char *end = p + len;
  md5_uint32 A = ctx->A;
  md5_uint32 B = ctx->B;
  md5_uint32 C = ctx->C;
  md5_uint32 D = ctx->D;

  // Bytes are counted here as they are compressed, so callers must not count them again. Those
  // still waiting in the buffer are not yet in the total.
  add_total (ctx, len);

  while (p < end)
    {
      md5_uint32 X[16];
      for (int i = 0; i < 16; i++)
        X[i] = load_le32 (p + 4 * i);
      p += 64;

      // The steps work on copies because the values from before the block are added back at its
      // end.
      md5_uint32 a = A, b = B, c = C, d = D;

      /* Round 1.  */
      MD5_STEP (MD5_F, a, b, c, d, X[0], 0xd76aa478, 7);
      // The updated register moves from a to d, c and b and round again, which saves shuffling
      // values between steps. Each step uses the result of the one before, so the order is fixed.
      MD5_STEP (MD5_F, d, a, b, c, X[1], 0xe8c7b756, 12);
      MD5_STEP (MD5_F, c, d, a, b, X[2], 0x242070db, 17);
      MD5_STEP (MD5_F, b, c, d, a, X[3], 0xc1bdceee, 22);
      MD5_STEP (MD5_F, a, b, c, d, X[4], 0xf57c0faf, 7);
      MD5_STEP (MD5_F, d, a, b, c, X[5], 0x4787c62a, 12);
      MD5_STEP (MD5_F, c, d, a, b, X[6], 0xa8304613, 17);
      MD5_STEP (MD5_F, b, c, d, a, X[7], 0xfd469501, 22);
      MD5_STEP (MD5_F, a, b, c, d, X[8], 0x698098d8, 7);
      MD5_STEP (MD5_F, d, a, b, c, X[9], 0x8b44f7af, 12);
      MD5_STEP (MD5_F, c, d, a, b, X[10], 0xffff5bb1, 17);
      MD5_STEP (MD5_F, b, c, d, a, X[11], 0x895cd7be, 22);
      MD5_STEP (MD5_F, a, b, c, d, X[12], 0x6b901122, 7);
      MD5_STEP (MD5_F, d, a, b, c, X[13], 0xfd987193, 12);
      MD5_STEP (MD5_F, c, d, a, b, X[14], 0xa679438e, 17);
      MD5_STEP (MD5_F, b, c, d, a, X[15], 0x49b40821, 22);

      /* Round 2.  */
      MD5_STEP (MD5_G, a, b, c, d, X[1], 0xf61e2562, 5);
      // This round reads the words five apart modulo 16, starting at 1: 1, 6, 11, 0.
      MD5_STEP (MD5_G, d, a, b, c, X[6], 0xc040b340, 9);
      MD5_STEP (MD5_G, c, d, a, b, X[11], 0x265e5a51, 14);
      MD5_STEP (MD5_G, b, c, d, a, X[0], 0xe9b6c7aa, 20);
      MD5_STEP (MD5_G, a, b, c, d, X[5], 0xd62f105d, 5);
      MD5_STEP (MD5_G, d, a, b, c, X[10], 0x02441453, 9);
      MD5_STEP (MD5_G, c, d, a, b, X[15], 0xd8a1e681, 14);
      MD5_STEP (MD5_G, b, c, d, a, X[4], 0xe7d3fbc8, 20);
      MD5_STEP (MD5_G, a, b, c, d, X[9], 0x21e1cde6, 5);
      MD5_STEP (MD5_G, d, a, b, c, X[14], 0xc33707d6, 9);
      MD5_STEP (MD5_G, c, d, a, b, X[3], 0xf4d50d87, 14);
      MD5_STEP (MD5_G, b, c, d, a, X[8], 0x455a14ed, 20);
      MD5_STEP (MD5_G, a, b, c, d, X[13], 0xa9e3e905, 5);
      MD5_STEP (MD5_G, d, a, b, c, X[2], 0xfcefa3f8, 9);
      MD5_STEP (MD5_G, c, d, a, b, X[7], 0x676f02d9, 14);
      MD5_STEP (MD5_G, b, c, d, a, X[12], 0x8d2a4c8a, 20);

      /* Round 3.  */
      MD5_STEP (MD5_H, a, b, c, d, X[5], 0xfffa3942, 4);
      // Here the words are three apart, starting at 5: 5, 8, 11, 14, 1.
      MD5_STEP (MD5_H, d, a, b, c, X[8], 0x8771f681, 11);
      MD5_STEP (MD5_H, c, d, a, b, X[11], 0x6d9d6122, 16);
      MD5_STEP (MD5_H, b, c, d, a, X[14], 0xfde5380c, 23);
      MD5_STEP (MD5_H, a, b, c, d, X[1], 0xa4beea44, 4);
      MD5_STEP (MD5_H, d, a, b, c, X[4], 0x4bdecfa9, 11);
      MD5_STEP (MD5_H, c, d, a, b, X[7], 0xf6bb4b60, 16);
      MD5_STEP (MD5_H, b, c, d, a, X[10], 0xbebfbc70, 23);
      MD5_STEP (MD5_H, a, b, c, d, X[13], 0x289b7ec6, 4);
      MD5_STEP (MD5_H, d, a, b, c, X[0], 0xeaa127fa, 11);
      MD5_STEP (MD5_H, c, d, a, b, X[3], 0xd4ef3085, 16);
      MD5_STEP (MD5_H, b, c, d, a, X[6], 0x04881d05, 23);
      MD5_STEP (MD5_H, a, b, c, d, X[9], 0xd9d4d039, 4);
      MD5_STEP (MD5_H, d, a, b, c, X[12], 0xe6db99e5, 11);
      MD5_STEP (MD5_H, c, d, a, b, X[15], 0x1fa27cf8, 16);
      MD5_STEP (MD5_H, b, c, d, a, X[2], 0xc4ac5665, 23);

      /* Round 4.  */
      MD5_STEP (MD5_I, a, b, c, d, X[0], 0xf4292244, 6);
      // Here they are seven apart, starting at 0: 0, 7, 14, 5, 12.
      MD5_STEP (MD5_I, d, a, b, c, X[7], 0x432aff97, 10);
      MD5_STEP (MD5_I, c, d, a, b, X[14], 0xab9423a7, 15);
      MD5_STEP (MD5_I, b, c, d, a, X[5], 0xfc93a039, 21);
      MD5_STEP (MD5_I, a, b, c, d, X[12], 0x655b59c3, 6);
      MD5_STEP (MD5_I, d, a, b, c, X[3], 0x8f0ccc92, 10);
      MD5_STEP (MD5_I, c, d, a, b, X[10], 0xffeff47d, 15);
      MD5_STEP (MD5_I, b, c, d, a, X[1], 0x85845dd1, 21);
      MD5_STEP (MD5_I, a, b, c, d, X[8], 0x6fa87e4f, 6);
      MD5_STEP (MD5_I, d, a, b, c, X[15], 0xfe2ce6e0, 10);
      MD5_STEP (MD5_I, c, d, a, b, X[6], 0xa3014314, 15);
      MD5_STEP (MD5_I, b, c, d, a, X[13], 0x4e0811a1, 21);
      MD5_STEP (MD5_I, a, b, c, d, X[4], 0xf7537e82, 6);
      MD5_STEP (MD5_I, d, a, b, c, X[11], 0xbd3af235, 10);
      MD5_STEP (MD5_I, c, d, a, b, X[2], 0x2ad7d2bb, 15);
      MD5_STEP (MD5_I, b, c, d, a, X[9], 0xeb86d391, 21);

      A += a;
      B += b;
      C += c;
      D += d;
    }

  ctx->A = A;
  ctx->B = B;
  ctx->C = C;
  ctx->D = D;
}

void
md5_process_bytes (const void *buffer, size_t len, struct md5_ctx *ctx)
{
  const unsigned char *p = (const unsigned char *) buffer;

  /* Complete the bytes already waiting.  */
  if (ctx->buflen != 0)
    {
      size_t left_over = ctx->buflen;
      // Takes as much input as fits in the 128 bytes. With 50 waiting and 100 new, 78 are added,
      // both blocks are processed and the last 22 are handled further down.
      size_t add = 128 - left_over < len ? 128 - left_over : len;

      memcpy (&ctx->buffer[left_over], p, add);
      ctx->buflen += (md5_uint32) add;

      // Exactly 64 bytes are left waiting, so between calls buflen ranges from 0 to 64, and
      // md5_finish_ctx must cope with a full block.
      if (ctx->buflen > 64)
        {
          size_t whole = ctx->buflen & ~(size_t) 63;
          md5_process_block (ctx->buffer, whole, ctx);
          ctx->buflen &= 63;
          memmove (ctx->buffer, &ctx->buffer[whole], ctx->buflen);
        }

      p += add;
      len -= add;
    }

  /* Whole blocks straight from the caller's memory when it is aligned,
     else one block at a time through the buffer.  */
  if (len > 64)
    {
      if ((uintptr_t) p % alignof (md5_uint32) == 0)
        {
          // Rounds down to whole blocks: 200 bytes give 192 here and leave 8. The unaligned loop
          // instead stops with 1 to 64 bytes left; the digest is the same either way.
          size_t whole = len & ~(size_t) 63;
          md5_process_block (p, whole, ctx);
          p += whole;
          len &= 63;
        }
      else
        while (len > 64)
          {
            // Overwriting the buffer loses nothing, since the step above has emptied it whenever
            // input remains.
            memcpy (ctx->buffer, p, 64);
            md5_process_block (ctx->buffer, 64, ctx);
            p += 64;
            len -= 64;
          }
    }

  /* Keep the rest.  Any bytes still waiting here were consumed above
     together with all of the input, so the buffer is empty whenever
     bytes remain.  */
  if (len > 0)
    {
      memcpy (&ctx->buffer[ctx->buflen], p, len);
      ctx->buflen += (md5_uint32) len;
    }
}

// Bytes still waiting in the buffer are not reflected in the words written.
void *
md5_read_ctx (const struct md5_ctx *ctx, void *resbuf)
{
  unsigned char *r = (unsigned char *) resbuf;
  store_le32 (r, ctx->A);
  store_le32 (r + 4, ctx->B);
  store_le32 (r + 8, ctx->C);
  store_le32 (r + 12, ctx->D);
  return resbuf;
}

void *
md5_finish_ctx (struct md5_ctx *ctx, void *resbuf)
{
  md5_uint32 bytes = ctx->buflen;
  // Padding brings the data to 8 bytes short of a block end and is at least one byte. With 55
  // waiting, pad is 1 and one block results; with 56, pad is 64 and the two blocks fill the
  // 128-byte buffer.
  size_t pad = bytes < 56 ? 56 - bytes : 120 - bytes;
  unsigned char *buf = (unsigned char *) ctx->buffer;

  // The waiting bytes must be counted before the length is stored. The final md5_process_block
  // then adds the padded size to the total as well, so the context needs md5_init_ctx before
  // another message.
  add_total (ctx, bytes);
  memcpy (&buf[bytes], fillbuf, pad);

  /* The message length in bits, little-endian.  */
  store_le32 (&buf[bytes + pad], ctx->total[0] << 3);
  // The high word takes the three bits shifted out of the low one: 0x20000000 bytes give a low
  // word of 0 and a high word of 1.
  store_le32 (&buf[bytes + pad + 4],
              (ctx->total[1] << 3) | (ctx->total[0] >> 29));

  md5_process_block (buf, bytes + pad + 8, ctx);
  return md5_read_ctx (ctx, resbuf);
}

void *
md5_buffer (const char *buffer, size_t len, void *resblock)
{
  struct md5_ctx ctx;
  md5_init_ctx (&ctx);
  md5_process_bytes (buffer, len, &ctx);
  return md5_finish_ctx (&ctx, resblock);
}

int
md5_stream (FILE *stream, void *resblock)
{
  // A multiple of 64, so that a full block can go straight to md5_process_block.
  enum { block_size = 4096 };
  alignas (md5_uint32) char buffer[block_size];
  struct md5_ctx ctx;
  size_t sum;

  md5_init_ctx (&ctx);

  for (;;)
    {
      size_t n;
      sum = 0;

      /* Fill the block, repeating partial reads.  */
      do
        {
          n = fread (buffer + sum, 1, block_size - sum, stream);
          sum += n;
        }
      while (sum < block_size && n != 0);

      // A short read alone proves nothing; the inner loop goes on until fread returns 0, and only
      // then is an error told from the end of the stream.
      if (n == 0 && ferror (stream))
        return 1;
      if (sum < block_size)
        break;  /* end of the stream */

      // Bypassing the context's buffer keeps the byte order right only because nothing is waiting
      // there during this loop.
      md5_process_block (buffer, block_size, &ctx);
    }

  // The tail can have any length up to 4095, so it needs md5_process_bytes. A stream of exactly
  // 4096 bytes ends with a sum of 0 and skips this.
  if (sum > 0)
    md5_process_bytes (buffer, sum, &ctx);

  md5_finish_ctx (&ctx, resblock);
  return 0;
}
