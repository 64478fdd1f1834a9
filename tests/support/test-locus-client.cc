/* End-to-end tests of the caret display and the edit context through the
   diagnostic core: the locus-client program reports diagnostics with
   ranges, labels and fix-it hints on copies of its two fixture files;
   its whole standard error is compared with the expected display, and
   the diff it prints must apply with patch to give exactly the edited
   files.  Other files are refused.  */

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic-color.h"
#include "kest-fixtures.h"

namespace {

using kest_fixture::read_file;
using kest_fixture::run_program;
using kest_fixture::run_result;
using kest_fixture::temp_dir;
using kest_fixture::write_file;

/* The fixtures: a small C function, and two declarations without a
   final newline.  */
const std::string fixtures = QEL_LOCUS_FILES;
// Initialised before main and after fixtures, since objects in one source file are constructed in
// the order of their definitions; moving fixtures below these two would build the paths from a
// string not yet constructed. A failed assertion here would belong to no test, so SetUp checks the
// contents instead.
const std::string file_a = read_file (fixtures + "/a.c");
const std::string file_b = read_file (fixtures + "/b.c");

const char *const edited_a = "#include <stdio.h>\n"
			     "#include <stdlib.h>\n"
			     "\n"
			     "int\n"
			     "main (void)\n"
			     "{\n"
			     "  int count = 0;\n"
			     "  printf (\"%d\", count);\n"
			     "  return 0;\n"
			     "}\n";

// Without the leading "static " and still without a final newline. The second line keeps int
// although the warning at b.c:2:1 displays long as a replacement: that hint is shown but does not
// reach the edited file or the diff.
const char *const edited_b = "int unused;\n"
			     "int used;";

// The hunk counts follow from the lines below them: seven context lines and two removed make 9 old
// lines, seven and three added make 10 new ones. The file names carry no directory prefix, which
// is why the patch test uses -p0.
const char *const expected_diff = "--- a.c\n"
				  "+++ a.c\n"
				  "@@ -1,9 +1,10 @@\n"
				  " #include <stdio.h>\n"
				  "+#include <stdlib.h>\n"
				  " \n"
				  " int\n"
				  " main (void)\n"
				  " {\n"
				  "   int count = 0;\n"
				  "-  printf (\"%d\", cout);\n"
				  "-  return 0\n"
				  "+  printf (\"%d\", count);\n"
				  "+  return 0;\n"
				  " }\n"
				  "--- b.c\n"
				  "+++ b.c\n"
				  "@@ -1,2 +1,2 @@\n"
				  "-static int unused;\n"
				  "+int unused;\n"
				  " int used;\n"
				  "\\ No newline at end of file\n";

// GoogleTest builds a new object for each test, so each one starts with a fresh directory holding
// just the two fixture copies. The checks that no edited file exists depend on this, because an
// earlier successful run in the same directory would leave one behind.
class LocusClientTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    // A fatal failure in SetUp keeps the test body from running, so a wrong fixture directory is
    // reported once with its path instead of as a mismatch of the whole display.
    ASSERT_FALSE (file_a.empty () || file_b.empty ()) << fixtures;
    ASSERT_TRUE (write_file (dir.file ("a.c"), file_a));
    ASSERT_TRUE (write_file (dir.file ("b.c"), file_b));
  }

  // Takes the options by value because it appends the file names to its own copy. The names are
  // relative and resolve in the test's directory, which keeps temporary paths out of the
  // diagnostics and the diff.
  run_result
  run (std::vector<std::string> options)
  {
    options.push_back ("a.c");
    options.push_back ("b.c");
    return run_program (QEL_LOCUS_CLIENT, options, dir.path ());
  }

  temp_dir dir;
};

TEST_F (LocusClientTest, PlainDisplayDiffAndEditedFiles)
{
  run_result r = run ({});
  EXPECT_EQ (r.status, 0);
  // Source rows have a one-character margin, so column 17 is the eighteenth character. The caret
  // marks the main range and tildes alone a secondary one. The blanks after the first tildes
  // count, as the comparison is exact. An insertion is drawn where it would go: the semicolon at
  // column 11, after the caret at 10. A deletion is a row of dashes, seven for "static " with its
  // blank, and a whole inserted line has a plus sign in the margin.
  EXPECT_EQ (r.err,
	     "a.c:7:17: error: 'cout' undeclared; did you mean 'count'?\n"
	     "   int count = 0;\n"
	     "       ~~~~~      \n"
	     "   printf (\"%d\", cout);\n"
	     "                 ^~~~\n"
	     "                 count\n"
	     "a.c:8:10: error: expected ';'\n"
	     "   return 0\n"
	     "          ^\n"
	     "           ;\n"
	     "a.c:1:1: warning: missing header\n"
	     " #include <stdio.h>\n"
	     " ^~~~~~~~~~~~~~~~~~\n"
	     "+#include <stdlib.h>\n"
	     " \n"
	     "b.c:1:1: note: 'static' is not needed\n"
	     " static int unused;\n"
	     " ^~~~~~\n"
	     " -------\n"
	     "b.c:2:1: warning: consider 'long'\n"
	     " int used;\n"
	     " ^~~\n"
	     " long\n");
  EXPECT_EQ (r.out, expected_diff);
  EXPECT_EQ (read_file (dir.file ("a.c.edited")), edited_a);
  EXPECT_EQ (read_file (dir.file ("b.c.edited")), edited_b);
}

TEST_F (LocusClientTest, DiffAppliesWithPatch)
{
  run_result r = run ({});
  ASSERT_EQ (r.status, 0);

  // The diff is tried on untouched fixtures in a second directory, away from the edited files that
  // the client has just written, so the result can come from patch alone.
  temp_dir copy;
  ASSERT_TRUE (write_file (copy.file ("a.c"), file_a));
  ASSERT_TRUE (write_file (copy.file ("b.c"), file_b));
  ASSERT_TRUE (write_file (copy.file ("fix.diff"), r.out));
  // -p0 keeps the names from the diff headers whole, and fix.diff is found because the program
  // runs in the copy's directory. There is no skip here: the test needs patch at this path.
  run_result p = run_program ("/usr/bin/patch",
			      { "-p0", "-s", "-i", "fix.diff" }, copy.path ());
  ASSERT_EQ (p.status, 0) << p.out << p.err;
  EXPECT_EQ (read_file (copy.file ("a.c")), edited_a);
  /* The diff marks b.c's last line as lacking a newline, so the patched
     file keeps lacking it.  */
  EXPECT_EQ (read_file (copy.file ("b.c")), edited_b);
}

TEST_F (LocusClientTest, LineNumbersLabelsAndParseableFixits)
{
  run_result r = run ({ "-n", "-l", "-p" });
  EXPECT_EQ (r.status, 0);
  // The end column of a machine-readable hint is one past the last character: 7:17-7:21 covers the
  // four letters of cout in columns 17 to 20. Equal ends mean an insertion, as in 8:11-8:11, and
  // an empty text a deletion. A newline in the text is written as a backslash and n. In the number
  // gutter the inserted line has a plus sign, as it has no number in the old file.
  EXPECT_EQ (r.err,
	     "a.c:7:17: error: 'cout' undeclared; did you mean 'count'?\n"
	     "6 |   int count = 0;\n"
	     "  |       ~~~~~      \n"
	     "  |       |\n"
	     "  |       declared here\n"
	     "7 |   printf (\"%d\", cout);\n"
	     "  |                 ^~~~\n"
	     "  |                 count\n"
	     "fix-it:\"a.c\":{7:17-7:21}:\"count\"\n"
	     "a.c:8:10: error: expected ';'\n"
	     "8 |   return 0\n"
	     "  |          ^\n"
	     "  |           ;\n"
	     "fix-it:\"a.c\":{8:11-8:11}:\";\"\n"
	     "a.c:1:1: warning: missing header\n"
	     "1 | #include <stdio.h>\n"
	     "  | ^~~~~~~~~~~~~~~~~~\n"
	     "+ |+#include <stdlib.h>\n"
	     "2 | \n"
	     "fix-it:\"a.c\":{2:1-2:1}:\"#include <stdlib.h>\\n\"\n"
	     "b.c:1:1: note: 'static' is not needed\n"
	     "1 | static int unused;\n"
	     "  | ^~~~~~\n"
	     "  | -------\n"
	     "fix-it:\"b.c\":{1:1-1:8}:\"\"\n"
	     "b.c:2:1: warning: consider 'long'\n"
	     "2 | int used;\n"
	     "  | ^~~\n"
	     "  | long\n"
	     "fix-it:\"b.c\":{2:1-2:4}:\"long\"\n");
  // The same diff as without options: -n, -l and -p change the diagnostics on standard error and
  // leave standard output alone.
  EXPECT_EQ (r.out, expected_diff);
}

TEST_F (LocusClientTest, Colour)
{
  run_result r = run ({ "-c" });
  EXPECT_EQ (r.status, 0);
  // The escape sequences are asked of the colour code at run time, so the test fixes which part
  // gets which colour name and not the sequences themselves.
  std::string err = colorize_start (true, "error");
  std::string warn = colorize_start (true, "warning");
  std::string note = colorize_start (true, "note");
  std::string locus = colorize_start (true, "locus");
  std::string r1 = colorize_start (true, "range1");
  std::string ins = colorize_start (true, "fixit-insert");
  std::string del = colorize_start (true, "fixit-delete");
  std::string stop = colorize_stop (true);
  // The text of the main range and its caret row take the colour of the diagnostic's kind, while
  // the secondary range takes range1. Insertions and replacements both use fixit-insert; the
  // dashes of a deletion use fixit-delete. The colour of the kind also covers the colon and blank
  // after it, but the blank after the locus is plain.
  std::string expected
    = locus + "a.c:7:17:" + stop + " " + err + "error: " + stop
      + "'cout' undeclared; did you mean 'count'?\n"
      "   int " + r1 + "count" + stop + " = 0;\n"
      "       " + r1 + "~~~~~" + stop + "      \n"
      "   printf (\"%d\", " + err + "cout" + stop + ");\n"
      "                 " + err + "^~~~" + stop + "\n"
      "                 " + ins + "count" + stop + "\n"
      + locus + "a.c:8:10:" + stop + " " + err + "error: " + stop
      + "expected ';'\n"
      "   return " + err + "0" + stop + "\n"
      "          " + err + "^" + stop + "\n"
      "           " + ins + ";" + stop + "\n"
      + locus + "a.c:1:1:" + stop + " " + warn + "warning: " + stop
      + "missing header\n"
      " " + warn + "#include <stdio.h>" + stop + "\n"
      " " + warn + "^~~~~~~~~~~~~~~~~~" + stop + "\n"
      "+" + ins + "#include <stdlib.h>" + stop + "\n"
      " \n"
      + locus + "b.c:1:1:" + stop + " " + note + "note: " + stop
      + "'static' is not needed\n"
      " " + note + "static" + stop + " int unused;\n"
      " " + note + "^~~~~~" + stop + "\n"
      " " + del + "-------" + stop + "\n"
      + locus + "b.c:2:1:" + stop + " " + warn + "warning: " + stop
      + "consider 'long'\n"
      " " + warn + "int" + stop + " used;\n"
      " " + warn + "^~~" + stop + "\n"
      " " + ins + "long" + stop + "\n";
  EXPECT_EQ (r.err, expected);
}

TEST_F (LocusClientTest, NarrowDisplayShiftsLongLines)
{
  /* A width of 12 leaves 11 columns: the caret of the first error (column
     17 of a 22-column line) is kept with 5 columns to its right.  */
  run_result r = run ({ "-w", "12" });
  EXPECT_EQ (r.status, 0);
  // Keeps the text before the second diagnostic. If that were missing, find would return npos,
  // substr would keep everything and the comparison below would fail.
  std::string first = r.err.substr (0, r.err.find ("a.c:8:10"));
  // The 11 columns shown are 12 to 22, so the caret stands sixth after the margin. The underlined
  // count in columns 7 to 11 of the line above is shifted out of view, which leaves its underline
  // row blank.
  EXPECT_EQ (first,
	     "a.c:7:17: error: 'cout' undeclared; did you mean 'count'?\n"
	     "  = 0;\n"
	     "       \n"
	     "\n"
	     " %d\", cout);\n"
	     "      ^~~~\n"
	     "      count\n");
}

TEST_F (LocusClientTest, HelpExplainsTheOptions)
{
  const std::string help
    = "usage: locus-client [-n] [-c] [-l] [-p] [-w WIDTH] A B\n"
      "Reports fixed diagnostics with ranges, labels and fix-it hints on the\n"
      "fixture files A and B (tests/support/locus-files/a.c and b.c, or\n"
      "copies of them) on standard error, prints the diff of the applied\n"
      "fix-its on standard output and writes the edited files beside them\n"
      "as A.edited and B.edited.\n"
      "\n"
      "  -n        show line numbers\n"
      "  -c        colour the diagnostics and the source lines\n"
      "  -l        show the labels of the ranges\n"
      "  -p        also print the fix-its in a machine-readable form\n"
      "  -w WIDTH  lay the display out for a terminal WIDTH columns wide\n"
      "            (a positive number; 80 when not given)\n"
      "  --help    print this text and exit\n";
  // Help wins over other options and file names given with it, and an abbreviation such as --he is
  // accepted. The trace below reads args[0], so each case needs at least one argument.
  for (const std::vector<std::string> &args :
       std::vector<std::vector<std::string>>{ { "--help" },
					      { "-n", "--help", "a.c", "b.c" },
					      { "--he" } })
    {
      SCOPED_TRACE (args[0]);
      run_result r = run_program (QEL_LOCUS_CLIENT, args, dir.path ());
      EXPECT_EQ (r.status, 0);
      EXPECT_EQ (r.out, help);
      EXPECT_EQ (r.err, "");
    }
  // The second case names two valid files, so this shows that help stops the run before any edited
  // file is written.
  EXPECT_NE (access (dir.file ("a.c.edited").c_str (), F_OK), 0);
}

/* Every argument is checked before anything is reported or written; a
   wrong one gets one line that names it.  */
TEST_F (LocusClientTest, UsageErrors)
{
  const std::string try_help = "; try 'locus-client --help'\n";
  // In a bundle such as -nlx the message names the one unknown letter. -w takes the next argument
  // even when it starts with a dash, as -3 does, and it may also follow the files. 2147483648 is
  // one more than a 32-bit int can hold.
  struct
  {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    { { "only-one" }, "locus-client: expected two files, A and B" + try_help },
    { {}, "locus-client: expected two files, A and B" + try_help },
    { { "a.c", "b.c", "c.c" },
      "locus-client: unexpected argument 'c.c'" + try_help },
    { { "-x", "a.c", "b.c" }, "locus-client: unknown option '-x'" + try_help },
    { { "-nlx", "a.c", "b.c" }, "locus-client: unknown option '-x'" + try_help },
    { { "-xn", "a.c", "b.c" }, "locus-client: unknown option '-x'" + try_help },
    { { "--bogus", "a.c", "b.c" },
      "locus-client: unknown option '--bogus'" + try_help },
    { { "--help=1" }, "locus-client: unknown option '--help=1'" + try_help },
    { { "a.c", "b.c", "-w" }, "locus-client: missing width after '-w'" + try_help },
    { { "-w", "abc", "a.c", "b.c" },
      "locus-client: invalid width for -w 'abc'" + try_help },
    { { "-wabc", "a.c", "b.c" },
      "locus-client: invalid width for -w 'abc'" + try_help },
    { { "-w", "12x", "a.c", "b.c" },
      "locus-client: invalid width for -w '12x'" + try_help },
    { { "-w", "0", "a.c", "b.c" },
      "locus-client: invalid width for -w '0'" + try_help },
    { { "-w", "-3", "a.c", "b.c" },
      "locus-client: invalid width for -w '-3'" + try_help },
    { { "-w", "", "a.c", "b.c" },
      "locus-client: invalid width for -w ''" + try_help },
    { { "-w", "2147483648", "a.c", "b.c" },
      "locus-client: invalid width for -w '2147483648'" + try_help },
  };
  for (const auto &c : cases)
    {
      std::string what;
      for (const std::string &a : c.args)
	what += " " + a;
      SCOPED_TRACE ("locus-client" + what);
      run_result r = run_program (QEL_LOCUS_CLIENT, c.args, dir.path ());
      // Status 2 is for a wrong command line; refused files and lost output give 1 in the tests
      // below.
      EXPECT_EQ (r.status, 2);
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, c.err);
      EXPECT_NE (access (dir.file ("a.c.edited").c_str (), F_OK), 0);
    }
}

/* The diff is the client's result: when standard output cannot take it,
   that is said after the diagnostics and the status is 1.  */
TEST_F (LocusClientTest, LostStandardOutputIsAnError)
{
  // Writes to /dev/full fail with ENOSPC, which gives a full disk without filling one. Systems
  // that lack the device skip the test.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  const std::string lost = "locus-client: error writing to standard output: "
			   + std::string (strerror (ENOSPC)) + "\n";
  // Quoted because the command goes through a shell, so blanks in the path do not split it.
  const std::string prog = std::string ("'") + QEL_LOCUS_CLIENT + "'";
  run_result plain = run ({});
  ASSERT_EQ (plain.status, 0);
  for (const char *args : { " a.c b.c", " --help" })
    {
      SCOPED_TRACE (args);
      // The shell is there for the redirection; exec then puts the client in its place, so the
      // status is the client's own.
      run_result r = run_program ("/bin/sh",
				  { "-c", "exec " + prog + args + " >/dev/full" },
				  dir.path ());
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.out, "");
      // Help reports no diagnostics, so the write error stands alone; the normal run must still
      // give all its diagnostics first.
      EXPECT_EQ (r.err, std::string (args) == " --help" ? lost
							  : plain.err + lost);
    }
}

/* Files other than the two fixtures, in that order, would get
   diagnostics at lines and columns they do not have: they are refused
   before anything is reported or written.  */
TEST_F (LocusClientTest, RefusesFilesOtherThanItsFixtures)
{
  const std::string expectation
    = "; expected the fixtures tests/support/locus-files/a.c and "
      "tests/support/locus-files/b.c (or copies of them), in that order\n";
  // Near misses: longer.c begins with the whole of a.c, so comparing a prefix would not be enough,
  // and ended.c differs from b.c by its final newline alone.
  ASSERT_TRUE (write_file (dir.file ("longer.c"), file_a + "int x;\n"));
  ASSERT_TRUE (write_file (dir.file ("ended.c"), file_b + "\n"));
  ASSERT_TRUE (write_file (dir.file ("other.c"),
			   "int\nmain (void)\n{\n  return 0;\n}\n"));
  ASSERT_TRUE (write_file (dir.file ("empty.c"), ""));
  // The message names the file as given and the fixture expected in that position, so a.c given
  // twice is refused as not being b.c.
  struct
  {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    { { "other.c", "b.c" }, "other.c is not the fixture a.c" },
    { { "longer.c", "b.c" }, "longer.c is not the fixture a.c" },
    { { "empty.c", "b.c" }, "empty.c is not the fixture a.c" },
    { { "a.c", "ended.c" }, "ended.c is not the fixture b.c" },
    { { "b.c", "a.c" }, "b.c is not the fixture a.c" },
    { { "a.c", "a.c" }, "a.c is not the fixture b.c" },
    { { "-n", "a.c", "missing.c" }, "missing.c cannot be read" },
    { { "missing.c", "b.c" }, "missing.c cannot be read" },
  };
  for (const auto &c : cases)
    {
      SCOPED_TRACE (c.err);
      run_result r = run_program (QEL_LOCUS_CLIENT, c.args, dir.path ());
      EXPECT_EQ (r.status, 1);
      EXPECT_EQ (r.err, "locus-client: " + c.err + expectation);
      EXPECT_EQ (r.out, "");
      // Several cases have a valid first file and a bad second one; a.c.edited must be absent
      // there too, so both files have to be checked before the first is written.
      for (const char *written : { "a.c.edited", "b.c.edited",
				   "other.c.edited", "ended.c.edited" })
	EXPECT_NE (access (dir.file (written).c_str (), F_OK), 0) << written;
    }
}

} // namespace
