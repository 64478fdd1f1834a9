// Include search and guarded headers: 200 generated sources, each
// including 50 of 2,000 guarded headers of about 2 KB through one bracket
// directory (every header but the last hundred also includes two of the
// last hundred, so most guards are met more than once).  Prints the
// source text read per second of wall-clock and of CPU time (user and
// system; the system share is mostly opening and reading the headers) and
// the successful opens per translation unit; the goals are at least
// 150 MB/s and no guarded header opened twice in one translation unit.
//
//   bench-includes [SOURCES [HEADERS [MISSING [SYSTEM]]]]
//
// MISSING (default 0) puts that many directories that do not exist in
// front of the header directory in the chain, as build systems sometimes
// pass them; SYSTEM 1 (default 0) makes the chain's directories system
// directories, whose headers are recorded under their real paths.

#include "dromlib.h"
#include "internal.h"
#include "bench-goal.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Every successful open of the run, by path.
std::map<std::string, int> opens;
bool counting;

} // namespace

// The library opens its files through open and openat; counting the files
// opened here (a directory opened for lookups relative to it is not a
// file read, and is left out).
namespace {

int
count_open (int dirfd, const char *path, int flags, mode_t mode)
{
  int fd = (int) syscall (SYS_openat, dirfd, path, flags, mode);
  if (fd >= 0 && counting && !(flags & O_PATH))
    {
      if (dirfd == AT_FDCWD || path[0] == '/')
        opens[path]++;
      else
        opens["<" + std::to_string (dirfd) + ">/" + path]++;
    }
  return fd;
}

mode_t
mode_argument (int flags, va_list ap)
{
  return (flags & O_CREAT) ? (mode_t) va_arg (ap, int) : 0;
}

} // namespace

extern "C" int
open (const char *path, int flags, ...)
{
  va_list ap;
  va_start (ap, flags);
  mode_t mode = mode_argument (flags, ap);
  va_end (ap);
  return count_open (AT_FDCWD, path, flags, mode);
}

extern "C" int
openat (int dirfd, const char *path, int flags, ...)
{
  va_list ap;
  va_start (ap, flags);
  mode_t mode = mode_argument (flags, ap);
  va_end (ap);
  return count_open (dirfd, path, flags, mode);
}

namespace {

unsigned long errors;

bool
quiet (cpp_reader *, enum cpp_diagnostic_level level, enum cpp_warning_reason,
       rich_location *, const char *msg, va_list *ap)
{
  if (level >= CPP_DL_ERROR && errors++ < 5)
    {
      vfprintf (stderr, msg, *ap);
      fputc ('\n', stderr);
    }
  return true;
}

// Sets up a line table when the line maps offer an initialiser.
template <typename M>
auto
init_line_table (M *set, int) -> decltype (linemap_init (set, 1), void ())
{
  linemap_init (set, 1);
}

template <typename M>
void
init_line_table (M *set, long)
{
  memset (set, 0, sizeof *set);
}

// CPU time (user and system) of the process so far, in seconds: steadier
// than the wall clock on a shared machine.
double
cpu_seconds ()
{
  struct rusage ru;
  getrusage (RUSAGE_SELF, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec
         + ru.ru_stime.tv_usec / 1e6;
}

double
system_seconds ()
{
  struct rusage ru;
  getrusage (RUSAGE_SELF, &ru);
  return ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
}

std::string
header_text (int i, int nheaders, std::mt19937 &gen)
{
  std::string guard = "H" + std::to_string (i) + "_H";
  std::string s = "#ifndef " + guard + "\n#define " + guard + "\n";
  int shared = nheaders > 100 ? 100 : nheaders;
  if (i < nheaders - shared)
    for (int k = 0; k < 2; k++)
      s += "#include <h" + std::to_string (nheaders - shared + gen () % shared) + ".h>\n";
  int n = 0;
  while (s.size () < 2000)
    s += "extern int f" + std::to_string (i) + "_" + std::to_string (n++)
         + " (int a, const char *b, double c); /* declaration */\n";
  s += "#endif\n";
  return s;
}

} // namespace

int
main (int argc, char **argv)
{
  int nsources = argc > 1 ? atoi (argv[1]) : 200;
  int nheaders = argc > 2 ? atoi (argv[2]) : 2000;
  int nmissing = argc > 3 ? atoi (argv[3]) : 0;
  int system_dirs = argc > 4 ? atoi (argv[4]) : 0;

  char tmpl[] = "/tmp/bench-includes-XXXXXX";
  std::string dir = mkdtemp (tmpl);
  std::string inc = dir + "/include";
  mkdir (inc.c_str (), 0755);

  std::mt19937 gen (7);
  for (int i = 0; i < nheaders; i++)
    std::ofstream (inc + "/h" + std::to_string (i) + ".h") << header_text (i, nheaders, gen);
  std::vector<std::string> sources;
  for (int i = 0; i < nsources; i++)
    {
      std::string s;
      for (int k = 0; k < 50; k++)
        s += "#include <h" + std::to_string (gen () % nheaders) + ".h>\n";
      s += "int main_" + std::to_string (i) + " (void) { return 0; }\n";
      sources.push_back (dir + "/s" + std::to_string (i) + ".c");
      std::ofstream (sources.back ()) << s;
    }

  double bytes = 0;
  long total_opens = 0;
  int most_opens_of_one_file = 0;
  unsigned long tokens = 0;
  auto start = std::chrono::steady_clock::now ();
  double cpu_start = cpu_seconds (), sys_start = system_seconds ();
  for (const std::string &src : sources)
    {
      // The line table as a compiler sets it up: 5 range bits, so that
      // token ranges are packed into their locations.
      line_maps table;
      init_line_table (&table, 0);
      table.default_range_bits = 5;
      cpp_reader *pfile = cpp_create_reader (CLK_YOTC17, NULL, &table);
      cpp_get_callbacks (pfile)->diagnostic = quiet;
      std::vector<cpp_dir> chain (nmissing + 1);
      std::vector<std::string> names;
      for (int k = 0; k < nmissing; k++)
        names.push_back (dir + "/missing" + std::to_string (k));
      names.push_back (inc);
      for (int k = 0; k <= nmissing; k++)
        {
          memset (&chain[k], 0, sizeof chain[k]);
          chain[k].name = &names[k][0];
          chain[k].sysp = system_dirs ? 1 : 0;
          chain[k].next = k < nmissing ? &chain[k + 1] : NULL;
        }
      cpp_set_include_chains (pfile, &chain[0], &chain[0], false);
      cpp_post_options (pfile);
      cpp_init_builtins (pfile, 1);

      opens.clear ();
      counting = true;
      if (cpp_read_main_file (pfile, src.c_str ()))
        while (cpp_get_token (pfile)->type != CPP_EOF)
          tokens++;
      counting = false;

      for (_cpp_file *f = pfile->all_files; f; f = f->next_file)
        if (f->err_no == 0 && f->path)
          bytes += (double) f->st.st_size * f->stack_count;
      for (const auto &o : opens)
        {
          total_opens += o.second;
          if (o.second > most_opens_of_one_file)
            most_opens_of_one_file = o.second;
        }
      cpp_finish (pfile, NULL);
      cpp_destroy (pfile);
    }
  double seconds
    = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
  double cpu = cpu_seconds () - cpu_start, sys = system_seconds () - sys_start;

  if (nmissing || system_dirs)
    printf ("includes: %d missing directories before the header directory; %s directories\n",
            nmissing, system_dirs ? "system" : "ordinary");
  printf ("includes: %d sources, %d headers: %.1f MB of source text in %.3f s = %.1f MB/s,"
          " %lu tokens\n",
          nsources, nheaders, bytes / 1e6, seconds, bytes / 1e6 / seconds, tokens);
  printf ("includes: %.1f successful opens per translation unit; a file opened at most %d"
          " time(s) in one translation unit; %lu errors\n",
          (double) total_opens / nsources, most_opens_of_one_file, errors);
  printf ("includes: CPU time %.3f s (%.3f s in the system) = %.1f MB/s of CPU time\n", cpu,
          sys, bytes / 1e6 / cpu);
  bench_goal ("source text read, MB/s", ">=", 150, bytes / 1e6 / seconds, 1);
  bench_goal ("most opens of one file in one translation unit", "<=", 1,
              most_opens_of_one_file, 0);

  std::string cmd = "rm -rf '" + dir + "'";
  return system (cmd.c_str ()) == 0 ? 0 : 1;
}
