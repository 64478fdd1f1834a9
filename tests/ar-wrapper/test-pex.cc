// The process-execution library: single programs, pipelines joined by
// pipes or temporary files, redirections, error pipes, statuses, times,
// temporary-file clean-up and every error it reports.

#include "pex.h"
#include "libquarn.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

// An argument vector that lives as long as the object.
class args
{
public:
  args (std::initializer_list<std::string> l) : s_ (l)
  {
    for (std::string &a : s_)
      v_.push_back (&a[0]);
    v_.push_back (nullptr);
  }
  char *const *get () const { return v_.data (); }
  operator char *const * () const { return get (); }

private:
  strings s_;
  std::vector<char *> v_;
};

// A shell command as an argument vector.
args
sh (const std::string &script)
{
  return args{"sh", "-c", script};
}

// Whether this process has children left (zombies included).
bool
has_children ()
{
  return waitpid (-1, nullptr, WNOHANG) != -1 || errno != ECHILD;
}

std::string
read_stream (FILE *f)
{
  std::string r;
  int c;
  while ((c = getc (f)) != EOF)
    r += (char) c;
  return r;
}

// Sets PATH for the life of the object, so that a test that searches
// for a program finds, or misses, the same files whatever PATH it was
// started with.
class fixed_path
{
public:
  explicit fixed_path (const char *value = "/usr/bin:/bin")
  {
    if (const char *p = getenv ("PATH"))
      saved_ = p, had_ = true;
    setenv ("PATH", value, 1);
  }
  ~fixed_path ()
  {
    if (had_)
      setenv ("PATH", saved_.c_str (), 1);
    else
      unsetenv ("PATH");
  }
  fixed_path (const fixed_path &) = delete;
  fixed_path &operator= (const fixed_path &) = delete;

private:
  std::string saved_;
  bool had_ = false;
};

class Pex : public ::testing::Test
{
protected:
  scratch::dir dir;
  int err = -12345;

  std::string path (const std::string &rel) { return dir / rel; }

  void TearDown () override { EXPECT_FALSE (has_children ()); }
};

TEST_F (Pex, OneProgramRunsToCompletion)
{
  int status = -1;
  EXPECT_EQ (pex_one (PEX_LAST | PEX_SEARCH, "sh", sh ("exit 7"), "test", nullptr,
                      nullptr, &status, &err),
             nullptr);
  ASSERT_TRUE (WIFEXITED (status));
  EXPECT_EQ (WEXITSTATUS (status), 7);

  // The search flag off: the executable is a path.
  EXPECT_EQ (pex_one (PEX_LAST, "/bin/sh", sh ("kill -TERM $$"), "test", nullptr,
                      nullptr, &status, &err),
             nullptr);
  ASSERT_TRUE (WIFSIGNALED (status));
  EXPECT_EQ (WTERMSIG (status), SIGTERM);
}

TEST_F (Pex, ProgramThatCannotBeStartedIsReportedSilently)
{
  fixed_path fixed;
  struct
  {
    int flags;
    const char *exe;
    const char *msg;
    int err;
  } cases[] = {
    {PEX_LAST | PEX_SEARCH, "no-such-program-qel", "execvp", ENOENT},
    {PEX_LAST, "sh", "execv", ENOENT}, // no search: a name, not a path
    {PEX_LAST, "/", "execv", EACCES},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.exe);
      int status = -1;
      const char *msg = "unset";
      std::string printed = scratch::captured_stderr ([&] {
        msg = pex_one (c.flags, c.exe, args{c.exe}, "test", nullptr, nullptr, &status,
                       &err);
      });
      EXPECT_STREQ (msg, c.msg);
      EXPECT_EQ (err, c.err);
      EXPECT_EQ (printed, "");
      // The failed child has been reaped.
      EXPECT_FALSE (has_children ());
    }
}

TEST_F (Pex, OutputAndErrorFilesAreTruncatedOrAppended)
{
  const std::string out = path ("out"), errf = path ("err");
  args a = sh ("echo out-$X; echo err-$X >&2");
  int status;

  setenv ("X", "1", 1);
  ASSERT_EQ (pex_one (PEX_LAST | PEX_SEARCH, "sh", a, "t", out.c_str (), errf.c_str (),
                      &status, &err),
             nullptr);
  setenv ("X", "2", 1);
  ASSERT_EQ (pex_one (PEX_LAST | PEX_SEARCH | PEX_STDOUT_APPEND, "sh", a, "t",
                      out.c_str (), errf.c_str (), &status, &err),
             nullptr);
  EXPECT_EQ (scratch::read_file (out), "out-1\nout-2\n");
  EXPECT_EQ (scratch::read_file (errf), "err-2\n");

  setenv ("X", "3", 1);
  ASSERT_EQ (pex_one (PEX_LAST | PEX_SEARCH | PEX_STDERR_APPEND, "sh", a, "t",
                      out.c_str (), errf.c_str (), &status, &err),
             nullptr);
  EXPECT_EQ (scratch::read_file (out), "out-3\n");
  EXPECT_EQ (scratch::read_file (errf), "err-2\nerr-3\n");

  // Standard error joins standard output.
  setenv ("X", "4", 1);
  ASSERT_EQ (pex_one (PEX_LAST | PEX_SEARCH | PEX_STDERR_TO_STDOUT, "sh", a, "t",
                      out.c_str (), nullptr, &status, &err),
             nullptr);
  EXPECT_EQ (scratch::read_file (out), "out-4\nerr-4\n");
  unsetenv ("X");
}

TEST_F (Pex, FilesThatCannotBeOpenedAreReported)
{
  const std::string bad = path ("missing/file");
  int status;
  EXPECT_STREQ (pex_one (PEX_LAST | PEX_SEARCH, "sh", sh ("true"), "t", bad.c_str (),
                         nullptr, &status, &err),
                "open temporary output file");
  EXPECT_EQ (err, ENOENT);
  EXPECT_STREQ (pex_one (PEX_LAST | PEX_SEARCH, "sh", sh ("true"), "t", nullptr,
                         bad.c_str (), &status, &err),
                "open error file");
  EXPECT_EQ (err, ENOENT);
}

// A three-stage pipeline, joined by pipes or by temporary files; the
// middle stage exits with 3, and its status is reported in its place.
class Pipeline : public Pex, public ::testing::WithParamInterface<int>
{
};

TEST_P (Pipeline, StagesFeedEachOtherInOrder)
{
  const std::string in = path ("in"), out = path ("out");
  scratch::write_file (in, "pear\napple\nfig\n");
  const std::string base = path ("stage");
  struct pex_obj *obj = pex_init (GetParam () | PEX_RECORD_TIMES, "t", base.c_str ());

  args cat = {"cat", in};
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "cat", cat, nullptr, nullptr, &err), nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("sort; exit 3"), nullptr, nullptr, &err),
             nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "tr", args{"tr", "a-z", "A-Z"},
                      out.c_str (), nullptr, &err),
             nullptr);

  int status[4] = {-1, -1, -1, -1};
  ASSERT_EQ (pex_get_status (obj, 4, status), 1);
  EXPECT_EQ (status[0], 0);
  EXPECT_TRUE (WIFEXITED (status[1]) && WEXITSTATUS (status[1]) == 3);
  EXPECT_EQ (status[2], 0);
  EXPECT_EQ (status[3], 0); // beyond the children started
  struct pex_time times[3];
  EXPECT_EQ (pex_get_times (obj, 3, times), 1);
  EXPECT_EQ (scratch::read_file (out), "APPLE\nFIG\nPEAR\n");

  // Temporary files between stages are gone once the object is freed.
  pex_free (obj);
  EXPECT_EQ (scratch::list (dir.path ()), (strings{"in", "out"}));
}

INSTANTIATE_TEST_SUITE_P (Joins, Pipeline, ::testing::Values (0, PEX_USE_PIPES),
                          [] (const ::testing::TestParamInfo<int> &i) {
                            return i.param ? "Pipes" : "TemporaryFiles";
                          });

TEST_F (Pex, TemporaryFilesAreRemovedUnlessKept)
{
  for (int keep : {0, (int) PEX_SAVE_TEMPS})
    {
      SCOPED_TRACE (keep);
      scratch::dir d;
      const std::string base = d / "stage";
      struct pex_obj *obj = pex_init (keep, "t", base.c_str ());
      ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("echo hi"), nullptr, nullptr, &err),
                 nullptr);
      // One file between the stages, a unique name made from the base.
      strings files = scratch::list (d.path ());
      ASSERT_EQ (files.size (), 1u);
      EXPECT_EQ (files[0].rfind ("stage", 0), 0u);
      EXPECT_EQ (files[0].size (), 5u + 6u);
      const std::string out = d / "out";
      ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "cat", args{"cat"}, out.c_str (),
                          nullptr, &err),
                 nullptr);
      int status[2];
      ASSERT_EQ (pex_get_status (obj, 2, status), 1);
      pex_free (obj);
      EXPECT_EQ (scratch::read_file (out), "hi\n");
      EXPECT_EQ (scratch::list (d.path ()).size (), keep ? 2u : 1u);
    }
}

TEST_F (Pex, TemporaryNamesAreAlwaysMadeUnique)
{
  // A base that already ends in the placeholder letters is a template,
  // not a name: the file must not be created under the fixed name.
  const std::string base = path ("fixedXXXXXX");
  struct pex_obj *obj = pex_init (PEX_SAVE_TEMPS, "t", base.c_str ());
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("echo x"), nullptr, nullptr, &err),
             nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "cat", args{"cat"}, "/dev/null",
                      nullptr, &err),
             nullptr);
  pex_free (obj);
  strings files = scratch::list (dir.path ());
  ASSERT_EQ (files.size (), 1u);
  EXPECT_NE (files[0], "fixedXXXXXX");
  EXPECT_EQ (files[0].rfind ("fixed", 0), 0u);
  EXPECT_EQ (scratch::read_file (path (files[0])), "x\n");

  // Without a base, the file goes to the temporary directory.
  obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("echo y"), nullptr, nullptr, &err),
             nullptr);
  FILE *f = pex_read_output (obj, 0);
  ASSERT_NE (f, nullptr);
  EXPECT_EQ (read_stream (f), "y\n");
  pex_free (obj);
}

TEST_F (Pex, NamedAndSuffixedFilesBetweenStages)
{
  const std::string base = path ("job");
  struct pex_obj *obj = pex_init (0, "t", base.c_str ());
  // A suffix is added to the base; a plain name is used as it stands.
  ASSERT_EQ (pex_run (obj, PEX_SEARCH | PEX_SUFFIX, "sh", sh ("echo one"), ".i",
                      nullptr, &err),
             nullptr);
  const std::string named = path ("named.txt");
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("cat; echo two"), named.c_str (),
                      nullptr, &err),
             nullptr);
  const std::string out = path ("out");
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH | PEX_SUFFIX, "cat", args{"cat"}, ".s",
                      nullptr, &err),
             nullptr);
  int status[3];
  ASSERT_EQ (pex_get_status (obj, 3, status), 1);
  EXPECT_EQ (scratch::read_file (path ("job.i")), "one\n");
  EXPECT_EQ (scratch::read_file (named), "one\ntwo\n");
  EXPECT_EQ (scratch::read_file (path ("job.s")), "one\ntwo\n");
  pex_free (obj);
  // Files between stages are removed; the last stage's output stays.
  EXPECT_EQ (scratch::list (dir.path ()), (strings{"job.s"}));
}

TEST_F (Pex, CallerFeedsTheFirstStage)
{
  // Through a file, named by the library or by the caller.
  for (bool named : {false, true})
    {
      SCOPED_TRACE (named);
      scratch::dir d;
      const std::string in = d / "input", base = d / "b";
      struct pex_obj *obj = pex_init (0, "t", base.c_str ());
      FILE *f = pex_input_file (obj, 0, named ? in.c_str () : nullptr);
      ASSERT_NE (f, nullptr);
      fputs ("fed\n", f);
      // No second input, and none once set.
      EXPECT_EQ (pex_input_file (obj, 0, nullptr), nullptr);
      EXPECT_EQ (errno, EINVAL);
      const std::string out = d / "out";
      ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "cat", args{"cat"}, out.c_str (),
                          nullptr, &err),
                 nullptr);
      int status;
      ASSERT_EQ (pex_get_status (obj, 1, &status), 1);
      pex_free (obj);
      EXPECT_EQ (scratch::read_file (out), "fed\n");
      // A file the library named is a temporary one; the caller's stays.
      EXPECT_EQ (scratch::list (d.path ()),
                 named ? (strings{"input", "out"}) : (strings{"out"}));
    }

  // Through a pipe.
  struct pex_obj *obj = pex_init (PEX_USE_PIPES, "t", nullptr);
  FILE *f = pex_input_pipe (obj, 0);
  ASSERT_NE (f, nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "tr", args{"tr", "a-z", "A-Z"}, nullptr, nullptr,
                      &err),
             nullptr);
  fputs ("piped\n", f);
  fclose (f);
  FILE *r = pex_read_output (obj, 0);
  ASSERT_NE (r, nullptr);
  EXPECT_EQ (read_stream (r), "PIPED\n");
  pex_free (obj);

  // A pipe is for pipe-joined objects only, and only before a stage.
  obj = pex_init (0, "t", nullptr);
  EXPECT_EQ (pex_input_pipe (obj, 0), nullptr);
  EXPECT_EQ (errno, EINVAL);
  pex_free (obj);
  obj = pex_init (PEX_USE_PIPES, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "true", args{"true"}, nullptr, nullptr, &err),
             nullptr);
  EXPECT_EQ (pex_input_pipe (obj, 0), nullptr);
  EXPECT_EQ (errno, EINVAL);
  EXPECT_EQ (pex_input_file (obj, 0, nullptr), nullptr);
  EXPECT_EQ (errno, EINVAL);
  pex_free (obj);
}

TEST_F (Pex, ErrorOutputThroughAPipe)
{
  struct pex_obj *obj = pex_init (PEX_USE_PIPES, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("echo data"), nullptr, nullptr, &err),
             nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH | PEX_STDERR_TO_PIPE, "sh",
                      sh ("sed s/^/got-/ >&2"), path ("out").c_str (), nullptr, &err),
             nullptr);
  FILE *e = pex_read_err (obj, 0);
  ASSERT_NE (e, nullptr);
  EXPECT_EQ (read_stream (e), "got-data\n");
  EXPECT_EQ (pex_read_err (obj, 0), nullptr); // taken
  pex_free (obj);
}

TEST_F (Pex, MisuseIsReportedWithoutAnErrorNumber)
{
  const std::string errf = path ("err");
  struct pex_obj *obj = pex_init (PEX_USE_PIPES, "t", nullptr);
  EXPECT_STREQ (pex_run (obj, PEX_LAST | PEX_SEARCH | PEX_STDERR_TO_PIPE, "true",
                         args{"true"}, nullptr, errf.c_str (), &err),
                "both ERRNAME and PEX_STDERR_TO_PIPE specified.");
  EXPECT_EQ (err, 0);
  EXPECT_FALSE (scratch::exists (errf));

  // The error pipe belongs to the last stage.
  ASSERT_EQ (pex_run (obj, PEX_SEARCH | PEX_STDERR_TO_PIPE, "true", args{"true"},
                      nullptr, nullptr, &err),
             nullptr);
  EXPECT_STREQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "cat", args{"cat"}, nullptr,
                         nullptr, &err),
                "PEX_STDERR_TO_PIPE used in the middle of pipeline");
  EXPECT_EQ (err, 0);
  pex_free (obj);

  obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "true", args{"true"}, nullptr, nullptr,
                      &err),
             nullptr);
  EXPECT_STREQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "true", args{"true"}, nullptr,
                         nullptr, &err),
                "pipeline already complete");
  EXPECT_EQ (err, 0);
  EXPECT_EQ (pex_read_output (obj, 0), nullptr);
  pex_free (obj);
}

TEST_F (Pex, FailedStageInAPipelineIsReaped)
{
  fixed_path fixed;
  struct pex_obj *obj = pex_init (PEX_USE_PIPES, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "sh", sh ("echo a"), nullptr, nullptr, &err),
             nullptr);
  std::string printed = scratch::captured_stderr ([&] {
    EXPECT_STREQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "no-such-program-qel",
                           args{"x"}, nullptr, nullptr, &err),
                  "execvp");
  });
  EXPECT_EQ (err, ENOENT);
  EXPECT_EQ (printed, "");
  int status[2] = {-1, -1};
  ASSERT_EQ (pex_get_status (obj, 2, status), 1);
  EXPECT_EQ (status[1], 0); // only one child was started
  pex_free (obj);
}

TEST_F (Pex, EnvironmentIsGivenToTheChildOnly)
{
  const std::string out = path ("out");
  char env0[] = "QEL_PEX_VAR=inside";
  char env1[] = "PATH=/bin:/usr/bin";
  char *env[] = {env0, env1, nullptr};
  struct pex_obj *obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run_in_environment (obj, PEX_LAST | PEX_SEARCH, "sh",
                                     sh ("echo ${QEL_PEX_VAR-unset}"), env,
                                     out.c_str (), nullptr, &err),
             nullptr);
  int status;
  ASSERT_EQ (pex_get_status (obj, 1, &status), 1);
  pex_free (obj);
  EXPECT_EQ (scratch::read_file (out), "inside\n");
  EXPECT_EQ (getenv ("QEL_PEX_VAR"), nullptr);
}

TEST_F (Pex, TimesOnlyWhenRecorded)
{
  struct pex_obj *obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "true", args{"true"}, nullptr, nullptr,
                      &err),
             nullptr);
  struct pex_time t;
  EXPECT_EQ (pex_get_times (obj, 1, &t), 0);
  int status = -1;
  EXPECT_EQ (pex_get_status (obj, 1, &status), 1);
  EXPECT_EQ (status, 0);
  pex_free (obj);

  obj = pex_init (PEX_RECORD_TIMES, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "true", args{"true"}, nullptr, nullptr,
                      &err),
             nullptr);
  struct pex_time times[2];
  memset (times, 0xff, sizeof times);
  EXPECT_EQ (pex_get_times (obj, 2, times), 1);
  EXPECT_LT (times[0].user_microseconds, 1000000u);
  EXPECT_LT (times[0].system_microseconds, 1000000u);
  EXPECT_EQ (times[1].user_seconds, 0u); // beyond the children started
  EXPECT_EQ (times[1].system_microseconds, 0u);
  pex_free (obj);
}

TEST_F (Pex, FreeingEndsChildrenNobodyWaitedFor)
{
  struct pex_obj *obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "sleep", args{"sleep", "600"}, nullptr,
                      nullptr, &err),
             nullptr);
  pex_free (obj); // sends SIGTERM and reaps; the fixture checks no child is left
}

TEST_F (Pex, FreeingWaitsForStagesStartedAfterAStatusWasCollected)
{
  // A first stage whose status the caller collects, then a stage started
  // afterwards: freeing the object waits for it instead of ending it.
  const std::string done = path ("done");
  struct pex_obj *obj = pex_init (0, "t", nullptr);
  ASSERT_EQ (pex_run (obj, PEX_SEARCH, "true", args{"true"}, nullptr, nullptr, &err),
             nullptr);
  int status = -1;
  ASSERT_EQ (pex_get_status (obj, 1, &status), 1);
  EXPECT_EQ (status, 0);
  ASSERT_EQ (pex_run (obj, PEX_LAST | PEX_SEARCH, "sh",
                      sh ("sleep 0.3; echo finished > '" + done + "'"),
                      nullptr, nullptr, &err),
             nullptr);
  pex_free (obj); // the fixture checks that no child is left behind
  EXPECT_EQ (scratch::read_file (done), "finished\n");
}

// The tests that search for a missing program give the same answers
// when started with a PATH on which the search meets a directory of that
// name, where it fails with EACCES rather than ENOENT (as it does for an
// ordinary user at a directory that cannot be searched).
TEST_F (Pex, SearchingTestsDoNotDependOnTheCallersPath)
{
  char self[4096];
  ssize_t n = readlink ("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT (n, 0) << strerror (errno);
  self[n] = '\0';
  scratch::make_dirs (path ("decoy/no-such-program-qel"));
  const std::string out = path ("out");
  const std::string filter = "--gtest_filter=Pex.ProgramThatCannotBeStartedIsReportedSilently"
                             ":Pex.FailedStageInAPipelineIsReaped";
  fflush (nullptr);
  pid_t pid = fork ();
  ASSERT_GE (pid, 0) << strerror (errno);
  if (pid == 0)
    {
      int fd = open (out.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0)
        _exit (126);
      dup2 (fd, 1);
      dup2 (fd, 2);
      setenv ("PATH", (path ("decoy") + ":/usr/bin:/bin").c_str (), 1);
      execl (self, self, filter.c_str (), (char *) nullptr);
      _exit (127);
    }
  int status = -1;
  while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    ;
  const std::string printed = scratch::read_file (out);
  ASSERT_TRUE (WIFEXITED (status)) << printed;
  EXPECT_EQ (WEXITSTATUS (status), 0) << printed;
  EXPECT_NE (printed.find ("[  PASSED  ] 2 tests."), std::string::npos) << printed;
}

} // namespace
