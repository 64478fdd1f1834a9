// A preprocessor reader for the tests of the library's own entry points:
// a line table, the reader, and every diagnostic captured as text
// ("error: ...", "warning: ...").

#ifndef QEL_TESTS_DROM_READER_FIXTURE_H
#define QEL_TESTS_DROM_READER_FIXTURE_H

#include "internal.h"

#include <gtest/gtest.h>

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace drom_fixture {

inline const char *
level_name (enum cpp_diagnostic_level level)
{
  switch (level)
    {
    case CPP_DL_WARNING: return "warning";
    case CPP_DL_WARNING_SYSHDR: return "warning";
    case CPP_DL_PEDWARN: return "pedwarn";
    case CPP_DL_ERROR: return "error";
    case CPP_DL_ICE: return "ice";
    case CPP_DL_NOTE: return "note";
    case CPP_DL_FATAL: return "fatal";
    }
  return "?";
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

class reader
{
public:
  explicit reader (enum c_lang lang = CLK_YOTC17)
  {
    init_line_table (&line_table_, 0);
    pfile_ = cpp_create_reader (lang, NULL, &line_table_);
    cpp_callbacks *cb = cpp_get_callbacks (pfile_);
    cb->diagnostic = capture;
    current () = this;
  }

  ~reader ()
  {
    if (pfile_)
      cpp_destroy (pfile_);
    current () = nullptr;
    // The line table's destructor frees its hash table; the map arrays
    // are the owner's.
    for (unsigned int i = 0; i < line_table_.info_macro.used; i++)
      free (line_table_.info_macro.maps[i].macro_locations);
    free (line_table_.info_macro.maps);
    free (line_table_.info_ordinary.maps);
    free (line_table_.location_adhoc_data_map.data);
  }

  reader (const reader &) = delete;
  reader &operator= (const reader &) = delete;

  cpp_reader *get () const { return pfile_; }
  cpp_options *opts () const { return cpp_get_options (pfile_); }
  cpp_callbacks *cb () const { return cpp_get_callbacks (pfile_); }

  // Every diagnostic so far, one per element.
  std::vector<std::string> diagnostics;

  // The diagnostics so far, one per line, and forget them.
  std::string
  take ()
  {
    std::string all;
    for (const auto &d : diagnostics)
      all += d + "\n";
    diagnostics.clear ();
    return all;
  }

private:
  static reader *&
  current ()
  {
    static reader *r;
    return r;
  }

  static bool
  capture (cpp_reader *, enum cpp_diagnostic_level level,
           enum cpp_warning_reason, rich_location *, const char *msg,
           va_list *ap)
  {
    va_list copy;
    va_copy (copy, *ap);
    char buf[4096];
    vsnprintf (buf, sizeof buf, msg, copy);
    va_end (copy);
    if (current ())
      current ()->diagnostics.push_back (std::string (level_name (level)) + ": "
                                         + buf);
    return true;
  }

  line_maps line_table_;
  cpp_reader *pfile_;
};

// Directory records of an include chain, kept alive by the test.
class chain
{
public:
  // Appends a directory; SYSP as for cpp_dir.
  cpp_dir *
  add (const std::string &name, unsigned char sysp = 0)
  {
    names_.push_back (name);
    dirs_.emplace_back ();
    cpp_dir *d = &dirs_.back ();
    d->name = &names_.back ()[0];
    d->sysp = sysp;
    if (dirs_.size () > 1)
      dirs_[dirs_.size () - 2].next = d;
    return d;
  }

  cpp_dir *head () { return &dirs_.front (); }

private:
  std::deque<std::string> names_;
  std::deque<cpp_dir> dirs_;
};

// A scratch directory of the test, removed at its end.
class scratch
{
public:
  scratch ()
  {
    char tmpl[] = "/tmp/drom-test-XXXXXX";
    dir_ = mkdtemp (tmpl);
  }
  ~scratch ()
  {
    std::error_code ec;
    for (const auto &e : std::filesystem::recursive_directory_iterator (dir_, ec))
      if (!e.is_symlink ())
        std::filesystem::permissions (e.path (), std::filesystem::perms::owner_all,
                                      std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all (dir_, ec);
  }
  const std::string &dir () const { return dir_; }

  std::string
  write (const std::string &name, const std::string &text)
  {
    std::string path = dir_ + "/" + name;
    size_t slash = name.rfind ('/');
    if (slash != std::string::npos)
      {
        std::error_code ec;
        std::filesystem::create_directories (dir_ + "/" + name.substr (0, slash), ec);
      }
    std::ofstream (path, std::ios::binary) << text;
    return path;
  }

private:
  std::string dir_;
};

// The tokens of the run, spelled and separated by spaces (padding
// left out), after reading FILE as the main file.
inline std::string
tokens_of (reader &r, const std::string &file)
{
  std::string out;
  if (!cpp_read_main_file (r.get (), file.c_str ()))
    return "(not read)";
  for (;;)
    {
      const cpp_token *t = cpp_get_token (r.get ());
      if (t->type == CPP_EOF)
        break;
      if (t->type == CPP_PADDING)
        continue;
      if (!out.empty ())
        out += ' ';
      if (t->type == CPP_PRAGMA)
        out += "#pragma<" + std::to_string (t->val.pragma) + ">";
      else if (t->type == CPP_PRAGMA_EOL)
        out += "<eol>";
      else
        out += (const char *) cpp_token_as_text (r.get (), t);
    }
  cpp_finish (r.get (), NULL);
  return out;
}

// Preprocesses TEXT as the main file of a scratch directory.
struct run
{
  scratch s;
  reader r;
  std::string tokens;
  std::string diagnostics;

  run (const std::string &text, void (*setup) (reader &) = nullptr)
  {
    if (setup)
      setup (r);
    cpp_post_options (r.get ());
    cpp_init_builtins (r.get (), 1);
    tokens = tokens_of (r, s.write ("main.c", text));
    diagnostics = r.take ();
  }
};

// N plain names, each followed by a blank ("n0 n1 ... "): a line of N
// tokens, for filling token runs.
inline std::string
names (int n)
{
  std::string out;
  for (int i = 0; i < n; i++)
    out += "n" + std::to_string (i) + " ";
  return out;
}

} // namespace drom_fixture

#endif // QEL_TESTS_DROM_READER_FIXTURE_H
