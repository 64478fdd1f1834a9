// The temporary directory and unique temporary files.

#include "libquarn.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include "../fixtures/unprivileged.h"

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Checks that temporary file names are unique and that their files are new, empty and private, and
// that the temporary directory is chosen from the environment in a fixed order. The file tests run
// in the test process and share its one directory choice. Each directory test instead runs
// expect_choice inside a death-test statement, which sets the variables, compares the choice and
// reports the result through the exit code. Directories made there must be removed by that same
// process before it exits.
std::vector<std::string>
strings (const std::string &a, const std::string &b)
{
  return {a, b};
}

bool
starts_with (const std::string &s, const std::string &p)
{
  return s.compare (0, p.size (), p) == 0;
}

bool
ends_with (const std::string &s, const std::string &x)
{
  // The size test comes first because the subtraction is unsigned: a shorter S would wrap to a
  // huge position and make compare throw.
  return s.size () >= x.size () && s.compare (s.size () - x.size (), x.size (), x) == 0;
}

TEST (TempFile, NamesAreUniqueNewEmptyFiles)
{
  const std::string dir = choose_tmpdir ();
  // The expected heads below append the prefix straight to this string, so the slash must already
  // be there.
  ASSERT_TRUE (ends_with (dir, "/"));
  EXPECT_EQ (choose_tmpdir (), choose_tmpdir ()); // kept, not recomputed

  struct
  {
    const char *prefix, *suffix;
    std::string head, tail;
  } cases[] = {
    {nullptr, ".o", dir + "cc", ".o"},
    {nullptr, nullptr, dir + "cc", ""},
    {"qel", ".s", dir + "qel", ".s"},
    {"", "", dir, ""},
  };
  for (const auto &c : cases)
    {
      char *a = make_temp_file_with_prefix (c.prefix, c.suffix);
      // With a null prefix the second name comes from make_temp_file, which holds both functions
      // to the same expectations.
      char *b = c.prefix == nullptr ? make_temp_file (c.suffix)
                                    : make_temp_file_with_prefix (c.prefix, c.suffix);
      for (char *n : {a, b})
        {
          std::string name = n;
          SCOPED_TRACE (name);
          EXPECT_TRUE (starts_with (name, c.head));
          EXPECT_TRUE (ends_with (name, c.tail));
          // Six characters stand between head and tail: "qel" and ".s" give the directory's length
          // plus 3 + 6 + 2.
          EXPECT_EQ (name.size (), c.head.size () + 6 + c.tail.size ());
          EXPECT_EQ (name.find ("XXXXXX"), std::string::npos);
          struct stat st;
          ASSERT_EQ (stat (n, &st), 0);
          EXPECT_TRUE (S_ISREG (st.st_mode));
          EXPECT_EQ (st.st_size, 0);
          EXPECT_EQ (st.st_mode & 0777, 0600u);
        }
      // Both files still exist here; removing the first earlier would let its name be reused
      // legitimately.
      EXPECT_STRNE (a, b);
      unlink (a);
      unlink (b);
      free (a);
      free (b);
    }
}

TEST (TempFile, FailureToCreateAborts)
{
  EXPECT_DEATH (make_temp_file_with_prefix ("no-such-directory/x", ".o"),
                "^Cannot create temporary file in .*/: No such file or directory\n");
}

// The directory is chosen once per process, so each choice is made in a
// fresh process: the statement sets the environment, picks the directory
// and exits 0 when it is the one expected.
class TempDir : public ::testing::Test
{
protected:
  // The threadsafe style re-executes the test binary, so the child does not inherit a directory
  // already chosen by an earlier test, as a plain fork would.
  void SetUp () override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }

  // Exits, after removing the directories in CLEANUP.
  static void
  expect_choice (const char *tmpdir, const char *tmp, const char *temp,
                 const std::string &want, const std::vector<std::string> &cleanup = {})
  {
    // Null unsets a variable, while "" sets it to an empty value; the two are different cases.
    for (auto [name, value] : {std::pair<const char *, const char *> {"TMPDIR", tmpdir},
                               {"TMP", tmp},
                               {"TEMP", temp}})
      if (value != nullptr)
        setenv (name, value, 1);
      else
        unsetenv (name);
    std::string got = choose_tmpdir ();
    // Removal follows the choice because the directories must exist while they are examined. It is
    // explicit because exit does not run the destructors of the caller's local objects.
    for (const std::string &d : cleanup)
      scratch::dir::remove_tree (d);
    if (want != got)
      {
        fprintf (stderr, "chose '%s', wanted '%s'\n", got.c_str (), want.c_str ());
        exit (1);
      }
    exit (0);
  }
};

TEST_F (TempDir, FirstUsableVariableWins)
{
  // TMPDIR, TMP and TEMP; HERE stands for a fresh usable directory, which
  // is the one expected.
  static const char here[] = "<here>";
  struct
  {
    const char *tmpdir, *tmp, *temp;
  } cases[] = {
    {here, "/", "/"},
    {"/no/such/dir", here, "/"},
    {nullptr, nullptr, here},
  };
  int n = 0;
  for (const auto &c : cases)
    {
      SCOPED_TRACE ("case " + std::to_string (n++));
      EXPECT_EXIT (
        {
          scratch::dir d;
          auto value = [&] (const char *v) { return v == here ? d.path ().c_str () : v; };
          expect_choice (value (c.tmpdir), value (c.tmp), value (c.temp),
                         d.path () + "/", {d.path ()});
        },
        ::testing::ExitedWithCode (0), "");
    }
}

TEST_F (TempDir, FixedDirectoriesWhenNoVariableIsUsable)
{
  if (access ("/tmp", R_OK | W_OK | X_OK) != 0)
    GTEST_SKIP () << "/tmp is not usable here";
  EXPECT_EXIT (expect_choice (nullptr, "", "/no/such/dir", "/tmp/"),
               ::testing::ExitedWithCode (0), "");
}

TEST_F (TempDir, UnwritableDirectoryIsPassedOver)
{
  // Root bypasses permission bits, so mode 0555 would not make a directory unwritable without
  // dropping privileges.
  unprivileged::user as_user;
  if (!as_user.usable ())
    GTEST_SKIP () << as_user.why ();
  // The choice is made in the fresh process of the statement, which drops
  // its privileges first; the directories are its own, so it can remove
  // them.
  EXPECT_EXIT (
    {
      scratch::dir ro;
      scratch::dir rw;
      as_user.hand_over (ro.path ());
      as_user.hand_over (rw.path ());
      chmod (ro.path ().c_str (), 0555);
      std::string failed = as_user.drop ();
      if (!failed.empty ())
        {
          fprintf (stderr, "cannot drop privileges: %s\n", failed.c_str ());
          // Status 2 tells a failed setup from a wrong choice, which exits with 1.
          exit (2);
        }
      expect_choice (ro.path ().c_str (), rw.path ().c_str (), nullptr,
                     rw.path () + "/", strings (ro.path (), rw.path ()));
    },
    ::testing::ExitedWithCode (0), "");
}

} // namespace
