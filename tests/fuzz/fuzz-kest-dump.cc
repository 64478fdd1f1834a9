// Fuzz target: kest-dump's walk over one file, through the read-only
// counter-file layer, with every record printer.
//
// The input is the whole file.  It is dumped twice, once as plain
// "kest-dump FILE" and once as "kest-dump -l -p FILE", so the contents
// printers and the size check run as well as the one-line summaries.
// The printed text goes to /dev/null.

#include "fuzz-support.h"
#include "kest-fixtures.h"
#include "kest-dump.h"
#include "kest-io.h"

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  fuzz::scratch_dir ();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  static const std::string path = fuzz::scratch_dir () + "/input.ksda";
  FUZZ_CHECK (kest_fixture::write_file (
    path, std::string (reinterpret_cast<const char *> (data), size)));

  {
    fuzz::quiet_streams quiet;
    for (int dump_long = 0; dump_long <= 1; dump_long++)
      {
        flag_dump_contents = dump_long;
        flag_dump_positions = dump_long;
        dump_kest_file (path.c_str ());
        // The walk always leaves the layer closed, its buffer released.
        FUZZ_CHECK (!kest_var.file && kest_var.mode == 0 && !kest_var.buffer);
      }
  }
  flag_dump_contents = 0;
  flag_dump_positions = 0;
  return 0;
}
