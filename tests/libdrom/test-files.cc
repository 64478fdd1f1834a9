// Include search and source files: the order of the search along the
// chains, #include_next, absolute names, missing files, re-entry rules
// (once-only, #import, guard macros, identical copies), remapping,
// precompiled-header candidates and their file list, dependencies, and
// files that cannot or must not be read.

#include "reader-fixture.h"

#include <gtest/gtest.h>

#include "../fixtures/unprivileged.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using drom_fixture::reader;
using drom_fixture::scratch;

const std::string fixtures = std::string (QEL_DROM_FIXTURES) + "/include";

using drom_fixture::chain;

// The path of the file on top of the buffer stack, relative to the
// fixture tree when it lies there.
std::string
top_path (cpp_reader *pfile)
{
  if (!pfile->buffer || !pfile->buffer->file)
    return "(none)";
  std::string p = pfile->buffer->file->path;
  if (p.compare (0, fixtures.size () + 1, fixtures + "/") == 0)
    return p.substr (fixtures.size () + 1);
  return p;
}

bool
include (cpp_reader *pfile, const char *name, bool angle,
         enum include_type type = IT_INCLUDE)
{
  return _cpp_stack_include (pfile, name, angle, type, 0);
}

// The quote chain quote, b1, b2 with the bracket chain starting at b1.
struct search_setup
{
  chain dirs;
  cpp_dir *b1;

  explicit search_setup (cpp_reader *pfile, bool ignore_source_dir = false)
  {
    dirs.add (fixtures + "/quote");
    b1 = dirs.add (fixtures + "/b1");
    dirs.add (fixtures + "/b2/");  // a trailing '/' is allowed
    cpp_set_include_chains (pfile, dirs.head (), b1, ignore_source_dir);
  }
};

TEST (Files, QuoteSearchStartsInTheIncludersDirectory)
{
  reader r;
  search_setup s (r.get ());
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);
  EXPECT_EQ (top_path (r.get ()), "src/main.c");

  // "local.h" is beside main.c and in quote/: the includer's directory
  // comes first.
  EXPECT_TRUE (include (r.get (), "local.h", false));
  EXPECT_EQ (top_path (r.get ()), "src/local.h");
  _cpp_pop_buffer (r.get ());

  // Then the quote chain, then the bracket chain.
  EXPECT_TRUE (include (r.get (), "q.h", false));
  EXPECT_EQ (top_path (r.get ()), "quote/q.h");
  _cpp_pop_buffer (r.get ());
  EXPECT_TRUE (include (r.get (), "a.h", false));
  EXPECT_EQ (top_path (r.get ()), "b1/a.h");
  _cpp_pop_buffer (r.get ());
  EXPECT_EQ (r.take (), "");
}

TEST (Files, BracketSearchSkipsTheQuoteDirectories)
{
  reader r;
  search_setup s (r.get ());
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);

  EXPECT_FALSE (include (r.get (), "q.h", true));
  EXPECT_EQ (r.take (), "fatal: q.h: No such file or directory\n");
  EXPECT_FALSE (include (r.get (), "local.h", true));
  EXPECT_EQ (r.take (), "fatal: local.h: No such file or directory\n");

  // A directory named like the header does not count: the search goes
  // on to the next directory.
  EXPECT_TRUE (include (r.get (), "dir.h", true));
  EXPECT_EQ (top_path (r.get ()), "b2/dir.h");
  EXPECT_EQ (r.take (), "");
}

TEST (Files, QuoteSearchCanIgnoreTheSourceDirectory)
{
  reader r;
  search_setup s (r.get (), true);
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);
  EXPECT_TRUE (include (r.get (), "local.h", false));
  EXPECT_EQ (top_path (r.get ()), "quote/local.h");
}

TEST (Files, IncludeNextContinuesAfterTheCurrentDirectory)
{
  reader r;
  search_setup s (r.get ());
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);

  ASSERT_TRUE (include (r.get (), "next.h", true));
  EXPECT_EQ (top_path (r.get ()), "b1/next.h");
  ASSERT_TRUE (include (r.get (), "next.h", true, IT_INCLUDE_NEXT));
  EXPECT_EQ (top_path (r.get ()), "b2/next.h");
  // Found in the last directory: nothing is left to search.
  EXPECT_FALSE (include (r.get (), "next.h", true, IT_INCLUDE_NEXT));
  EXPECT_EQ (r.take (), "error: no include path in which to search for next.h\n");
  EXPECT_EQ (top_path (r.get ()), "b2/next.h");
}

TEST (Files, AbsoluteNamesAreOpenedAsGiven)
{
  reader r;
  search_setup s (r.get ());
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);

  std::string abs = fixtures + "/b2/a.h";
  ASSERT_TRUE (include (r.get (), abs.c_str (), true));
  EXPECT_EQ (top_path (r.get ()), "b2/a.h");
  EXPECT_EQ (r.get ()->buffer->file->dir, &r.get ()->no_search_path);

  // #include_next in a file found by an absolute name searches like
  // #include: here the includer's directory first.
  ASSERT_TRUE (include (r.get (), "a.h", false, IT_INCLUDE_NEXT));
  EXPECT_EQ (top_path (r.get ()), "b2/a.h");
  _cpp_pop_buffer (r.get ());
  ASSERT_TRUE (include (r.get (), "next.h", true, IT_INCLUDE_NEXT));
  EXPECT_EQ (top_path (r.get ()), "b1/next.h");
}

TEST (Files, LookupsAreCached)
{
  reader r;
  search_setup s (r.get ());
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);

  _cpp_file *a = _cpp_find_file (r.get (), "a.h", r.get ()->bracket_include,
                                 false, 1, false, 0);
  ASSERT_FALSE (_cpp_find_failed (a));
  // The same request, and a request from the quote chain's head that
  // walked into the bracket chain, give the same record.
  EXPECT_EQ (_cpp_find_file (r.get (), "a.h", r.get ()->bracket_include, false,
                             1, false, 0),
             a);
  EXPECT_EQ (_cpp_find_file (r.get (), "a.h", r.get ()->quote_include, false,
                             0, false, 0),
             a);
  EXPECT_TRUE (cpp_included (r.get (), "a.h"));
  EXPECT_FALSE (cpp_included (r.get (), "b.h"));

  // A missing file is remembered with its error and reported once.
  _cpp_file *gone = _cpp_find_file (r.get (), "gone.h", r.get ()->bracket_include,
                                    false, 1, false, 0);
  EXPECT_TRUE (_cpp_find_failed (gone));
  EXPECT_EQ (r.take (), "fatal: gone.h: No such file or directory\n");
  EXPECT_EQ (_cpp_find_file (r.get (), "gone.h", r.get ()->bracket_include,
                             false, 1, false, 0),
             gone);
  EXPECT_EQ (r.take (), "");
  EXPECT_FALSE (cpp_included (r.get (), "gone.h"));
}

TEST (Files, MissingFilesAndDependencies)
{
  struct
  {
    cpp_deps_style style;
    bool missing_files, need_output, angle;
    const char *diagnostics;
    bool is_dep;
  } cases[] = {
    {DEPS_NONE, false, false, false, "fatal: gone.h: No such file or directory\n", false},
    {DEPS_USER, false, false, false, "fatal: gone.h: No such file or directory\n", false},
    {DEPS_USER, true, false, false, "", true},
    {DEPS_USER, true, true, false, "fatal: gone.h: No such file or directory\n", true},
    // A system header missing while only user headers are dependencies
    // is only a warning.
    {DEPS_USER, true, false, true, "warning: gone.h: No such file or directory\n", false},
    {DEPS_USER, false, true, true, "fatal: gone.h: No such file or directory\n", false},
    {DEPS_SYSTEM, true, false, true, "", true},
  };
  for (const auto &c : cases)
    {
      reader r;
      search_setup s (r.get ());
      r.opts ()->deps.style = c.style;
      r.opts ()->deps.missing_files = c.missing_files;
      r.opts ()->deps.need_preprocessor_output = c.need_output;
      ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()),
                 nullptr);
      EXPECT_FALSE (include (r.get (), "gone.h", c.angle));
      EXPECT_EQ (r.take (), c.diagnostics) << c.style << c.missing_files << c.angle;
      if (c.style != DEPS_NONE)
        {
          deps *d = cpp_get_deps (r.get ());
          EXPECT_EQ (d->ndeps, c.is_dep ? 2u : 1u);
          if (c.is_dep && d->ndeps == 2)
            {
              EXPECT_STREQ (d->depv[1], "gone.h");
            }
        }
    }
}

TEST (Files, DependenciesOfEnteredFiles)
{
  for (cpp_deps_style style : {DEPS_USER, DEPS_SYSTEM})
    {
      reader r;
      chain dirs;
      dirs.add (fixtures + "/b1");
      cpp_dir *sys = dirs.add (fixtures + "/sys", 1);
      cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
      (void) sys;
      r.opts ()->deps.style = style;
      std::string main_name = fixtures + "/src/main.c";
      ASSERT_NE (cpp_read_main_file (r.get (), main_name.c_str ()), nullptr);
      ASSERT_TRUE (include (r.get (), "a.h", true));
      ASSERT_TRUE (include (r.get (), "sys.h", true));
      EXPECT_EQ (r.get ()->buffer->sysp, 1);
      _cpp_pop_buffer (r.get ());
      _cpp_pop_buffer (r.get ());
      // Entering a file again adds nothing.
      ASSERT_TRUE (include (r.get (), "a.h", true));

      deps *d = cpp_get_deps (r.get ());
      ASSERT_EQ (d->ntargets, 1u);
      EXPECT_STREQ (d->targetv[0], "main.o");
      std::vector<std::string> expected = {main_name, fixtures + "/b1/a.h"};
      if (style == DEPS_SYSTEM)
        expected.push_back (fixtures + "/sys/sys.h");
      EXPECT_EQ (std::vector<std::string> (d->depv, d->depv + d->ndeps), expected);
    }

  // The main file can be left out.
  reader r;
  r.opts ()->deps.style = DEPS_USER;
  r.opts ()->deps.ignore_main_file = true;
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);
  EXPECT_EQ (cpp_get_deps (r.get ())->ndeps, 0u);
}

void
set_mtime (const std::string &path, time_t t)
{
  struct timeval tv[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ (utimes (path.c_str (), tv), 0);
}

TEST (Files, OnceOnlyImportAndGuards)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("h1.h", "one\n");
  s.write ("h2.h", "two\n");
  s.write ("h3.h", "three\n");
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  // Marked once-only: never entered again.
  ASSERT_TRUE (include (r.get (), "h1.h", false));
  _cpp_mark_file_once_only (r.get (), r.get ()->buffer->file);
  _cpp_pop_buffer (r.get ());
  EXPECT_FALSE (include (r.get (), "h1.h", false));

  // Entered by #include, later named by #import: not entered again.
  ASSERT_TRUE (include (r.get (), "h2.h", false));
  _cpp_pop_buffer (r.get ());
  EXPECT_FALSE (include (r.get (), "h2.h", false, IT_IMPORT));

  // Entered by #import: not by #include either.
  ASSERT_TRUE (include (r.get (), "h3.h", false, IT_IMPORT));
  _cpp_pop_buffer (r.get ());
  EXPECT_FALSE (include (r.get (), "h3.h", false));

  // A file whose guard macro is defined is skipped; once the macro is
  // gone it is entered again.
  s.write ("g.h", "guarded\n");
  ASSERT_TRUE (include (r.get (), "g.h", false));
  _cpp_file *g = r.get ()->buffer->file;
  _cpp_pop_buffer (r.get ());
  cpp_hashnode *guard = cpp_lookup (r.get (), (const unsigned char *) "G_H", 3);
  g->cmacro = guard;
  guard->type = NT_USER_MACRO;
  EXPECT_FALSE (include (r.get (), "g.h", false));
  guard->type = NT_VOID;
  EXPECT_TRUE (include (r.get (), "g.h", false));
  EXPECT_EQ (g->stack_count, 2);
  EXPECT_EQ (r.take (), "");
}

TEST (Files, IdenticalCopiesCountAsOneOnceOnlyFile)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  std::string a = s.write ("x1/same.h", "the same text\n");
  std::string b = s.write ("x2/same.h", "the same text\n");
  std::string c = s.write ("x3/same.h", "the same text\n");
  std::string d = s.write ("x4/same.h", "other text, sam\n");  // same size
  set_mtime (a, 1000000);
  set_mtime (b, 1000000);
  set_mtime (c, 2000000);
  set_mtime (d, 1000000);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  ASSERT_TRUE (include (r.get (), "x1/same.h", false));
  _cpp_mark_file_once_only (r.get (), r.get ()->buffer->file);
  // The copy is compared while the first file is still on the stack
  // (its text is read again), and after.
  EXPECT_FALSE (include (r.get (), b.c_str (), false));
  _cpp_pop_buffer (r.get ());
  EXPECT_FALSE (include (r.get (), "x2/same.h", false));
  // Another time or other contents: a different file.
  EXPECT_TRUE (include (r.get (), "x3/same.h", false));
  _cpp_pop_buffer (r.get ());
  EXPECT_TRUE (include (r.get (), "x4/same.h", false));
  EXPECT_EQ (r.take (), "");
}

TEST (Files, RemappedNames)
{
  reader r;
  chain dirs;
  dirs.add (fixtures + "/remap");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), true);
  r.opts ()->remap = 1;
  ASSERT_NE (cpp_read_main_file (r.get (), (fixtures + "/src/main.c").c_str ()), nullptr);

  EXPECT_TRUE (include (r.get (), "long-name.h", true));
  EXPECT_EQ (top_path (r.get ()), "remap/short.h");
  _cpp_pop_buffer (r.get ());
  EXPECT_TRUE (include (r.get (), "sub/renamed.h", true));
  EXPECT_EQ (top_path (r.get ()), "remap/sub/deep.h");
  _cpp_pop_buffer (r.get ());
  // A name of a subdirectory without its own map is looked up there.
  EXPECT_TRUE (include (r.get (), "sub/deep.h", true));
  EXPECT_EQ (top_path (r.get ()), "remap/sub/deep.h");
  _cpp_pop_buffer (r.get ());
  // An absolute to-path is kept; the words after it are ignored.
  EXPECT_FALSE (include (r.get (), "other.h", true));
  EXPECT_EQ (r.take (), "fatal: other.h: No such file or directory\n");

  // Without the option the map is not read.
  reader plain;
  chain dirs2;
  dirs2.add (fixtures + "/remap");
  cpp_set_include_chains (plain.get (), dirs2.head (), dirs2.head (), true);
  ASSERT_NE (cpp_read_main_file (plain.get (), (fixtures + "/src/main.c").c_str ()),
             nullptr);
  EXPECT_FALSE (include (plain.get (), "long-name.h", true));
  EXPECT_EQ (plain.take (), "fatal: long-name.h: No such file or directory\n");
}

// Precompiled-header call-backs of the tests.
struct pch_log
{
  static std::vector<std::string> &
  entries ()
  {
    static std::vector<std::string> e;
    return e;
  }
  static std::string accept;

  static int
  valid (cpp_reader *, const char *name, int)
  {
    entries ().push_back (std::string ("valid? ") + lbasename (name));
    return accept == lbasename (name);
  }

  static void
  read (cpp_reader *, const char *name, int fd, const char *orig)
  {
    entries ().push_back (std::string ("read ") + lbasename (name) + " for "
                          + lbasename (orig));
    close (fd);
  }
};
std::string pch_log::accept;

TEST (Files, PrecompiledHeaders)
{
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("pre.h", "pre\n");
  s.write ("pre.h.qch", "compiled\n");
  s.write ("later.h", "later\n");
  s.write ("later.h.qch", "compiled\n");

  {
    reader r;
    r.cb ()->valid_pch = pch_log::valid;
    r.cb ()->read_pch = pch_log::read;
    pch_log::entries ().clear ();
    pch_log::accept = "pre.h.qch";
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    // The first header: its precompiled form is loaded instead.
    EXPECT_FALSE (include (r.get (), "pre.h", false));
    EXPECT_EQ (top_path (r.get ()), s.dir () + "/main.c");
    // Later headers are not looked for in precompiled form.
    EXPECT_TRUE (include (r.get (), "later.h", false));
    EXPECT_EQ (pch_log::entries (),
               (std::vector<std::string>{"valid? pre.h.qch", "read pre.h.qch for pre.h"}));
    EXPECT_EQ (r.take (), "");
  }

  // A directory of candidates, all refused, for a header that is
  // nowhere: the refusal is reported before the missing header.
  s.write ("gone.h.qch/c1", "x");
  s.write ("gone.h.qch/c2", "y");
  for (bool warn_invalid : {false, true})
    {
      reader r;
      r.cb ()->valid_pch = pch_log::valid;
      r.cb ()->read_pch = pch_log::read;
      r.opts ()->warn_invalid_pch = warn_invalid;
      pch_log::entries ().clear ();
      pch_log::accept = "";
      ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()),
                 nullptr);
      // The header's name with .qch is a directory beside main.c, so the
      // quote search looks there first, and there only.
      EXPECT_FALSE (include (r.get (), "gone.h", false));
      EXPECT_EQ (pch_log::entries ().size (), 2u);
      std::string expected
        = "error: one or more PCH files were found, but they were invalid\n";
      if (!warn_invalid)
        expected += "error: use -Winvalid-pch for more information\n";
      expected += "fatal: gone.h: No such file or directory\n";
      EXPECT_EQ (r.take (), expected);
    }

  // A candidate in the directory that is accepted is loaded.
  {
    reader r;
    r.cb ()->valid_pch = pch_log::valid;
    r.cb ()->read_pch = pch_log::read;
    pch_log::entries ().clear ();
    pch_log::accept = "c2";
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    s.write ("gone.h", "now here\n");
    EXPECT_FALSE (include (r.get (), "gone.h", false));
    ASSERT_FALSE (pch_log::entries ().empty ());
    EXPECT_EQ (pch_log::entries ().back (), "read c2 for gone.h");
    EXPECT_EQ (r.take (), "");
  }
}

TEST (Files, MissingGuardReport)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("b.h", "b\n");
  s.write ("a.h", "a\n");
  s.write ("twice.h", "twice\n");
  s.write ("once.h", "once\n");
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
  for (const char *h : {"b.h", "a.h", "twice.h", "twice.h", "once.h"})
    {
      ASSERT_TRUE (include (r.get (), h, false));
      if (!strcmp (h, "once.h"))
        _cpp_mark_file_once_only (r.get (), r.get ()->buffer->file);
      _cpp_pop_buffer (r.get ());
    }
  testing::internal::CaptureStderr ();
  _cpp_report_missing_guards (r.get ());
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
             "Multiple include guards may be useful for:\n" + s.dir () + "/a.h\n"
               + s.dir () + "/b.h\n");
}

TEST (Files, FilesThatCannotBeRead)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  ASSERT_EQ (symlink ("loop.h", (s.dir () + "/loop.h").c_str ()), 0);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  EXPECT_FALSE (include (r.get (), "loop.h", false));
  EXPECT_EQ (r.take (),
             "fatal: " + s.dir () + "/loop.h: Too many levels of symbolic links\n");

  // A path through a plain file is a missing file.
  s.write ("plain", "x\n");
  EXPECT_FALSE (include (r.get (), "plain/x.h", false));
  EXPECT_EQ (r.take (), "fatal: plain/x.h: No such file or directory\n");

  // The main file itself missing: no record is stacked.
  reader r2;
  EXPECT_EQ (cpp_read_main_file (r2.get (), (s.dir () + "/none.c").c_str ()), nullptr);
  EXPECT_EQ (r2.take (), "fatal: " + s.dir () + "/none.c: No such file or directory\n");
  EXPECT_EQ (r2.get ()->buffer, nullptr);
}

TEST (Files, FileWithoutReadPermissionIsReportedAsSuch)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  scratch s;
  s.write ("main.c", "main\n");
  std::string locked = s.write ("locked.h", "secret\n");
  as_user.hand_over (s.dir ());
  ASSERT_EQ (chmod (locked.c_str (), 0), 0);

  as_user.run ([&] {
    reader r;
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    EXPECT_FALSE (include (r.get (), "locked.h", false));
    EXPECT_EQ (r.take (), "fatal: " + locked + ": Permission denied\n");
  });
}

TEST (Files, PipesAreReadWhole)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  std::string fifo = s.dir () + "/pipe.h";
  ASSERT_EQ (mkfifo (fifo.c_str (), 0600), 0);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  // More than the first 8192 and 16384 bytes of a stream.
  std::string text;
  for (int i = 0; text.size () < 40000; i++)
    text += "line " + std::to_string (i) + "\n";
  pid_t child = fork ();
  ASSERT_GE (child, 0);
  if (child == 0)
    {
      int fd = open (fifo.c_str (), O_WRONLY);
      size_t done = 0;
      while (done < text.size ())
        {
          ssize_t n = write (fd, text.data () + done, text.size () - done);
          if (n <= 0)
            _exit (1);
          done += n;
        }
      _exit (0);
    }
  EXPECT_TRUE (include (r.get (), "pipe.h", false));
  int status;
  waitpid (child, &status, 0);
  _cpp_file *f = r.get ()->buffer->file;
  ASSERT_EQ ((size_t) f->st.st_size, text.size ());
  EXPECT_EQ (std::string ((const char *) r.get ()->buffer->buf, text.size ()), text);
  EXPECT_EQ (r.take (), "");
}

// Large headers are read into blocks of their own.  The text and the
// bytes after it come out as for small ones, converted or not, also when
// the header is read again while its first reading is still stacked; the
// blocks are given back as the buffers are popped and the reader goes.
TEST (Files, LargeFilesAreReadWhole)
{
  const size_t mb = (size_t) 1 << 20;
  const struct
  {
    size_t size;
    const char *charset;
  } cases[] = {
    { 2 * mb - 17, nullptr },    { 2 * mb - 16, nullptr },
    { 2 * mb, nullptr },         { 2 * mb + 100000, nullptr },
    { 5 * mb + 3, nullptr },     { 6 * mb, nullptr },
    { 3 * mb + 5, "ISO-8859-1" },
  };
  scratch s;
  s.write ("main.c", "main\n");
  for (const auto &c : cases)
    {
      std::string text;
      for (int i = 0; text.size () < c.size; i++)
        text += "line " + std::to_string (i) + "\n";
      text.resize (c.size);
      s.write ("big.h", text);
      reader r;
      if (c.charset)
        r.opts ()->input_charset = c.charset;
      ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()),
                 nullptr);
      ASSERT_TRUE (include (r.get (), "big.h", false)) << c.size;
      ASSERT_TRUE (include (r.get (), "big.h", false)) << c.size;
      for (int depth = 0; depth < 2; depth++)
        {
          cpp_buffer *b = r.get ()->buffer;
          ASSERT_EQ ((size_t) (b->rlimit - b->buf), text.size ()) << c.size;
          EXPECT_EQ (memcmp (b->buf, text.data (), text.size ()), 0) << c.size;
          EXPECT_EQ (b->buf[text.size ()], '\n') << c.size;
          for (int i = 1; i < 16; i++)
            EXPECT_EQ (b->buf[text.size () + i], 0) << c.size << " " << i;
          _cpp_pop_buffer (r.get ());
        }
      // Read once more after both readings are gone.
      ASSERT_TRUE (include (r.get (), "big.h", false)) << c.size;
      EXPECT_EQ ((size_t) (r.get ()->buffer->rlimit - r.get ()->buffer->buf),
                 text.size ());
      EXPECT_EQ (r.take (), "") << c.size;
    }
}

TEST (Files, EndlessFilesAreRefused)
{
  // Reading stops at 1 GiB; that much memory is too much for the
  // sanitizer build.
  if (!getenv ("QEL_TEST_PLAIN"))
    GTEST_SKIP () << "needs 1 GiB of memory";
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
  EXPECT_FALSE (include (r.get (), "/dev/zero", false));
  EXPECT_EQ (r.take (), "error: /dev/zero is too large to be read (more than 1 GiB)\n");
  // The refusal is remembered.
  EXPECT_FALSE (include (r.get (), "/dev/zero", false));
  EXPECT_EQ (r.take (), "");
}

// The raw form of a precompiled header's file list.
std::string
file_list (uint64_t count, bool have_once_only, size_t entries_written)
{
  std::string s (16, '\0');
  memcpy (&s[0], &count, 8);
  s[8] = have_once_only;
  for (size_t i = 0; i < entries_written; i++)
    s += std::string (32, (char) (i + 1));
  return s;
}

FILE *
stream_of (const std::string &bytes)
{
  FILE *fp = tmpfile ();
  fwrite (bytes.data (), 1, bytes.size (), fp);
  rewind (fp);
  return fp;
}

TEST (Files, PrecompiledHeaderFileList)
{
  scratch s;
  s.write ("main.c", "main\n");
  // Copies of one text with different times: only the list can tell
  // that they are the same.
  time_t t = 1000000;
  for (const char *name : {"once.h", "copy/once.h", "copy2/once.h", "copy3/once.h"})
    set_mtime (s.write (name, "shared text\n"), t += 1000);
  s.write ("plain.h", "plain\n");

  // Save the list of a run in which once.h is once-only.
  std::string saved;
  {
    reader r;
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    ASSERT_TRUE (include (r.get (), "once.h", false));
    _cpp_mark_file_once_only (r.get (), r.get ()->buffer->file);
    _cpp_pop_buffer (r.get ());
    ASSERT_TRUE (include (r.get (), "plain.h", false));
    _cpp_pop_buffer (r.get ());
    FILE *fp = tmpfile ();
    ASSERT_TRUE (_cpp_save_file_entries (r.get (), fp));
    long size = ftell (fp);
    // Header and three entries (main.c, once.h, plain.h).
    EXPECT_EQ (size, 16 + 3 * 32);
    rewind (fp);
    saved.resize (size);
    ASSERT_EQ (fread (&saved[0], 1, size, fp), (size_t) size);
    fclose (fp);
  }

  // Another run that loads the list does not enter a file with the same
  // contents as the once-only one; other files still go in.
  reader r;
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
  FILE *fp = stream_of (saved);
  ASSERT_TRUE (_cpp_read_file_entries (r.get (), fp));
  fclose (fp);
  EXPECT_FALSE (include (r.get (), "copy/once.h", false));
  EXPECT_TRUE (r.get ()->buffer->file != nullptr);
  EXPECT_TRUE (include (r.get (), "plain.h", false));
  _cpp_pop_buffer (r.get ());

  // Damaged lists are refused and the loaded one stays.
  uint64_t huge = (uint64_t) 1 << 60;
  const std::string damaged[] = {
    std::string (10, '\0'),       // short header
    file_list (3, true, 2),       // fewer entries than counted
    file_list (huge, true, 1),    // a count no file can hold
    file_list ((uint64_t) -1, true, 0),
  };
  for (const auto &bytes : damaged)
    {
      fp = stream_of (bytes);
      EXPECT_FALSE (_cpp_read_file_entries (r.get (), fp));
      fclose (fp);
    }
  EXPECT_FALSE (include (r.get (), "copy2/once.h", false));

  // Flag bytes other than 0 and 1 are read as set.
  reader r2;
  ASSERT_NE (cpp_read_main_file (r2.get (), (s.dir () + "/main.c").c_str ()), nullptr);
  std::string odd = file_list (1, true, 1);
  odd[8] = 5;
  odd[16 + 24] = 7;
  fp = stream_of (odd);
  EXPECT_TRUE (_cpp_read_file_entries (r2.get (), fp));
  fclose (fp);
  EXPECT_TRUE (include (r2.get (), "plain.h", false));
  EXPECT_EQ (r2.take (), "");

  // An empty list replaces it.
  fp = stream_of (file_list (0, false, 0));
  EXPECT_TRUE (_cpp_read_file_entries (r.get (), fp));
  fclose (fp);
  EXPECT_TRUE (include (r.get (), "copy3/once.h", false));
  EXPECT_EQ (r.take (), "");
}

TEST (Files, PushedIncludesAndDefaultIncludes)
{
  reader r;
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("cmd.h", "cmd\n");
  chain dirs;
  dirs.add (s.dir () + "/inc");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  // A default pre-include that does not exist is silently dropped; a
  // missing command-line include is reported.
  EXPECT_FALSE (cpp_push_default_include (r.get (), "nowhere.h"));
  EXPECT_EQ (r.take (), "");
  EXPECT_FALSE (cpp_push_include (r.get (), "nowhere.h"));
  EXPECT_EQ (r.take (), "fatal: nowhere.h: No such file or directory\n");

  // Command-line includes are looked up in the working directory.
  ASSERT_EQ (chdir (s.dir ().c_str ()), 0);
  EXPECT_TRUE (cpp_push_include (r.get (), "cmd.h"));
  EXPECT_STREQ (r.get ()->buffer->file->path, "./cmd.h");
  ASSERT_EQ (chdir ("/"), 0);
}

} // namespace
