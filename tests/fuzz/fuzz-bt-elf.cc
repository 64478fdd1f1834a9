// Fuzz target: the backtrace library's ELF reader on a file image.
//
// Input: the image of an ELF file.  It is written to a scratch file and
// read as a loaded object at base address 0x10000 (sections, symbols,
// debug sections, compressed ones decoded, DWARF units); then addresses
// are looked up for file, line and function and for their symbol.
// Separate debug files are looked for below an empty directory only.

#include "fuzz-support.h"
#include "backtrace.h"
#include "internal.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

void
ignore_error (void *, const char *, int)
{
}

int
ignore_frame (void *, uintptr_t, const char *filename, int, const char *function)
{
  // The names point into the file's sections: they must be readable.
  volatile size_t n = 0;
  if (filename)
    n += strlen (filename);
  if (function)
    n += strlen (function);
  (void) n;
  return 0;
}

void
ignore_symbol (void *, uintptr_t, const char *name, uintptr_t, uintptr_t)
{
  volatile size_t n = name ? strlen (name) : 0;
  (void) n;
}

std::string image_path;

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  image_path = fuzz::scratch_dir () + "/image";
  static std::string root = fuzz::scratch_dir () + "/no-debug-root";
  mkdir (root.c_str (), 0755);
  backtrace_debug_root = root.c_str ();
  // The library keeps its memory; each input's is given back at its end.
  backtrace_track_mappings = 1;
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (image_path.empty ())
    LLVMFuzzerInitialize (nullptr, nullptr);
  int fd = open (image_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  FUZZ_CHECK (fd >= 0);
  FUZZ_CHECK (write (fd, data, size) == (ssize_t) size);
  close (fd);

  // A fresh state per input: the library keeps what it reads.
  backtrace_state *state = backtrace_create_state (image_path.c_str (), 0,
                                                   ignore_error, nullptr);
  FUZZ_CHECK (state != nullptr);
  fd = open (image_path.c_str (), O_RDONLY);
  FUZZ_CHECK (fd >= 0);
  const uintptr_t base = 0x10000;
  if (backtrace_elf_read_file (state, image_path.c_str (), fd, base,
                               ignore_error, nullptr) == 1)
    {
      for (uintptr_t pc = 0; pc < 0x4000; pc += 0x21)
        {
          backtrace_pcinfo (state, base + pc, ignore_frame, ignore_error, nullptr);
          backtrace_syminfo (state, base + pc, ignore_symbol, ignore_error, nullptr);
        }
    }
  backtrace_release_all_mappings ();
  return 0;
}
