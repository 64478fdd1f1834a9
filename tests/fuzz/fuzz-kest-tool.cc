// Fuzz target: kest-tool's profile reader over the read-write counter-file
// layer, followed by a merge, a scale or normalisation, and an overlap
// report of what was read.
//
// The input is an 8-byte header followed by up to four counter file
// images separated by the eight bytes "%%ksda%%".  Images 0 and 1 become
// a.ksda and sub/b.ksda of the first profile directory, images 2 and 3
// the same files of the second one; with fewer than three images the
// second profile is the first one read again.  The header:
//   byte 0    weights of the merge: bits 0-2 the first, bits 3-5 the
//             second (0 to 7; "merge -w" takes no negative weights);
//   byte 1    bits 0-1: 0 or 3 scale by the fraction byte 2 / byte 3 (a
//             denominator of 0 gives 1/1, as "rewrite -s" then uses),
//             1 scale by the float in bytes 4-7 (made non-negative as
//             "-s" demands; NaN and infinity get through), 2 normalise to
//             the signed value of bytes 4-7 shifted left by byte 2 (0 to
//             31 of its bits);
//             bits 2-5: the overlap flags "-f", "-F", "-o", "-h";
//             bits 6-7 with bit 7 of byte 3 above them: one of eight
//             overlap thresholds ("-t"), 0.005 for 0.
// Both directories are read ("merge"), merged and the result scaled
// ("rewrite" on the merged profile); then both are read afresh and
// compared ("overlap").  Reports go to /dev/null.
//
// Checks beyond "no crash": every well-formed file read is compared with
// an independent parse of it (fixture reader): placeholders are read back
// as placeholders, not as functions of the object, and every function's
// counters stay with their own kind whatever order the kinds first appear
// in.  The merged and scaled profile is written out with the writer into
// a directory named "out.ksda" entered through a symbolic link, with a
// FIFO at the output path of sub/b.ksda (the writer must skip it rather
// than block); every file written must be well-formed and read back the
// same way.

#include "fuzz-support.h"
#include "diagnostic.h"
#include "diagnostic-core.h"
#include "kest-fixtures.h"
#include "libkest.h"
#include "pretty-print.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const size_t header_size = 8;
const char separator[] = "%%ksda%%";

const std::string &
profile_dir (int which)
{
  static const std::string dirs[2] = {fuzz::scratch_dir () + "/p1",
                                      fuzz::scratch_dir () + "/p2"};
  return dirs[which];
}

// Make DIR hold a.ksda and sub/b.ksda from the images A and B (a null
// image: no such file).
void
fill_dir (const std::string &dir, const std::string *a, const std::string *b)
{
  kest_fixture::remove_tree (dir);
  FUZZ_CHECK (mkdir (dir.c_str (), 0755) == 0);
  FUZZ_CHECK (mkdir ((dir + "/sub").c_str (), 0755) == 0);
  if (a)
    FUZZ_CHECK (kest_fixture::write_file (dir + "/a.ksda", *a));
  if (b)
    FUZZ_CHECK (kest_fixture::write_file (dir + "/sub/b.ksda", *b));
}

// The directory the writer writes into, reached through a symbolic link,
// with a FIFO where sub/b.ksda goes.
const std::string &
output_link ()
{
  static const std::string link = fuzz::scratch_dir () + "/out-link";
  return link;
}

void
prepare_output ()
{
  const std::string real = fuzz::scratch_dir () + "/out.ksda";
  kest_fixture::remove_tree (real);
  FUZZ_CHECK (mkdir (real.c_str (), 0755) == 0);
  FUZZ_CHECK (mkdir ((real + "/sub").c_str (), 0755) == 0);
  FUZZ_CHECK (mkfifo ((real + "/sub/b.ksda").c_str (), 0644) == 0);
  struct stat st;
  if (lstat (output_link ().c_str (), &st) != 0)
    FUZZ_CHECK (symlink (real.c_str (), output_link ().c_str ()) == 0);
}

// Compares every object of LIST, read from the tree DIR, with the fixture
// reader's parse of its file.  Files that the fixture reader does not take
// as well-formed are passed over, unless WELL_FORMED demands them.
void
check_read_back (const kest_info *list, const std::string &dir,
                 bool well_formed)
{
  for (const kest_info *obj = list; obj; obj = obj->next)
    {
      FUZZ_CHECK (strncmp (obj->filename, "./", 2) == 0);
      kest_fixture::data_file df;
      std::string err
        = kest_fixture::read_data_file (dir + "/" + (obj->filename + 2), &df);
      if (well_formed)
        FUZZ_CHECK (err == "" && df.version == KEST_VERSION);
      if (err != "" || df.version != KEST_VERSION)
        continue;

      FUZZ_CHECK (obj->stamp == df.stamp);
      FUZZ_CHECK (obj->n_functions == df.functions.size ());
      // The object's active kinds: every kind of a counter record that
      // belongs to a function.
      bool active[KEST_COUNTERS] = {};
      for (const kest_fixture::data_function &fn : df.functions)
        for (const auto &c : fn.counters)
          active[c.first] = true;
      for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
        FUZZ_CHECK ((obj->merge[kind] != NULL) == active[kind]);

      for (unsigned f = 0; f < obj->n_functions; f++)
        {
          const kest_fn_info *fn = obj->functions[f];
          const kest_fixture::data_function &want = df.functions[f];
          FUZZ_CHECK (fn != NULL);
          if (want.placeholder)
            {
              FUZZ_CHECK (!owned_function (obj, fn));
              continue;
            }
          FUZZ_CHECK (owned_function (obj, fn));
          FUZZ_CHECK (fn->ident == want.ident
                      && fn->lineno_checksum == want.lineno_checksum
                      && fn->cfg_checksum == want.cfg_checksum);
          // The last record of each kind counts.
          const std::vector<int64_t> *values[KEST_COUNTERS] = {};
          for (const auto &c : want.counters)
            values[c.first] = &c.second;
          unsigned ix = 0;
          for (unsigned kind = 0; kind < KEST_COUNTERS; kind++)
            {
              if (!active[kind])
                continue;
              const kest_ctr_info &ctr = fn->ctrs[ix++];
              size_t n = values[kind] ? values[kind]->size () : 0;
              FUZZ_CHECK (ctr.num == n);
              for (size_t i = 0; i < n; i++)
                FUZZ_CHECK (ctr.values[i] == (*values[kind])[i]);
            }
          for (; ix < KEST_COUNTERS; ix++)
            FUZZ_CHECK (fn->ctrs[ix].num == 0);
        }
    }
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  progname = "kest-tool";
  diagnostic_initialize (global_dc, 0);
  if (!fuzz::show_output ())
    global_dc->printer->buffer->stream = fuzz::quiet_streams::null_stream ();
  // The verbose output runs through more of the engine; the switch, once
  // set, stays for every input alike.
  kest_set_verbose ();
  fuzz::scratch_dir ();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size < header_size)
    return -1;
  std::vector<std::string> images
    = fuzz::split (data + header_size, size - header_size, separator, 4);
  auto image = [&] (size_t i) { return i < images.size () ? &images[i] : nullptr; };

  fill_dir (profile_dir (0), image (0), image (1));
  bool two = images.size () >= 3;
  if (two)
    fill_dir (profile_dir (1), image (2), image (3));
  const char *dir1 = profile_dir (0).c_str ();
  const char *dir2 = profile_dir (two ? 1 : 0).c_str ();

  int w1 = data[0] & 7;
  int w2 = (data[0] >> 3) & 7;
  unsigned mode = data[1] & 3;
  int numerator = data[3] ? data[2] : 1;
  int denominator = data[3] ? data[3] : 1;
  float factor;
  uint32_t bits;
  memcpy (&bits, data + 4, 4);
  memcpy (&factor, &bits, 4);
  factor = fabsf (factor);
  kest_type norm = (kest_type) ((uint64_t) (int64_t) (int32_t) bits
                                << (data[2] & 31));

  static const double thresholds[] = {0.005, 0.0, 1.0, -1.0, NAN, 1e-9, 0.5,
                                      INFINITY};
  overlap_func_level = (data[1] >> 2) & 1;
  overlap_use_fullname = (data[1] >> 3) & 1;
  overlap_obj_level = (data[1] >> 4) & 1;
  overlap_hot_only = (data[1] >> 5) & 1;
  overlap_hot_threshold = thresholds[(data[1] >> 6) | ((data[3] >> 5) & 4)];

  memset (global_dc->diagnostic_count, 0, sizeof global_dc->diagnostic_count);
  {
    fuzz::quiet_streams quiet;

    kest_info *first = kest_read_profile_dir (dir1, 0);
    check_read_back (first, dir1, false);
    kest_info *second = kest_read_profile_dir (dir2, 0);
    check_read_back (second, dir2, false);
    if (first && second)
      kest_profile_merge (first, second, w1, w2);
    if (first)
      {
        if (mode == 2)
          kest_profile_normalize (first, norm);
        else if (mode == 1)
          kest_profile_scale (first, factor, 0, 0);
        else
          kest_profile_scale (first, 0.0f, numerator, denominator);

        // Written out as "merge" and "rewrite" do, then read back.
        prepare_output ();
        char *cwd = getcwd (NULL, 0);
        FUZZ_CHECK (cwd != NULL);
        FUZZ_CHECK (chdir (output_link ().c_str ()) == 0);
        kest_do_dump (first, 0);
        FUZZ_CHECK (chdir (cwd) == 0);
        free (cwd);
        struct stat st;
        FUZZ_CHECK (lstat ((output_link () + "/sub/b.ksda").c_str (), &st) == 0
                    && S_ISFIFO (st.st_mode));
        kest_info *written = kest_read_profile_dir (output_link ().c_str (), 0);
        check_read_back (written, output_link (), true);
      }

    first = kest_read_profile_dir (dir1, 0);
    second = kest_read_profile_dir (dir2, 0);
    if (first && second)
      FUZZ_CHECK (kest_profile_overlap (first, second) == 1);
  }
  // kest-tool keeps its profiles until it exits; here they would pile up
  // from input to input.  The fuzzer releases them every few inputs only:
  // the reader's first allocation after a release is a large aligned
  // block, which costs more under the sanitizers than the whole rest of a
  // run.  The replay releases them after every input.
#ifdef QEL_FUZZ_REPLAY
  const unsigned release_every = 1;
#else
  const unsigned release_every = 32;
#endif
  static unsigned inputs;
  if (++inputs % release_every == 0)
    kest_release_profiles ();
  FUZZ_CHECK (kest_var.file == NULL && kest_var.mode == 0);
  return 0;
}
