// Search directories as the file search uses them: headers are opened
// relative to a held descriptor of an absolute directory, a missing
// directory is remembered, and none of it may change what is found or
// reported: missing directories and directories that are plain files in
// the chain, names with subdirectories, "..", symbolic links, a client
// record reused for another directory, a working directory that changes,
// a path too long for the system, the shorter real path of a header
// found in a system directory, and descriptors released with the reader.

#include "reader-fixture.h"

#include <gtest/gtest.h>

#include "../fixtures/unprivileged.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <unistd.h>

#include <deque>
#include <string>

namespace {

using drom_fixture::reader;
using drom_fixture::scratch;
using drom_fixture::chain;

// The path of the file on top of the buffer stack, relative to BASE.
std::string
top_path (cpp_reader *pfile, const std::string &base)
{
  if (!pfile->buffer || !pfile->buffer->file)
    return "(none)";
  std::string p = pfile->buffer->file->path;
  if (p.compare (0, base.size () + 1, base + "/") == 0)
    return p.substr (base.size () + 1);
  return p;
}

// The descriptors the process holds open.
int
open_descriptors ()
{
  int n = 0;
  if (DIR *d = opendir ("/proc/self/fd"))
    {
      while (struct dirent *e = readdir (d))
        if (e->d_name[0] != '.')
          n++;
      closedir (d);
    }
  return n - 1;  // the one of the listing itself
}

TEST (FileDirs, SearchIsUnchangedByMissingAndFalseDirectories)
{
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("plain", "not a directory\n");
  s.write ("b/found.h", "found\n");
  s.write ("b/sub/deep.h", "deep\n");
  s.write ("b/up.h", "up\n");
  s.write ("c/later.h", "later\n");
  ASSERT_EQ (symlink ((s.dir () + "/c").c_str (), (s.dir () + "/link").c_str ()), 0);

  reader r;
  chain dirs;
  dirs.add (s.dir () + "/missing");
  dirs.add (s.dir () + "/plain");
  dirs.add (s.dir () + "/missing/too/");
  dirs.add (s.dir () + "/b");
  dirs.add (s.dir () + "/link/");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  // Every name after the first is looked up with the state of the
  // directories already known; each request is then made again, to be
  // answered from the file cache.
  struct
  {
    const char *name;
    const char *found;  // relative to the scratch directory; null: missing
  } cases[] = {
    { "found.h", "b/found.h" },
    { "sub/deep.h", "b/sub/deep.h" },
    { "sub/../up.h", "b/sub/../up.h" },
    { "later.h", "link/later.h" },
    { "nowhere.h", nullptr },
    { "sub/nowhere.h", nullptr },
  };
  for (int round = 0; round < 2; round++)
    for (const auto &c : cases)
      {
        SCOPED_TRACE (std::string (c.name) + " round " + std::to_string (round));
        bool stacked = _cpp_stack_include (r.get (), c.name, true, IT_INCLUDE, 0);
        if (c.found)
          {
            // Entered the first time; the file is known the second time
            // and entered again (no guard).
            EXPECT_TRUE (stacked);
            EXPECT_EQ (top_path (r.get (), s.dir ()), c.found);
            _cpp_pop_buffer (r.get ());
            EXPECT_EQ (r.take (), "");
          }
        else
          {
            EXPECT_FALSE (stacked);
            // Reported once per lookup of the name; the failed record is
            // cached, so the second round says nothing.
            EXPECT_EQ (r.take (), round == 0 ? std::string ("fatal: ") + c.name
                                                 + ": No such file or directory\n"
                                             : "");
          }
      }
}

int
refuse_pch (cpp_reader *, const char *, int)
{
  return 0;
}

TEST (FileDirs, SystemDirectoriesGiveTheShorterRealPath)
{
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("sys/x.h", "x\n");
  s.write ("other/keep", "");
  ASSERT_EQ (symlink ((s.dir () + "/sys").c_str (), (s.dir () + "/link").c_str ()), 0);
  char *real = realpath (s.dir ().c_str (), nullptr);
  ASSERT_NE (real, nullptr);
  const std::string base = real;
  free (real);

  s.write ("sys/sub/y.h", "y\n");
  ASSERT_EQ (symlink ("x.h", (s.dir () + "/sys/alias.h").c_str ()), 0);
  ASSERT_EQ (symlink ("sub/y.h", (s.dir () + "/sys/y").c_str ()), 0);
  ASSERT_EQ (symlink ("sub", (s.dir () + "/sys/s").c_str ()), 0);
  ASSERT_EQ (symlink ("sub", (s.dir () + "/sys/a-long-link-to-sub").c_str ()), 0);
  ASSERT_EQ (symlink ((s.dir () + "/sys/x.h").c_str (),
                      (s.dir () + "/sys/a-rather-long-alias.h").c_str ()), 0);

  struct
  {
    const char *dir;       // relative to the scratch directory
    const char *name;
    unsigned char sysp;
    bool canonical;        // the option canonical_system_headers
    bool pch_client;       // a client that looks for precompiled headers
    std::string found;     // the path recorded for the header
  } cases[] = {
    // A system directory: the real path when it is shorter.
    { "other/../sys", "x.h", 1, true, false, base + "/sys/x.h" },
    { "link", "x.h", 1, true, false, base + "/sys/x.h" },
    { "other/../sys", "x.h", 1, true, true, base + "/sys/x.h" },
    { "other/../sys", "sub/y.h", 1, true, false, base + "/sys/sub/y.h" },
    { "other/../sys", "sub/../x.h", 1, true, false, base + "/sys/x.h" },
    { "sys", "sub//y.h", 1, true, false, base + "/sys/sub/y.h" },
    { "sys", "./x.h", 1, true, false, base + "/sys/x.h" },
    // A directory on the way that is a symbolic link.
    { "sys", "a-long-link-to-sub/y.h", 1, true, false, base + "/sys/sub/y.h" },
    { "sys", "s/y.h", 1, true, false, s.dir () + "/sys/s/y.h" },
    { "link", "s/y.h", 1, true, false, s.dir () + "/link/s/y.h" },
    // A header that is a symbolic link: the file it names.
    { "link", "alias.h", 1, true, false, base + "/sys/x.h" },
    { "sys", "a-rather-long-alias.h", 1, true, false, base + "/sys/x.h" },
    // Not shorter: the path as joined.
    { "sys", "x.h", 1, true, false, s.dir () + "/sys/x.h" },
    { "sys", "y", 1, true, false, s.dir () + "/sys/y" },
    // Not a system directory, or the option off: as joined.
    { "other/../sys", "x.h", 0, true, false, s.dir () + "/other/../sys/x.h" },
    { "other/../sys", "x.h", 1, false, false, s.dir () + "/other/../sys/x.h" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (std::string (c.dir) + " " + c.name + " sysp " + std::to_string (c.sysp)
                    + (c.canonical ? " canonical" : "") + (c.pch_client ? " pch" : ""));
      reader r;
      r.opts ()->canonical_system_headers = c.canonical;
      if (c.pch_client)
        r.cb ()->valid_pch = refuse_pch;
      chain dirs;
      // Missing system directories first: the search goes past them
      // without a word.
      dirs.add (s.dir () + "/none")->sysp = 1;
      dirs.add (s.dir () + "/other/../none")->sysp = 1;
      dirs.add (s.dir () + "/" + c.dir)->sysp = c.sysp;
      cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
      ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
      for (int round = 0; round < 2; round++)
        {
          ASSERT_TRUE (_cpp_stack_include (r.get (), c.name, true, IT_INCLUDE, 0));
          EXPECT_EQ (r.get ()->buffer->file->path, c.found);
          _cpp_pop_buffer (r.get ());
        }
      EXPECT_FALSE (_cpp_stack_include (r.get (), "none.h", true, IT_INCLUDE, 0));
      EXPECT_EQ (r.take (), "fatal: none.h: No such file or directory\n");
    }
}

// A file that is there but cannot be read is reported under the path
// that the search settled on.
TEST (FileDirs, UnreadableFileIsReportedUnderTheSearchedPath)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("sys/locked.h", "l\n");
  s.write ("other/keep", "");
  char *real = realpath (s.dir ().c_str (), nullptr);
  ASSERT_NE (real, nullptr);
  const std::string base = real;
  free (real);
  as_user.hand_over (s.dir ());
  ASSERT_EQ (chmod ((s.dir () + "/sys/locked.h").c_str (), 0), 0);

  as_user.run ([&] {
    reader r;
    chain dirs;
    dirs.add (s.dir () + "/other/../sys")->sysp = 1;
    cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    EXPECT_FALSE (_cpp_stack_include (r.get (), "locked.h", true, IT_INCLUDE, 0));
    EXPECT_EQ (r.take (), "fatal: " + base + "/sys/locked.h: Permission denied\n");
  });
}

TEST (FileDirs, OverlongPathIsReportedAsSuch)
{
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("inc/x.h", "x\n");

  reader r;
  chain dirs;
  dirs.add (s.dir () + "/inc");
  dirs.add (s.dir () + "/inc");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

  // The name alone fits the system's limit on paths; joined to the
  // directory it does not, which is an error that ends the search.
  const size_t want = PATH_MAX - 16;
  std::string name;
  while (name.size () + 200 + 7 < want)
    name += std::string (199, 'd') + "/";
  name += std::string (want - 7 - name.size (), 'e') + "/../x.h";
  std::string path = s.dir () + "/inc/" + name;
  ASSERT_LT (name.size (), (size_t) PATH_MAX);
  ASSERT_GE (path.size (), (size_t) PATH_MAX);
  EXPECT_FALSE (_cpp_stack_include (r.get (), name.c_str (), true, IT_INCLUDE, 0));
  // One report, about the path (the captured text is cut short before the
  // system's message), and the record keeps the error.
  ASSERT_EQ (r.diagnostics.size (), 1u);
  EXPECT_EQ (r.diagnostics[0].compare (0, 7 + 1000, "fatal: " + path.substr (0, 1000)), 0);
  ASSERT_NE (r.get ()->all_files, nullptr);
  EXPECT_EQ (r.get ()->all_files->err_no, ENAMETOOLONG);
}

TEST (FileDirs, UnreadableDirectoryIsStillReportedAsSuch)
{
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("locked/h.h", "h\n");
  s.write ("open/h.h", "h\n");
  as_user.hand_over (s.dir ());
  ASSERT_EQ (chmod ((s.dir () + "/locked").c_str (), 0), 0);

  as_user.run ([&] {
    reader r;
    chain dirs;
    dirs.add (s.dir () + "/locked");
    dirs.add (s.dir () + "/open");
    cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
    // A directory that cannot be searched is an error for the file, which
    // ends the search there, as for a path that cannot be opened.
    EXPECT_FALSE (_cpp_stack_include (r.get (), "h.h", true, IT_INCLUDE, 0));
    EXPECT_EQ (r.take (), "fatal: " + s.dir () + "/locked/h.h: Permission denied\n");
  });
}

TEST (FileDirs, ReusedDirectoryRecordFollowsItsNewName)
{
  scratch s;
  s.write ("main.c", "main\n");
  s.write ("one/a.h", "a\n");
  s.write ("two/b.h", "b\n");

  reader r;
  chain dirs;
  dirs.add (s.dir () + "/one");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);
  ASSERT_TRUE (_cpp_stack_include (r.get (), "a.h", true, IT_INCLUDE, 0));
  _cpp_pop_buffer (r.get ());

  // The same record now names another directory.
  std::string two = s.dir () + "/two";
  dirs.head ()->name = &two[0];
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_TRUE (_cpp_stack_include (r.get (), "b.h", true, IT_INCLUDE, 0));
  EXPECT_EQ (top_path (r.get (), s.dir ()), "two/b.h");
  _cpp_pop_buffer (r.get ());
  EXPECT_EQ (r.take (), "");
}

TEST (FileDirs, RelativeDirectoriesFollowTheWorkingDirectory)
{
  scratch s1, s2;
  s1.write ("main.c", "main\n");
  s1.write ("inc/x.h", "one\n");
  s2.write ("inc/y.h", "two\n");

  char *old = getcwd (nullptr, 0);
  ASSERT_NE (old, nullptr);
  reader r;
  chain dirs;
  dirs.add ("inc");
  cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
  ASSERT_NE (cpp_read_main_file (r.get (), (s1.dir () + "/main.c").c_str ()), nullptr);

  ASSERT_EQ (chdir (s1.dir ().c_str ()), 0);
  EXPECT_TRUE (_cpp_stack_include (r.get (), "x.h", true, IT_INCLUDE, 0));
  EXPECT_STREQ (r.get ()->buffer->file->path, "inc/x.h");
  _cpp_pop_buffer (r.get ());

  // After the client moves, "inc" is the other tree's.
  ASSERT_EQ (chdir (s2.dir ().c_str ()), 0);
  EXPECT_TRUE (_cpp_stack_include (r.get (), "y.h", true, IT_INCLUDE, 0));
  EXPECT_EQ (std::string ((const char *) r.get ()->buffer->buf, 4), "two\n");
  _cpp_pop_buffer (r.get ());

  ASSERT_EQ (chdir (old), 0);
  free (old);
  EXPECT_EQ (r.take (), "");
}

TEST (FileDirs, DescriptorsAreFewAndReleased)
{
  scratch s;
  s.write ("main.c", "main\n");
  const int ndirs = 40;
  for (int i = 0; i < ndirs; i++)
    s.write ("d" + std::to_string (i) + "/h" + std::to_string (i) + ".h", "x\n");

  int before = open_descriptors ();
  {
    reader r;
    chain dirs;
    for (int i = 0; i < ndirs; i++)
      dirs.add (s.dir () + "/d" + std::to_string (i));
    cpp_set_include_chains (r.get (), dirs.head (), dirs.head (), false);
    ASSERT_NE (cpp_read_main_file (r.get (), (s.dir () + "/main.c").c_str ()), nullptr);

    // The last header makes the search visit every directory; all are
    // found, and only some directories are held open for it.
    for (int i = ndirs; i-- > 0;)
      {
        std::string name = "h" + std::to_string (i) + ".h";
        ASSERT_TRUE (_cpp_stack_include (r.get (), name.c_str (), true, IT_INCLUDE, 0));
        EXPECT_EQ (top_path (r.get (), s.dir ()), "d" + std::to_string (i) + "/" + name);
        _cpp_pop_buffer (r.get ());
      }
    EXPECT_LT (open_descriptors () - before, ndirs / 2);
    EXPECT_EQ (r.take (), "");
  }
  // The reader gives them back.
  EXPECT_EQ (open_descriptors (), before);
}

} // namespace
