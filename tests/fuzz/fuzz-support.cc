// Helpers shared by the fuzz targets (fuzz-support.h).

#include "fuzz-support.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fuzz {

namespace {

std::string *scratch;

void
remove_scratch ()
{
  if (scratch)
    {
      remove_tree (*scratch);
      delete scratch;
      scratch = nullptr;
    }
}

} // namespace

void
check_failed (const char *what, const char *file, int line)
{
  dprintf (2, "%s:%d: fuzz target check failed: %s\n", file, line, what);
  abort ();
}

const std::string &
scratch_dir ()
{
  if (!scratch)
    {
      const char *base = getenv ("TMPDIR");
      std::string templ = std::string (base && *base ? base : "/tmp")
        + "/qel-fuzz-XXXXXX";
      std::vector<char> buf (templ.begin (), templ.end ());
      buf.push_back ('\0');
      if (!mkdtemp (buf.data ()))
        {
          perror ("mkdtemp");
          abort ();
        }
      scratch = new std::string (buf.data ());
      atexit (remove_scratch);
    }
  return *scratch;
}

bool
write_file (const std::string &path, const void *data, size_t size)
{
  int fd = open (path.c_str (), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                 0644);
  if (fd < 0)
    return false;
  const char *p = static_cast<const char *> (data);
  while (size > 0)
    {
      ssize_t n = write (fd, p, size);
      if (n <= 0)
        {
          close (fd);
          return false;
        }
      p += n;
      size -= (size_t) n;
    }
  return close (fd) == 0;
}

void
remove_tree (const std::string &path)
{
  struct stat st;
  if (lstat (path.c_str (), &st) != 0)
    return;
  if (S_ISDIR (st.st_mode))
    {
      if (DIR *d = opendir (path.c_str ()))
        {
          std::vector<std::string> names;
          while (struct dirent *e = readdir (d))
            if (strcmp (e->d_name, ".") != 0 && strcmp (e->d_name, "..") != 0)
              names.push_back (e->d_name);
          closedir (d);
          for (const std::string &name : names)
            remove_tree (path + "/" + name);
        }
      rmdir (path.c_str ());
    }
  else
    unlink (path.c_str ());
}

bool
show_output ()
{
  static const bool show = getenv ("QEL_FUZZ_SHOW_OUTPUT") != nullptr;
  return show;
}

FILE *
quiet_streams::null_stream ()
{
  static FILE *null = nullptr;
  if (!null)
    {
      null = fopen ("/dev/null", "w");
      if (!null)
        {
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
