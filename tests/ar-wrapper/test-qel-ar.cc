// qel-ar, qel-ranlib and qel-nm run as a user runs them: each test lays
// out a temporary install tree with the wrapper copied into its bin/,
// fake ar/ranlib/nm scripts that print their arguments and exit with a
// chosen status, and a fake plug-in file.

#include "qel-target.h"
#include "scratch.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using strings = std::vector<std::string>;

const std::string M = QEL_TARGET_MACHINE;
const std::string V = QEL_TARGET_VERSION;
const char plugin_name[] = "libobjscan_plugin.so";

struct run_result
{
  int exit_code = -1; // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

std::vector<char *>
c_vector (const strings &v)
{
  std::vector<char *> r;
  for (const std::string &s : v)
    r.push_back (const_cast<char *> (s.c_str ()));
  r.push_back (nullptr);
  return r;
}

// Run FILE with the argument vector ARGV (ARGV[0] as given) in the
// environment ENV and the directory CWD, capturing its output in files
// under CAPTURE.
run_result
run (const std::string &file, const strings &argv, const strings &env,
     const std::string &cwd, const std::string &capture)
{
  std::string out_name = capture + "/stdout";
  std::string err_name = capture + "/stderr";
  std::vector<char *> cargv = c_vector (argv);
  std::vector<char *> cenv = c_vector (env);

  pid_t pid = fork ();
  if (pid == 0)
    {
      int o = open (out_name.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int e = open (err_name.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (o < 0 || e < 0 || chdir (cwd.c_str ()) != 0)
        _exit (126);
      dup2 (o, 1);
      dup2 (e, 2);
      close (o);
      close (e);
      execve (file.c_str (), cargv.data (), cenv.data ());
      _exit (127);
    }

  run_result r;
  int status = 0;
  waitpid (pid, &status, 0);
  if (WIFEXITED (status))
    r.exit_code = WEXITSTATUS (status);
  r.out = scratch::read_file (out_name);
  r.err = scratch::read_file (err_name);
  return r;
}

// What a fake tool prints: its tag and path, then each argument.
std::string
tool_output (const std::string &tag, const std::string &exe, const strings &args)
{
  std::string r = tag + " " + exe + "\n";
  for (const std::string &a : args)
    r += "[" + a + "]\n";
  return r;
}

struct program
{
  const char *name; // the deliverable
  const char *built; // where the build put it
  const char *tool; // the program it wraps
};

const program ar = {"qel-ar", QEL_AR_PATH, "ar"};
const program ranlib = {"qel-ranlib", QEL_RANLIB_PATH, "ranlib"};
const program nm = {"qel-nm", QEL_NM_PATH, "nm"};

// An install tree: the wrapper in bin/, the target's tools in M/bin/ and
// the plug-in in libexec/qel/M/V/.  lib64/qel/M/V/ exists because the
// tool directory is reached through it ("../../../..").
struct tree
{
  std::string top;

  std::string bin () const { return top + "/bin"; }
  std::string tool_dir () const { return top + "/" + M + "/bin"; }
  std::string plugin_dir () const { return top + "/libexec/qel/" + M + "/" + V; }

  // The paths as the wrapper computes them from its own location.
  std::string tool_path (const char *tool) const
  {
    return top + "/bin/../lib64/qel/" + M + "/" + V + "/../../../../" + M + "/bin/" + tool;
  }
  std::string plugin_path () const
  {
    return top + "/bin/../libexec/qel/" + M + "/" + V + "/" + plugin_name;
  }
};

class Wrapper : public ::testing::Test
{
protected:
  scratch::dir scratch_;
  std::string root;  // the scratch directory with links resolved
  std::string empty; // an empty directory, the default PATH

  void
  SetUp () override
  {
    char buf[PATH_MAX];
    ASSERT_NE (realpath (scratch_.path ().c_str (), buf), nullptr);
    root = buf;
    empty = root + "/empty";
    scratch::make_dirs (empty);
  }

  static void
  copy_program (const std::string &from, const std::string &to)
  {
    scratch::write_file (to, scratch::read_file (from), 0755);
  }

  static void
  write_tool (const std::string &dir, const std::string &name,
              const std::string &tag, int status)
  {
    scratch::make_dirs (dir);
    scratch::write_file (dir + "/" + name,
                         "#!/bin/sh\n"
                         "printf '%s\\n' \"" + tag + " $0\"\n"
                         "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
                         "exit " + std::to_string (status) + "\n",
                         0755);
  }

  static void
  write_plugin (const std::string &dir)
  {
    scratch::make_dirs (dir);
    scratch::write_file (dir + "/" + plugin_name, "not really a plug-in\n");
  }

  // A tree at ROOT/NAME with the wrapper P copied in, its tool (exiting
  // with STATUS) and the plug-in.
  tree
  make_tree (const std::string &name, const program &p, int status = 0,
             bool with_tool = true, bool with_plugin = true)
  {
    tree t{root + "/" + name};
    scratch::make_dirs (t.bin ());
    scratch::make_dirs (t.top + "/lib64/qel/" + M + "/" + V);
    scratch::make_dirs (t.tool_dir ());
    scratch::make_dirs (t.plugin_dir ());
    copy_program (p.built, t.bin () + "/" + p.name);
    if (with_tool)
      write_tool (t.tool_dir (), p.tool, "tree", status);
    if (with_plugin)
      write_plugin (t.plugin_dir ());
    return t;
  }

  // The environment: PATH and nothing else, apart from the sanitizer
  // settings of the test run.
  static strings
  environment (const std::string &path, const strings &extra = {})
  {
    strings env = {"PATH=" + path};
    for (const char *v : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char *s = getenv (v))
        env.push_back (std::string (v) + "=" + s);
    env.insert (env.end (), extra.begin (), extra.end ());
    return env;
  }

  run_result
  run_wrapper (const std::string &file, const strings &argv,
               const strings &env, const std::string &cwd = "")
  {
    return run (file, argv, env, cwd.empty () ? root : cwd, root);
  }

  // Run the wrapper of tree T as bin/NAME with ARGS, PATH being the empty
  // directory unless given.
  run_result
  run_in (const tree &t, const program &p, const strings &args,
          const std::string &path = "", const std::string &cwd = "")
  {
    std::string exe = t.bin () + "/" + p.name;
    strings argv = {exe};
    argv.insert (argv.end (), args.begin (), args.end ());
    return run_wrapper (exe, argv, environment (path.empty () ? empty : path), cwd);
  }
};

struct argument_case
{
  const program *p;
  strings args;    // given to the wrapper
  strings passed;  // what the tool receives after the plug-in option
  int status;      // the tool's exit status, passed back
};

TEST_F (Wrapper, EachPersonalityPassesThePluginAndTheArguments)
{
  const argument_case cases[] = {
    {&ar, {"rcs", "lib.a", "x.o"}, {"-rcs", "lib.a", "x.o"}, 0},
    {&ar, {"-t", "lib.a"}, {"-t", "lib.a"}, 3},
    {&ar, {}, {}, 0},
    {&ar, {"--version"}, {"--version"}, 1},
    {&ranlib, {"lib.a"}, {"lib.a"}, 0},
    {&ranlib, {"-t", "lib.a"}, {"-t", "lib.a"}, 255},
    {&nm, {"x.o", "y.o"}, {"x.o", "y.o"}, 2},
    {&nm, {}, {}, 0},
  };
  int n = 0;
  for (const argument_case &c : cases)
    {
      SCOPED_TRACE (std::string (c.p->name) + " case " + std::to_string (n));
      tree t = make_tree ("t" + std::to_string (n++), *c.p, c.status);
      strings expect = {"--plugin", t.plugin_path ()};
      expect.insert (expect.end (), c.passed.begin (), c.passed.end ());

      run_result r = run_in (t, *c.p, c.args);
      EXPECT_EQ (r.out, tool_output ("tree", t.tool_path (c.p->tool), expect));
      EXPECT_EQ (r.err, "");
      EXPECT_EQ (r.exit_code, c.status);
    }
}

TEST_F (Wrapper, DashOptionNamesAnExtraDirectorySearchedFirst)
{
  tree t = make_tree ("t", nm);
  std::string extra = root + "/extra";
  write_tool (extra, "nm", "extra", 4);
  write_plugin (extra);
  std::string only_plugin = root + "/only-plugin";
  write_plugin (only_plugin);

  struct
  {
    strings args;
    std::string plugin, tool, tag;
    strings passed;
    int status;
  } cases[] = {
    // Attached, with and without the trailing '/'.
    {{"-B" + extra, "x.o"}, extra + "/", extra + "/nm", "extra", {"x.o"}, 4},
    {{"-B" + extra + "/", "x.o"}, extra + "/", extra + "/nm", "extra", {"x.o"}, 4},
    // Separate, among other arguments.
    {{"x.o", "-B", extra, "y.o"}, extra + "/", extra + "/nm", "extra", {"x.o", "y.o"}, 4},
    // Only the first is taken; later ones reach the tool.
    {{"-B" + extra, "-Bother", "x.o"}, extra + "/", extra + "/nm", "extra",
     {"-Bother", "x.o"}, 4},
    // The plug-in from the extra directory, the tool from the tree.
    {{"-B", only_plugin, "x.o"}, only_plugin + "/", t.tool_path ("nm"), "tree",
     {"x.o"}, 0},
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.args[0] + " " + c.args[1]);
      strings expect = {"--plugin", c.plugin + plugin_name};
      expect.insert (expect.end (), c.passed.begin (), c.passed.end ());
      run_result r = run_in (t, nm, c.args);
      EXPECT_EQ (r.out, tool_output (c.tag, c.tool, expect));
      EXPECT_EQ (r.err, "");
      EXPECT_EQ (r.exit_code, c.status);
    }
}

TEST_F (Wrapper, DashOptionWithDotSearchesTheCurrentDirectory)
{
  tree t = make_tree ("t", ranlib);
  std::string work = root + "/work";
  write_tool (work, "ranlib", "cwd", 0);
  write_plugin (work);

  run_result r = run_in (t, ranlib, {"-B", ".", "lib.a"}, "", work);
  EXPECT_EQ (r.out, tool_output ("cwd", "./ranlib",
                                 {"--plugin", std::string ("./") + plugin_name, "lib.a"}));
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, EmptyDashOptionDirectoryRunsTheProgramFoundThere)
{
  // The current directory holds an ar; PATH holds another by the same
  // name, which must not be the one that runs.
  tree t = make_tree ("t", ar, 0, false);
  std::string work = root + "/work";
  write_tool (work, "ar", "cwd", 5);
  write_plugin (work);
  std::string elsewhere = root + "/elsewhere";
  write_tool (elsewhere, "ar", "path", 6);

  run_result r = run_in (t, ar, {"-B", "", "t", "lib.a"}, elsewhere, work);
  EXPECT_EQ (r.out, tool_output ("cwd", "./ar",
                                 {"--plugin", std::string ("./") + plugin_name, "-t",
                                  "lib.a"}));
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.exit_code, 5);
}

TEST_F (Wrapper, DashOptionIsNeverTakenFromTheProgramName)
{
  // Started under a name that begins with -B, the wrapper takes its own
  // location from QEL_EXEC_PREFIX and keeps every argument.
  tree t = make_tree ("t", ar, 0);
  std::string decoy = root + "/decoy";
  write_tool (decoy, "ar", "decoy", 9);
  write_plugin (decoy);

  std::string exe = t.bin () + "/qel-ar";
  run_result r = run_wrapper (exe, {"-B" + decoy, "rc", "lib.a"},
                              environment (empty, {"QEL_EXEC_PREFIX=" + t.bin () + "/"}));
  EXPECT_EQ (r.out, tool_output ("tree", t.tool_path ("ar"),
                                 {"--plugin", t.plugin_path (), "-rc", "lib.a"}));
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, DashOptionWithoutDirectoryIsAUsageError)
{
  for (const program *p : {&ar, &ranlib, &nm})
    {
      SCOPED_TRACE (p->name);
      tree t = make_tree (p->name, *p);
      run_result r = run_in (t, *p, {"x.o", "-B"});
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, "Usage: qel-ar [-B prefix] ar arguments ...\n");
      EXPECT_EQ (r.exit_code, 1);
    }
}

TEST_F (Wrapper, ProgramFallsBackToPathButThePluginNever)
{
  // No tool in the tree: the first PATH directory that has one wins.
  tree t = make_tree ("t", nm, 0, false);
  std::string first = root + "/p1", second = root + "/p2";
  scratch::make_dirs (first);
  write_tool (second, "nm", "path", 7);
  // A directory named like the tool is passed over.
  scratch::make_dirs (first + "/nm");

  run_result r = run_in (t, nm, {"x.o"}, first + ":" + second);
  EXPECT_EQ (r.out, tool_output ("path", second + "/nm",
                                 {"--plugin", t.plugin_path (), "x.o"}));
  EXPECT_EQ (r.exit_code, 7);

  // A plug-in along PATH is never used.
  tree bare = make_tree ("bare", nm, 0, true, false);
  write_plugin (second);
  std::string exe = bare.bin () + "/qel-nm";
  r = run_in (bare, nm, {"x.o"}, second);
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, exe + ": Cannot find plugin 'libobjscan_plugin.so'\n");
  EXPECT_EQ (r.exit_code, 1);
}

TEST_F (Wrapper, MissingProgramIsReportedWithTheWrapperName)
{
  for (const program *p : {&ar, &ranlib, &nm})
    {
      SCOPED_TRACE (p->name);
      tree t = make_tree (p->name, *p, 0, false);
      run_result r = run_in (t, *p, {"x"});
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, t.bin () + "/" + p->name + ": Cannot find binary '" + p->tool + "'\n");
      EXPECT_EQ (r.exit_code, 1);
    }
}

TEST_F (Wrapper, ToolThatCannotBeExecutedIsAnError)
{
  tree t = make_tree ("t", ar, 0, false);
  scratch::write_file (t.tool_dir () + "/ar", "#!/nonexistent/interpreter\n", 0755);
  run_result r = run_in (t, ar, {"t"});
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "Error running " + t.tool_path ("ar") + ": execvp\n");
  EXPECT_EQ (r.exit_code, 1);
}

TEST_F (Wrapper, ToolKilledByASignalIsReported)
{
  tree t = make_tree ("t", ranlib, 0, false);
  for (int sig : {SIGTERM, SIGKILL})
    {
      SCOPED_TRACE (sig);
      scratch::write_file (t.tool_dir () + "/ranlib",
                           "#!/bin/sh\nkill -" + std::to_string (sig) + " $$\n", 0755);
      run_result r = run_in (t, ranlib, {"lib.a"});
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, t.tool_path ("ranlib") + " terminated with signal "
                          + std::to_string (sig) + " [" + strsignal (sig) + "]\n");
      EXPECT_EQ (r.exit_code, 1);
    }
}

TEST_F (Wrapper, MovedTreeFindsItsOwnFiles)
{
  tree before = make_tree ("before", ar, 0);
  run_result r = run_in (before, ar, {"t"});
  EXPECT_EQ (r.out, tool_output ("tree", before.tool_path ("ar"),
                                 {"--plugin", before.plugin_path (), "-t"}));

  tree after{root + "/moved/after"};
  scratch::make_dirs (root + "/moved");
  ASSERT_EQ (rename (before.top.c_str (), after.top.c_str ()), 0);
  r = run_in (after, ar, {"t"});
  EXPECT_EQ (r.out, tool_output ("tree", after.tool_path ("ar"),
                                 {"--plugin", after.plugin_path (), "-t"}));
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, LinkToTheWrapperUsesTheRealInstallTree)
{
  tree t = make_tree ("t", nm, 0);
  std::string link = root + "/links/qel-nm";
  scratch::make_dirs (root + "/links");
  ASSERT_EQ (symlink ((t.bin () + "/qel-nm").c_str (), link.c_str ()), 0);
  run_result r = run_wrapper (link, {link, "x.o"}, environment (empty));
  EXPECT_EQ (r.out, tool_output ("tree", t.tool_path ("nm"),
                                 {"--plugin", t.plugin_path (), "x.o"}));
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, ExecPrefixVariableLocatesTheTree)
{
  // The wrapper runs from a directory of its own; QEL_EXEC_PREFIX names
  // the tree's bin/ and the personality's name completes it.
  tree t = make_tree ("t", ranlib, 0);
  std::string loose = root + "/loose/qel-ranlib";
  scratch::make_dirs (root + "/loose");
  copy_program (ranlib.built, loose);

  run_result r = run_wrapper (loose, {loose, "lib.a"},
                              environment (empty, {"QEL_EXEC_PREFIX=" + t.bin () + "/"}));
  EXPECT_EQ (r.out, tool_output ("tree", t.tool_path ("ranlib"),
                                 {"--plugin", t.plugin_path (), "lib.a"}));
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, BareProgramNameIsLookedUpAlongPath)
{
  tree t = make_tree ("t", nm, 0);
  run_result r = run_wrapper (t.bin () + "/qel-nm", {"qel-nm", "x.o"},
                              environment (empty + ":" + t.bin ()));
  EXPECT_EQ (r.out, tool_output ("tree", t.tool_path ("nm"),
                                 {"--plugin", t.plugin_path (), "x.o"}));
  EXPECT_EQ (r.exit_code, 0);
}

TEST_F (Wrapper, BareProgramNameFoundNowhereUsesTheStandardDirectories)
{
  // The current directory looks like a tree, but the wrapper was not
  // started from it: nothing may be taken relative to it.
  if (scratch::exists ("/usr/libexec/qel/" + M + "/" + V + "/" + plugin_name))
    GTEST_SKIP () << "a toolchain is installed in the standard directories";
  tree t = make_tree ("t", ar, 0);
  std::string work = root + "/work";
  scratch::make_dirs (work + "/bin");
  scratch::make_dirs (work + "/lib64/qel/" + M + "/" + V);
  write_tool (work + "/" + M + "/bin", "ar", "cwd", 0);
  write_plugin (work + "/libexec/qel/" + M + "/" + V);

  run_result r = run_wrapper (t.bin () + "/qel-ar", {"qel-ar", "t"},
                              environment (empty), work + "/bin");
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "qel-ar: Cannot find plugin 'libobjscan_plugin.so'\n");
  EXPECT_EQ (r.exit_code, 1);
}

} // namespace
