// Install-relative directories: make_relative_prefix, its variant that
// keeps symbolic links, and the directory splitting beneath them.

#include "libquarn.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// The result as a string, "<none>" for null; frees it.
std::string
take (char *s)
{
  std::string r = s != nullptr ? s : "<none>";
  free (s);
  return r;
}

std::string
relative (const char *prog, const char *bin, const char *prefix, bool resolve)
{
  return take (resolve ? make_relative_prefix (prog, bin, prefix)
                       : make_relative_prefix_ignore_links (prog, bin, prefix));
}

TEST (SplitDirectories, EachComponentKeepsItsSlashes)
{
  struct
  {
    const char *path;
    strings parts;
  } cases[] = {
    {"/usr//bin/x", {"/", "usr//", "bin/", "x"}},
    {"/usr/bin/", {"/", "usr/", "bin/"}},
    {"a", {"a"}},
    {"a/b", {"a/", "b"}},
    {"///", {"///"}},
    {"./x", {"./", "x"}},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.path);
      int n = -1;
      char **dirs = split_directories (c.path, &n);
      ASSERT_NE (dirs, nullptr);
      strings got;
      for (int i = 0; dirs[i] != nullptr; i++)
        got.push_back (dirs[i]);
      EXPECT_EQ (got, c.parts);
      EXPECT_EQ (n, (int) c.parts.size ());
      free_split_directories (dirs);
    }

  int n = -1;
  EXPECT_EQ (split_directories ("", &n), nullptr);
  EXPECT_EQ (n, 0);
}

TEST (RelativePrefix, ClimbsOutOfTheBinaryDirectoryAndIntoThePrefix)
{
  struct
  {
    const char *prog, *bin, *prefix, *want;
  } cases[] = {
    {"/opt/tc/bin/qel-ar", "/usr/bin/", "/usr/lib64/qel/", "/opt/tc/bin/../lib64/qel/"},
    {"/opt/tc/bin/qel-ar", "/usr/bin/", "/usr/libexec/qel/",
     "/opt/tc/bin/../libexec/qel/"},
    // Only "/" is shared.
    {"/opt/x/bin/qel-ar", "/usr/bin/", "/opt/lib/", "/opt/x/bin/../../opt/lib/"},
    // The program is where it was configured to be.
    {"/usr/bin/qel-ar", "/usr/bin/", "/usr/lib64/qel/", "<none>"},
    // Same depth, different place.
    {"/opt/bin/qel-ar", "/usr/bin/", "/usr/lib64/qel/", "/opt/bin/../lib64/qel/"},
    // Deeper and shallower programs.
    {"/a/b/c/d/qel-ar", "/usr/bin/", "/usr/lib/", "/a/b/c/d/../lib/"},
    {"/qel-ar", "/usr/bin/", "/usr/lib/", "/../lib/"},
    // Nothing shared between the binary directory and the prefix.
    {"/opt/bin/qel-ar", "usr/bin/", "/usr/lib/", "<none>"},
    // A relative program path stays relative.
    {"tc/bin/qel-ar", "/usr/bin/", "/usr/lib64/qel/", "tc/bin/../lib64/qel/"},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (std::string (c.prog) + " " + c.bin + " " + c.prefix);
      EXPECT_EQ (relative (c.prog, c.bin, c.prefix, false), c.want);
    }

  // Paths that do not exist are taken as they stand when links are
  // resolved too.
  EXPECT_EQ (relative ("/no-such-dir-qel/bin/qel-ar", "/usr/bin/", "/usr/lib/", true),
             "/no-such-dir-qel/bin/../lib/");

  for (bool resolve : {false, true})
    {
      EXPECT_EQ (relative (nullptr, "/usr/bin/", "/usr/lib/", resolve), "<none>");
      EXPECT_EQ (relative ("/a/qel-ar", nullptr, "/usr/lib/", resolve), "<none>");
      EXPECT_EQ (relative ("/a/qel-ar", "/usr/bin/", nullptr, resolve), "<none>");
      EXPECT_EQ (relative ("/a/qel-ar", "", "/usr/lib/", resolve), "<none>");
    }
}

// Tests that change PATH and the current directory restore them.
class ProgramLookup : public ::testing::Test
{
protected:
  scratch::dir scratch_;
  std::string root; // the scratch directory with links resolved
  std::string saved_path;
  bool had_path = false;
  char saved_cwd[PATH_MAX];

  void
  SetUp () override
  {
    char buf[PATH_MAX];
    ASSERT_NE (realpath (scratch_.path ().c_str (), buf), nullptr);
    root = buf;
    if (const char *p = getenv ("PATH"))
      {
        had_path = true;
        saved_path = p;
      }
    ASSERT_NE (getcwd (saved_cwd, sizeof saved_cwd), nullptr);
  }

  void
  TearDown () override
  {
    if (had_path)
      setenv ("PATH", saved_path.c_str (), 1);
    else
      unsetenv ("PATH");
    ASSERT_EQ (chdir (saved_cwd), 0);
  }

  // An executable file NAME in ROOT/DIR.
  void
  program (const std::string &dir, const std::string &name, mode_t mode = 0755)
  {
    scratch::make_dirs (root + "/" + dir);
    scratch::write_file (root + "/" + dir + "/" + name, "#!/bin/sh\n", mode);
  }
};

TEST_F (ProgramLookup, BareNameIsFoundAlongPath)
{
  program ("notexec", "qel-h4-prog", 0644);
  scratch::make_dirs (root + "/isdir/qel-h4-prog");
  program ("tc/bin", "qel-h4-prog");
  program ("later/bin", "qel-h4-prog");

  // Non-executable files, directories and missing entries are passed
  // over; the first match wins.
  setenv ("PATH",
          (root + "/missing:" + root + "/notexec:" + root + "/isdir/:" + root
           + "/tc/bin:" + root + "/later/bin")
            .c_str (),
          1);
  for (bool resolve : {false, true})
    EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", resolve),
               root + "/tc/bin/../lib64/qel/");

  // A PATH longer than the stack buffer.
  std::string long_path;
  for (int i = 0; i < 400; i++)
    long_path += root + "/missing" + std::to_string (i) + ":";
  setenv ("PATH", (long_path + root + "/later/bin").c_str (), 1);
  EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", false),
             root + "/later/bin/../lib64/qel/");
}

TEST_F (ProgramLookup, EmptyPathElementIsTheCurrentDirectory)
{
  program ("tc/bin", "qel-h4-prog");
  ASSERT_EQ (chdir ((root + "/tc/bin").c_str ()), 0);
  setenv ("PATH", (root + "/missing:").c_str (), 1);
  EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", false),
             "./../lib64/qel/");
  EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", true),
             root + "/tc/bin/../lib64/qel/");
}

TEST_F (ProgramLookup, BareNameFoundNowhereGivesNone)
{
  // The current directory would give a "relocated" prefix relative to
  // wherever the user happens to be.
  scratch::make_dirs (root + "/work/bin");
  ASSERT_EQ (chdir ((root + "/work/bin").c_str ()), 0);
  setenv ("PATH", (root + "/missing").c_str (), 1);
  for (bool resolve : {false, true})
    EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", resolve),
               "<none>");
  unsetenv ("PATH");
  for (bool resolve : {false, true})
    EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", resolve),
               "<none>");

  // Once the program is in the current directory, that is where it is.
  program ("work/bin", "qel-h4-prog");
  EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", false),
             "./../lib64/qel/");
  EXPECT_EQ (relative ("qel-h4-prog", "/usr/bin/", "/usr/lib64/qel/", true),
             root + "/work/bin/../lib64/qel/");
}

TEST_F (ProgramLookup, LinksAreResolvedOnlyWhenAsked)
{
  program ("real/bin", "qel-ar");
  scratch::make_dirs (root + "/links");
  ASSERT_EQ (symlink ((root + "/real/bin/qel-ar").c_str (),
                      (root + "/links/qel-ar").c_str ()),
             0);
  std::string link = root + "/links/qel-ar";
  EXPECT_EQ (relative (link.c_str (), "/usr/bin/", "/usr/lib64/qel/", true),
             root + "/real/bin/../lib64/qel/");
  EXPECT_EQ (relative (link.c_str (), "/usr/bin/", "/usr/lib64/qel/", false),
             root + "/links/../lib64/qel/");
}

} // namespace
