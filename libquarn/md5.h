/* The MD5 message digest (RFC 1321), computed incrementally over a context
   or in one call over a memory block or a stream.  Digests are 16 bytes;
   result areas need no particular alignment.  */

#ifndef QEL_LIBQUARN_MD5_H
#define QEL_LIBQUARN_MD5_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

typedef uint32_t md5_uint32;

struct md5_ctx
{
  /* The running digest words.  */
  md5_uint32 A;
  md5_uint32 B;
  md5_uint32 C;
  md5_uint32 D;

  /* Bytes processed so far: total[0] the low word, total[1] the high.  */
  md5_uint32 total[2];

  /* Bytes waiting in BUFFER.  */
  md5_uint32 buflen;
  /* Input not yet processed: up to two blocks while finishing.  */
  alignas (md5_uint32) char buffer[128];
};

/* Sets the start words and clears the counts.  */
extern void md5_init_ctx (struct md5_ctx *ctx);

/* Runs the compression function over LEN bytes at BUFFER; LEN must be a
   multiple of 64.  */
extern void md5_process_block (const void *buffer, size_t len,
                               struct md5_ctx *ctx);

/* Adds LEN bytes at BUFFER (any length, any alignment).  */
extern void md5_process_bytes (const void *buffer, size_t len,
                               struct md5_ctx *ctx);

/* Pads, processes the rest and writes the 16-byte digest to RESBUF, which
   is returned.  */
extern void *md5_finish_ctx (struct md5_ctx *ctx, void *resbuf);

/* Writes the current digest words to RESBUF (16 bytes) without finishing;
   returns RESBUF.  */
extern void *md5_read_ctx (const struct md5_ctx *ctx, void *resbuf);

/* The digest of LEN bytes at BUFFER, written to RESBLOCK, which is
   returned.  */
extern void *md5_buffer (const char *buffer, size_t len, void *resblock);

/* The digest of the rest of STREAM, written to RESBLOCK.  Returns 0, or 1
   on a read error (RESBLOCK is then not written).  */
extern int md5_stream (FILE *stream, void *resblock);

#endif /* QEL_LIBQUARN_MD5_H */
