/* Counter-file layer: locking, opening, block-wise word reading and
   writing with byte-order correction, positions, and the record-walk
   rules.  Compiled twice: as is for the read-write build, and with
   KEST_IO_READ_ONLY for the read-only build.  */

#include "kest-io.h"

#include "libquarn.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

struct kest_var kest_var;

#ifdef KEST_IO_READ_ONLY
/* Terminated copy of the last string read whose words hold no zero byte.  */
static char *kest_string_copy;
#else
/* Size of the open file in words, taken at the first bound check after
   the open; -1 until then.  */
static int64_t kest_file_words = -1;
#endif

/* Positions are 32-bit word counts; anything beyond is past every file
   that this layer can address.  */
static const uint64_t kest_max_position = 0xffffffffu;

static inline kest_unsigned_t
kest_swap (kest_unsigned_t w)
{
  return __builtin_bswap32 (w);
}

static inline kest_unsigned_t
kest_correct (kest_unsigned_t w)
{
  return kest_var.endian ? kest_swap (w) : w;
}

/* Reset the reading and writing state for a newly opened file.  */
static void
kest_reset_state (void)
{
  kest_var.start = 0;
  kest_var.offset = 0;
  kest_var.length = 0;
  kest_var.overread = 0xffffffffu;
  kest_var.error = 0;
  kest_var.endian = 0;
#ifndef KEST_IO_READ_ONLY
  kest_file_words = -1;
#endif
}

/* Take a whole-file lock of TYPE on FD, waiting for it.  An interrupted
   wait is repeated; any other failure leaves the file unlocked.  */
static void
kest_lock (int fd, short type)
{
  struct flock lock;
  memset (&lock, 0, sizeof lock);
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0; /* to the end, whatever the file grows to */
  lock.l_pid = getpid ();
  while (fcntl (fd, F_SETLKW, &lock) && errno == EINTR)
    continue;
}

/* Position the stream at word TARGET and make that the buffer's start.
   A target that no 32-bit position can name, or that the stream cannot
   reach, leaves the stream at its end, so that the next read is short.  */
static void
kest_position_stream (uint64_t target)
{
  kest_var.offset = 0;
  kest_var.length = 0;
  if (target > kest_max_position
      || fseeko (kest_var.file, (off_t) (target * 4), SEEK_SET) != 0)
    {
      fseeko (kest_var.file, 0, SEEK_END);
      off_t end = ftello (kest_var.file);
      uint64_t words = end > 0 ? (uint64_t) end / 4 : 0;
      kest_var.start = (kest_position_t) (words > kest_max_position
                                          ? kest_max_position : words);
      return;
    }
  kest_var.start = (kest_position_t) target;
}

int
kest_open (const char *name)
{
  kest_reset_state ();
#ifdef KEST_IO_READ_ONLY
  int fd = open (name, O_RDONLY);
  if (fd < 0)
    return 0;
  kest_lock (fd, F_RDLCK);
  kest_var.file = fdopen_unlocked (fd, "rb");
#else
  /* Only regular files are counter files here.  Anything else at the
     name (a FIFO, a device) is refused before any read could block on it,
     so the open itself must not block either.  */
  int fd = open (name, O_RDWR | O_CREAT | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0)
    return 0;
  struct stat st;
  if (fstat (fd, &st) != 0 || !S_ISREG (st.st_mode))
    {
      close (fd);
      return 0;
    }
  int fl = fcntl (fd, F_GETFL);
  if (fl != -1)
    fcntl (fd, F_SETFL, fl & ~O_NONBLOCK);
  kest_lock (fd, F_WRLCK);
  kest_var.file = fdopen_unlocked (fd, "r+b");
#endif
  if (!kest_var.file)
    {
      close (fd);
      return 0;
    }
  kest_var.mode = 1;
  /* The layer does its own buffering in whole blocks.  */
  setvbuf (kest_var.file, NULL, _IONBF, 0);
  return 1;
}

#ifndef KEST_IO_READ_ONLY
/* Write the first N buffered words with one write call.  A short write
   sets the error state; writing goes on.  */
static void
kest_write_block (uint32_t n)
{
  if (fwrite (kest_var.buffer, sizeof (kest_unsigned_t), n, kest_var.file) != n)
    kest_var.error = 1;
  kest_var.start += n;
  kest_var.offset -= n;
}

/* Reserve N (at most 2) words in the buffer and return them.  */
static kest_unsigned_t *
kest_write_words (uint32_t n)
{
  if (kest_var.offset >= KEST_BLOCK_SIZE)
    {
      kest_write_block (KEST_BLOCK_SIZE);
      if (kest_var.offset)
        kest_var.buffer[0] = kest_var.buffer[KEST_BLOCK_SIZE];
    }
  kest_unsigned_t *result = &kest_var.buffer[kest_var.offset];
  kest_var.offset += n;
  return result;
}
#endif

int
kest_close (void)
{
  if (kest_var.file)
    {
#ifndef KEST_IO_READ_ONLY
      if (kest_var.mode < 0 && kest_var.offset)
        kest_write_block (kest_var.offset);
#endif
      fclose (kest_var.file);
      kest_var.file = NULL;
      kest_var.length = 0;
    }
#ifdef KEST_IO_READ_ONLY
  free (kest_var.buffer);
  kest_var.buffer = NULL;
  kest_var.alloc = 0;
  free (kest_string_copy);
  kest_string_copy = NULL;
#endif
  kest_var.mode = 0;
  return kest_var.error;
}

int
kest_magic (kest_unsigned_t magic, kest_unsigned_t expected)
{
  if (magic == expected)
    return 1;
  if (kest_swap (magic) == expected)
    {
      kest_var.endian = 1;
      return -1;
    }
  return 0;
}

#ifdef KEST_IO_READ_ONLY
/* Double the buffer (two blocks at first).  The buffer grows only when
   fewer than a block of free words remain behind words that were actually
   read, so its size stays within twice the data read plus two blocks,
   whatever size a request names: a request for more words than the file
   holds ends as a short read long before the buffer could outgrow the
   file.  */
static void
kest_ro_grow (void)
{
  size_t size = kest_var.alloc ? kest_var.alloc * 2 : KEST_BLOCK_SIZE * 2;
  kest_var.buffer = (kest_unsigned_t *) xrealloc (kest_var.buffer,
                                                   size * sizeof (kest_unsigned_t));
  kest_var.alloc = size;
}

/* Read words behind the LENGTH pending ones at the front of the buffer
   until N words are there or the data end, growing the buffer as
   needed.  Each pass reads into all the room there is.  */
static void
kest_fill_buffer (uint32_t n)
{
  while (kest_var.length < n)
    {
      if (kest_var.alloc - kest_var.length < KEST_BLOCK_SIZE)
        kest_ro_grow ();
      size_t room = kest_var.alloc - kest_var.length;
      size_t got = fread (kest_var.buffer + kest_var.length,
                          sizeof (kest_unsigned_t), room, kest_var.file);
      kest_var.length += (uint32_t) got;
      if (got < room)
        break;
    }
}

const char *
kest_read_string (void)
{
  kest_unsigned_t size = kest_read_unsigned ();
  if (!size)
    return NULL;
  const kest_unsigned_t *words = kest_read_words (size);
  if (!words)
    return NULL;
  size_t bytes = (size_t) size * sizeof (kest_unsigned_t);
  if (memchr (words, 0, bytes))
    return (const char *) words;
  free (kest_string_copy);
  kest_string_copy = (char *) xmemdup (words, bytes, bytes + 1);
  return kest_string_copy;
}

#else /* read-write build */

/* Read one block behind the LENGTH pending words (normally one at most)
   at the front of the buffer, never past the buffer's end.  A request for
   more words than the buffer holds ends the data here, as any short read
   does.  */
static void
kest_fill_buffer (uint32_t n)
{
  if (n > KEST_BLOCK_SIZE)
    {
      fseeko (kest_var.file, 0, SEEK_END);
      return;
    }
  size_t room = KEST_BLOCK_SIZE + 1 - kest_var.length;
  if (room > KEST_BLOCK_SIZE)
    room = KEST_BLOCK_SIZE;
  kest_var.length += (uint32_t) fread (kest_var.buffer + kest_var.length,
                                       sizeof (kest_unsigned_t), room,
                                       kest_var.file);
}

#endif

const kest_unsigned_t *
kest_read_words (uint32_t n)
{
  if (kest_var.mode <= 0)
    return NULL;

  uint32_t excess = kest_var.length - kest_var.offset;
  if (excess < n)
    {
      /* Move the pending words to the front, then read behind them.  */
      kest_var.start += kest_var.offset;
      if (excess)
        memmove (kest_var.buffer, kest_var.buffer + kest_var.offset,
                 excess * sizeof (kest_unsigned_t));
      kest_var.offset = 0;
      kest_var.length = excess;
      kest_fill_buffer (n);
      if (kest_var.length < n)
        {
          kest_var.overread += n - kest_var.length;
          kest_var.length = 0;
          return NULL;
        }
    }

  const kest_unsigned_t *result = &kest_var.buffer[kest_var.offset];
  kest_var.offset += n;
  return result;
}

kest_unsigned_t
kest_read_unsigned (void)
{
  const kest_unsigned_t *w = kest_read_words (1);
  return w ? kest_correct (w[0]) : 0;
}

kest_type
kest_read_counter (void)
{
  const kest_unsigned_t *w = kest_read_words (2);
  if (!w)
    return 0;
  uint64_t low = kest_correct (w[0]);
  uint64_t high = kest_correct (w[1]);
  return (kest_type) ((high << 32) | low);
}

void
kest_read_summary (struct kest_summary *summary)
{
  summary->runs = kest_read_unsigned ();
  summary->sum_max = (kest_type) kest_read_unsigned ();
}

kest_position_t
kest_position (void)
{
  return kest_var.start + kest_var.offset;
}

int
kest_is_error (void)
{
  return kest_var.file ? kest_var.error : 1;
}

void
kest_sync (kest_position_t base, kest_unsigned_t length)
{
  uint64_t target = (uint64_t) base + length;
  if (target >= kest_var.start && target - kest_var.start <= kest_var.length)
    kest_var.offset = (uint32_t) (target - kest_var.start);
  else
    kest_position_stream (target);
}

#ifndef KEST_IO_READ_ONLY

/* The size of the open file in words, taken once per open.  */
static int64_t
kest_file_size_words (void)
{
  if (kest_file_words < 0)
    {
      struct stat st;
      kest_file_words = 0;
      if (fstat (fileno (kest_var.file), &st) == 0 && st.st_size > 0)
        kest_file_words = st.st_size / 4;
    }
  return kest_file_words;
}

int
kest_within_file (kest_unsigned_t length)
{
  /* Words already buffered need no look at the file.  */
  if (kest_var.mode > 0 && kest_var.length >= kest_var.offset
      && length <= kest_var.length - kest_var.offset)
    return 1;
  if (!kest_var.file)
    return 0;

  return (int64_t) kest_position () + (int64_t) length
         <= kest_file_size_words ();
}

kest_unsigned_t
kest_words_left (void)
{
  if (!kest_var.file)
    return 0;
  int64_t left = kest_file_size_words () - (int64_t) kest_position ();
  if (left <= 0)
    return 0;
  return left > (int64_t) kest_max_position ? (kest_unsigned_t) kest_max_position
                                            : (kest_unsigned_t) left;
}

void
kest_seek (kest_position_t position)
{
  /* Only words being written are pending; while reading, the buffer
     holds words of the file and is simply dropped.  */
  if (kest_var.mode < 0 && kest_var.offset)
    kest_write_block (kest_var.offset);
  kest_position_stream (position);
}

void
kest_rewrite (void)
{
  kest_var.mode = -1;
  kest_var.start = 0;
  kest_var.offset = 0;
  fseeko (kest_var.file, 0, SEEK_SET);
}

void
kest_write_unsigned (kest_unsigned_t value)
{
  kest_unsigned_t *w = kest_write_words (1);
  w[0] = value;
}

void
kest_write_counter (kest_type value)
{
  kest_unsigned_t *w = kest_write_words (2);
  w[0] = (kest_unsigned_t) value;
  w[1] = (kest_unsigned_t) ((uint64_t) value >> 32);
}

void
kest_write_tag_length (kest_unsigned_t tag, kest_unsigned_t length)
{
  kest_unsigned_t *w = kest_write_words (2);
  w[0] = tag;
  w[1] = length;
}

void
kest_write_summary (kest_unsigned_t tag, const struct kest_summary *summary)
{
  kest_write_tag_length (tag, KEST_TAG_SUMMARY_LENGTH);
  kest_write_unsigned (summary->runs);
  kest_write_unsigned ((kest_unsigned_t) summary->sum_max);
}

#endif

char *
mangle_path (const char *path)
{
  /* Each byte yields at most one byte.  */
  size_t len = strlen (path);
#ifdef KEST_IO_READ_ONLY
  char *result = (char *) xmalloc (len + 1);
#else
  char *result = (char *) malloc (len + 1);
  if (!result)
    return NULL;
#endif
  char *out = result;
  const char *p = path;
  for (;;)
    {
      const char *end = strchr (p, '/');
      size_t n = end ? (size_t) (end - p) : strlen (p);
      if (n == 2 && p[0] == '.' && p[1] == '.')
        *out++ = '^';
      else
        {
          memcpy (out, p, n);
          out += n;
        }
      if (!end)
        break;
      *out++ = '#';
      p = end + 1;
    }
  *out = '\0';
  return result;
}

/* ---- Record walk rules ---- */

/* The ones from bit 0 up to the lowest set bit of X.  */
static inline kest_unsigned_t
kest_low_mask (kest_unsigned_t x)
{
  return x ^ (x - 1);
}

unsigned
kest_tag_depth (kest_unsigned_t tag, int *invalid)
{
  kest_unsigned_t mask = kest_low_mask (tag) >> 1;
  unsigned depth = 4;
  int bad = 0;
  while (mask)
    {
      if ((mask & 0xff) != 0xff)
        {
          bad = 1;
          break;
        }
      depth--;
      mask >>= 8;
    }
  if (invalid)
    *invalid = bad;
  return depth;
}

void
kest_walk_reset (struct kest_walk *walk)
{
  memset (walk, 0, sizeof *walk);
}

int
kest_walk_nested (struct kest_walk *walk, kest_unsigned_t tag, unsigned depth)
{
  int nested = 1;
  if (depth < 1)
    depth = 1;
  if (depth > 4)
    depth = 4;
  unsigned prev = walk->prev_depth;
  if (prev && prev < depth)
    {
      kest_unsigned_t parent = walk->tags[prev - 1];
      kest_unsigned_t parent_mask = kest_low_mask (parent);
      if ((parent_mask >> 8) != kest_low_mask (tag)
          || ((tag ^ parent) & ~parent_mask) != 0)
        nested = 0;
    }
  walk->tags[depth - 1] = tag;
  walk->prev_depth = depth;
  return nested;
}

const struct tag_format *
kest_tag_lookup (const struct tag_format *table, kest_unsigned_t tag)
{
  for (const struct tag_format *row = &table[KEST_ROW_UNKNOWN]; row->name; row++)
    if (row->tag == tag)
      return row;
  if (KEST_TAG_IS_COUNTER (tag))
    return &table[KEST_ROW_COUNTERS];
  return &table[KEST_ROW_UNKNOWN];
}
