/* The counter-file writer: one ".ksda" file per object of a profile list,
   named after the object (relocated by KEST_PREFIX and KEST_PREFIX_STRIP),
   with directories created as needed.  An existing file with the same
   stamp is merged into the object first; the functions it holds for other
   objects are kept in the rewritten file.  Also the sort of top-N pairs.  */

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "libkest.h"
#include "libquarn.h"

void
kest_sort_n_vals (kest_type *vals, int n)
{
  if (n <= 2)
    return;

  /* Insertion sort over the pairs: each pair moves in front of every
     preceding pair with a strictly smaller count.  */
  for (int i = 2; i + 1 < n; i += 2)
    {
      kest_type value = vals[i];
      kest_type count = vals[i + 1];
      int j = i - 2;
      while (j >= 0 && vals[j + 1] < count)
	{
	  vals[j + 2] = vals[j];
	  vals[j + 3] = vals[j + 1];
	  j -= 2;
	}
      vals[j + 2] = value;
      vals[j + 3] = count;
    }
}

/* ---- Naming ---- */

/* The naming state of one kest_do_dump call.  */
struct kest_filename
{
  /* The name being built.  */
  char *filename;
  /* Leading directory levels to drop from each object's name.  */
  int strip;
  /* Directory prefix without a trailing "/", or null.  */
  char *prefix;
};

/* Replaces "%p" by the process id and "%q{VAR}" by the value of VAR (or
   nothing) in NAME, scanning from the start.  A "%" that introduces
   neither ends the replacement; the rest stays as it is.  Returns a new
   string and frees NAME.  */

static char *
replace_filename_variables (char *name)
{
  std::string out;
  const char *p = name;

  while (*p)
    {
      if (*p != '%')
	{
	  out += *p++;
	  continue;
	}
      if (p[1] == 'p')
	{
	  out += std::to_string ((int) getpid ());
	  p += 2;
	  continue;
	}
      if (p[1] == 'q' && p[2] == '{')
	{
	  const char *close = strchr (p + 3, '}');
	  if (close == NULL)
	    break;
	  std::string var (p + 3, close - (p + 3));
	  const char *value = getenv (var.c_str ());
	  if (value)
	    out += value;
	  p = close + 1;
	  continue;
	}
      break;
    }
  out += p;

  free (name);
  return xstrdup (out.c_str ());
}

static void
allocate_filename_struct (kest_filename *gf)
{
  gf->filename = NULL;
  gf->strip = 0;
  gf->prefix = NULL;

  const char *strip = getenv ("KEST_PREFIX_STRIP");
  if (strip)
    {
      long level = strtol (strip, NULL, 10);
      gf->strip = level < 0 ? 0 : level > INT_MAX ? INT_MAX : (int) level;
    }

  const char *prefix = getenv ("KEST_PREFIX");
  if (prefix && prefix[0] != '\0' && strcmp (prefix, "/") != 0)
    {
      size_t len = strlen (prefix);
      if (prefix[len - 1] == '/')
	len--;
      /* Variables are expanded in the prefix only, never in the names
	 that come from the profile.  */
      gf->prefix = replace_filename_variables (xstrndup (prefix, len));
    }
  else if (gf->strip)
    gf->prefix = xstrdup (".");
}

/* The output name of OBJ: its file name less GF->strip leading levels,
   behind the prefix.  */

static char *
build_output_name (const kest_filename *gf, const kest_info *obj)
{
  const char *name = obj->filename;

  if (gf->strip)
    {
      const char *s = name;
      int level = gf->strip;
      if (*s == '/')
	s++;
      for (; *s && level > 0; s++)
	if (*s == '/')
	  {
	    name = s;
	    level--;
	  }
    }

  if (gf->prefix == NULL)
    return xstrdup (name);

  std::string full (gf->prefix);
  if (name[0] != '/')
    full += '/';
  full += name;
  return xstrdup (full.c_str ());
}

/* Creates the missing directories of NAME.  0 on success, -1 after a
   report.  */

static int
create_file_directory (const char *name)
{
  char *copy = xstrdup (name);
  char *s = copy;
  if (*s == '/')
    s++;
  for (; *s; s++)
    if (*s == '/')
      {
	*s = '\0';
	if (access (copy, F_OK) == -1 && mkdir (copy, 0755) == -1
	    && errno != EEXIST)
	  {
	    kest_error ("profiling:%s:Cannot create directory\n", copy);
	    free (copy);
	    return -1;
	  }
	*s = '/';
      }
  free (copy);
  return 0;
}

/* Opens NAME for merging and rewriting, creating its directories when
   the first attempt fails.  1 when open.  */

static int
kest_exit_open_ksda_file (const char *name)
{
  if (kest_open (name))
    return 1;

  if (create_file_directory (name))
    {
      fprintf (stderr, "profiling:%s:Skip\n", name);
      return 0;
    }

  if (!kest_open (name))
    {
      fprintf (stderr, "profiling:%s:Cannot open\n", name);
      return 0;
    }
  return 1;
}

/* ---- Versions ---- */

/* The four characters of WORD, most significant byte first.  */

static void
version_chars (kest_unsigned_t word, char chars[4])
{
  chars[0] = (char) (word >> 24);
  chars[1] = (char) (word >> 16);
  chars[2] = (char) (word >> 8);
  chars[3] = (char) word;
}

char *
kest_version_string (char *buffer, const char *version)
{
  unsigned char c0 = version[0], c1 = version[1], c2 = version[2];
  if (c0 >= 'A' && c0 <= 'Z' && c1 >= '0' && c1 <= '9' && c2 >= '0'
      && c2 <= '9')
    sprintf (buffer, "%u.%u (%s)", (c0 - 'A') * 10 + (c1 - '0'), c2 - '0',
	     version[3] == '*' ? "release" : "experimental");
  else
    strcpy (buffer, "(unknown)");
  return buffer;
}

int
kest_version (kest_info *obj, kest_unsigned_t version, const char *filename)
{
  if (version == KEST_VERSION)
    return 1;

  char expected[4], got[4];
  char expected_text[32], got_text[32];
  version_chars (KEST_VERSION, expected);
  version_chars (version, got);
  kest_error ("libkest profiling error:%s:Version mismatch - expected %s "
	      "(%.4s) got %s (%.4s)\n",
	      filename ? filename : obj->filename,
	      kest_version_string (expected_text, expected), expected,
	      kest_version_string (got_text, got), got);
  return 0;
}

/* ---- Merging with an existing file ---- */

/* A function record of an existing file that the object does not own,
   kept until the file is rewritten.  */
struct kest_fn_buffer
{
  kest_fn_buffer *next;
  unsigned fn_ix;
  /* CTRS has one entry per active kind of the object.  */
  kest_fn_info info;
};

/* The buffered records of the file being merged, in file order.  */
static kest_fn_buffer *fn_buffer;
/* The summary of the file being written.  */
static kest_summary summary;

/* Frees the counter arrays of BUFFER for the active kinds of OBJ among the
   first N kinds, then BUFFER; returns its successor.  */

static kest_fn_buffer *
free_fn_data (const kest_info *obj, kest_fn_buffer *buffer, unsigned n)
{
  unsigned ix = 0;
  for (unsigned kind = 0; kind < n && kind < KEST_COUNTERS; kind++)
    if (obj->merge[kind])
      free (buffer->info.ctrs[ix++].values);
  kest_fn_buffer *next = buffer->next;
  free (buffer);
  return next;
}

static void
free_fn_buffers (const kest_info *obj)
{
  while (fn_buffer)
    fn_buffer = free_fn_data (obj, fn_buffer, KEST_COUNTERS);
}

static void
merge_mismatch (const char *name, const char *what, unsigned index)
{
  kest_error ("libkest profiling error:%s:Merge mismatch for %s %u\n", name,
	      what, index);
}

/* Reads the function record at index FN_IX of the open file, which OBJ
   does not own, into a new buffered record.  False after a report.  */

static bool
buffer_fn_data (const kest_info *obj, const char *name, unsigned fn_ix,
		kest_fn_buffer ***end)
{
  kest_fn_buffer *buffer
    = (kest_fn_buffer *) xcalloc (1, sizeof (kest_fn_buffer));
  buffer->fn_ix = fn_ix;
  buffer->info.ident = kest_read_unsigned ();
  buffer->info.lineno_checksum = kest_read_unsigned ();
  buffer->info.cfg_checksum = kest_read_unsigned ();

  unsigned ix = 0;
  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    {
      if (!obj->merge[kind])
	continue;

      kest_unsigned_t tag = kest_read_unsigned ();
      if (tag != KEST_TAG_FOR_COUNTER (kind))
	{
	  kest_error ("libkest profiling error:%s:Function %u %s %u \n", name,
		      fn_ix, "counter mismatch", kind);
	  free_fn_data (obj, buffer, kind);
	  merge_mismatch (name, "function", fn_ix);
	  return false;
	}

      kest_unsigned_t length = kest_read_unsigned ();
      /* A length beyond the end of the file is a read error, not a
	 request for memory.  */
      if (!kest_within_file (length))
	{
	  kest_error ("libkest profiling error:%s:%s merging\n", name,
		      "Error");
	  free_fn_data (obj, buffer, kind);
	  return false;
	}

      kest_unsigned_t n = length / 2;
      kest_type *values = n ? (kest_type *) xmalloc (n * sizeof (kest_type))
			    : NULL;
      for (kest_unsigned_t i = 0; i < n; i++)
	values[i] = kest_read_counter ();
      buffer->info.ctrs[ix].num = n;
      buffer->info.ctrs[ix].values = values;
      ix++;
    }

  **end = buffer;
  *end = &buffer->next;
  return true;
}

/* Folds the open file, positioned after its stamp, into OBJ.  0 on
   success, -1 after a report (the file must then be left as it is).  */

static int
merge_one_data (kest_info *obj, const char *name)
{
  static std::vector<kest_type> file_values;
  kest_fn_buffer **end = &fn_buffer;

  if (kest_read_unsigned () != KEST_TAG_OBJECT_SUMMARY)
    {
      merge_mismatch (name, "summary", 0);
      return -1;
    }
  kest_read_unsigned ();
  kest_read_summary (&summary);

  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      kest_unsigned_t tag = kest_read_unsigned ();
      kest_unsigned_t length = kest_read_unsigned ();
      if (tag != KEST_TAG_FUNCTION
	  || (length != 0 && length != KEST_TAG_FUNCTION_LENGTH))
	{
	  merge_mismatch (name, "function", f);
	  return -1;
	}
      if (length == 0)
	continue;

      kest_fn_info *fn = obj->functions[f];
      if (!owned_function (obj, fn))
	{
	  if (!buffer_fn_data (obj, name, f, &end))
	    return -1;
	}
      else
	{
	  kest_unsigned_t ident = kest_read_unsigned ();
	  kest_unsigned_t lineno_checksum = kest_read_unsigned ();
	  kest_unsigned_t cfg_checksum = kest_read_unsigned ();
	  if (ident != fn->ident || lineno_checksum != fn->lineno_checksum
	      || cfg_checksum != fn->cfg_checksum)
	    {
	      merge_mismatch (name, "function", f);
	      return -1;
	    }

	  unsigned ix = 0;
	  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
	    {
	      if (!obj->merge[kind])
		continue;
	      kest_ctr_info *ctr = &fn->ctrs[ix++];
	      tag = kest_read_unsigned ();
	      length = kest_read_unsigned ();
	      if (tag != KEST_TAG_FOR_COUNTER (kind)
		  || (uint64_t) length != 2 * (uint64_t) ctr->num)
		{
		  merge_mismatch (name, "function", f);
		  return -1;
		}
	      file_values.resize (ctr->num);
	      for (kest_unsigned_t i = 0; i < ctr->num; i++)
		file_values[i] = kest_read_counter ();
	      /* The file's counts are added as they are.  */
	      if (ctr->num)
		merge_wrapper (obj->merge[kind], ctr->values, ctr->num,
			       file_values.data (), 1);
	    }
	}

      int error = kest_is_error ();
      if (error)
	{
	  kest_error ("libkest profiling error:%s:%s merging\n", name,
		      error < 0 ? "Overflow" : "Error");
	  return -1;
	}
    }

  if (kest_read_unsigned () != 0)
    {
      merge_mismatch (name, "function", obj->n_functions);
      return -1;
    }
  return 0;
}

/* ---- Writing ---- */

static void
write_function (const kest_info *obj, const kest_fn_info *fn)
{
  kest_write_tag_length (KEST_TAG_FUNCTION, KEST_TAG_FUNCTION_LENGTH);
  kest_write_unsigned (fn->ident);
  kest_write_unsigned (fn->lineno_checksum);
  kest_write_unsigned (fn->cfg_checksum);

  unsigned ix = 0;
  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    {
      if (!obj->merge[kind])
	continue;
      const kest_ctr_info *ctr = &fn->ctrs[ix++];
      kest_write_tag_length (KEST_TAG_FOR_COUNTER (kind), 2 * ctr->num);
      for (kest_unsigned_t i = 0; i < ctr->num; i++)
	kest_write_counter (ctr->values[i]);
    }
}

static void
write_one_data (const kest_info *obj)
{
  kest_write_unsigned (KEST_DATA_MAGIC);
  kest_write_unsigned (KEST_VERSION);
  kest_write_unsigned (obj->stamp);
  kest_write_summary (KEST_TAG_OBJECT_SUMMARY, &summary);

  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      const kest_fn_info *fn = obj->functions[f];
      if (fn_buffer && fn_buffer->fn_ix == f)
	{
	  write_function (obj, &fn_buffer->info);
	  fn_buffer = free_fn_data (obj, fn_buffer, KEST_COUNTERS);
	}
      else if (owned_function (obj, fn))
	write_function (obj, fn);
      else
	kest_write_tag_length (KEST_TAG_FUNCTION, 0);
    }

  kest_write_unsigned (0);
}

/* Sorts the pairs of every complete top-N group of OBJ by count.  */

static void
sort_topn_groups (kest_info *obj)
{
  if (!obj->merge[KEST_COUNTER_ICALL_TOPNV])
    return;

  unsigned ix = 0;
  for (unsigned kind = 0; kind < KEST_COUNTER_ICALL_TOPNV; kind++)
    ix += obj->merge[kind] != NULL;

  for (unsigned f = 0; f < obj->n_functions; f++)
    {
      kest_fn_info *fn = obj->functions[f];
      if (!owned_function (obj, fn))
	continue;
      kest_ctr_info *ctr = &fn->ctrs[ix];
      for (kest_unsigned_t g = 0; g < ctr->num && ctr->num - g >= 9; g += 9)
	kest_sort_n_vals (ctr->values + g + 1, 8);
    }
}

/* Writes the file of OBJ.  True when it was written.  */

static bool
dump_one_kest (kest_info *obj, kest_filename *gf, kest_type run_max,
	       int run)
{
  bool written = false;

  fn_buffer = NULL;
  summary.runs = 0;
  summary.sum_max = 0;

  sort_topn_groups (obj);

  gf->filename = build_output_name (gf, obj);
  const char *name = gf->filename;

  if (!kest_exit_open_ksda_file (name))
    {
      free (gf->filename);
      gf->filename = NULL;
      return false;
    }

  bool write = true;
  kest_unsigned_t magic = kest_read_unsigned ();
  if (magic != 0)
    {
      if (magic != KEST_DATA_MAGIC)
	{
	  kest_error ("libkest profiling error:%s:Not a kest data file\n",
		      name);
	  write = false;
	}
      else if (!kest_version (obj, kest_read_unsigned (), name))
	write = false;
      else if (kest_read_unsigned () != obj->stamp)
	kest_error ("libkest profiling error:%s:overwriting an existing "
		    "profile data with a different timestamp\n", name);
      else if (merge_one_data (obj, name) != 0)
	write = false;
    }

  if (write)
    {
      kest_rewrite ();
      if (run == 0)
	{
	  summary.runs++;
	  summary.sum_max = (kest_type) ((uint64_t) summary.sum_max
					 + (uint64_t) run_max);
	}
      write_one_data (obj);
      written = true;
    }

  free_fn_buffers (obj);
  int error = kest_close ();
  if (error)
    {
      kest_error (error < 0 ? "libkest profiling error:%s:Overflow writing\n"
		  : "libkest profiling error:%s:Error writing\n", name);
      written = false;
    }

  free (gf->filename);
  gf->filename = NULL;
  return written;
}

int
kest_do_dump (kest_info *list, int run)
{
  kest_type run_max = 0;
  for (kest_info *obj = list; obj; obj = obj->next)
    for (unsigned f = 0; f < obj->n_functions; f++)
      {
	const kest_fn_info *fn = obj->functions[f];
	if (!owned_function (obj, fn))
	  continue;
	for (kest_unsigned_t i = 0; i < fn->ctrs[0].num; i++)
	  if (fn->ctrs[0].values[i] > run_max)
	    run_max = fn->ctrs[0].values[i];
      }

  kest_filename gf;
  allocate_filename_struct (&gf);

  int failed = 0;
  for (kest_info *obj = list; obj; obj = obj->next)
    if (!dump_one_kest (obj, &gf, run_max, run))
      failed++;

  free (gf.prefix);
  return failed;
}

const char *
kest_get_filename (kest_info *list)
{
  return list->filename;
}
