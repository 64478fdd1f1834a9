// Fuzz target: the backtrace library's DWARF readers on fuzzed sections.
//
// Input: one flag byte (bit 0: big-endian), then the sections .debug_info,
// .debug_line, .debug_abbrev, .debug_ranges and .debug_str, separated by
// "\n--section--\n".  The units are read and mapped, then addresses are
// looked up, which reads line programs and function tables.  Each section
// is copied into a buffer of its own size, so that reading past one is
// caught.

#include "fuzz-support.h"
#include "backtrace.h"
#include "internal.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

void
ignore_error (void *, const char *, int)
{
}

int
check_frame (void *, uintptr_t, const char *filename, int, const char *function)
{
  volatile size_t n = 0;
  if (filename)
    n += strlen (filename);
  if (function)
    n += strlen (function);
  (void) n;
  return 0;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  // The library keeps its memory; each input's is given back at its end.
  backtrace_track_mappings = 1;
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  LLVMFuzzerInitialize (nullptr, nullptr);
  if (size < 1)
    return 0;
  int big = data[0] & 1;
  std::vector<std::string> pieces
    = fuzz::split (data + 1, size - 1, "\n--section--\n", 5);
  pieces.resize (5);
  std::vector<unsigned char *> secs (5);
  for (int i = 0; i < 5; ++i)
    {
      secs[i] = pieces[i].empty () ? nullptr : new unsigned char[pieces[i].size ()];
      if (secs[i])
        memcpy (secs[i], pieces[i].data (), pieces[i].size ());
    }

  backtrace_state *state = backtrace_create_state (nullptr, 0, ignore_error, nullptr);
  FUZZ_CHECK (state != nullptr);
  fileline fn = nullptr;
  if (backtrace_dwarf_add (state, 0, secs[0], pieces[0].size (), secs[1],
                           pieces[1].size (), secs[2], pieces[2].size (),
                           secs[3], pieces[3].size (), secs[4],
                           pieces[4].size (), big, nullptr, ignore_error,
                           nullptr, &fn, nullptr))
    {
      FUZZ_CHECK (fn != nullptr);
      for (uintptr_t pc = 0; pc < 0x3000; pc += 0x17)
        fn (state, pc, check_frame, ignore_error, nullptr);
      fn (state, ~(uintptr_t) 0, check_frame, ignore_error, nullptr);
    }
  backtrace_release_all_mappings ();
  for (auto *p : secs)
    delete[] p;
  return 0;
}
