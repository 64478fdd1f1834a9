// ppdrv end to end as a user meets it: where diagnostics point (column and
// caret line, notes, include chains, macro expansions), line markers with
// their flags across includes, #line and system headers, and line sync.
// Each test writes its own small source tree and checks the exact output,
// diagnostics and exit status.

#include "ppdrv-tree.h"

#include <gtest/gtest.h>

namespace {

using ppdrv_test::read_file;
using ppdrv_test::run_result;
using ppdrv_test::tree;

// ---- Redefinitions: the warning sits on the directive's line, which
// carries no column, so the prefix has none and the caret line is empty;
// the note names where the old definition stood.

TEST (PpdrvReview, RedefinitionInTheSameFile)
{
  tree t;
  t.write ("rd.c", "#define A 1\n#define A 2\n#define A 2\nint a = A;\n");
  auto r = t.run ({ "rd.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "# 1 \"rd.c\"\n\n\n\nint a = 2;\n");
  // The identical third definition does not warn.
  EXPECT_EQ (r.err, "rd.c:2: warning: \"A\" redefined\n"
		    " #define A 2\n"
		    " \n"
		    "rd.c:1: note: this is the location of the previous "
		    "definition\n"
		    " #define A 1\n"
		    " \n");
}

TEST (PpdrvReview, RedefinitionOfACommandLineMacroInAHeader)
{
  tree t;
  t.write ("h.h", "#define N 2\n");
  t.write ("m.c", "#include \"h.h\"\nint a = N;\n");
  auto r = t.run ({ "-D", "N=1", "m.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "# 1 \"m.c\"\n"
		    "# 1 \"h.h\" 1\n"
		    "# 2 \"m.c\" 2\n"
		    "int a = 2;\n");
  // Definitions from the command line are made before any file is
  // entered: their place is the built-in location, which has no line.
  EXPECT_EQ (r.err, "In file included from m.c:1:\n"
		    "h.h:1: warning: \"N\" redefined\n"
		    " #define N 2\n"
		    " \n"
		    "<built-in>: note: this is the location of the previous "
		    "definition\n");
}

// ---- Errors inside macro expansions point at the token's spelling.

TEST (PpdrvReview, ErrorsInMacroExpansions)
{
  tree t;
  t.write ("e.c", "#define f(x) x\n"
		  "int y = f(1, 2);\n"
		  "#define g(a,b) a ## b\n"
		  "int z = g(+,-);\n"
		  "#define h g(+,-)\n"
		  "int w = h;\n");
  auto r = t.run ({ "e.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "# 1 \"e.c\"\n\nint y = f;\n\nint z = +-;\n\n"
		    "int w = +-;\n");
  EXPECT_EQ (r.err,
	     // The count is checked at the closing parenthesis.
	     "e.c:2:15: error: macro \"f\" passed 2 arguments, but takes "
	     "just 1\n"
	     " int y = f(1, 2);\n"
	     "               ^\n"
	     "e.c:1: note: macro \"f\" defined here\n"
	     " #define f(x) x\n"
	     " \n"
	     // A pasted argument: where the left operand was written.
	     "e.c:4:11: error: pasting \"+\" and \"-\" does not give a valid "
	     "preprocessing token\n"
	     " int z = g(+,-);\n"
	     "           ^\n"
	     // Through a second macro: in that macro's definition.
	     "e.c:5:13: error: pasting \"+\" and \"-\" does not give a valid "
	     "preprocessing token\n"
	     " #define h g(+,-)\n"
	     "             ^\n");
}

// ---- Directives: the directive name is underlined.

TEST (PpdrvReview, ErrorAndWarningDirectivesThroughAnIncludeChain)
{
  tree t;
  t.write ("n.c", "#include \"a.h\"\nint main_after;\n");
  t.write ("a.h", "\n#include \"b.h\"\n");
  t.write ("b.h", "  #warning careful\n#error stop here\nint b;\n");
  auto r = t.run ({ "n.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "# 1 \"n.c\"\n"
		    "# 1 \"a.h\" 1\n"
		    "# 1 \"b.h\" 1\n"
		    "\n"
		    "\n"
		    "int b;\n"
		    // The include stands on the last line of a.h: no line
		    // follows it, so the return is announced on that line.
		    "# 2 \"a.h\" 2\n"
		    "# 2 \"n.c\" 2\n"
		    "int main_after;\n");
  // The chain is printed once for the file; the includers' lines have
  // no column.
  EXPECT_EQ (r.err, "In file included from a.h:2,\n"
		    "                 from n.c:1:\n"
		    "b.h:1:4: warning: #warning careful\n"
		    "   #warning careful\n"
		    "    ^~~~~~~\n"
		    "b.h:2:2: error: #error stop here\n"
		    " #error stop here\n"
		    "  ^~~~~\n");
}

TEST (PpdrvReview, AMissingHeaderIsFatal)
{
  tree t;
  t.write ("n.c", "int first;\n#include \"a.h\"\nint never;\n");
  t.write ("a.h", "#include \"missing.h\"\n");
  auto r = t.run ({ "n.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, "In file included from n.c:2:\n"
		    "a.h:1:10: fatal error: missing.h: No such file or "
		    "directory\n"
		    " #include \"missing.h\"\n"
		    "          ^~~~~~~~~~~\n"
		    "compilation terminated.\n");
  EXPECT_EQ (r.out.find ("never"), std::string::npos);
}

// ---- Line markers, flags and line sync.

TEST (PpdrvReview, MarkersAcrossIncludesLineDirectivesAndSystemHeaders)
{
  tree t;
  t.write ("inc.c", "int before;\n"
		    "#include \"sub.h\"\n"
		    "int after;\n"
		    "#line 100 \"renamed.c\"\n"
		    "int hundred;\n"
		    "#include <sys.h>\n"
		    "int last = __LINE__;\n"
		    "const char *f = __FILE__;\n");
  t.write ("sub.h", "int in_sub;\n");
  t.write ("sysd/sys.h", "#pragma QEL system_header\n"
			 "int sys1;\n"
			 "\n"
			 "int sys2;\n");
  auto r = t.run ({ "-I", "sysd", "inc.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
	     "# 1 \"inc.c\"\n"
	     "int before;\n"
	     "# 1 \"sub.h\" 1\n"
	     "int in_sub;\n"
	     "# 3 \"inc.c\" 2\n"
	     "int after;\n"
	     "# 100 \"renamed.c\"\n"
	     "int hundred;\n"
	     "# 1 \"sysd/sys.h\" 1\n"
	     // The pragma's line keeps the blank before its first token; the
	     // rest of the file is a system header from the next line on.
	     " \n"
	     "# 2 \"sysd/sys.h\" 3\n"
	     "int sys1;\n"
	     "\n"
	     "int sys2;\n"
	     "# 102 \"renamed.c\" 2\n"
	     "int last = 102;\n"
	     "const char *f = \"renamed.c\";\n");

  // Without markers the lines still keep in step with blank lines.
  r = t.run ({ "-P", "-I", "sysd", "inc.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "int before;\nint in_sub;\nint after;\nint hundred;\n"
		    " \nint sys1;\n\nint sys2;\nint last = 102;\n"
		    "const char *f = \"renamed.c\";\n");
}

TEST (PpdrvReview, LineSyncAroundMultiLineInvocations)
{
  tree t;
  t.write ("mx.c", "#define f(a,b) a+b\n"
		   "int m = f(1,\n"
		   "  2\n"
		   " ) + __LINE__;\n"
		   "int n = __LINE__;\n"
		   "\n\n\n\n\n\n\n\n\n"
		   "int far;\n");
  auto r = t.run ({ "mx.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  // The invocation is printed on its first line, blank lines follow to
  // bring the output back in step, and a long gap becomes a marker.
  EXPECT_EQ (r.out, "# 1 \"mx.c\"\n"
		    "\n"
		    "int m = 1 +2 + 4;\n"
		    "\n"
		    "\n"
		    "int n = 5;\n"
		    "# 15 \"mx.c\"\n"
		    "int far;\n");
}

// ---- A message about what is missing at the end of a directive points at
// the end of that directive's line, not at the start of the next line.

TEST (PpdrvReview, ErrorsAtTheEndOfADirectiveStayOnItsLine)
{
  tree t;
  t.write ("d.c", "#if\n"
		  "#endif\n"
		  "#if 1 +\n"
		  "#endif\n"
		  "#if 1 ? 2 /* c */\n"
		  "#endif\n"
		  "#if defined\n"
		  "#endif\n"
		  "int ok;\n");
  auto r = t.run ({ "d.c" });
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.out, "# 1 \"d.c\"\n# 9 \"d.c\"\nint ok;\n");
  EXPECT_EQ (r.err, "d.c:1:4: error: #if with no expression\n"
		    " #if\n"
		    "    ^\n"
		    "d.c:3:8: error: operator '+' has no right operand\n"
		    " #if 1 +\n"
		    "        ^\n"
		    "d.c:5:18: error: '?' without following ':'\n"
		    " #if 1 ? 2 /* c */\n"
		    "                  ^\n"
		    "d.c:7:12: error: operator \"defined\" requires an "
		    "identifier\n"
		    " #if defined\n"
		    "            ^\n");
}

// ---- #warning is a warning that system headers show too.

TEST (PpdrvReview, WarningDirectiveInASystemHeaderIsShown)
{
  tree t;
  t.write ("w.c", "#include <s.h>\nint w;\n");
  t.write ("sysd/s.h", "#pragma QEL system_header\n"
		       "#warning from the system\n"
		       "#define N 1\n"
		       "#define N 2\n");
  auto r = t.run ({ "-I", "sysd", "w.c" });
  EXPECT_EQ (r.status, 0);
  // The redefinition is an ordinary (pedantic) warning and stays hidden.
  EXPECT_EQ (r.err, "In file included from w.c:1:\n"
		    "sysd/s.h:2:2: warning: #warning from the system\n"
		    " #warning from the system\n"
		    "  ^~~~~~~\n");
}

// ---- Spacing at the start of a line: leading white space gives one blank,
// also when the line starts with a macro; a '#' that an expansion puts
// first on a line is indented so that the output read back as
// preprocessed input keeps it as text.

TEST (PpdrvReview, SpacingOfARealLookingSource)
{
  tree t;
  t.write ("real.c",
	   "#ifndef REAL_H\n"
	   "#define REAL_H\n"
	   "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n"
	   "#define STR(x) #x\n"
	   "#define XSTR(x) STR(x)\n"
	   "#define CAT(a, b) a##b\n"
	   "#define LOG(fmt, ...) printf(\"%s:%d: \" fmt \"\\n\", __FILE__, "
	   "__LINE__, ##__VA_ARGS__)\n"
	   "#define EMPTY\n"
	   "#endif\n"
	   "\n"
	   "static int CAT(get_, value)(int x)\n"
	   "{\n"
	   "    int m = MAX(x, -1);\n"
	   "    LOG(\"m=%d\", m);\n"
	   "\tLOG(\"plain\");\n"
	   "    return -EMPTY-m + XSTR(__LINE__)[0];\n"
	   "}\n");
  auto r = t.run ({ "real.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
	     "# 1 \"real.c\"\n"
	     "# 11 \"real.c\"\n"
	     "static int get_value(int x)\n"
	     "{\n"
	     " int m = ((x) > (-1) ? (x) : (-1));\n"
	     " printf(\"%s:%d: \" \"m=%d\" \"\\n\", \"real.c\", 14, m);\n"
	     " printf(\"%s:%d: \" \"plain\" \"\\n\", \"real.c\", 15);\n"
	     " return - -m + \"16\"[0];\n"
	     "}\n");
}

TEST (PpdrvReview, AHashFromAnExpansionIsNoDirectiveWhenReadBack)
{
  tree t;
  t.write ("hh.c", "#define H #\n"
		   "#define E\n"
		   "#define D %:\n"
		   "H define X 1\n"
		   "E H undef Y\n"
		   "D define Z 2\n"
		   "X Y Z\n");
  auto r = t.run ({ "-P", "hh.c" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  const std::string text = " # define X 1\n"
			   " # undef Y\n"
			   " %: define Z 2\n"
			   "X Y Z\n";
  EXPECT_EQ (r.out, "\n\n\n" + text);

  // Read back as preprocessed input, every line stays text.
  t.write ("hh.i", r.out);
  r = t.run ({ "-P", "--preprocessed", "hh.i" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out, "\n\n\n" + text);
}

} // namespace
