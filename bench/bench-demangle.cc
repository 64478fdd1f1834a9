// Demangling speed on real symbol names: every name of a list (one per
// line, made by demangle-bench.sh from the largest shared libraries on
// the machine) is demangled with the internal-error report's options,
// through cplus_demangle_v3 and through the call-back form.  Reported:
// names per second (items_per_second) and mangled bytes per second.
//
//   bench-demangle NAMES-FILE [benchmark options]

#include "demangle.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

const int kOptions = DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_RESERVED
                     | DEMANGLE_OPT_FULL_STD_NAMES | DEMANGLE_OPT_STYLE_V3;

std::vector<std::string> names;
size_t name_bytes = 0;

void
sink (const char *text, size_t len, void *opaque)
{
  // Touch the text, as a real consumer would.
  size_t *total = static_cast<size_t *> (opaque);
  *total += len + (len > 0 ? (unsigned char) text[0] : 0);
}

void
bm_v3 (benchmark::State &state)
{
  size_t failures = 0;
  for (auto _ : state)
    for (const std::string &n : names)
      {
        char *text = cplus_demangle_v3 (n.c_str (), kOptions);
        failures += text == NULL;
        benchmark::DoNotOptimize (text);
        free (text);
      }
  state.SetItemsProcessed (state.iterations () * (int64_t) names.size ());
  state.SetBytesProcessed (state.iterations () * (int64_t) name_bytes);
  state.counters["failed"] = (double) failures / state.iterations ();
}

void
bm_callback (benchmark::State &state)
{
  size_t failures = 0;
  size_t total = 0;
  for (auto _ : state)
    for (const std::string &n : names)
      failures += !cplus_demangle_v3_callback (n.c_str (), kOptions, sink,
                                               &total);
  benchmark::DoNotOptimize (total);
  state.SetItemsProcessed (state.iterations () * (int64_t) names.size ());
  state.SetBytesProcessed (state.iterations () * (int64_t) name_bytes);
  state.counters["failed"] = (double) failures / state.iterations ();
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc < 2 || argv[1][0] == '-')
    {
      fprintf (stderr, "usage: bench-demangle NAMES-FILE [benchmark options]\n");
      return 2;
    }
  std::ifstream in (argv[1]);
  std::string line;
  while (std::getline (in, line))
    if (!line.empty ())
      {
        name_bytes += line.size ();
        names.push_back (line);
      }
  if (names.empty ())
    {
      fprintf (stderr, "bench-demangle: no names in %s\n", argv[1]);
      return 1;
    }
  printf ("%zu names, %.1f MB of mangled text\n", names.size (),
          name_bytes / 1e6);

  argv[1] = argv[0];
  argc--;
  argv++;
  benchmark::RegisterBenchmark ("cplus_demangle_v3", bm_v3)
    ->Unit (benchmark::kMillisecond);
  benchmark::RegisterBenchmark ("cplus_demangle_v3_callback", bm_callback)
    ->Unit (benchmark::kMillisecond);
  benchmark::Initialize (&argc, argv);
  benchmark::RunSpecifiedBenchmarks ();
  benchmark::Shutdown ();
  return 0;
}
