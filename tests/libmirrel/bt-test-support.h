// Helpers of the backtrace library's tests: running bt-probe and reading
// what it printed, scratch directories and files, and the section table
// of an ELF-64 file (to find the bytes that a bad-input case corrupts).

#ifndef QEL_TESTS_BT_TEST_SUPPORT_H
#define QEL_TESTS_BT_TEST_SUPPORT_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bt-marks.h"
#include "internal.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bt_test {

// One line that bt-probe printed, split at its blanks.
struct probe_line
{
  std::string kind;                 // "F", "E", "M", "S" or "R"
  std::vector<std::string> fields;  // the rest
  std::string text;                 // the line without its kind
};

struct probe_run
{
  int status = -1;
  std::string out;
  std::string err;  // standard error, when it was asked for
  std::vector<probe_line> lines;

  std::vector<probe_line> of_kind (const std::string &kind) const
  {
    std::vector<probe_line> r;
    for (const auto &l : lines)
      if (l.kind == kind)
        r.push_back (l);
    return r;
  }

  // The line of mark NAME, or -1.
  int mark (const std::string &name) const
  {
    for (const auto &l : lines)
      if (l.kind == "M" && l.fields.size () == 2 && l.fields[0] == name)
        return atoi (l.fields[1].c_str ());
    return -1;
  }

  std::string result () const
  {
    for (const auto &l : lines)
      if (l.kind == "R")
        return l.text;
    return "";
  }
};

inline std::string
shell_quote (const std::string &s)
{
  std::string r = "'";
  for (char c : s)
    {
      if (c == '\'')
        r += "'\\''";
      else
        r += c;
    }
  return r + "'";
}

// Runs ARGV (program first) with standard output captured, and standard
// error too when WITH_ERR is set (else it is thrown away).
inline probe_run
run_probe (const std::vector<std::string> &argv, bool with_err = false)
{
  std::string cmd;
  for (const auto &a : argv)
    cmd += shell_quote (a) + " ";
  std::string err_file;
  if (with_err)
    {
      const char *tmp = getenv ("TMPDIR");
      std::string t = std::string (tmp && *tmp ? tmp : "/tmp")
                      + "/bt-probe-err-XXXXXX";
      std::vector<char> b (t.begin (), t.end ());
      b.push_back ('\0');
      int fd = mkstemp (b.data ());
      if (fd >= 0)
        {
          close (fd);
          err_file = b.data ();
        }
    }
  cmd += "2>" + (err_file.empty () ? std::string ("/dev/null")
                                   : shell_quote (err_file));
  probe_run r;
  FILE *p = popen (cmd.c_str (), "r");
  if (p == nullptr)
    return r;
  char buf[4096];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, p)) > 0)
    r.out.append (buf, n);
  int st = pclose (p);
  r.status = WIFEXITED (st) ? WEXITSTATUS (st) : 128 + WTERMSIG (st);
  if (!err_file.empty ())
    {
      std::ifstream f (err_file, std::ios::binary);
      std::ostringstream all;
      all << f.rdbuf ();
      r.err = all.str ();
      unlink (err_file.c_str ());
    }

  std::istringstream in (r.out);
  std::string line;
  while (std::getline (in, line))
    {
      probe_line pl;
      size_t sp = line.find (' ');
      pl.kind = line.substr (0, sp);
      pl.text = sp == std::string::npos ? "" : line.substr (sp + 1);
      std::istringstream f (pl.text);
      std::string w;
      while (f >> w)
        pl.fields.push_back (w);
      r.lines.push_back (pl);
    }
  return r;
}

// Runs a shell command; its exit status.
inline int
shell (const std::string &cmd)
{
  int st = system ((cmd + " >/dev/null 2>&1").c_str ());
  return WIFEXITED (st) ? WEXITSTATUS (st) : -1;
}

// A fresh directory, removed by the destructor.
class scratch_dir
{
public:
  scratch_dir ()
  {
    const char *tmp = getenv ("TMPDIR");
    std::string t = std::string (tmp && *tmp ? tmp : "/tmp") + "/bt-test-XXXXXX";
    std::vector<char> b (t.begin (), t.end ());
    b.push_back ('\0');
    if (mkdtemp (b.data ()) != nullptr)
      path_ = b.data ();
  }
  ~scratch_dir ()
  {
    if (!path_.empty ())
      shell ("rm -rf " + shell_quote (path_));
  }
  const std::string &path () const { return path_; }
  std::string operator/ (const std::string &name) const
  {
    return path_ + "/" + name;
  }

private:
  std::string path_;
};

inline std::vector<unsigned char>
read_file (const std::string &path)
{
  std::ifstream f (path, std::ios::binary);
  return std::vector<unsigned char> ((std::istreambuf_iterator<char> (f)),
                                     std::istreambuf_iterator<char> ());
}

inline bool
write_file (const std::string &path, const std::vector<unsigned char> &bytes,
            bool executable = true)
{
  std::ofstream f (path, std::ios::binary | std::ios::trunc);
  f.write ((const char *) bytes.data (), bytes.size ());
  f.close ();
  if (executable)
    chmod (path.c_str (), 0755);
  return !f.fail ();
}

inline uint64_t
get_le (const std::vector<unsigned char> &b, size_t off, int n)
{
  uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i)
    v = (v << 8) | b.at (off + i);
  return v;
}

inline void
put_le (std::vector<unsigned char> &b, size_t off, int n, uint64_t v)
{
  for (int i = 0; i < n; ++i)
    b.at (off + i) = (unsigned char) (v >> (8 * i));
}

// One section of a little-endian ELF-64 file.
struct elf_section
{
  std::string name;
  size_t header_offset = 0;  // file offset of its section header
  uint64_t offset = 0;       // file offset of its contents
  uint64_t size = 0;
  uint64_t flags = 0;
};

inline std::vector<elf_section>
elf_sections (const std::vector<unsigned char> &b)
{
  std::vector<elf_section> r;
  if (b.size () < 64)
    return r;
  uint64_t shoff = get_le (b, 40, 8);
  unsigned shnum = get_le (b, 60, 2);
  unsigned shstrndx = get_le (b, 62, 2);
  if (shoff + 64ull * shnum > b.size () || shstrndx >= shnum)
    return r;
  uint64_t names = get_le (b, shoff + 64 * shstrndx + 24, 8);
  for (unsigned i = 0; i < shnum; ++i)
    {
      size_t h = shoff + 64 * i;
      elf_section s;
      s.header_offset = h;
      s.name = (const char *) b.data () + names + get_le (b, h, 4);
      s.flags = get_le (b, h + 8, 8);
      s.offset = get_le (b, h + 24, 8);
      s.size = get_le (b, h + 32, 8);
      r.push_back (s);
    }
  return r;
}

inline elf_section
find_section (const std::vector<unsigned char> &b, const std::string &name)
{
  for (const auto &s : elf_sections (b))
    if (s.name == name)
      return s;
  return elf_section ();
}

// What lookups in this process reported, through the call-backs below
// with the record as their data.
struct lookup_record
{
  std::vector<std::string> frames;   // "function file line" per frame
  std::vector<std::string> symbols;  // "name offset-in-symbol size"
  std::vector<std::string> errors;   // "errnum message"
};

inline int
lookup_frame (void *data, uintptr_t, const char *filename, int lineno,
              const char *function)
{
  lookup_record *r = (lookup_record *) data;
  r->frames.push_back (std::string (function ? function : "-") + " "
                       + (filename ? filename : "-") + " "
                       + std::to_string (lineno));
  return 0;
}

inline void
lookup_symbol (void *data, uintptr_t pc, const char *symname,
               uintptr_t symval, uintptr_t symsize)
{
  lookup_record *r = (lookup_record *) data;
  r->symbols.push_back (std::string (symname ? symname : "-") + " "
                        + std::to_string (symname ? pc - symval : 0) + " "
                        + std::to_string (symsize));
}

inline void
lookup_error (void *data, const char *msg, int errnum)
{
  lookup_record *r = (lookup_record *) data;
  r->errors.push_back (std::to_string (errnum) + " " + msg);
}

// Whether ERROR is one that a test program built with the sanitizers
// draws for its own units: their run-time objects linked into it carry
// debug information of a DWARF version that is not read.  (The marked
// functions of bt-marks live in a library of their own, not affected.)
inline bool
sanitizer_dwarf_report (const std::string &error)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return error.rfind ("0 unrecognized DWARF version in .debug_info at ", 0) == 0;
#else
  (void) error;
  return false;
#endif
}

// While it lives, separate debug files are looked for in an empty
// directory of its own, so lookups read only the objects' own debug
// information; the directory in force before comes back at the end.
class empty_debug_root
{
public:
  empty_debug_root () : root_ (dir_ / "no-debug-root"), saved_ (backtrace_debug_root)
  {
    mkdir (root_.c_str (), 0755);
    backtrace_debug_root = root_.c_str ();
  }
  ~empty_debug_root () { backtrace_debug_root = saved_; }
  empty_debug_root (const empty_debug_root &) = delete;
  empty_debug_root &operator= (const empty_debug_root &) = delete;

  // A scratch directory for the test's own files.
  const scratch_dir &dir () const { return dir_; }

private:
  scratch_dir dir_;
  std::string root_;
  const char *saved_;
};

// The frame that a line lookup of mark M's address gives, in the form of
// lookup_record's frames.
inline std::string
marked_frame (const bt_mark &m)
{
  return std::string (m.name) + " " + BT_SOURCE_DIR + "/bt-marks.cc "
         + std::to_string (m.def_line);
}

} // namespace bt_test

#endif // QEL_TESTS_BT_TEST_SUPPORT_H
