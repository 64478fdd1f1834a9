/* The in-memory side of kest-tool: reading a tree of counter data files
   into a list of object profiles, the value source of the merge routines,
   merging of objects and of whole profiles, scaling and normalisation,
   and the overlap report.  */

#include <ftw.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "libkest.h"
#include "libquarn.h"
#include "obstack.h"
#include "diagnostic.h"
#include "diagnostic-core.h"
#include "input.h"
#include "memory-block.h"

/* ---- Engine state ---- */

/* Verbose output of the reader, the scaler and the normaliser.  */
static int verbose;

void
kest_set_verbose (void)
{
  verbose = 1;
}

/* Saturating float-to-counter conversion.  */

kest_type
kest_float_to_counter (double value)
{
  if (isnan (value))
    return 0;
  /* 2^63 is exactly representable; everything at or above it saturates.  */
  if (value >= 9223372036854775808.0)
    return INT64_MAX;
  if (value <= -9223372036854775808.0)
    return INT64_MIN;
  return (kest_type) value;
}

/* Wrapping arithmetic on counters.  */

static inline kest_type
wrap_add (kest_type a, kest_type b)
{
  return (kest_type) ((uint64_t) a + (uint64_t) b);
}

static inline kest_type
wrap_mul (kest_type a, kest_type b)
{
  return (kest_type) ((uint64_t) a * (uint64_t) b);
}

/* ---- Profile reader ---- */

/* Head of the list being built.  */
static kest_info *kest_info_head;
/* Counter files that the walk of the current directory handed to the
   reader, whether or not they could be read.  */
static unsigned long counter_files_found;
/* The object being read.  */
static kest_info *curr_kest_info;
/* Collects the pointers of the current file's functions.  Every file's
   array is one finished object of it; arrays of earlier files stay.  */
static struct obstack fn_info;
/* Holds the objects, their names, function records and counter arrays:
   profiles live until the program ends, and one large allocation per
   block is far cheaper than one per record.  */
static struct obstack profile_data;
static bool obstacks_started;

/* Under AddressSanitizer every record gets a heap block of its own, so
   that an access past the end of a counter array is caught instead of
   landing silently in the neighbouring record of a shared chunk.  */
#if defined(__SANITIZE_ADDRESS__)
#define KEST_SEPARATE_RECORDS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KEST_SEPARATE_RECORDS 1
#endif
#endif
#ifdef KEST_SEPARATE_RECORDS
/* Never destroyed, so the blocks stay reachable until the process ends,
   as the chunks of the obstack would.  */
static std::vector<void *> *separate_records = new std::vector<void *>;
#endif

/* SIZE bytes of profile data that live until the profiles are released.  */

static void *
profile_take (size_t size)
{
#ifdef KEST_SEPARATE_RECORDS
  void *p = xmalloc (size);
  separate_records->push_back (p);
  return p;
#else
  return obstack_take (&profile_data, size);
#endif
}
/* FUNCTION records read in the current file.  */
static unsigned num_fn_info;
/* The function being read.  */
static kest_fn_info *curr_fn_info;
/* Counter arrays read since the current FUNCTION record, per kind.  */
static kest_ctr_info k_ctrs[KEST_COUNTERS];
/* Kinds for which a COUNTERS record was read anywhere in the file.  */
static int k_ctrs_mask[KEST_COUNTERS];

static void tag_function (const char *, kest_unsigned_t, kest_unsigned_t,
			  unsigned);
static void tag_blocks (const char *, kest_unsigned_t, kest_unsigned_t,
			unsigned);
static void tag_arcs (const char *, kest_unsigned_t, kest_unsigned_t,
		      unsigned);
static void tag_lines (const char *, kest_unsigned_t, kest_unsigned_t,
		       unsigned);
static void tag_counters (const char *, kest_unsigned_t, kest_unsigned_t,
			  unsigned);
static void tag_summary (const char *, kest_unsigned_t, kest_unsigned_t,
			 unsigned);

/* The record kinds of counter data files and their handlers.  */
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

/* Chunks of the profile data: large and, where the system offers it,
   backed by huge pages, since touching the pages of a large profile for
   the first time is a good part of the cost of reading it.  */

static const size_t profile_chunk_size = (size_t) 2 << 20;

static void *
profile_chunk_alloc (size_t size)
{
  void *chunk = NULL;
  if (size >= profile_chunk_size
      && posix_memalign (&chunk, profile_chunk_size, size) == 0)
    {
#ifdef MADV_HUGEPAGE
      madvise (chunk, size & ~(profile_chunk_size - 1), MADV_HUGEPAGE);
#endif
      return chunk;
    }
  return xmalloc (size);
}

static void
profile_chunk_free (void *chunk)
{
  free (chunk);
}

/* A zero-filled block of SIZE bytes that lives as long as the program.  */

static void *
profile_alloc (size_t size)
{
  void *p = profile_take (size);
  memset (p, 0, size);
  return p;
}

/* Gives the current function the counter arrays read for it and adds it
   to the file's array.  While the file is read, a function's CTRS is
   indexed by kind; once the file's active kinds are all known, every
   function's entries are packed to follow them (pack_counters), so that
   a kind first seen late in the file cannot shift the entries of the
   functions before it.  A placeholder takes no counters.  */

static void
close_current_function (void)
{
  if (curr_fn_info->key != NULL)
    for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
      curr_fn_info->ctrs[kind] = k_ctrs[kind];
  obstack_append_ptr (&fn_info, curr_fn_info);
}

/* Packs the kind-indexed CTRS of the N functions FNS to one entry per
   kind set in MASK, in kind order; a kind for which a function had no
   record gets count 0.  */

static void
pack_counters (kest_fn_info **fns, unsigned n, const int *mask)
{
  for (unsigned f = 0; f < n; f++)
    {
      kest_fn_info *fn = fns[f];
      unsigned ix = 0;
      for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
	if (mask[kind])
	  fn->ctrs[ix++] = fn->ctrs[kind];
      for (; ix < KEST_COUNTERS; ix++)
	{
	  fn->ctrs[ix].num = 0;
	  fn->ctrs[ix].values = NULL;
	}
    }
}

/* Forgets the counter arrays read since the last FUNCTION record; the
   function that took them keeps them.  */

static void
drop_pending_counters (void)
{
  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    {
      k_ctrs[kind].values = NULL;
      k_ctrs[kind].num = 0;
    }
}

static void
tag_function (const char *, kest_unsigned_t, kest_unsigned_t length, unsigned)
{
  if (num_fn_info)
    close_current_function ();

  curr_fn_info = (kest_fn_info *) profile_alloc (sizeof (kest_fn_info));
  drop_pending_counters ();

  /* A record of length 0 stands for a function this object does not
     provide: it is read back as a record that the object does not own,
     so that merging, scaling, the overlap report and the writer all
     pass it over, and the writer writes it back as a placeholder.  */
  if (length)
    {
      curr_fn_info->key = curr_kest_info;
      curr_fn_info->ident = kest_read_unsigned ();
      curr_fn_info->lineno_checksum = kest_read_unsigned ();
      curr_fn_info->cfg_checksum = kest_read_unsigned ();
    }

  num_fn_info++;
  if (verbose)
    fnotice (stdout, "tag one function id=%d\n", (int) curr_fn_info->ident);
}

static void
tag_blocks (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
}

static void
tag_arcs (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
}

static void
tag_lines (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
}

static void
tag_counters (const char *, kest_unsigned_t tag, kest_unsigned_t length,
	      unsigned)
{
  unsigned kind = KEST_COUNTER_FOR_TAG (tag);
  kest_unsigned_t n = length / 2;

  k_ctrs_mask[kind] = 1;
  k_ctrs[kind].num = n;
  k_ctrs[kind].values
    = n ? (kest_type *) profile_take (n * sizeof (kest_type))
	: NULL;
  for (kest_unsigned_t i = 0; i < n; i++)
    k_ctrs[kind].values[i] = kest_read_counter ();
}

static void
tag_summary (const char *, kest_unsigned_t, kest_unsigned_t, unsigned)
{
  struct kest_summary summary;
  kest_read_summary (&summary);
}

void
read_ksda_file (const char *path)
{
  if (verbose)
    fnotice (stderr, "reading file: %s\n", path);

  memset (k_ctrs_mask, 0, sizeof (k_ctrs_mask));

  if (!kest_open (path))
    {
      fnotice (stderr, "%s:cannot open\n", path);
      return;
    }

  kest_unsigned_t magic = kest_read_unsigned ();
  if (!kest_magic (magic, KEST_DATA_MAGIC))
    {
      fnotice (stderr, "%s:not a kest data file\n", path);
      kest_close ();
      return;
    }
  kest_unsigned_t version = kest_read_unsigned ();
  if (version != KEST_VERSION)
    {
      fnotice (stderr, "%s:incorrect kest version %d vs %d \n", path,
	       (int) version, (int) KEST_VERSION);
      kest_close ();
      return;
    }

  if (!obstacks_started)
    {
      obstack_start (&fn_info, mempool_obstack_chunk_alloc,
		     mempool_obstack_chunk_free);
      _obstack_begin (&profile_data, profile_chunk_size, 0,
		      profile_chunk_alloc, profile_chunk_free);
      obstacks_started = true;
    }
  kest_info *obj = (kest_info *) profile_alloc (sizeof (kest_info));
  obj->version = version;
  curr_kest_info = obj;
  num_fn_info = 0;
  curr_fn_info = NULL;
  size_t path_len = strlen (path);
  obj->filename = (char *) memcpy (profile_take (path_len + 1), path,
				   path_len + 1);
  obj->stamp = kest_read_unsigned ();

  struct kest_walk walk;
  kest_walk_reset (&walk);
  kest_unsigned_t tag;
  while ((tag = kest_read_unsigned ()) != 0)
    {
      kest_unsigned_t length = kest_read_unsigned ();
      kest_position_t base = kest_position ();
      int invalid = 0;
      unsigned depth = kest_tag_depth (tag, &invalid);

      if (invalid)
	warning (0, "%s:tag `%x' is invalid\n", path, tag);
      if (!kest_walk_nested (&walk, tag, depth))
	warning (0, "%s:tag `%x' is incorrectly nested\n", path, tag);

      const struct tag_format *row = kest_tag_lookup (tag_table, tag);
      if (row->proc)
	{
	  /* A counter record longer than the rest of the file cannot be
	     what it claims: stop reading rather than allocate for it.  */
	  if (row->proc == tag_counters && !kest_within_file (length))
	    {
	      /* Reported where reading the counters would have stopped:
		 behind the last whole counter that the data holds.  */
	      kest_unsigned_t left = kest_words_left ();
	      warning (0, "%s:read error at %lu\n", path,
		       (unsigned long) base + (left & ~1u));
	      break;
	    }

	  row->proc (path, tag, length, depth);

	  kest_position_t consumed = kest_position () - base;
	  if (consumed > length)
	    warning (0, "%s:record size mismatch %lu bytes overread\n", path,
		     (unsigned long) (consumed - length));
	  else if (consumed < length)
	    warning (0, "%s:record size mismatch %lu bytes unread\n", path,
		     (unsigned long) (length - consumed));
	}

      kest_sync (base, length);
      int error = kest_is_error ();
      if (error)
	{
	  warning (0, error < 0 ? "%s:counter overflow at %lu\n"
		   : "%s:read error at %lu\n", path,
		   (unsigned long) kest_position ());
	  break;
	}
    }

  if (num_fn_info)
    close_current_function ();
  drop_pending_counters ();
  obj->n_functions = num_fn_info;
  obj->functions = (kest_fn_info **) obstack_seal (&fn_info);
  pack_counters (obj->functions, obj->n_functions, k_ctrs_mask);

  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    if (k_ctrs_mask[kind])
      obj->merge[kind] = ctr_merge_functions[kind];

  kest_close ();
  obj->next = kest_info_head;
  kest_info_head = obj;
  curr_kest_info = NULL;
  curr_fn_info = NULL;
}

int
ftw_read_file (const char *path, const struct stat *status, int type)
{
  /* The walk reports every non-directory as a file; only regular files
     are read (a FIFO would block the read, a device never end).  */
  if (type != FTW_F || !S_ISREG (status->st_mode))
    return 0;

  size_t len = strlen (path);
  if (len <= 5 || strcmp (path + len - 5, ".ksda") != 0)
    return 0;

  counter_files_found++;
  read_ksda_file (path);
  return 0;
}

kest_info *
kest_read_profile_dir (const char *dir, int)
{
  kest_info_head = NULL;

  if (access (dir, R_OK) != 0)
    {
      fnotice (stderr, "cannot access directory %s\n", dir);
      return NULL;
    }

  char *pwd = getcwd (NULL, 0);
  if (pwd == NULL)
    fatal_error (input_location, "Cannot get current directory name");
  if (chdir (dir) != 0)
    {
      fnotice (stderr, "%s is not a directory\n", dir);
      free (pwd);
      return NULL;
    }

  counter_files_found = 0;
  ftw (".", ftw_read_file, 50);

  if (chdir (pwd) != 0)
    fatal_error (input_location, "Cannot change directory to %s", pwd);
  free (pwd);

  /* A tree without any counter file yields no profile, like an unreadable
     directory, and says so.  Files that were found but could not be read
     have had their own notices.  */
  if (counter_files_found == 0)
    fnotice (stderr, "no counter file in directory %s\n", dir);

  return kest_info_head;
}

void
kest_release_profiles (void)
{
  if (!obstacks_started)
    return;
  _obstack_free (&fn_info, NULL);
  _obstack_free (&profile_data, NULL);
#ifdef KEST_SEPARATE_RECORDS
  for (void *p : *separate_records)
    free (p);
  separate_records->clear ();
#endif
  obstacks_started = false;
  kest_info_head = NULL;
  curr_kest_info = NULL;
  curr_fn_info = NULL;
}

/* ---- Value source of the merge routines ---- */

static kest_type *kest_value_buf;
static kest_unsigned_t kest_value_buf_pos;
static kest_unsigned_t kest_value_buf_size;
static kest_unsigned_t kest_merge_weight;

const kest_merge_fn ctr_merge_functions[KEST_COUNTERS] = {
  __kest_merge_add,		/* arcs */
  __kest_merge_add,		/* interval */
  __kest_merge_add,		/* pow2 */
  __kest_merge_single,		/* single value */
  __kest_merge_single,		/* indirect call */
  __kest_merge_add,		/* average */
  __kest_merge_ior,		/* ior */
  __kest_merge_time_profile,	/* time profiler */
  __kest_merge_icall_topn	/* indirect call top-N */
};

kest_type
kest_read_counter_mem (void)
{
  if (kest_value_buf_pos >= kest_value_buf_size)
    return 0;
  return kest_value_buf[kest_value_buf_pos++];
}

kest_unsigned_t
kest_get_merge_weight (void)
{
  return kest_merge_weight;
}

void
merge_wrapper (kest_merge_fn fn, kest_type *target, kest_unsigned_t n,
	       kest_type *src, kest_unsigned_t weight)
{
  kest_value_buf = src;
  kest_value_buf_pos = 0;
  kest_value_buf_size = n;
  kest_merge_weight = weight;
  fn (target, n);
}

/* ---- Merging objects and profiles ---- */

int
kest_merge (kest_info *tgt, kest_info *src, int w)
{
  int mismatch = 0;

  for (unsigned f = 0; f < tgt->n_functions; f++)
    {
      if (f >= src->n_functions)
	break;
      kest_fn_info *tf = tgt->functions[f];
      kest_fn_info *sf = src->functions[f];
      if (!owned_function (tgt, tf) || !owned_function (src, sf))
	continue;

      if (tf->cfg_checksum != sf->cfg_checksum)
	{
	  fnotice (stderr, "in %s, cfg_checksum mismatch, skipping\n",
		   tgt->filename);
	  mismatch = 1;
	  continue;
	}

      /* Each side's entries follow its own active kinds; only kinds both
	 sides have are merged, and only the values both arrays hold.  */
      unsigned ti = 0, si = 0;
      for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
	{
	  bool t_active = tgt->merge[kind] != NULL;
	  bool s_active = src->merge[kind] != NULL;
	  if (t_active && s_active)
	    {
	      kest_ctr_info *tc = &tf->ctrs[ti];
	      kest_ctr_info *sc = &sf->ctrs[si];
	      kest_unsigned_t n = tc->num < sc->num ? tc->num : sc->num;
	      if (n)
		merge_wrapper (tgt->merge[kind], tc->values, n, sc->values,
			       (kest_unsigned_t) w);
	    }
	  ti += t_active;
	  si += s_active;
	}
    }

  return mismatch;
}

/* Applies the value operation OP (with DATA1 and DATA2) to the counters
   that carry counts, by the kind rules of ctr_functions, in every owned
   function of OBJ.  */

static void
apply_counter_op (kest_info *obj, counter_op_fn op, void *data1, void *data2)
{
  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      kest_fn_info *fn = obj->functions[f];
      if (!owned_function (obj, fn))
	continue;
      unsigned ix = 0;
      for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
	if (obj->merge[kind])
	  {
	    ctr_functions[kind] (fn->ctrs[ix].values, fn->ctrs[ix].num, op,
				 data1, data2);
	    ix++;
	  }
    }
}

static kest_type
zero_op (kest_type, void *, void *)
{
  return 0;
}

/* Multiplies the scalable counters of OBJ by W: a merge of the object into
   itself with weight W - 1, or, for W = 0, clearing the counts.  */

static void
kest_scale_object (kest_info *obj, int w)
{
  if (w >= 1)
    kest_merge (obj, obj, w - 1);
  else
    apply_counter_op (obj, zero_op, NULL, NULL);
}

/* The objects of one list with the same file name, in list order, and the
   first of them that may still be untaken.  */

struct name_slot
{
  std::vector<unsigned> entries;
  size_t next;
};

typedef std::unordered_map<std::string_view, name_slot> name_index;

int
kest_profile_merge (kest_info *tgt, kest_info *src, int w1, int w2)
{
  /* The result is the target list, so there must be one.  */
  if (tgt == NULL)
    return 0;

  std::vector<kest_info *> targets;
  kest_info *tail = NULL;
  for (kest_info *t = tgt; t; t = t->next)
    {
      targets.push_back (t);
      tail = t;
    }

  if (w1 > 1)
    for (kest_info *t : targets)
      kest_merge (t, t, w1 - 1);

  /* Pairing: each source object takes the first untaken target object of
     the same name; that target stays taken whatever follows.  */
  name_index index;
  index.reserve (targets.size ());
  for (unsigned i = 0; i < targets.size (); i++)
    index[targets[i]->filename].entries.push_back (i);

  kest_info *unmatched = NULL, **unmatched_end = &unmatched;
  kest_info *next;
  for (kest_info *s = src; s; s = next)
    {
      next = s->next;
      bool merged = false;

      auto it = index.find (s->filename);
      if (it != index.end () && it->second.next < it->second.entries.size ())
	{
	  kest_info *t = targets[it->second.entries[it->second.next++]];
	  if (t->n_functions == s->n_functions)
	    {
	      kest_merge (t, s, w2);
	      merged = true;
	    }
	  else
	    fnotice (stderr,
		     "mismatched profiles in %s (%d functions vs %d functions)\n",
		     t->filename, (int) t->n_functions, (int) s->n_functions);
	}

      if (!merged)
	{
	  s->next = NULL;
	  *unmatched_end = s;
	  unmatched_end = &s->next;
	}
    }

  for (kest_info *u = unmatched; u; u = next)
    {
      next = u->next;
      kest_scale_object (u, w2);
      tail->next = u;
      tail = u;
    }

  return 0;
}

/* ---- Scaling and normalisation ---- */

kest_type
fp_scale (kest_type value, void *data1, void *)
{
  float factor = *(float *) data1;
  float product = (float) value * factor;
  return kest_float_to_counter (product);
}

kest_type
int_scale (kest_type value, void *data1, void *data2)
{
  kest_type numerator = *(int *) data1;
  kest_type denominator = *(int *) data2;
  kest_type quotient;

  if (denominator == 0)
    return value;
  kest_type rounded = wrap_add (value, denominator / 2);
  if (denominator == -1)
    quotient = (kest_type) (0 - (uint64_t) rounded);
  else
    quotient = rounded / denominator;
  return wrap_mul (quotient, numerator);
}

void
__kest_add_counter_op (kest_type *counters, kest_unsigned_t n,
		       counter_op_fn op, void *data1, void *data2)
{
  for (kest_unsigned_t i = 0; i < n; i++)
    counters[i] = op (counters[i], data1, data2);
}

void
__kest_ior_counter_op (kest_type *, kest_unsigned_t, counter_op_fn, void *,
		       void *)
{
}

void
__kest_time_profile_counter_op (kest_type *, kest_unsigned_t, counter_op_fn,
				void *, void *)
{
}

/* Count and total of each triple {value, count, total}.  */

void
__kest_single_counter_op (kest_type *counters, kest_unsigned_t n,
			  counter_op_fn op, void *data1, void *data2)
{
  kest_unsigned_t triples = n / 3;
  for (kest_unsigned_t i = 0; i < triples; i++)
    {
      kest_type *t = counters + 3 * i;
      t[1] = op (t[1], data1, data2);
      t[2] = op (t[2], data1, data2);
    }
}

/* The four counts of each complete group of 9.  */

void
__kest_icall_topn_counter_op (kest_type *counters, kest_unsigned_t n,
			      counter_op_fn op, void *data1, void *data2)
{
  for (kest_unsigned_t g = 0; g < n && n - g >= 9; g += 9)
    for (int j = 0; j < 4; j++)
      {
	kest_type *count = counters + g + 2 + 2 * j;
	*count = op (*count, data1, data2);
      }
}

const kest_counter_fn ctr_functions[KEST_COUNTERS] = {
  __kest_add_counter_op,		/* arcs */
  __kest_add_counter_op,		/* interval */
  __kest_add_counter_op,		/* pow2 */
  __kest_single_counter_op,		/* single value */
  __kest_single_counter_op,		/* indirect call */
  __kest_add_counter_op,		/* average */
  __kest_ior_counter_op,		/* ior */
  __kest_time_profile_counter_op,	/* time profiler */
  __kest_icall_topn_counter_op		/* indirect call top-N */
};

int
kest_profile_scale (kest_info *list, float factor, int numerator,
		    int denominator)
{
  if (verbose)
    fnotice (stdout, "scale_factor is %f or %d/%d\n", (double) factor,
	     numerator, denominator);

  counter_op_fn op;
  void *data1, *data2;
  if (denominator != 0)
    {
      op = int_scale;
      data1 = &numerator;
      data2 = &denominator;
    }
  else
    {
      op = fp_scale;
      data1 = &factor;
      data2 = NULL;
    }

  for (kest_info *obj = list; obj; obj = obj->next)
    apply_counter_op (obj, op, data1, data2);

  return 0;
}

void
kest_profile_normalize (kest_info *list, kest_type target)
{
  kest_type current = 0;
  for (kest_info *obj = list; obj; obj = obj->next)
    for (unsigned f = 0; f < obj->n_functions; f++)
      {
	const kest_fn_info *fn = obj->functions[f];
	if (!owned_function (obj, fn))
	  continue;
	for (kest_unsigned_t i = 0; i < fn->ctrs[0].num; i++)
	  if (fn->ctrs[0].values[i] > current)
	    current = fn->ctrs[0].values[i];
      }

  if (verbose)
    fnotice (stdout, "max_val is %ld\n", (long) current);

  /* Nothing to scale against: the profile stays as it is.  */
  if (current == 0)
    return;

  float factor = (float) target / (float) current;
  kest_profile_scale (list, factor, 0, 0);
}

/* ---- Overlap analysis ---- */

int overlap_func_level;
int overlap_obj_level;
int overlap_hot_only;
int overlap_use_fullname;
double overlap_hot_threshold = 0.005;

/* Profile totals: the sums of the first counter arrays.  */
static double overlap_sum_1;
static double overlap_sum_2;

/* Statistics, index 0 for profile 1 and 1 for profile 2.  */
static unsigned ksda_files[2];
static unsigned unique_ksda_files[2];
static unsigned zero_ksda_files[2];
static unsigned cold_ksda_files[2];
static unsigned hot_ksda_files[2];
static unsigned both_hot_cnt;
static unsigned both_cold_cnt;
static unsigned both_zero_cnt;

/* One entry of the comparison.  */
struct overlap_t
{
  kest_info *obj1;
  kest_info *obj2;
  unsigned char flag;
};

/* Flag bits: the low half for profile 1, the high half for profile 2.  */
enum
{
  ZERO_FLAG1 = 0x01, COLD_FLAG1 = 0x02, HOT_FLAG1 = 0x04, ABSENT_FLAG1 = 0x08,
  ZERO_FLAG2 = 0x10, COLD_FLAG2 = 0x20, HOT_FLAG2 = 0x40, ABSENT_FLAG2 = 0x80
};

/* C / TOTAL, with a total of 0 giving 0.  */

static inline double
share_of (kest_type c, double total)
{
  return total != 0.0 ? (double) c / total : 0.0;
}

double
calculate_2_entries (kest_type c1, kest_type c2, double sum1, double sum2)
{
  if (sum1 == 0.0 || sum2 == 0.0)
    return 0.0;
  double v1 = (double) c1 / sum1;
  double v2 = (double) c2 / sum2;
  return v1 < v2 ? v1 : v2;
}

bool
kest_info_count_all_cold (const kest_info *obj, kest_type threshold)
{
  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      const kest_fn_info *fn = obj->functions[f];
      if (!owned_function (obj, fn))
	continue;
      for (kest_unsigned_t i = 0; i < fn->ctrs[0].num; i++)
	if (fn->ctrs[0].values[i] > threshold)
	  return false;
    }
  return true;
}

bool
kest_info_count_all_zero (const kest_info *obj)
{
  return kest_info_count_all_cold (obj, 0);
}

char *
extract_file_basename (const char *path)
{
  return xstrdup (lbasename (path));
}

/* The sum of the first counter arrays of the owned functions of OBJ,
   each value divided by TOTAL.  */

static double
object_share (const kest_info *obj, double total)
{
  double share = 0.0;
  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      const kest_fn_info *fn = obj->functions[f];
      if (!owned_function (obj, fn))
	continue;
      for (kest_unsigned_t i = 0; i < fn->ctrs[0].num; i++)
	share += share_of (fn->ctrs[0].values[i], total);
    }
  return share;
}

static double
profile_total (const kest_info *list)
{
  double total = 0.0;
  for (const kest_info *obj = list; obj; obj = obj->next)
    for (unsigned f = 0; f < obj->n_functions; f++)
      {
	const kest_fn_info *fn = obj->functions[f];
	if (!owned_function (obj, fn))
	  continue;
	for (kest_unsigned_t i = 0; i < fn->ctrs[0].num; i++)
	  total += (double) fn->ctrs[0].values[i];
      }
  return total;
}

/* The overlap value of one entry, with the cumulative shares of both
   sides in *CUM_1 and *CUM_2; prints the function lines.  */

static double
compute_one_kest (const kest_info *obj1, const kest_info *obj2, double sum_1,
		  double sum_2, double *cum_1, double *cum_2)
{
  double overlap = 0.0;
  *cum_1 = 0.0;
  *cum_2 = 0.0;

  if (obj1 == NULL || obj2 == NULL)
    {
      if (obj1)
	*cum_1 = object_share (obj1, sum_1);
      else if (obj2)
	*cum_2 = object_share (obj2, sum_2);
      return 0.0;
    }

  for (unsigned f = 0; f < obj1->n_functions; f++)
    {
      if (f >= obj2->n_functions)
	break;
      const kest_fn_info *fn1 = obj1->functions[f];
      const kest_fn_info *fn2 = obj2->functions[f];
      if (!owned_function (obj1, fn1) || !owned_function (obj2, fn2))
	continue;

      double fn_overlap = 0.0, fn_cum_1 = 0.0, fn_cum_2 = 0.0;
      bool nonzero = false, hot = false;
      kest_unsigned_t n = fn1->ctrs[0].num < fn2->ctrs[0].num
			  ? fn1->ctrs[0].num : fn2->ctrs[0].num;
      for (kest_unsigned_t i = 0; i < n; i++)
	{
	  kest_type c1 = fn1->ctrs[0].values[i];
	  kest_type c2 = fn2->ctrs[0].values[i];
	  if (c1 == 0 && c2 == 0)
	    continue;
	  nonzero = true;
	  double s1 = share_of (c1, sum_1);
	  double s2 = share_of (c2, sum_2);
	  fn_overlap += calculate_2_entries (c1, c2, sum_1, sum_2);
	  fn_cum_1 += s1;
	  fn_cum_2 += s2;
	  if (s1 >= overlap_hot_threshold || s2 >= overlap_hot_threshold)
	    hot = true;
	}

      if (overlap_func_level && nonzero && (!overlap_hot_only || hot))
	fnotice (stdout,
		 "   \tfunc_id=%10d \toverlap =%6.5f%% (%5.5f%% %5.5f%%)\n",
		 (int) fn1->ident, fn_overlap * 100, fn_cum_1 * 100,
		 fn_cum_2 * 100);

      overlap += fn_overlap;
      *cum_1 += fn_cum_1;
      *cum_2 += fn_cum_2;
    }

  return overlap;
}

/* Whether OBJ1 and OBJ2 are the same object; prints a notice when only
   their names agree.  */

static bool
matched_kest_info (const kest_info *obj1, const kest_info *obj2)
{
  if (strcmp (obj1->filename, obj2->filename) != 0)
    return false;
  if (obj1->n_functions == obj2->n_functions)
    return true;
  fnotice (stderr,
	   "mismatched profiles in %s (%d functions vs %d functions)\n",
	   obj1->filename, (int) obj2->n_functions, (int) obj1->n_functions);
  return false;
}

/* Class of one side's object: zero, cold against COLD or hot, counted in
   that side's statistics (SIDE 0 for profile 1, 1 for profile 2).  The
   flags of profile 2 are those of profile 1 shifted by four bits.  */
static unsigned char
classify_side (const kest_info *obj, kest_type cold, int side)
{
  ksda_files[side]++;
  if (kest_info_count_all_zero (obj))
    {
      zero_ksda_files[side]++;
      return ZERO_FLAG1 << (4 * side);
    }
  if (kest_info_count_all_cold (obj, cold))
    {
      cold_ksda_files[side]++;
      return COLD_FLAG1 << (4 * side);
    }
  hot_ksda_files[side]++;
  return HOT_FLAG1 << (4 * side);
}

/* Classifies ENTRY and counts it in the statistics.  */
static void
set_flag (overlap_t *entry, kest_type cold_1, kest_type cold_2)
{
  unsigned char flag = 0;

  if (entry->obj1)
    {
      flag |= classify_side (entry->obj1, cold_1, 0);
      if (entry->obj2 == NULL)
	{
	  flag |= ABSENT_FLAG2;
	  unique_ksda_files[0]++;
	}
    }

  if (entry->obj2)
    {
      if (entry->obj1 == NULL)
	{
	  flag |= ABSENT_FLAG1;
	  unique_ksda_files[1]++;
	}
      flag |= classify_side (entry->obj2, cold_2, 1);
    }

  if (flag & (HOT_FLAG1 | HOT_FLAG2))
    both_hot_cnt++;
  if ((flag & (COLD_FLAG1 | COLD_FLAG2)) == (COLD_FLAG1 | COLD_FLAG2))
    both_cold_cnt++;
  if ((flag & (ZERO_FLAG1 | ZERO_FLAG2)) == (ZERO_FLAG1 | ZERO_FLAG2))
    both_zero_cnt++;

  entry->flag = flag;
}

static double
calculate_overlap (kest_info *p1, kest_info *p2)
{
  std::vector<overlap_t> entries;
  for (kest_info *obj = p1; obj; obj = obj->next)
    entries.push_back ({obj, NULL, 0});
  size_t n1 = entries.size ();
  for (kest_info *obj = p2; obj; obj = obj->next)
    entries.push_back ({NULL, obj, 0});

  memset (ksda_files, 0, sizeof (ksda_files));
  memset (unique_ksda_files, 0, sizeof (unique_ksda_files));
  memset (zero_ksda_files, 0, sizeof (zero_ksda_files));
  memset (cold_ksda_files, 0, sizeof (cold_ksda_files));
  memset (hot_ksda_files, 0, sizeof (hot_ksda_files));
  both_hot_cnt = both_cold_cnt = both_zero_cnt = 0;

  /* Pairing: each object of profile 2 takes the first entry of profile 1
     without a partner whose object has the same name and the same number
     of functions.  Entries of one name are kept in list order; the scan
     of a name starts past the entries already taken at its front.  */
  name_index index;
  index.reserve (n1);
  for (unsigned i = 0; i < n1; i++)
    index[entries[i].obj1->filename].entries.push_back (i);

  for (size_t j = n1; j < entries.size (); j++)
    {
      kest_info *obj2 = entries[j].obj2;
      auto it = index.find (obj2->filename);
      if (it == index.end ())
	continue;
      name_slot &slot = it->second;
      while (slot.next < slot.entries.size ()
	     && entries[slot.entries[slot.next]].obj2 != NULL)
	slot.next++;
      for (size_t k = slot.next; k < slot.entries.size (); k++)
	{
	  overlap_t &e1 = entries[slot.entries[k]];
	  if (e1.obj2 != NULL)
	    continue;
	  if (matched_kest_info (e1.obj1, obj2))
	    {
	      e1.obj2 = obj2;
	      entries[j].obj2 = NULL;
	      break;
	    }
	}
    }

  kest_type cold_1 = kest_float_to_counter (overlap_sum_1
					    * overlap_hot_threshold);
  kest_type cold_2 = kest_float_to_counter (overlap_sum_2
					    * overlap_hot_threshold);
  for (overlap_t &e : entries)
    if (e.obj1 || e.obj2)
      set_flag (&e, cold_1, cold_2);

  double sum_val = 0.0, sum_cum_1 = 0.0, sum_cum_2 = 0.0;
  for (overlap_t &e : entries)
    {
      if (!e.obj1 && !e.obj2)
	continue;
      if ((e.flag & (ZERO_FLAG1 | ZERO_FLAG2)) == (ZERO_FLAG1 | ZERO_FLAG2))
	continue;

      const char *full = e.obj1 ? e.obj1->filename : e.obj2->filename;
      char *shortened = overlap_use_fullname ? NULL
			: extract_file_basename (full);
      const char *name = shortened ? shortened : full;

      if (overlap_func_level)
	fnotice (stdout, "\n   processing %36s:\n", name);

      double cum_1, cum_2;
      double val = compute_one_kest (e.obj1, e.obj2, overlap_sum_1,
				     overlap_sum_2, &cum_1, &cum_2);

      if (overlap_obj_level
	  && (!overlap_hot_only || (e.flag & (HOT_FLAG1 | HOT_FLAG2))))
	{
	  fnotice (stdout,
		   "   obj=%36s  overlap = %6.2f%% (%5.2f%% %5.2f%%)\n",
		   name, val * 100, cum_1 * 100, cum_2 * 100);
	  sum_val += val;
	  sum_cum_1 += cum_1;
	  sum_cum_2 += cum_2;
	}
      free (shortened);
    }

  if (overlap_obj_level)
    fnotice (stdout, "   SUM:%36s  overlap = %6.2f%% (%5.2f%% %5.2f%%)\n",
	     "", sum_val * 100, sum_cum_1 * 100, sum_cum_2 * 100);

  fnotice (stdout, "  Statistics:\n"
	   "                    profile1_#     profile2_#       overlap_#\n");
  fnotice (stdout, "    ksda files:  %12u\t%12u\t%12u\n", ksda_files[0],
	   ksda_files[1], ksda_files[0] - unique_ksda_files[0]);
  fnotice (stdout, "  unique files:  %12u\t%12u\n", unique_ksda_files[0],
	   unique_ksda_files[1]);
  fnotice (stdout, "     hot files:  %12u\t%12u\t%12u\n", hot_ksda_files[0],
	   hot_ksda_files[1], both_hot_cnt);
  fnotice (stdout, "    cold files:  %12u\t%12u\t%12u\n", cold_ksda_files[0],
	   cold_ksda_files[1], both_cold_cnt);
  fnotice (stdout, "    zero files:  %12u\t%12u\t%12u\n", zero_ksda_files[0],
	   zero_ksda_files[1], both_zero_cnt);

  return sum_val;
}

int
kest_profile_overlap (kest_info *p1, kest_info *p2)
{
  overlap_sum_1 = profile_total (p1);
  overlap_sum_2 = profile_total (p2);
  calculate_overlap (p1, p2);
  return 1;
}
