// The backtrace benchmark, linked into a large generated program (see
// backtrace-bench.sh): initialisation of the lookup data, then 100,000
// addresses spread over the program resolved twice, a cold pass that
// reads each unit's lines and functions on first use and a warm pass
// that finds them read; peak resident memory; and, for comparison, the
// time to read the program's debug sections once.

#include "backtrace.h"
#include "bench-goal.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" int (*const gen_functions[]) (int);
extern "C" const int gen_function_count;

namespace {

double
now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// Processor time of this process: steadier than the wall clock on a
// machine that other jobs share.
double
cpu_now ()
{
  struct timespec ts;
  clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

long found_lines, errors;

int
count_frame (void *, uintptr_t, const char *, int lineno, const char *)
{
  if (lineno > 0)
    ++found_lines;
  return 0;
}

void
count_error (void *, const char *msg, int errnum)
{
  if (errors++ < 5)
    fprintf (stderr, "backtrace: %s (%d)\n", msg, errnum);
}

void
ignore_symbol (void *, uintptr_t, const char *, uintptr_t, uintptr_t)
{
}

// A figure of /proc/self/status in kB: FIELD "VmHWM:" (peak resident
// memory) or "VmRSS:" (resident now).
long
status_kb (const char *field)
{
  FILE *f = fopen ("/proc/self/status", "r");
  char line[256];
  long kb = -1;
  size_t n = strlen (field);
  while (f && fgets (line, sizeof line, f))
    if (strncmp (line, field, n) == 0)
      kb = atol (line + n);
  if (f)
    fclose (f);
  return kb;
}

long
peak_rss_kb ()
{
  return status_kb ("VmHWM:");
}

uint64_t
le (const unsigned char *p, int n)
{
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | p[i];
  return v;
}

// The file ranges of the program's .debug_* sections, from the header,
// the section headers and the section names alone.
std::vector<std::pair<uint64_t, uint64_t>>
debug_sections ()
{
  std::vector<std::pair<uint64_t, uint64_t>> r;
  int fd = open ("/proc/self/exe", O_RDONLY);
  unsigned char ehdr[64];
  pread (fd, ehdr, 64, 0);
  uint64_t shoff = le (ehdr + 40, 8);
  unsigned shnum = le (ehdr + 60, 2), shstrndx = le (ehdr + 62, 2);
  std::vector<unsigned char> shdrs (64 * shnum);
  pread (fd, shdrs.data (), shdrs.size (), shoff);
  uint64_t names_off = le (&shdrs[64 * shstrndx + 24], 8);
  std::vector<char> names (le (&shdrs[64 * shstrndx + 32], 8) + 1);
  pread (fd, names.data (), names.size () - 1, names_off);
  close (fd);
  for (unsigned i = 0; i < shnum; ++i)
    {
      const unsigned char *h = &shdrs[64 * i];
      const char *name = names.data () + le (h, 4);
      if (strncmp (name, ".debug_", 7) == 0)
        r.push_back ({ le (h + 24, 8), le (h + 32, 8) });
    }
  return r;
}

// One pass over PCS.  Each pass is a function of its own so that a
// profiler can tell the cold pass from the warm one (noipa: not merged as
// identical functions).
__attribute__ ((noipa)) void
resolve_all (backtrace_state *state, const std::vector<uintptr_t> &pcs)
{
  for (uintptr_t pc : pcs)
    backtrace_pcinfo (state, pc, count_frame, count_error, nullptr);
}

__attribute__ ((noipa)) void
cold_pass (backtrace_state *state, const std::vector<uintptr_t> &pcs)
{
  resolve_all (state, pcs);
  asm volatile ("" ::: "memory");
}

__attribute__ ((noipa)) void
warm_pass (backtrace_state *state, const std::vector<uintptr_t> &pcs)
{
  resolve_all (state, pcs);
  asm volatile ("" ::: "memory");
}

} // namespace

int
main ()
{
  std::vector<std::pair<uint64_t, uint64_t>> secs = debug_sections ();
  uint64_t debug_bytes = 0;
  for (auto &s : secs)
    debug_bytes += s.second;
  long rss_before = peak_rss_kb ();

  const int n = 100000;
  std::vector<uintptr_t> pcs (n);
  for (int k = 0; k < n; ++k)
    pcs[k] = (uintptr_t) gen_functions[(k * 7919L) % gen_function_count] + (k % 16);

  double t0 = now ();
  backtrace_state *state = backtrace_create_state (nullptr, 0, count_error, nullptr);
  backtrace_syminfo (state, pcs[0], ignore_symbol, count_error, nullptr);
  double t_init = now () - t0;
  long rss_init = status_kb ("VmRSS:");

  t0 = now ();
  double c0 = cpu_now ();
  cold_pass (state, pcs);
  double t_cold = now () - t0;
  double c_cold = cpu_now () - c0;
  long rss_cold = status_kb ("VmRSS:");
  long cold_found = found_lines;

  found_lines = 0;
  t0 = now ();
  c0 = cpu_now ();
  warm_pass (state, pcs);
  double t_warm = now () - t0;
  double c_warm = cpu_now () - c0;
  long rss = peak_rss_kb ();

  // Reading the debug sections once, from a fresh descriptor.
  t0 = now ();
  {
    int fd = open ("/proc/self/exe", O_RDONLY);
    std::vector<unsigned char> buf (1 << 20);
    unsigned long sum = 0;
    for (auto &s : secs)
      for (uint64_t off = 0; off < s.second; off += buf.size ())
        {
          size_t len = std::min<uint64_t> (buf.size (), s.second - off);
          pread (fd, buf.data (), len, s.first + off);
          for (size_t i = 0; i < len; i += 64)
            sum += buf[i];
        }
    close (fd);
    if (sum == 1)
      puts ("");
  }
  double t_read = now () - t0;

  printf ("functions:            %d\n", gen_function_count);
  printf ("debug sections:       %.1f MB\n", debug_bytes / 1e6);
  printf ("initialisation:       %.3f s\n", t_init);
  printf ("cold pass:            %.0f addresses/s (%.3f s, %ld with a line)\n",
          n / t_cold, t_cold, cold_found);
  printf ("cold pass processor:  %.3f s (less the warm pass's %.3f s: %.3f s reading units)\n",
          c_cold, c_warm, c_cold - c_warm);
  printf ("warm pass:            %.0f addresses/s (%.3f s, %ld with a line)\n",
          n / t_warm, t_warm, found_lines);
  printf ("debug sections read:  %.3f s; cold pass / read = %.2f\n",
          t_read, t_cold / t_read);
  printf ("peak resident memory: %.1f MB (%.1f MB before); / debug sections = %.2f\n",
          rss / 1024.0, rss_before / 1024.0, rss * 1024.0 / debug_bytes);
  printf ("resident memory:      %.1f MB after initialisation, %.1f MB after the cold pass\n",
          rss_init / 1024.0, rss_cold / 1024.0);
  printf ("errors reported:      %ld\n", errors);
  bench_goal ("initialisation, s", "<", 1, t_init, 3);
  bench_goal ("warm pass, million addresses/s", ">", 1, n / t_warm / 1e6);
  bench_goal ("cold pass time/reading the debug sections", "<=", 3, t_cold / t_read);
  bench_goal ("peak resident memory/debug sections", "<", 3, rss * 1024.0 / debug_bytes);
  return 0;
}
