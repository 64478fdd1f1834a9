// Fuzz target: the backtrace library's DEFLATE decoder and the two
// containers of compressed debug sections.
//
// Input: 3 bytes, the announced output size (little-endian, of which the
// low 18 bits count, so at most 256 KiB), then a zlib stream.  The stream is decoded into a buffer of
// exactly that size; the same bytes are also offered as a ZDEBUG section
// and as a section with an ELF compression header (with the size, in
// both byte orders).  A decoded section must have the size it announced.

#include "fuzz-support.h"
#include "backtrace.h"
#include "internal.h"

#include <string.h>

#include <vector>

namespace {

void
ignore_error (void *, const char *, int)
{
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
  if (size < 3)
    return 0;
  backtrace_state *state = backtrace_create_state (nullptr, 0, ignore_error,
                                                   nullptr);
  FUZZ_CHECK (state != nullptr);
  size_t sout = data[0] | (data[1] << 8) | ((data[2] & 3) << 16);
  const uint8_t *stream = data + 3;
  size_t sin = size - 3;
  // A copy of its own size, so that reading past the stream is caught.
  std::vector<unsigned char> in (stream, stream + sin);

  std::vector<uint16_t> table (ZDEBUG_TABLE_SIZE / 2);
  std::vector<unsigned char> out (sout);
  elf_zlib_inflate_and_verify (in.data (), in.size (), table.data (),
                               out.data (), out.size ());

  // As a ZDEBUG section.
  std::vector<unsigned char> z = { 'Z', 'L', 'I', 'B' };
  for (int i = 7; i >= 0; --i)
    z.push_back ((unsigned char) ((uint64_t) sout >> (8 * i)));
  z.insert (z.end (), in.begin (), in.end ());
  unsigned char *u = nullptr;
  size_t usize = 0;
  FUZZ_CHECK (backtrace_uncompress_zdebug (state, z.data (), z.size (),
                                           ignore_error, nullptr, &u, &usize));
  FUZZ_CHECK (u == nullptr ? usize == 0 : usize == sout);

  // With an ELF compression header, in either byte order.
  for (int big = 0; big < 2; ++big)
    {
      std::vector<unsigned char> c (24, 0);
      c[big ? 3 : 0] = 1;
      for (int i = 0; i < 8; ++i)
        c[8 + (big ? 7 - i : i)] = (unsigned char) ((uint64_t) sout >> (8 * i));
      c.insert (c.end (), in.begin (), in.end ());
      FUZZ_CHECK (backtrace_uncompress_chdr (state, c.data (), c.size (), big,
                                             ignore_error, nullptr, &u,
                                             &usize));
      FUZZ_CHECK (u == nullptr ? usize == 0 : usize == sout);
    }
  backtrace_release_all_mappings ();
  return 0;
}
