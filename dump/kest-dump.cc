/* kest-dump: the walk over the records of one counter data file or notes
   file and the printers of the record kinds.

   For each file: a header (kind, magic, version, byte order, stamp, and
   for notes files the compilation directory), then one line per record
   with its tag, its length, its name and a one-line summary; with "-l"
   the full contents and a check of each record's size, with "-p" word
   positions.  Findings and complaints about a file's contents go to
   standard output.  The program's command line is in kest-dump-main.cc.  */

#include "kest-dump.h"
#include "kest-io.h"

#include <inttypes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef KEST_IO_READ_ONLY
#error "kest-dump reads through the read-only build of the counter-file layer"
#endif

static void tag_function (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);
static void tag_blocks (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);
static void tag_arcs (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);
static void tag_lines (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);
static void tag_counters (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);
static void tag_summary (const char *, kest_unsigned_t, kest_unsigned_t, unsigned);

int flag_dump_contents = 0;
int flag_dump_positions = 0;

static const struct tag_format tag_table[] = {
  {0, "NOP", NULL},
  {0, "UNKNOWN", NULL},
  {0, "COUNTERS", tag_counters},
  {KEST_TAG_FUNCTION, "FUNCTION", tag_function},
  {KEST_TAG_BLOCKS, "BLOCKS", tag_blocks},
  {KEST_TAG_ARCS, "ARCS", tag_arcs},
  {KEST_TAG_LINES, "LINES", tag_lines},
  {KEST_TAG_OBJECT_SUMMARY, "OBJECT_SUMMARY", tag_summary},
  {0, NULL, NULL}
};

static const char *const counter_names[KEST_COUNTERS] = {
  "arcs", "interval", "pow2", "single", "indirect_call", "average", "ior",
  "time_profiler", "indirect_call_topn"
};

/* ---- Output ----

   The contents of a large counter file are printed a number at a time;
   these helpers keep that path free of format parsing (stdout is
   unlocked, so each call is a cheap store into its buffer).  */

static inline void
put_text (const char *s, size_t n)
{
  fwrite (s, 1, n, stdout);
}

static inline void
put_string (const char *s)
{
  fputs (s, stdout);
}

/* Print V in decimal, like "%ld".  */
static void
put_signed (int64_t v)
{
  char buf[24];
  char *end = buf + sizeof buf;
  char *p = end;
  uint64_t u = v < 0 ? 0 - (uint64_t) v : (uint64_t) v;
  do
    {
      *--p = (char) ('0' + u % 10);
      u /= 10;
    }
  while (u);
  if (v < 0)
    *--p = '-';
  put_text (p, (size_t) (end - p));
}

/* Start of every record line and contents line: the file name, with
   "-p" the word position, then two blanks per depth (at most four).  */
static void
print_prefix (const char *filename, unsigned depth, kest_position_t position)
{
  put_string (filename);
  putchar (':');
  if (flag_dump_positions)
    printf ("%5lu:", (unsigned long) position);
  static const char blanks[] = "    ";
  unsigned n = 2 * depth;
  put_text (blanks, n < 4 ? n : 4);
}

/* Start a contents line of a record: newline, prefix at POSITION, then
   the caller prints its heading.  */
static void
contents_line (const char *filename, unsigned depth, kest_position_t position)
{
  putchar ('\n');
  print_prefix (filename, depth, position);
}

/* Start a contents line of an ARCS or LINES record with its block
   heading.  */
static void
block_line (const char *filename, unsigned depth, kest_position_t position,
            kest_unsigned_t block)
{
  contents_line (filename, depth, position);
  printf ("              block %u:", block);
}

/* The four characters packed in W, most significant byte first.  */
static void
word_chars (kest_unsigned_t w, char out[5])
{
  out[0] = (char) (w >> 24);
  out[1] = (char) (w >> 16);
  out[2] = (char) (w >> 8);
  out[3] = (char) w;
  out[4] = '\0';
}

/* Whether the data ended during the reads since OVERREAD was taken.  */
static inline bool
data_ended (kest_unsigned_t overread)
{
  return kest_var.overread != overread;
}

/* ---- Record printers ---- */

static void
tag_function (const char *, kest_unsigned_t, kest_unsigned_t length, unsigned)
{
  if (!length)
    {
      printf (" placeholder");
      return;
    }

  kest_position_t base = kest_position ();
  printf (" ident=%u", kest_read_unsigned ());
  printf (", lineno_checksum=0x%08x", kest_read_unsigned ());
  printf (", cfg_checksum=0x%08x", kest_read_unsigned ());

  if ((kest_position_t) (kest_position () - base) < length)
    {
      /* Strings live in the layer's buffer only until the next read:
         print each one before reading on.  */
      const char *name = kest_read_string ();
      printf (", `%s'", name ? name : "NULL");
      kest_unsigned_t artificial = kest_read_unsigned ();
      const char *source = kest_read_string ();
      printf (" %s", source ? source : "NULL");
      unsigned line_start = kest_read_unsigned ();
      unsigned column_start = kest_read_unsigned ();
      unsigned line_end = kest_read_unsigned ();
      unsigned column_end = kest_read_unsigned ();
      printf (":%u:%u-%u:%u", line_start, column_start, line_end, column_end);
      if (artificial)
        printf (", artificial");
    }
}

static void
tag_blocks (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
  printf (" %u blocks", kest_read_unsigned ());
}

static void
tag_arcs (const char *filename, kest_unsigned_t, kest_unsigned_t length,
          unsigned depth)
{
  unsigned n_arcs = length ? (length - 1) / 2 : 0;
  printf (" %u arcs", n_arcs);
  if (!flag_dump_contents)
    return;

  kest_unsigned_t block = kest_read_unsigned ();
  for (unsigned ix = 0; ix != n_arcs; ix++)
    {
      kest_position_t position = kest_position ();
      kest_unsigned_t overread = kest_var.overread;
      kest_unsigned_t dst = kest_read_unsigned ();
      kest_unsigned_t flags = kest_read_unsigned ();
      if (data_ended (overread))
        break;

      if (!(ix & 3))
        block_line (filename, depth, position, block);
      printf (" %u:%04x", dst, flags);

      char sep = '(';
      if (flags & KEST_ARC_ON_TREE)
        {
          printf ("%ctree", sep);
          sep = ',';
        }
      if (flags & KEST_ARC_FAKE)
        {
          printf ("%cfake", sep);
          sep = ',';
        }
      if (flags & KEST_ARC_FALLTHROUGH)
        {
          printf ("%cfall", sep);
          sep = ',';
        }
      /* Close only a list that was opened.  */
      if (sep != '(')
        putchar (')');
    }
}

static void
tag_lines (const char *filename, kest_unsigned_t, kest_unsigned_t,
           unsigned depth)
{
  if (!flag_dump_contents)
    return;

  kest_unsigned_t block = kest_read_unsigned ();
  const char *sep = NULL; /* null until a contents line is started */
  for (;;)
    {
      kest_position_t position = kest_position ();
      kest_unsigned_t overread = kest_var.overread;
      kest_unsigned_t lineno = kest_read_unsigned ();
      if (data_ended (overread))
        break;

      if (lineno)
        {
          if (!sep)
            {
              block_line (filename, depth, position, block);
              sep = "";
            }
          printf ("%s%u", sep, lineno);
          sep = ", ";
        }
      else
        {
          const char *file = kest_read_string ();
          if (!file)
            break;
          block_line (filename, depth, position, block);
          printf ("%s`%s'", "", file);
          sep = ":";
        }
    }
}

static void
tag_counters (const char *filename, kest_unsigned_t tag, kest_unsigned_t length,
              unsigned depth)
{
  unsigned kind = KEST_COUNTER_FOR_TAG (tag);
  unsigned n_counts = length / 2;
  printf (" %s %u counts",
          kind < KEST_COUNTERS ? counter_names[kind] : "UNKNOWN", n_counts);
  if (!flag_dump_contents || length < 2)
    return;

  for (unsigned ix = 0; ix != n_counts; ix++)
    {
      kest_position_t position = kest_position ();
      kest_unsigned_t overread = kest_var.overread;
      kest_type count = kest_read_counter ();
      if (data_ended (overread))
        break;

      if (!(ix & 7))
        {
          contents_line (filename, depth, position);
          printf ("              %2d: ", (int) ix);
        }
      put_signed (count);
      putchar (' ');
    }
}

static void
tag_summary (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
  struct kest_summary summary;
  kest_read_summary (&summary);
  printf (" runs=%d, sum_max=%" PRId64, (int) summary.runs, summary.sum_max);
}

/* ---- Files ---- */

int
dump_kest_file (const char *filename)
{
  if (!kest_open (filename))
    {
      fprintf (stderr, "%s:cannot open\n", filename);
      return 1;
    }

  /* The magic word is read before the byte order is known.  */
  kest_unsigned_t magic = kest_read_unsigned ();
  const char *type;
  if (kest_magic (magic, KEST_DATA_MAGIC))
    type = "data";
  else if (kest_magic (magic, KEST_NOTE_MAGIC))
    type = "note";
  else
    {
      printf ("%s:not a kest file\n", filename);
      kest_close ();
      return 1;
    }
  int is_data = type[0] == 'd';

  kest_unsigned_t version = kest_read_unsigned ();
  char m[5], v[5];
  word_chars (magic, m);
  word_chars (version, v);
  printf ("%s:%s:magic `%.4s':version `%.4s'%s\n", filename, type, m, v,
          kest_var.endian ? " (swapped endianness)" : "");
  if (version != KEST_VERSION)
    {
      char e[5];
      word_chars (KEST_VERSION, e);
      printf ("%s:warning:current version is `%.4s'\n", filename, e);
    }

  kest_unsigned_t stamp = kest_read_unsigned ();
  printf ("%s:stamp %lu\n", filename, (unsigned long) stamp);

  if (!is_data)
    {
      const char *cwd = kest_read_string ();
      printf ("%s:cwd: %s\n", filename, cwd ? cwd : "NULL");
      if (!kest_read_unsigned ())
        printf ("%s: has_unexecuted_block is not supported\n", filename);
    }

  int failed = 0;
  struct kest_walk walk;
  kest_walk_reset (&walk);
  for (;;)
    {
      kest_position_t tag_position = kest_position ();
      kest_unsigned_t tag = kest_read_unsigned ();
      if (!tag)
        break;
      kest_unsigned_t length = kest_read_unsigned ();
      kest_position_t base = kest_position ();

      int invalid;
      unsigned depth = kest_tag_depth (tag, &invalid);
      if (invalid)
        printf ("%s:tag `%08x' is invalid\n", filename, tag);
      if (!kest_walk_nested (&walk, tag, depth))
        printf ("%s:tag `%08x' is incorrectly nested\n", filename, tag);
      const struct tag_format *format = kest_tag_lookup (tag_table, tag);

      print_prefix (filename, depth, tag_position);
      printf ("%08x:%4u:%s", tag, length, format->name);
      if (format->proc)
        format->proc (filename, tag, length, depth);
      putchar ('\n');

      if (flag_dump_contents && format->proc)
        {
          /* Positions never move back within one record, so the
             difference is the number of words the printer read.  */
          kest_unsigned_t actual = kest_position () - base;
          if (actual > length)
            printf ("%s:record size mismatch %lu bytes overread\n", filename,
                    (unsigned long) (actual - length));
          else if (actual < length)
            printf ("%s:record size mismatch %lu bytes unread\n", filename,
                    (unsigned long) (length - actual));
        }

      kest_sync (base, length);
      if (kest_var.error)
        {
          printf (kest_var.error < 0 ? "%s:counter overflow at %lu\n"
                                     : "%s:read error at %lu\n",
                  filename, (unsigned long) kest_position ());
          failed = 1;
          break;
        }
    }
  kest_close ();
  return failed;
}
