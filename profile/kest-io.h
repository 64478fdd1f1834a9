/* Counter-file format and the word-level file layer.

   Counter data files (".ksda") and notes files are sequences of 32-bit
   words in the byte order of the machine that wrote them: a magic word,
   a version word and a stamp, then tagged records whose lengths count
   words.  This layer locks and opens such a file, reads and writes it in
   blocks of words with automatic byte-order correction, and keeps word
   positions.  It also holds the record-walk rules (tag depth, nesting,
   lookup in a record-kind table) that every reader of these files uses.

   The layer comes in two builds of the same source:
   - the read-write build (library `kestio'): a waiting write lock, the
     file created when absent, a fixed buffer of one 1024-word block plus
     one word of carry-over, rewrite and block writes;
   - the read-only build (library `kestio_ro', compiled with
     KEST_IO_READ_ONLY): a waiting read lock, a read-only open and a heap
     buffer that grows so that a whole string can be handed out in place.
   A program links exactly one of the two.  */

#ifndef QEL_KEST_IO_H
#define QEL_KEST_IO_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* ---- Units ---- */

/* One word of a file: tags, lengths and values.  */
typedef uint32_t kest_unsigned_t;
/* A position in a file, counted in words from its first word.  */
typedef uint32_t kest_position_t;
/* A counter value.  */
typedef int64_t kest_type;

/* ---- File framing ---- */

/* Magic words: the four characters packed with the first one in the most
   significant byte.  */
#define KEST_DATA_MAGIC ((kest_unsigned_t) 0x6b736461) /* "ksda" */
#define KEST_NOTE_MAGIC ((kest_unsigned_t) 0x6b736e6f) /* "ksno" */
/* The version word, "A95*" packed the same way.  */
#define KEST_VERSION ((kest_unsigned_t) 0x4139352a)

/* Size of one read or write block, in words.  */
#define KEST_BLOCK_SIZE 1024

/* ---- Record tags ---- */

#define KEST_TAG_FUNCTION ((kest_unsigned_t) 0x01000000)
#define KEST_TAG_FUNCTION_LENGTH 3
#define KEST_TAG_BLOCKS ((kest_unsigned_t) 0x01410000)
#define KEST_TAG_ARCS ((kest_unsigned_t) 0x01430000)
#define KEST_TAG_LINES ((kest_unsigned_t) 0x01450000)
#define KEST_TAG_COUNTER_BASE ((kest_unsigned_t) 0x01a10000)
#define KEST_TAG_OBJECT_SUMMARY ((kest_unsigned_t) 0xa1000000)
#define KEST_TAG_SUMMARY_LENGTH 2

/* Counter kinds; the number is the kind's index in every per-kind table
   and part of its COUNTERS tag.  */
enum
{
  KEST_COUNTER_ARCS,
  KEST_COUNTER_V_INTERVAL,
  KEST_COUNTER_V_POW2,
  KEST_COUNTER_V_SINGLE,
  KEST_COUNTER_V_INDIR,
  KEST_COUNTER_AVERAGE,
  KEST_COUNTER_IOR,
  KEST_TIME_PROFILER,
  KEST_COUNTER_ICALL_TOPNV,
  KEST_COUNTERS
};

/* The COUNTERS tag of kind KIND, and the kind of a COUNTERS tag.  */
#define KEST_TAG_FOR_COUNTER(KIND) \
  ((kest_unsigned_t) (KEST_TAG_COUNTER_BASE + ((kest_unsigned_t) (KIND) << 17)))
#define KEST_COUNTER_FOR_TAG(TAG) \
  ((unsigned) (((kest_unsigned_t) (TAG) - KEST_TAG_COUNTER_BASE) >> 17))
/* Whether TAG is taken as a COUNTERS tag: low 16 bits clear and a kind
   in range (a tag between two counter tags counts as the lower kind).  */
#define KEST_TAG_IS_COUNTER(TAG) \
  (((TAG) & 0xffff) == 0 && KEST_COUNTER_FOR_TAG (TAG) < KEST_COUNTERS)

/* Flag bits of an arc in a notes file's ARCS record.  */
#define KEST_ARC_ON_TREE 0x1
#define KEST_ARC_FAKE 0x2
#define KEST_ARC_FALLTHROUGH 0x4

/* ---- Profile summary ---- */

/* Only `runs' and the low 32 bits of `sum_max' are stored in a file; a
   summary read back has the high half of `sum_max' clear.  */
struct kest_summary
{
  kest_unsigned_t runs;  /* program runs merged into the file */
  kest_type sum_max;     /* sum over the runs of each run's largest arc counter */
};

/* ---- State of the layer ---- */

/* One instance, `kest_var', exists per program: one file is open at a
   time.  */
struct kest_var
{
  FILE *file;              /* the open file, or null */
  kest_position_t start;   /* file position of buffer[0] */
  uint32_t offset;         /* index in buffer of the next word to read or write */
  uint32_t length;         /* valid words in buffer while reading */
  uint32_t overread;       /* running count of words asked for past the end of
                              the data; 0xffffffff at open, so compare values */
  int error;               /* 0 none; 1 after a failed block write; negative
                              values mean counter overflow */
  int mode;                /* 0 closed, 1 reading, -1 writing */
  int endian;              /* 1 when every word read must be byte-swapped */
#ifdef KEST_IO_READ_ONLY
  size_t alloc;            /* words allocated for buffer */
  kest_unsigned_t *buffer; /* grown on demand, owned by the layer */
#else
  kest_unsigned_t buffer[KEST_BLOCK_SIZE + 1]; /* one block plus carry-over */
#endif
};

extern struct kest_var kest_var;

/* ---- Operations of both builds ---- */

/* Open NAME and take a waiting whole-file lock: the read-write build
   opens for reading and writing, creating a missing file (mode 0666 less
   the umask) under a write lock; the read-only build opens for reading
   under a read lock.  Returns 1 when open, 0 on failure (nothing is left
   open).  */
extern int kest_open (const char *name);

/* Write pending words, close the file (releasing the lock) and return the
   error state (0 when all went well).  */
extern int kest_close (void);

/* Compare a magic word as read with EXPECTED: 1 equal, -1 equal once its
   bytes are reversed (and `kest_var.endian' is set), 0 otherwise.  */
extern int kest_magic (kest_unsigned_t magic, kest_unsigned_t expected);

/* Return a pointer to the next N words inside the buffer, valid until the
   next read, or null on a short read (the data end before N words).  The
   words are as stored in the file: not byte-swapped.  The read-write
   build serves requests of at most KEST_BLOCK_SIZE words (its callers ask
   for at most two); the read-only build serves any size that the file
   holds.  A short read leaves no words buffered, so every later read of
   the same file is short too.  */
extern const kest_unsigned_t *kest_read_words (uint32_t n);

/* The next word, byte-swapped as needed; 0 on a short read.  */
extern kest_unsigned_t kest_read_unsigned (void);

/* The next two words as one counter, low half first, each half swapped
   on its own as needed; 0 on a short read.  */
extern kest_type kest_read_counter (void);

/* Fill SUMMARY from the next two words (runs, low half of sum_max).  */
extern void kest_read_summary (struct kest_summary *summary);

/* The position of the next word to read or write.  */
extern kest_position_t kest_position (void);

/* The error state, or 1 when no file is open.  */
extern int kest_is_error (void);

/* Make BASE + LENGTH the read position.  The sum is taken in 64 bits: a
   target past the end of the file (or beyond the positions a file can
   have) reads as the end of the data.  */
extern void kest_sync (kest_position_t base, kest_unsigned_t length);

/* A new string holding PATH with every "/" replaced by "#" and every
   component that is exactly ".." by "^"; the caller frees it.  The
   read-write build allocates with malloc (null when that fails), the
   read-only build through xmalloc.  */
extern char *mangle_path (const char *path);

#ifdef KEST_IO_READ_ONLY
/* ---- Read-only build only ---- */

/* The characters of the next string (a size word, then that many words
   ending with a zero byte), or null for an absent string (size 0) or a
   short read.  The characters are normally used in place and stay valid
   until the next read; a string whose words hold no zero byte is handed
   out as a terminated copy of exactly its words.  */
extern const char *kest_read_string (void);

#else
/* ---- Read-write build only ---- */

/* Whether the LENGTH words from the read position lie within the open
   file, so that a record length can be checked before anything is
   allocated for it.  The file's size is taken once per open, at the first
   check that the buffered words do not settle.  */
extern int kest_within_file (kest_unsigned_t length);

/* The number of words from the read position to the end of the open file
   (0 when none is open or the position is at or past its end).  */
extern kest_unsigned_t kest_words_left (void);

/* Write pending words, then position the file at word POSITION (64-bit
   byte offset).  */
extern void kest_seek (kest_position_t position);

/* Switch the open file to writing from its first word.  The file is not
   truncated: words behind the new end stay.  */
extern void kest_rewrite (void);

extern void kest_write_unsigned (kest_unsigned_t value);
/* Write the low 32 bits, then the high 32 bits.  */
extern void kest_write_counter (kest_type value);
extern void kest_write_tag_length (kest_unsigned_t tag, kest_unsigned_t length);
/* Write TAG, length 2, runs and the low 32 bits of sum_max.  */
extern void kest_write_summary (kest_unsigned_t tag,
                                const struct kest_summary *summary);
#endif

/* ---- Record walk rules ----

   Readers walk a file's records with these rules: each tag has a depth
   (FUNCTION and OBJECT_SUMMARY 1, COUNTERS, BLOCKS, ARCS and LINES 2);
   a record deeper than the one before it must lie one level below the
   last tag kept at that depth; the tag selects a row of the program's
   record-kind table.  */

/* Handler of one record kind.  It receives the file name, the tag, the
   record's length in words and its depth; a handler that has no use for
   some of them ignores them.  It reads the payload through the layer.  */
typedef void (*tag_proc_fn) (const char *filename, kest_unsigned_t tag,
                             kest_unsigned_t length, unsigned depth);

/* One row of a record-kind table.  */
struct tag_format
{
  kest_unsigned_t tag;
  const char *name;
  tag_proc_fn proc;  /* null: the payload is left unread */
};

/* Rows of every record-kind table, in this order; the table ends with a
   row whose name is null.  */
enum
{
  KEST_ROW_NOP,
  KEST_ROW_UNKNOWN,
  KEST_ROW_COUNTERS,
  KEST_ROW_FUNCTION,
  KEST_ROW_BLOCKS,
  KEST_ROW_ARCS,
  KEST_ROW_LINES,
  KEST_ROW_OBJECT_SUMMARY,
  KEST_ROW_END
};

/* Depth of TAG, 1 to 4.  Sets *INVALID (when not null) to whether the
   tag is invalid: its lowest set bit is not bit 0, 8, 16 or 24, in which
   case the depth is the one reached before the check failed.  */
extern unsigned kest_tag_depth (kest_unsigned_t tag, int *invalid);

/* Nesting state of one walk: the last tag seen at each depth and the
   depth of the previous record.  Reset it for every file.  */
struct kest_walk
{
  kest_unsigned_t tags[4];
  unsigned prev_depth;
};

extern void kest_walk_reset (struct kest_walk *walk);

/* Check the nesting of TAG, of depth DEPTH, against the previous record,
   then keep it as the last tag at its depth.  Returns 1 when correctly
   nested (or when no check applies), 0 when incorrectly nested.  */
extern int kest_walk_nested (struct kest_walk *walk, kest_unsigned_t tag,
                             unsigned depth);

/* The row of TABLE (rows as above) that TAG selects: the first row from
   UNKNOWN on whose tag equals TAG; else the COUNTERS row for a counter tag;
   else the UNKNOWN row.  */
extern const struct tag_format *kest_tag_lookup (const struct tag_format *table,
                                                 kest_unsigned_t tag);

#endif /* QEL_KEST_IO_H */
