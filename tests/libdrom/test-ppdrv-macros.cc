// ppdrv end to end with macros: the C standard's examples of macro
// replacement as one file, traditional mode, and the -D, -U, -A and
// --epoch options, with exact output, diagnostics and exit status.

#include "ppdrv-tree.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

namespace {

using ppdrv_test::read_file;
using ppdrv_test::run_result;

// A file name of this process in the test's temporary directory (the
// tests of this program run in parallel processes).
std::string
scratch (const char *what)
{
  static unsigned serial;
  return ::testing::TempDir () + "/ppdrv-macros-" + std::to_string (getpid ())
         + "-" + std::to_string (serial++) + "." + what;
}

// Runs ppdrv with ARGS in the fixture directory, with the environment
// setting ENV (such as "TZ=UTC", or nothing) for that run.
run_result
run (const std::vector<std::string> &args, const std::string &env = "")
{
  std::string name, old;
  bool had_old = false;
  if (!env.empty ())
    {
      name = env.substr (0, env.find ('='));
      if (const char *v = getenv (name.c_str ()))
        had_old = true, old = v;
      setenv (name.c_str (), env.substr (name.size () + 1).c_str (), 1);
    }
  run_result r = kest_fixture::run_program (QEL_PPDRV, args,
                                            QEL_DROM_FIXTURES "/macros");
  if (!name.empty ())
    {
      if (had_old)
        setenv (name.c_str (), old.c_str (), 1);
      else
        unsetenv (name.c_str ());
    }
  return r;
}

TEST (PpdrvMacros, StandardExamples)
{
  run_result r = run ({"-P", "standard.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, read_file (QEL_DROM_FIXTURES "/macros/standard.out"));
}

// The kind and spelling of every token of a --tokens listing, without
// the locations.
std::string
without_locations (const std::string &listing)
{
  std::string out;
  std::istringstream in (listing);
  std::string line;
  while (std::getline (in, line))
    out += line.substr (line.find ('\t') + 1) + "\n";
  return out;
}

// Preprocessed output read again as preprocessed input gives the same
// tokens as the source.
TEST (PpdrvMacros, OutputReadsBackToTheSameTokens)
{
  for (const char *file : {"standard.c", "options.c"})
    {
      run_result source = run ({"--tokens", "-DA", "--epoch=0", file});
      ASSERT_EQ (source.status, 0) << file;
      run_result text = run ({"-P", "-DA", "--epoch=0", file});
      ASSERT_EQ (text.status, 0) << file;
      std::string again_path = scratch ("i");
      FILE *f = fopen (again_path.c_str (), "w");
      ASSERT_NE (f, nullptr);
      fputs (text.out.c_str (), f);
      fclose (f);
      run_result again = run ({"--preprocessed", "--tokens", again_path});
      unlink (again_path.c_str ());
      EXPECT_EQ (again.status, 0) << file;
      EXPECT_EQ (without_locations (again.out), without_locations (source.out))
        << file;
    }
}

TEST (PpdrvMacros, BuiltinMacros)
{
  // __LINE__ in an invocation that spans lines is the line of its name.
  run_result r = run ({"-P", "builtins.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, "\n\n3 \"builtins.c\" \"builtins.c\" 0\n"
                    "a 4\n"
                    "1 \"builtins.h\" \"builtins.c\" 1 0\n"
                    "1 2 1\n");

  // __TIMESTAMP__ is the file's modification time.
  std::string path = scratch ("c");
  FILE *f = fopen (path.c_str (), "w");
  ASSERT_NE (f, nullptr);
  fputs ("__TIMESTAMP__\n", f);
  fclose (f);
  struct utimbuf times = { 0, 86400 + 3661 };
  ASSERT_EQ (utime (path.c_str (), &times), 0);
  r = run ({"-P", path}, "TZ=UTC");
  unlink (path.c_str ());
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "\"Fri Jan  2 01:01:01 1970\"\n");
}

// The C library's headers with the target macros they test written out
// by hand and small freestanding headers of our own: no diagnostics, and
// the output reads back to the same tokens.
TEST (PpdrvMacros, LibraryHeaders)
{
  if (access ("/usr/include/stdio.h", R_OK) != 0
      || access ("/usr/include/x86_64-linux-gnu", R_OK) != 0)
    GTEST_SKIP () << "no C library headers for x86_64";
  std::vector<std::string> args = {
    "-std=yotc17", "-I../freestanding", "-I/usr/include",
    "-I/usr/include/x86_64-linux-gnu", "-I../freestanding-after",
    "-D__x86_64__=1", "-D__LP64__=1", "-D__CHAR_BIT__=8",
    "-D__SIZEOF_LONG__=8", "-D__SIZEOF_POINTER__=8", "-D__GNUC__=12",
    "-D__GNUC_MINOR__=2", "-D__linux__=1", "-D__unix__=1"};

  std::vector<std::string> a = args;
  a.push_back ("--tokens");
  a.push_back ("libc.c");
  run_result source = run (a);
  EXPECT_EQ (source.status, 0);
  EXPECT_EQ (source.err, "");

  a = args;
  a.push_back ("-P");
  a.push_back ("libc.c");
  run_result text = run (a);
  EXPECT_EQ (text.status, 0);
  EXPECT_EQ (text.err, "");
  EXPECT_NE (text.out.find ("extern int printf"), std::string::npos);

  std::string again_path = scratch ("i");
  FILE *f = fopen (again_path.c_str (), "w");
  ASSERT_NE (f, nullptr);
  fputs (text.out.c_str (), f);
  fclose (f);
  run_result again = run ({"--preprocessed", "--tokens", again_path});
  unlink (again_path.c_str ());
  EXPECT_EQ (again.status, 0);
  EXPECT_EQ (without_locations (again.out), without_locations (source.out));
}

TEST (PpdrvMacros, Traditional)
{
  run_result r = run ({"-P", "-traditional", "traditional.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, read_file (QEL_DROM_FIXTURES "/macros/traditional.out"));
}

TEST (PpdrvMacros, DefineUndefAssertAndEpoch)
{
  run_result r = run ({"-P", "-DA", "-DB=2", "-UB", "-DC=x=y", "-Amachine(x86)",
                       "-Amachine(arm)", "-A-machine(arm)", "--epoch=0",
                       "options.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "1 B x=y\n\nasserted\n\n\"Jan  1 1970\" \"00:00:00\" 1\n");

  // A year of five digits has no date text.
  r = run ({"-P", "--epoch=253402300800", "options.c"});
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "A B C\n\n\n\n\"??? ?? ????\" \"??:??:??\" 1\n");
  EXPECT_NE (r.err.find ("warning: could not determine date and time: "),
             std::string::npos);
}

// _Pragma in a macro argument runs while the argument is expanded in
// advance, so its line comes first; between x and y only padding
// remains, which prints as the one blank of the source.  The token that
// stands for the pragma used to be read from released memory, which
// showed only on some runs: hence the repeated runs.
TEST (PpdrvMacros, PragmaOperatorInAMacroArgument)
{
  ppdrv_test::tree t;
  t.write ("p.c", "#define A(...) __VA_ARGS__\nA( x _Pragma(\"bar\") y )\nend\n");
  for (int round = 0; round < 50; round++)
    {
      run_result r = t.run ({"-P", "p.c"});
      ASSERT_EQ (r.status, 0) << "round " << round;
      ASSERT_EQ (r.err, "") << "round " << round;
      ASSERT_EQ (r.out, "\n#pragma bar\nx y\nend\n") << "round " << round;
      // Padding tokens are not listed: nothing stands between x and y.
      r = t.run ({"--tokens", "p.c"});
      ASSERT_EQ (r.status, 0) << "round " << round;
      ASSERT_EQ (r.err, "") << "round " << round;
      ASSERT_EQ (r.out, "2:1\tNAME\tx\n2:1\tNAME\ty\n3:1\tNAME\tend\n")
        << "round " << round;
    }
}

// A pragma that runs at once in the middle of a line is printed on a line
// of its own; the line goes on after it with the line's number (and the
// blank of an indented line), also where a macro's arguments keep the
// tokens read so far.
TEST (PpdrvMacros, LineGoesOnAfterAPragmaOperator)
{
  struct
  {
    const char *text;
    std::vector<std::string> args;
    const char *out;
  } cases[] = {
    {"a\nb _Pragma(\"foo\") c\nd\n", {"p.c"},
     "# 1 \"p.c\"\na\nb\n# 2 \"p.c\"\n#pragma foo\n# 2 \"p.c\"\nc\nd\n"},
    {"a\nb _Pragma(\"foo\") c\n  e _Pragma(\"x\") f\nd\n", {"-P", "p.c"},
     "a\nb\n#pragma foo\nc\n e\n#pragma x\n f\nd\n"},
    {"#define A(...) __VA_ARGS__\nA( x _Pragma(\"bar\") y )\nend\n", {"p.c"},
     "# 1 \"p.c\"\n\n#pragma bar\n# 2 \"p.c\"\nx y\nend\n"},
  };
  ppdrv_test::tree t;
  for (const auto &c : cases)
    {
      t.write ("p.c", c.text);
      run_result r = t.run (c.args);
      EXPECT_EQ (r.status, 0) << c.text;
      EXPECT_EQ (r.err, "") << c.text;
      EXPECT_EQ (r.out, c.out) << c.text;
    }
}

// A paste whose right operand vanished (an empty __VA_OPT__, an omitted
// variadic argument) leaves the left operand alone, which is not pasted
// again.  Each run has a time limit: such a paste used to start over for
// ever.
TEST (PpdrvMacros, PasteWithAVanishedRightOperand)
{
  struct
  {
    const char *text;
    const char *out;
  } cases[] = {
    {"#define A(...) X ## __VA_OPT__()\nA()\n", "\nX\n"},
    {"#define C(x, ...) a ## __VA_ARGS__ ## , ## __VA_ARGS__\nC(D)\n", "\na\n"},
    {"#define A(x,...) x ## __VA_OPT__(y)\nA(1)\n", "\n1\n"},
    {"#define A(x,...) a ## __VA_OPT__(__VA_ARGS__)\nA(1)\n", "\na\n"},
    {"#define A(...) 1 ## __VA_OPT__(2)\n#if A()\ntrue\n#else\nfalse\n#endif\n",
     "\n\ntrue\n"},
    // The left operand stays one token, and what follows stays apart.
    {"#define A(x,...) x ## __VA_OPT__(y) z\nA(+)A(1)\n", "\n+ z 1 z\n"},
  };
  ppdrv_test::tree t;
  for (const auto &c : cases)
    {
      t.write ("v.c", c.text);
      run_result r = kest_fixture::run_program (QEL_PPDRV, {"-std=cxx2a", "-P", "v.c"},
                                                t.dir (), 10);
      EXPECT_EQ (r.status, 0) << c.text;
      EXPECT_EQ (r.err, "") << c.text;
      EXPECT_EQ (r.out, c.out) << c.text;
    }
}

} // namespace
