// Helpers shared by the fuzz targets (fuzz-support.h).

#include "fuzz-support.h"
#include "kest-fixtures.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

void
check_failed (const char *what, const char *file, int line)
{
  dprintf (2, "%s:%d: fuzz target check failed: %s\n", file, line, what);
  abort ();
}

const std::string &
scratch_dir ()
{
  // Removed with everything in it by its destructor, at a normal exit.
  static const kest_fixture::temp_dir dir;
  return dir.path ();
}

bool
show_output ()
{
  static const bool show = getenv ("QEL_FUZZ_SHOW_OUTPUT") != nullptr;
  return show;
}

// Opened once and shared by all callers; nothing here closes it.
FILE *
quiet_streams::null_stream ()
{
  static FILE *null = nullptr;
  if (!null)
    {
      null = fopen ("/dev/null", "w");
      if (!null)
        {
          // The constructor calls this before it changes `stderr', so a failed first open there is
          // still reported on the caller's stream.
          perror ("/dev/null");
          abort ();
        }
    }
  return null;
}

quiet_streams::quiet_streams ()
  : saved_out_ (stdout), saved_err_ (stderr)
{
  if (show_output ())
    return;
  fflush (stdout);
  fflush (stderr);
  stdout = null_stream ();
  stderr = null_stream ();
}

// Nested objects must end in reverse order, because an inner one has saved the null stream as its
// stream to restore.
quiet_streams::~quiet_streams ()
{
  fflush (null_stream ());
  stdout = saved_out_;
  stderr = saved_err_;
}

std::vector<std::string>
split (const uint8_t *data, size_t size, const std::string &separator,
       size_t max_pieces)
{
  std::vector<std::string> pieces;
  const char *p = reinterpret_cast<const char *> (data);
  const char *end = p + size;
  // One slot is kept for the remainder: "a,b,c" split at "," with a limit of 2 gives "a" and
  // "b,c". A limit of 0 or 1 gives the whole input as one piece.
  while (pieces.size () + 1 < max_pieces)
    {
      const char *hit = static_cast<const char *> (
        memmem (p, (size_t) (end - p), separator.data (), separator.size ()));
      if (!hit)
        break;
      pieces.emplace_back (p, hit);
      p = hit + separator.size ();
    }
  pieces.emplace_back (p, end);
  return pieces;
}

} // namespace fuzz
