// File-name comparison and hashing, base names and real paths.

#include "filenames.h"
#include "libquarn.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

// Both functions promise only the sign of the result, so the values are reduced to -1, 0 or 1
// before they are compared.
int
sign (int v)
{
  return (v > 0) - (v < 0);
}

TEST (FilenameCmp, OrdersLikeStrcmp)
{
  // Every ordered pair is tried, each name with itself included. "Dir\\File" and "dir/file" differ
  // just in case and separator, and the last name holds bytes above 0x7f, which are negative where
  // char is signed.
  const char *const names[] = {"",      "a",        "A",     "a/b", "a\\b",
                               "a/b/c", "Dir\\File", "dir/file", "\xe9t\xe9"};
  for (const char *x : names)
    for (const char *y : names)
      {
        EXPECT_EQ (sign (filename_cmp (x, y)), sign (strcmp (x, y))) << x << " " << y;
        EXPECT_EQ (filename_eq (x, y), strcmp (x, y) == 0) << x << " " << y;
        // Length 0 makes any two names equal, 1 and 3 cut inside some of them, and 100 exceeds
        // them all, so the terminator must end the comparison.
        for (size_t n : {0, 1, 3, 100})
          EXPECT_EQ (sign (filename_ncmp (x, y, n)), sign (strncmp (x, y, n)))
            << x << " " << y << " " << n;
      }
}

TEST (FilenameHash, FoldsCaseAndBackslashes)
{
  // The hash is coarser than the comparison: these two names share a hash yet compare unequal. A
  // hash table allows that, but not equal names with different hashes.
  EXPECT_EQ (filename_hash ("Dir\\File"), filename_hash ("dir/file"));
  EXPECT_NE (filename_cmp ("Dir\\File", "dir/file"), 0);
  EXPECT_NE (filename_hash ("dir/file"), filename_hash ("dir/filf"));

  // hash = hash * 67 + c - 113, from 0, in 32-bit unsigned arithmetic.
  EXPECT_EQ (filename_hash (""), 0u);
  EXPECT_EQ (filename_hash ("a"), (hashval_t) (97 - 113));
  // The capital B is folded to b, 98, before it is added.
  EXPECT_EQ (filename_hash ("aB"), (hashval_t) ((hashval_t) (97 - 113) * 67 + 98 - 113));
  // High bytes go in as unsigned values.
  EXPECT_EQ (filename_hash ("\xff"), (hashval_t) (255 - 113));
}

struct basename_case
{
  const char *path;
  const char *unix_base;
  const char *dos_base;
};

TEST (Lbasename, Cases)
{
  // A drive prefix is dropped by the DOS form alone, and just after a letter: "c:x" gives "x",
  // while "1:x" stays whole. A trailing separator leaves an empty base name.
  const basename_case cases[] = {
    {"/usr/lib/libx.so", "libx.so", "libx.so"},
    {"plain", "plain", "plain"},
    {"dir/", "", ""},
    {"/", "", ""},
    {"", "", ""},
    {"a//b", "b", "b"},
    {"c:x", "c:x", "x"},
    {"C:\\dir\\file.c", "C:\\dir\\file.c", "file.c"},
    {"a/b\\c", "b\\c", "c"},
    {"1:x", "1:x", "1:x"},
    {"c:", "c:", ""},
  };
  for (const basename_case &c : cases)
    {
      SCOPED_TRACE (c.path);
      const char *u = lbasename (c.path);
      EXPECT_STREQ (u, c.unix_base);
      // The result points into the argument.
      EXPECT_EQ (u, c.path + strlen (c.path) - strlen (c.unix_base));
      // This compares addresses, not text, so lbasename has to follow the Unix rules on the host
      // that runs the test.
      EXPECT_EQ (unix_lbasename (c.path), u);
      EXPECT_STREQ (dos_lbasename (c.path), c.dos_base);
    }
}

class RealPath : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    std::string tmpl
      = (std::filesystem::temp_directory_path () / "qel-filenames-XXXXXX").string ();
    // mkdtemp writes the chosen name over the X characters, so it needs the string's own writable
    // buffer.
    ASSERT_NE (mkdtemp (&tmpl[0]), nullptr);
    char buf[PATH_MAX];
    // The temporary directory may itself lie behind a symbolic link. Expected paths are built from
    // dir, so dir has to be resolved first.
    ASSERT_NE (realpath (tmpl.c_str (), buf), nullptr);
    dir = buf;
    std::filesystem::create_directory (dir + "/sub");
    FILE *f = fopen ((dir + "/sub/file").c_str (), "w");
    ASSERT_NE (f, nullptr);
    fclose (f);
    // The relative target is resolved from the directory that holds the link, not from the working
    // directory.
    ASSERT_EQ (symlink ("sub/file", (dir + "/link").c_str ()), 0);
  }

  void
  TearDown () override
  {
    std::filesystem::remove_all (dir);
  }

  // Copies the result so that it can be freed here. A null result becomes "(null)", which shows up
  // as a mismatch instead of crashing the string constructor.
  static std::string
  real (const char *p)
  {
    char *r = lrealpath (p);
    std::string s = r ? r : "(null)";
    free (r);
    return s;
  }

  std::string dir;
};

TEST_F (RealPath, ResolvesLinksDotsAndRelativeNames)
{
  const std::string file = dir + "/sub/file";
  EXPECT_EQ (real ((dir + "/link").c_str ()), file);
  EXPECT_EQ (real ((dir + "/sub/../sub/./file").c_str ()), file);
  EXPECT_EQ (real ((dir + "//sub//file").c_str ()), file);

  // The working directory belongs to the whole process, so it is saved here and restored before
  // TearDown removes the tree.
  char cwd[PATH_MAX];
  ASSERT_NE (getcwd (cwd, sizeof cwd), nullptr);
  ASSERT_EQ (chdir ((dir + "/sub").c_str ()), 0);
  EXPECT_EQ (real ("file"), file);
  EXPECT_EQ (real ("."), dir + "/sub");
  ASSERT_EQ (chdir (cwd), 0);
}

TEST_F (RealPath, UnresolvableNamesComeBackAsCopies)
{
  // The "sub/.." part would vanish if the name were even partly resolved, so finding it in the
  // result shows an untouched copy.
  const std::string missing = dir + "/sub/../nothing/here";
  char *r = lrealpath (missing.c_str ());
  ASSERT_NE (r, nullptr);
  EXPECT_EQ (std::string (r), missing);
  EXPECT_NE (r, missing.c_str ());
  free (r);

  std::string too_long (PATH_MAX + 10, 'x');
  EXPECT_EQ (real (too_long.c_str ()), too_long);
  EXPECT_EQ (real (""), "");
}

TEST_F (RealPath, CanonicalEquality)
{
  const std::string file = dir + "/sub/file";
  EXPECT_EQ (canonical_filename_eq ((dir + "/link").c_str (), file.c_str ()), 1);
  EXPECT_EQ (canonical_filename_eq ((dir + "/sub/../link").c_str (), file.c_str ()), 1);
  EXPECT_EQ (canonical_filename_eq (dir.c_str (), file.c_str ()), 0);
  // Names that cannot be resolved are compared as they are.
  EXPECT_EQ (canonical_filename_eq ("/no/such/x", "/no/such/x"), 1);
  // Both names would mean the same file, but neither resolves, so their differing text decides.
  EXPECT_EQ (canonical_filename_eq ("/no/such/x", "/no/such/../such/x"), 0);
}

} // namespace
