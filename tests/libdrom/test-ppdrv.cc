// ppdrv end to end: real files, exact output, diagnostics and exit
// statuses.

#include "ppdrv-tree.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ppdrv_test::read_file;
using ppdrv_test::run_result;

// A scratch directory with the source file "t.c" holding TEXT.
class PpdrvTest : public ::testing::Test
{
protected:
  // The assertion returns from here when mkdtemp fails, so dir is set only to a directory that
  // exists.
  void SetUp () override
  {
    // mkdtemp replaces the six X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/ppdrv-test-XXXXXX";
    ASSERT_NE (mkdtemp (tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown () override
  {
    // The single quotes are enough because dir comes from the fixed template above, which puts no
    // quote into the name.
    std::string cmd = "rm -rf '" + dir + "'";
    ASSERT_EQ (system (cmd.c_str ()), 0);
  }

  // Writes TEXT byte for byte, nulls included, and replaces an earlier file of the same name, so
  // one test can call it in a loop. The stream is closed on return, so the file is complete before
  // the next run reads it. Tests name the file relative to dir, which keeps the scratch path out
  // of the expected diagnostics.
  std::string source (const std::string &text, const char *name = "t.c")
  {
    std::string path = dir + "/" + name;
    std::ofstream out (path, std::ios::binary);
    out << text;
    return path;
  }

  // Runs ppdrv with ARGS from the scratch directory.
  run_result run (const std::vector<std::string> &args)
  {
    return kest_fixture::run_program (QEL_PPDRV, args, dir);
  }

  // Absolute path without a trailing slash; users add "/" and a name. Set in SetUp and removed
  // with all its contents in TearDown.
  std::string dir;
};

TEST_F (PpdrvTest, LinesKeptInStep)
{
  source ("int main (void)\n{\n  return x->y+1.5;\n}\n\n\nint a;\n"
	  "\n\n\n\n\n\n\n\n\nint b;\n");
  run_result r = run ({ "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, "# 1 \"t.c\"\n"
		    "int main (void)\n"
		    "{\n"
		    " return x->y+1.5;\n"
		    "}\n"
		    "\n"
		    "\n"
		    "int a;\n"
		    "# 17 \"t.c\"\n"
		    "int b;\n");
}

TEST_F (PpdrvTest, NoLineMarkers)
{
  source ("a\n\n\nb /* c\n d */ e\n\n\n\n\n\n\n\n\n\nf\n");
  run_result r = run ({ "-P", "t.c" });
  EXPECT_EQ (r.status, 0);
  // A gap of 8 lines or more starts a new line without a marker.
  EXPECT_EQ (r.out, "a\n\n\nb e\nf\n");
}

TEST_F (PpdrvTest, KeptComments)
{
  source ("a /* c */ b // d\ne\n");
  run_result r = run ({ "-C", "-P", "t.c" });
  EXPECT_EQ (r.out, "a /* c */ b // d\ne\n");
}

TEST_F (PpdrvTest, Tokens)
{
  source ("x = R\"(a\nb)\" %: 'c';\n  y\n");
  run_result r = run ({ "--tokens", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "1:1\tNAME\tx\n"
		    "1:3\t=\t=\n"
		    "1:5\tSTRING\tR\"(a\\nb)\"\n"
		    "2:5\t%:\t%:\n"
		    "2:8\tCHAR\t'c'\n"
		    "2:11\t;\t;\n"
		    "3:3\tNAME\ty\n");
}

TEST_F (PpdrvTest, TokensAfterSplice)
{
  source ("ab \\\n cd\n");
  run_result r = run ({ "--tokens", "t.c" });
  EXPECT_EQ (r.out, "1:1\tNAME\tab\n2:2\tNAME\tcd\n");
}

TEST_F (PpdrvTest, Dialects)
{
  // The backslash between the question marks keeps the compiler of this test from seeing a
  // trigraph; the file written holds the plain three characters.
  source ("a <::b> c ?\?= d\n");
  run_result r = run ({ "-std=cxx98", "-P", "t.c" });
  EXPECT_EQ (r.out, "a <::b> c # d\n");
  // Both dialects print "<::b>" alike, so only the token listing shows that this one splits it
  // into "<" and "::" instead of starting with the digraph "<:".
  r = run ({ "-std=yotcxx11", "--tokens", "t.c" });
  EXPECT_EQ (r.out, "1:1\tNAME\ta\n1:3\t<\t<\n1:4\t::\t::\n1:6\tNAME\tb\n"
		    "1:7\t>\t>\n1:9\tNAME\tc\n1:11\t?\t?\n1:12\t?\t?\n"
		    "1:13\t=\t=\n1:15\tNAME\td\n");
  EXPECT_EQ (r.err, "t.c:1:11: warning: trigraph ?\?= ignored, use "
		    "-trigraphs to enable\n"
		    " a <::b> c ?\?= d\n"
		    "            \n");
  // An explicit -trigraphs overrides the dialect's default: the replacement is made and the
  // warning goes away.
  r = run ({ "-std=yotcxx11", "-trigraphs", "-P", "t.c" });
  EXPECT_EQ (r.out, "a <::b> c # d\n");
  EXPECT_EQ (r.err, "");
}

TEST_F (PpdrvTest, ErrorsAndStatus)
{
  // The open quote only warns, and the quote stays in the output as text. The open comment is the
  // error that makes the status 1; it swallows the rest of the file, yet the text before it is
  // still printed.
  source ("a \"b\nc /* d\n");
  run_result r = run ({ "-P", "t.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "a \"b\nc\n");
  EXPECT_EQ (r.err, "t.c:1:3: warning: missing terminating \" character\n"
		    " a \"b\n"
		    "   ^\n"
		    "t.c:2:3: error: unterminated comment\n"
		    " c /* d\n"
		    "   ^\n");
}

TEST_F (PpdrvTest, WarningsKeepStatusZero)
{
  // The explicit length is needed because a string built from the literal alone would end at the
  // null. The null then acts as white space and leaves one blank between "a" and "b".
  source (std::string ("a\0b\n", 4));
  run_result r = run ({ "-P", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "a b\n");
  EXPECT_NE (r.err.find ("t.c:1:2: warning: null character(s) ignored\n"),
	     std::string::npos) << r.err;
}

// A run of white space that holds a null is reported at the run's first
// character, however the run starts.
TEST_F (PpdrvTest, NullInWhiteSpaceReportedAtTheRunStart)
{
  struct
  {
    std::string text;
    // Start of the expected message. The column is that of the first white space character and not
    // of the null: in "a b \0" the run starts at column 4 although the null is in column 5.
    const char *where;
  } cases[] = {
    { std::string ("a \0b\n", 5), "t.c:1:2:" },
    { std::string ("a  \0b\n", 6), "t.c:1:2:" },
    { std::string ("a \t\0b\n", 6), "t.c:1:2:" },
    { std::string ("a\t \0 b\n", 7), "t.c:1:2:" },
    { std::string ("  \0a\n", 5), "t.c:1:1:" },
    { std::string ("a b \0\n", 6), "t.c:1:4:" },
  };
  for (const auto &c : cases)
    {
      source (c.text);
      run_result r = run ({ "-P", "t.c" });
      EXPECT_EQ (r.status, 0);
      EXPECT_NE (r.err.find (std::string (c.where)
			     + " warning: null character(s) ignored\n"),
		 std::string::npos) << r.err;
    }
}

TEST_F (PpdrvTest, MissingFileIsFatal)
{
  run_result r = run ({ "nosuch.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "");
  // No file was entered, so the message carries the program's name in place of a position, and not
  // even the first line marker is printed.
  EXPECT_EQ (r.err, "ppdrv: fatal error: nosuch.c: No such file or directory\n"
		    "compilation terminated.\n");
}

TEST_F (PpdrvTest, EmptyFileAndLoneBackslash)
{
  // An empty file still gets its opening marker. A last line without a newline, here just a
  // backslash with nothing to splice to, is printed with one added.
  source ("");
  run_result r = run ({ "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "# 1 \"t.c\"\n");
  source ("\\", "u.c");
  r = run ({ "-P", "u.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "\\\n");
}

TEST_F (PpdrvTest, InputCharset)
{
  // Twelve bytes make six UTF-16LE units. The unit e9 00 is U+00E9, which comes out as the two
  // UTF-8 bytes c3 a9.
  source (std::string ("a\0=\0'\0\xe9\0'\0\n\0", 12));
  run_result r = run ({ "--input-charset=UTF-16LE", "-P", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "a='\xc3\xa9'\n");
  r = run ({ "--input-charset=NO-SUCH", "-P", "t.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_NE (r.err.find ("conversion from NO-SUCH to UTF-8 not supported "
			 "by iconv"), std::string::npos) << r.err;
}

TEST_F (PpdrvTest, RejectedOptions)
{
  source ("a\n");
  struct
  {
    std::vector<std::string> args;
    // Only a part of the message is compared, so each case names the words that tell its error
    // from the others.
    const char *message;
  } cases[] = {
    { { "--deps-phony", "t.c" }, "the dependency options need '--deps=FILE'" },
    { { "-D" }, "missing argument to '-D'" },
    { { "-std=c99", "t.c" }, "unknown language 'c99'" },
    { { "-I" }, "missing argument to '-I'" },
    { { "--bogus", "t.c" }, "unknown option '--bogus'" },
    { {}, "no input file" },
  };
  for (auto &c : cases)
    {
      run_result r = run (c.args);
      EXPECT_EQ (r.status, 1) << c.message;
      EXPECT_EQ (r.out, "");
      EXPECT_NE (r.err.find (c.message), std::string::npos) << r.err;
    }
  // Attached and separate values are both taken.
  EXPECT_EQ (run ({ "-Idir", "-I", "dir", "-iquote", "q", "-P", "t.c" }).out,
	     "a\n");
}

TEST_F (PpdrvTest, DefinesInCommandLineOrder)
{
  // Y is defined and then undefined, so it is printed as itself; handling -U before -D would print
  // 1. The assertion from -A makes the #if true, and the directive's own line stays as the blank
  // line in the output.
  source ("X Y\n#if #p(a)\nasserted\n#endif\n");
  run_result r = run ({ "-DX=1", "-D", "Y", "-UY", "-A", "p=a", "-P", "t.c" });
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.out, "1 Y\n\nasserted\n");
}

TEST_F (PpdrvTest, Traditional)
{
  // In traditional mode a comment vanishes without leaving a blank, so "b" and "c" join into "bc",
  // and the two blanks before them are both kept.
  source ("#define f(x) [x]\nf(a)  b/**/c\n");
  run_result r = run ({ "-traditional", "-P", "t.c" });
  EXPECT_EQ (r.status, 0) << r.err;
  EXPECT_EQ (r.out, "\n[a]  bc\n");
}

TEST_F (PpdrvTest, DependencyOutput)
{
  // With --deps-missing the absent header is listed in the rule instead of ending the run with a
  // fatal error. The phony rules cover the two headers but not t.c itself, and --deps-target
  // replaces the default target t.o.
  source ("#include \"h.h\"\n#include \"nosuch.h\"\n");
  source ("int h;\n", "h.h");
  run_result r = run ({ "--deps=t.d", "--deps-missing", "--deps-phony",
			"--deps-target=out.o", "-P", "t.c" });
  EXPECT_EQ (r.status, 0) << r.err;
  // Missing headers become dependencies only without preprocessed output.
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (read_file (dir + "/t.d"),
	     "out.o: t.c h.h nosuch.h\n\nh.h:\n\nnosuch.h:\n");
}

// Every extension directive is named as one under -pedantic (#import
// too); without it the deprecated ones warn.
TEST_F (PpdrvTest, ExtensionDirectives)
{
  source ("#warning hello\n#ident \"id\"\n#sccs \"sc\"\n#assert p(a)\n"
	  "#unassert p\n#include_next \"h.h\"\n#import \"i.h\"\nend\n");
  source ("int h;\n", "h.h");
  source ("int i;\n", "i.h");
  run_result r = run ({ "-pedantic", "-P", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "int h;\nint i;\nend\n");
  EXPECT_EQ (r.err, "t.c:1:2: warning: #warning is a QEL extension\n"
		    " #warning hello\n"
		    "  ^~~~~~~\n"
		    "t.c:1:2: warning: #warning hello\n"
		    "t.c:2:2: warning: #ident is a QEL extension\n"
		    " #ident \"id\"\n"
		    "  ^~~~~\n"
		    "t.c:3:2: warning: #sccs is a QEL extension\n"
		    " #sccs \"sc\"\n"
		    "  ^~~~\n"
		    "t.c:4:2: warning: #assert is a QEL extension\n"
		    " #assert p(a)\n"
		    "  ^~~~~~\n"
		    "t.c:5:2: warning: #unassert is a QEL extension\n"
		    " #unassert p\n"
		    "  ^~~~~~~~\n"
		    "t.c:6:2: warning: #include_next is a QEL extension\n"
		    " #include_next \"h.h\"\n"
		    "  ^~~~~~~~~~~~\n"
		    "t.c:6:2: warning: #include_next in primary source file\n"
		    "t.c:7:2: warning: #import is a QEL extension\n"
		    " #import \"i.h\"\n"
		    "  ^~~~~~\n");

  r = run ({ "-P", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "t.c:1:2: warning: #warning hello\n"
		    " #warning hello\n"
		    "  ^~~~~~~\n"
		    "t.c:4:2: warning: #assert is a deprecated QEL extension\n"
		    " #assert p(a)\n"
		    "  ^~~~~~\n"
		    "t.c:5:2: warning: #unassert is a deprecated QEL extension\n"
		    " #unassert p\n"
		    "  ^~~~~~~~\n"
		    "t.c:6:2: warning: #include_next in primary source file\n"
		    " #include_next \"h.h\"\n"
		    "  ^~~~~~~~~~~~\n"
		    "t.c:7:2: warning: #import is a deprecated QEL extension\n"
		    " #import \"i.h\"\n"
		    "  ^~~~~~\n");
}

// Output that cannot be written is an error, whether it is the text or
// the dependency rule sent to standard output, small or larger than the
// output buffer.
TEST_F (PpdrvTest, LostStandardOutputIsAnError)
{
  // Every write to /dev/full fails with ENOSPC, which gives a full disk without filling one.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  source ("#include \"h.h\"\nint a;\n");
  source ("int h;\n", "h.h");
  // The loop makes 228,890 bytes of text, the case meant to exceed the output buffer, so that a
  // failure before the final flush is covered as well.
  std::string big;
  for (int i = 0; i < 20000; i++)
    big += "int v" + std::to_string (i) + ";\n";
  source (big, "big.c");
  const std::string lost = "ppdrv: error writing to standard output: "
			   + std::string (strerror (ENOSPC)) + "\n";
  // The shell is there only to redirect standard output. The program's path becomes $0 and ARGS
  // become "$@", so they pass through unsplit, and exec makes the status that of ppdrv. Standard
  // error is not redirected and can still be compared.
  auto to_full = [&] (const std::vector<std::string> &args) {
    std::vector<std::string> sh_args = { "-c", "exec \"$0\" \"$@\" >/dev/full",
					 QEL_PPDRV };
    sh_args.insert (sh_args.end (), args.begin (), args.end ());
    return kest_fixture::run_program ("/bin/sh", sh_args, dir);
  };
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>> {
	 { "-P", "t.c" },
	 { "t.c" },
	 { "--tokens", "t.c" },
	 { "-P", "big.c" },
	 { "--deps=-", "t.c" },
	 { "--deps=-", "--deps-missing", "t.c" },
	 { "--help" } })
    {
      run_result r = to_full (args);
      EXPECT_EQ (r.status, 1) << args[0];
      // The exact comparison also checks that the loss is reported once, however many writes
      // failed.
      EXPECT_EQ (r.err, lost) << args[0];
    }

  // Nothing for standard output: nothing lost.
  run_result r = to_full ({ "--deps=t.d", "--deps-missing", "t.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (read_file (dir + "/t.d"), "t.o: t.c h.h\n");

  // A named dependency file has its own message.
  r = run ({ "--deps=/dev/full", "-P", "t.c" });
  // The text had already gone to standard output, or still goes there, when the dependency file
  // fails; only the status and the message tell of the failure.
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "int h;\nint a;\n");
  EXPECT_EQ (r.err, "ppdrv: error: cannot write '/dev/full': "
		    + std::string (strerror (ENOSPC)) + "\n");
  r = run ({ "--deps=nodir/t.d", "-P", "t.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "ppdrv: error: cannot write 'nodir/t.d': "
		    + std::string (strerror (ENOENT)) + "\n");
}

// --help lists every option and the names that -std= takes.
TEST_F (PpdrvTest, Help)
{
  run_result r = run ({ "--help" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out.substr (0, 30), "usage: ppdrv [OPTION]... FILE\n");
  // Each option is looked for with the line's indent before it and a blank after it, so a mention
  // inside another description or a longer option with the same beginning does not count.
  for (const char *option :
       { "-std=NAME", "-I DIR", "-iquote DIR", "-D NAME[=VALUE]", "-U NAME",
	 "-A PRED=ANSWER", "-C", "-P", "-traditional", "-pedantic",
	 "-trigraphs", "--preprocessed", "--tokens", "--input-charset=SET",
	 "--exec-charset=SET", "--wide-exec-charset=SET", "--epoch=SECONDS",
	 "--deps=FILE", "--deps-system", "--deps-phony", "--deps-missing",
	 "--deps-target=TARGET", "--help" })
    EXPECT_NE (r.out.find (std::string ("\n  ") + option + " "),
	       std::string::npos) << option;
  const std::string names = "yotc89 yotc99 yotc11 yotc17 yotc2x stdc89 "
			    "stdc94 stdc99 stdc11 stdc17 stdc2x yotcxx cxx98 "
			    "yotcxx11 cxx11 yotcxx14 cxx14 yotcxx17 cxx17 "
			    "yotcxx2a cxx2a asm";
  // The help names each of them, and each is one that -std= takes.
  std::string help_words = r.out.substr (r.out.find ("one of:\n"));
  // Cuts the text off where the next option, -I, begins, so that only "one of:" and the names
  // remain.
  help_words = help_words.substr (0, help_words.find ("\n  -I"));
  std::istringstream help_in (help_words), in (names);
  std::string word, name;
  std::vector<std::string> listed;
  help_in >> word >> word;  // "one of:"
  while (help_in >> word)
    listed.push_back (word);
  source ("a\n");
  for (size_t i = 0; in >> name; i++)
    {
      // The order counts too. When the help lists too few names, the empty string stands in, which
      // fails the comparison instead of reading past the end of the list.
      EXPECT_EQ (i < listed.size () ? listed[i] : "", name);
      EXPECT_EQ (run ({ "-std=" + name, "-P", "t.c" }).status, 0) << name;
    }

  r = run ({ "-std=c99", "t.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "");
  // The same list, in the same order, has to appear in the error message as in the help.
  EXPECT_EQ (r.err, "ppdrv: unknown language 'c99'\n"
		    "ppdrv: valid names for -std= are: " + names + "\n");
}

// A directory as the input file is named as one; a directory met by the
// include search is still a header that is not there.
TEST_F (PpdrvTest, DirectoryAsInput)
{
  ASSERT_EQ (mkdir ((dir + "/sub").c_str (), 0755), 0);
  run_result r = run ({ "sub" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, "ppdrv: fatal error: sub: Is a directory\n"
		    "compilation terminated.\n");
  // The message repeats the name as it was given, with the leading "./" and the trailing slash.
  r = run ({ "-P", "./sub/" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "ppdrv: fatal error: ./sub/: Is a directory\n"
		    "compilation terminated.\n");

  source ("#include \"sub\"\n");
  r = run ({ "-P", "t.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "t.c:1:10: fatal error: sub: No such file or directory\n"
		    " #include \"sub\"\n"
		    "          ^~~~~\n"
		    "compilation terminated.\n");
}

// The printed text lexes back into the same tokens.
TEST_F (PpdrvTest, OutputRelexesTheSame)
{
  // Some neighbours would merge if their blank were lost: "+ +" would become "++", "- -" would
  // become "--" and "/ /" would start a comment.
  std::string text = "x+ +y a- -b c--d .5 e.f 1.5e+3 u8\"s\" L'w' "
		     "p->q r/ /s t&&u v<<=w %: %: z. .9\n"
		     "m\n1.5 n\n";
  source (text);
  // -P keeps line markers out of u.c; they have no counterpart in t.c.
  run_result printed = run ({ "-P", "t.c" });
  source (printed.out, "u.c");
  // Drops the position before the first tab and keeps kind and spelling, since printing may move a
  // token: "1:3\t=\t=" becomes "\t=\t=". It relies on a tab in every line; without one, substr
  // would throw.
  auto kinds = [] (const std::string &tokens) {
    std::string out;
    std::istringstream in (tokens);
    std::string line;
    while (std::getline (in, line))
      out += line.substr (line.find ('\t')) + "\n";
    return out;
  };
  EXPECT_EQ (kinds (run ({ "--tokens", "u.c" }).out),
	     kinds (run ({ "--tokens", "t.c" }).out))
    << printed.out;
}

} // namespace
