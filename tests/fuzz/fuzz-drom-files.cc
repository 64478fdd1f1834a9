// Fuzz target: directives, pragmas and include search over a small file
// tree, with dependency output.
//
// Input: one option byte, then pieces separated by "\n@@\n": the main
// file, then up to six headers written as q/h0.h, q/h1.h, b/h2.h,
// b/h3.h, b/sub/h4.h and q/header.qel (a remapping file).  The quote
// chain is q then b, the bracket chain b.  Option bits: 1 pedantic, 2
// C++, 4 remapping, 8 dependencies with missing files, 16 comments kept,
// 32 preprocessed input, 64 a precompiled-header file list read from the
// last piece, 128 assembler source.  The run stops after a fixed number
// of tokens, so that inputs that grow without end still finish.

#include "fuzz-support.h"
#include "kest-fixtures.h"

#include "internal.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const size_t max_tokens = 200000;

// Headers that include themselves twice double the work at every level
// down to the nesting limit: the run also stops after a fixed number of
// file changes, so that such inputs finish in time.
const size_t max_file_changes = 4000;
size_t file_changes;

void
count_file_change (cpp_reader *, const line_map_ordinary *)
{
  file_changes++;
}

bool
ignore_diagnostic (cpp_reader *, enum cpp_diagnostic_level,
                   enum cpp_warning_reason, rich_location *, const char *,
                   va_list *)
{
  return true;
}

void
user_pragma (cpp_reader *pfile)
{
  // A handler that reads its operands, as a client's would.
  for (int i = 0; i < 8 && cpp_get_token (pfile)->type != CPP_EOF; i++)
    ;
}

void
def_pragma (cpp_reader *pfile, location_t)
{
  for (int i = 0; i < 8 && cpp_get_token (pfile)->type != CPP_EOF; i++)
    ;
}

const char *
suggest (cpp_reader *, const char *, const char *const *names)
{
  return names[0];
}

// Frees the map arrays of a line table (its destructor frees the rest).
void
release_maps (line_maps *set)
{
  for (unsigned int i = 0; i < set->info_macro.used; i++)
    free (set->info_macro.maps[i].macro_locations);
  free (set->info_macro.maps);
  free (set->info_ordinary.maps);
  free (set->location_adhoc_data_map.data);
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  unsigned opts = data[0];
  std::vector<std::string> pieces = fuzz::split (data + 1, size - 1, "\n@@\n", 8);

  const std::string &dir = fuzz::scratch_dir ();
  std::string tree = dir + "/t";
  std::error_code ec;
  std::filesystem::remove_all (tree, ec);
  mkdir (tree.c_str (), 0755);
  mkdir ((tree + "/q").c_str (), 0755);
  mkdir ((tree + "/b").c_str (), 0755);
  mkdir ((tree + "/b/sub").c_str (), 0755);
  static const char *const names[]
    = {"main.c", "q/h0.h", "q/h1.h", "b/h2.h", "b/h3.h", "b/sub/h4.h", "q/header.qel"};
  // Device and system files stay out of reach: a name that reaches into
  // /dev, /proc or /sys (which hold endless files and terminals) is bent
  // elsewhere.
  for (std::string &p : pieces)
    for (const char *special : {"dev/", "proc/", "sys/"})
      for (size_t at = p.find (special); at != std::string::npos; at = p.find (special, at))
        p[at + 1] = '_';
  for (size_t i = 0; i < pieces.size () && i < 7; i++)
    FUZZ_CHECK (kest_fixture::write_file (tree + "/" + names[i], pieces[i]));
  if (pieces.empty ())
    FUZZ_CHECK (kest_fixture::write_file (tree + "/main.c", ""));

  fuzz::quiet_streams quiet;

  line_maps table;
  linemap_init (&table, 1);
  cpp_reader *pfile
    = cpp_create_reader ((opts & 128) ? CLK_ASM : (opts & 2) ? CLK_YOTCXX17 : CLK_YOTC17,
                         NULL, &table);
  cpp_callbacks *cb = cpp_get_callbacks (pfile);
  cb->diagnostic = ignore_diagnostic;
  cb->def_pragma = def_pragma;
  cb->get_suggestion = suggest;
  cb->file_change = count_file_change;
  file_changes = 0;
  cpp_options *o = cpp_get_options (pfile);
  o->cpp_pedantic = (opts & 1) != 0;
  o->remap = (opts & 4) != 0;
  o->discard_comments = (opts & 16) == 0;
  o->preprocessed = (opts & 32) != 0;
  o->warn_unused_macros = 1;
  if (opts & 8)
    {
      o->deps.style = DEPS_SYSTEM;
      o->deps.missing_files = true;
      o->deps.phony_targets = true;
    }
  else
    o->deps.style = DEPS_USER;

  std::string qname = tree + "/q", bname = tree + "/b";
  cpp_dir quote, bracket;
  memset (&quote, 0, sizeof quote);
  memset (&bracket, 0, sizeof bracket);
  quote.name = &qname[0];
  quote.next = &bracket;
  bracket.name = &bname[0];
  bracket.sysp = 1;
  cpp_set_include_chains (pfile, &quote, &bracket, false);

  cpp_register_pragma (pfile, "fuzz", "read", user_pragma, true);
  cpp_register_deferred_pragma (pfile, "fuzz", "defer", 1, false, false);
  cpp_register_deferred_pragma (pfile, NULL, "omp", 2, true, false);

  cpp_post_options (pfile);
  cpp_init_builtins (pfile, 1);

  if ((opts & 64) && !pieces.empty ())
    {
      FILE *fp = fmemopen ((void *) pieces.back ().data (), pieces.back ().size () + 1, "rb");
      if (fp)
        {
          _cpp_read_file_entries (pfile, fp);
          fclose (fp);
        }
    }

  if (cpp_read_main_file (pfile, (tree + "/main.c").c_str ()))
    {
      size_t n = 0;
      while (cpp_get_token (pfile)->type != CPP_EOF && ++n < max_tokens
             && file_changes < max_file_changes)
        ;
      // Stopping early leaves buffers on the stack: cpp_finish pops
      // them all.
    }
  cpp_finish (pfile, fuzz::quiet_streams::null_stream ());
  cpp_destroy (pfile);
  release_maps (&table);

  // An empty list leaves no state behind for the next input.
  static const char empty_list[16] = {0};
  FILE *fp = fmemopen ((void *) empty_list, sizeof empty_list, "rb");
  line_maps table2;
  linemap_init (&table2, 1);
  cpp_reader *r2 = cpp_create_reader (CLK_YOTC17, NULL, &table2);
  cpp_get_callbacks (r2)->diagnostic = ignore_diagnostic;
  _cpp_read_file_entries (r2, fp);
  fclose (fp);
  cpp_destroy (r2);
  release_maps (&table2);
  return 0;
}
