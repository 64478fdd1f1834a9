// Fuzz target: the source-file cache (location_get_source_line and its
// neighbours) reading fuzzed file contents for fuzzed line queries.
//
// Input: byte 0 holds flags, byte 1 a line count for the line table, byte
// 2 the number Q of queries (at most 64); then Q big-endian 16-bit signed
// line numbers; the rest is the file's content.  Flags: 1 = the line
// table knows the file with that many lines, 2 = the file is rewritten
// with its first half after half of the queries, 4 = the file is evicted
// from the cache after half of the queries, 8 = the file is removed after
// half of the queries.
//
// While the file is unchanged, every answer must be the line that a plain
// split of the content at its newlines gives, and after every request the
// missing-newline query must tell whether the line returned last (by a
// request that did not fail; none yet after the entry was made or
// evicted counts as lacking it) was the last, unterminated one.  Whatever
// happens to the file, asking for a line that was just returned again
// gives the same bytes without scanning.

#include "fuzz-support.h"
#include "input.h"
#include "kest-fixtures.h"

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// The lines of CONTENT: pieces between newlines, the last one only when
// it is not empty.
std::vector<std::string>
split_lines (const std::string &content)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size ())
    {
      size_t nl = content.find ('\n', start);
      if (nl == std::string::npos)
        {
          lines.push_back (content.substr (start));
          break;
        }
      lines.push_back (content.substr (start, nl - start));
      start = nl + 1;
    }
  return lines;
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
  uint8_t flags = fuzz::byte_at (data, size, 0);
  unsigned table_lines = fuzz::byte_at (data, size, 1);
  unsigned nq = fuzz::byte_at (data, size, 2) % 65;
  size_t pos = 3;
  std::vector<int> queries;
  for (unsigned i = 0; i < nq; i++, pos += 2)
    queries.push_back ((int16_t) ((fuzz::byte_at (data, size, pos) << 8)
                                  | fuzz::byte_at (data, size, pos + 1)));
  std::string content;
  if (pos < size)
    content.assign (reinterpret_cast<const char *> (data) + pos, size - pos);

  static const std::string path = fuzz::scratch_dir () + "/source.c";
  FUZZ_CHECK (kest_fixture::write_file (path, content));
  std::vector<std::string> lines = split_lines (content);

  line_maps set;
  line_maps *saved = line_table;
  linemap_init (&set, BUILTINS_LOCATION);
  set.round_alloc_size = [] (size_t s) { return s; };
  line_table = &set;
  if (flags & 1)
    {
      linemap_add (&set, LC_ENTER, 0, path.c_str (), 1);
      linemap_line_start (&set, table_lines ? table_lines : 1, 80);
    }

  bool unchanged = true;
  // What the missing-newline query must say while the file is unchanged.
  bool expected_missing = true;
  for (size_t i = 0; i < queries.size (); i++)
    {
      if (i == queries.size () / 2)
        {
          if (flags & 2)
            {
              FUZZ_CHECK (kest_fixture::write_file
                          (path, content.substr (0, content.size () / 2)));
              unchanged = false;
            }
          if (flags & 4)
            {
              diagnostics_file_cache_forcibly_evict_file (path.c_str ());
              expected_missing = true;
            }
          if (flags & 8)
            {
              unlink (path.c_str ());
              unchanged = false;
            }
        }
      int n = queries[i];
      char_span s = location_get_source_line (path.c_str (), n);
      if (unchanged)
        {
          if (n >= 1 && (size_t) n <= lines.size ())
            {
              FUZZ_CHECK (s);
              FUZZ_CHECK (std::string (s.get_buffer (), s.length ())
                          == lines[n - 1]);
              expected_missing = ((size_t) n == lines.size ()
                                  && content.back () != '\n');
            }
          else
            FUZZ_CHECK (!s && s.length () == 0);
          FUZZ_CHECK (location_missing_trailing_newline (path.c_str ())
                      == expected_missing);
        }
      else if (s)
        FUZZ_CHECK (s.length () <= content.size ());

      if (s)
        {
          std::string first (s.get_buffer (), s.length ());
          size_t scanned = diagnostic_file_cache_lines_scanned ();
          char_span again = location_get_source_line (path.c_str (), n);
          FUZZ_CHECK (diagnostic_file_cache_lines_scanned () == scanned);
          FUZZ_CHECK (again
                      && std::string (again.get_buffer (), again.length ())
                           == first);
        }
    }

  diagnostic_file_cache_fini ();
  line_table = saved;
  free (set.info_ordinary.maps);
  return 0;
}
