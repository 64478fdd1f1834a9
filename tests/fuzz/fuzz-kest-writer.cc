// Fuzz target: kest-tool's counter-file writer folding an existing
// (fuzzed) output file into the object it writes.
//
// The input is a 16-byte description of an in-memory object profile
// followed by the image of the existing output file:
//   byte 0     bits 0-2: number of functions (0 to 7);
//              bit 3: a second object of the same name and shape follows
//                     in the list, so it folds the file the first wrote;
//              bit 4: the name has a directory ("sub/a.ksda") that may
//                     have to be created;
//              bit 5: the output goes through KEST_PREFIX (with "%p") and
//                     KEST_PREFIX_STRIP (byte 10, 0 to 3);
//              bit 6: the write does not count as a run;
//   bytes 1-2  the active counter kinds (bits 0-8);
//   bytes 3-9  one per function: bits 0-1 ownership (1: no function,
//              2: a function of another object, else the object's own),
//              bits 2-7 the number of counters of every active kind;
//   bytes 11-12 seed and shift of the counter values.
// The object's stamp is 7 and function f has ident f + 1 and checksums
// 0x100 + f and 0x200 + f, so seed files made with these values merge.
// An empty file image means the output file does not exist yet.
//
// After the write, the target checks what it can tell without knowing
// the file: when the writer reports the object written, the file is
// there and is a well-formed counter data file with one function record
// per function of the object.

#include "fuzz-support.h"
#include "kest-fixtures.h"
#include "libkest.h"
#include "libquarn.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t header_size = 16;
const kest_unsigned_t object_stamp = 7;

std::string
work_dir ()
{
  static const std::string dir = fuzz::scratch_dir () + "/w";
  return dir;
}

struct built_object
{
  kest_info info;
  std::vector<kest_fn_info *> functions;
  std::string name;
};

// Build an object from the description in DATA (at least header_size
// bytes).  OTHER owns the functions marked as another object's.
built_object *
build_object (const uint8_t *data, const std::string &name,
              const kest_info *other)
{
  built_object *obj = new built_object ();
  obj->name = name;
  obj->info.version = KEST_VERSION;
  obj->info.stamp = object_stamp;
  obj->info.filename = const_cast<char *> (obj->name.c_str ());

  unsigned kinds = data[1] | ((data[2] & 1u) << 8);
  for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
    if (kinds & (1u << kind))
      obj->info.merge[kind] = ctr_merge_functions[kind];

  uint64_t seed = (uint64_t) data[11] + 1;
  unsigned shift = data[12] & 63;
  unsigned n = data[0] & 7;
  for (unsigned f = 0; f < n; f++)
    {
      uint8_t spec = data[3 + f];
      if ((spec & 3) == 1)
        {
          obj->functions.push_back (NULL);
          continue;
        }
      kest_fn_info *fn = (kest_fn_info *) xcalloc (1, sizeof (kest_fn_info));
      fn->key = (spec & 3) == 2 ? other : &obj->info;
      fn->ident = f + 1;
      fn->lineno_checksum = 0x100 + f;
      fn->cfg_checksum = 0x200 + f;
      unsigned count = spec >> 2;
      unsigned ix = 0;
      for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
        {
          if (!obj->info.merge[kind])
            continue;
          kest_ctr_info *ctr = &fn->ctrs[ix++];
          ctr->num = count;
          ctr->values = count ? (kest_type *) xmalloc (count * sizeof (kest_type))
                              : NULL;
          for (unsigned i = 0; i < count; i++)
            ctr->values[i] = (kest_type) ((seed * 0x9e3779b97f4a7c15ull
                                           * (i + 1 + 16 * kind)) >> shift);
        }
      obj->functions.push_back (fn);
    }
  obj->info.n_functions = n;
  obj->info.functions = obj->functions.data ();
  return obj;
}

void
free_object (built_object *obj)
{
  for (kest_fn_info *fn : obj->functions)
    if (fn)
      {
        for (unsigned k = 0; k < KEST_COUNTERS; k++)
          free (fn->ctrs[k].values);
        free (fn);
      }
  delete obj;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  unsetenv ("KEST_PREFIX");
  unsetenv ("KEST_PREFIX_STRIP");
  unsetenv ("KEST_EXIT_AT_ERROR");
  fuzz::scratch_dir ();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < header_size)
    return -1;
  const uint8_t *image = data + header_size;
  size_t image_size = size - header_size;
  uint8_t flags = data[0];

  kest_fixture::remove_tree (work_dir ());
  FUZZ_CHECK (mkdir (work_dir ().c_str (), 0755) == 0);

  // The object's name, and where the writer puts its file.
  std::string name, path;
  bool subdir = flags & 0x10;
  if (flags & 0x20)
    {
      unsigned strip = data[10] & 3;
      std::string prefix = work_dir () + "/p";
      setenv ("KEST_PREFIX", (prefix + "%p/").c_str (), 1);
      setenv ("KEST_PREFIX_STRIP", std::to_string (strip).c_str (), 1);
      name = subdir ? "./sub/a.ksda" : "./a.ksda";
      // Each level stripped makes the name start at its next "/".
      std::string rest = name;
      unsigned level = strip;
      for (size_t i = 0; i < name.size () && level > 0; i++)
        if (name[i] == '/')
          {
            rest = name.substr (i);
            level--;
          }
      path = prefix + std::to_string ((int) getpid ())
             + (rest[0] == '/' ? "" : "/") + rest;
    }
  else
    {
      unsetenv ("KEST_PREFIX");
      unsetenv ("KEST_PREFIX_STRIP");
      name = work_dir () + (subdir ? "/sub/a.ksda" : "/a.ksda");
      path = name;
    }

  if (image_size)
    {
      // Make the directories of PATH below the work directory.
      for (size_t at = work_dir ().size () + 1;
           (at = path.find ('/', at)) != std::string::npos; at++)
        mkdir (path.substr (0, at).c_str (), 0755);
      FUZZ_CHECK (kest_fixture::write_file (
        path, std::string (reinterpret_cast<const char *> (image),
                           image_size)));
    }

  kest_info other = {};
  built_object *first = build_object (data, name, &other);
  built_object *second = NULL;
  if (flags & 0x08)
    {
      second = build_object (data, name, &other);
      first->info.next = &second->info;
    }

  int failed;
  {
    fuzz::quiet_streams quiet;
    failed = kest_do_dump (&first->info, (flags & 0x40) ? 1 : 0);
  }
  FUZZ_CHECK (failed >= 0 && failed <= (second ? 2 : 1));
  FUZZ_CHECK (kest_var.file == NULL && kest_var.mode == 0);

  if (failed == 0)
    {
      // The file is rewritten in place, not truncated: what the old file
      // held behind the new end word stays, possibly a part of a word.
      // Whole words are checked.
      std::string written = kest_fixture::read_file (path);
      written.resize (written.size () / 4 * 4);
      std::string copy = work_dir () + "/written";
      FUZZ_CHECK (kest_fixture::write_file (copy, written));
      kest_fixture::data_file file;
      std::string problem = kest_fixture::read_data_file (copy, &file);
      if (!problem.empty ())
        {
          dprintf (2, "written file %s: %s\n", path.c_str (),
                   problem.c_str ());
          FUZZ_CHECK (problem.empty ());
        }
      FUZZ_CHECK (!file.other_order && file.stamp == object_stamp);
      FUZZ_CHECK (file.functions.size () == first->info.n_functions);
    }
  else if (!image_size)
    // A new file cannot fail.
    FUZZ_CHECK (failed == 0);

  free_object (first);
  if (second)
    free_object (second);
  return 0;
}
