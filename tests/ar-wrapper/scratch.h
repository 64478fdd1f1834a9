// Test-side helpers: a temporary directory removed with everything in it,
// whole-file reads and writes, and capture of this process's standard
// error.

#ifndef QEL_TESTS_AR_WRAPPER_SCRATCH_H
#define QEL_TESTS_AR_WRAPPER_SCRATCH_H

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace scratch {

// A fresh directory under /tmp, removed recursively on destruction.
class dir
{
public:
  // Throws when the directory can't be made. mkdtemp overwrites the X's in place, so the template
  // must be a writable array.
  dir ()
  {
    char tmpl[] = "/tmp/qel-wrap-XXXXXX";
    if (mkdtemp (tmpl) == nullptr)
      throw std::runtime_error ("mkdtemp failed");
    path_ = tmpl;
  }
  ~dir () { remove_tree (path_); }
  // Each object owns its directory: a copy's destructor would remove the tree while the other
  // object still used it.
  dir (const dir &) = delete;
  dir &operator= (const dir &) = delete;

  const std::string &path () const { return path_; }
  std::string operator/ (const std::string &rel) const { return path_ + "/" + rel; }

  static void
  remove_tree (const std::string &p)
  {
    // FTW_DEPTH reports a directory after its contents, so it is empty when remove gets to it.
    // FTW_PHYS keeps the walk from following symbolic links, so only the link goes, not its
    // target. Returning 0 carries on after a failed remove.
    nftw (
      p.c_str (),
      [] (const char *f, const struct stat *, int, struct FTW *) {
        ::remove (f);
        return 0;
      },
      16, FTW_DEPTH | FTW_PHYS);
  }

private:
  std::string path_;
};

// mkdir -p.
inline void
make_dirs (const std::string &p)
{
  // Makes each leading part in turn: "/a/b" gives "/a", then, once find returns npos, the whole
  // string. Results of mkdir are ignored, so existing directories do no harm.
  for (size_t pos = 1; pos != std::string::npos;)
    {
      pos = p.find ('/', pos + 1);
      mkdir (p.substr (0, pos).c_str (), 0755);
    }
}

inline void
write_file (const std::string &p, const std::string &text, mode_t mode = 0644)
{
  FILE *f = fopen (p.c_str (), "w");
  if (f == nullptr)
    throw std::runtime_error ("cannot write " + p);
  fwrite (text.data (), 1, text.size (), f);
  fclose (f);
  // The mode given to a new file is cut by the umask; chmod sets exactly MODE, also on a file that
  // already existed.
  chmod (p.c_str (), mode);
}

inline std::string
read_file (const std::string &p)
{
  std::string r;
  FILE *f = fopen (p.c_str (), "r");
  if (f == nullptr)
    return "<missing>";
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, f)) > 0)
    r.append (buf, n);
  fclose (f);
  return r;
}

inline bool
exists (const std::string &p)
{
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link counts as existing.
  return lstat (p.c_str (), &st) == 0;
}

// Sorted names in directory P, without "." and "..".
inline std::vector<std::string>
list (const std::string &p)
{
  std::vector<std::string> names;
  if (DIR *d = opendir (p.c_str ()))
    {
      while (struct dirent *e = readdir (d))
        {
          std::string n = e->d_name;
          if (n != "." && n != "..")
            names.push_back (n);
        }
      closedir (d);
    }
  std::sort (names.begin (), names.end ());
  return names;
}

// What F writes on this process's standard error.
inline std::string
captured_stderr (const std::function<void ()> &f)
{
  dir d;
  std::string name = d / "stderr";
  // Text already buffered must go to the old standard error before descriptor 2 is switched; the
  // second flush likewise puts F's text in the file before switching back.
  fflush (stderr);
  int saved = dup (2);
  int fd = open (name.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2 (fd, 2);
  close (fd);
  f ();
  fflush (stderr);
  dup2 (saved, 2);
  close (saved);
  return read_file (name);
}

} // namespace scratch

#endif
