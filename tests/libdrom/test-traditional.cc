// Traditional mode: textual expansion of logical lines, definitions as
// text blocks, quoting of arguments inside quotes, comments, recursion
// and the comparison of redefinitions.

#include <gtest/gtest.h>

#include "expansion-harness.h"

using expansion_harness::harness;

namespace {

// A reader in traditional mode.
struct trad_harness : harness
{
  // The options are set between the base constructor and start, so that start already sees
  // traditional mode. keep_comments governs comments in macro expansions and in ordinary text
  // alike.
  explicit trad_harness (bool keep_comments = false)
    : harness (CLK_STDC89)
  {
    opts ()->traditional = 1;
    opts ()->discard_comments_in_macro_exp = !keep_comments;
    opts ()->discard_comments = !keep_comments;
    start ();
  }
};

TEST (Traditional, ObjectAndFunctionLike)
{
  trad_harness h;
  ASSERT_TRUE (h.define ("X 1 + 2"));
  ASSERT_TRUE (h.define ("f(x) [x]"));
  ASSERT_TRUE (h.define ("g(a, b) a|b"));
  ASSERT_TRUE (h.define ("e() empty"));
  // Emptying the diagnostics here lets each case below check only its own.
  EXPECT_EQ (h.take (), "");
  struct trad_case
  {
    const char *in;
    const char *out;
  };
  // Nested parentheses shield their commas, white space after a comma stays in the argument, and a
  // newline between arguments becomes a space. A function-like name without a parenthesis is left
  // alone, as are names in quotes.
  static const trad_case cases[] = {
    {"a X b", "a 1 + 2 b"},
    {"f(a b)", "[a b]"},
    {"f (1)", "[1]"},
    {"f", "f"},
    {"f;", "f;"},
    {"g(1, (2, 3))", "1| (2, 3)"},
    {"f(X)", "[1 + 2]"},
    {"e()", "empty"},
    {"e( )", "empty"},
    {"\"X\" 'X' X", "\"X\" 'X' 1 + 2"},
    {"x /* c */ y", "x  y"},
    {"g(1,\n2) z", "1| 2 z"},
    {"one\ntwo", "one\ntwo"},
  };
  for (const trad_case &c : cases)
    {
      std::string in = c.in;
      EXPECT_EQ (h.expand_trad (c.in), c.out) << c.in;
      EXPECT_EQ (h.take (), "") << c.in;
    }
}

TEST (Traditional, ArgumentsInsideQuotesAreEscaped)
{
  trad_harness h;
  // In traditional mode a parameter is replaced even inside quotes, which is how arguments are
  // turned into strings.
  ASSERT_TRUE (h.define ("str(x) \"x\""));
  EXPECT_EQ (h.expand_trad ("str(a \"b\" c)"), "\"a \\\"b\\\" c\"");
  // The argument's first character opens no quote of its own, so its
  // backslashes stay single.
  EXPECT_EQ (h.expand_trad ("str(\"a\\\\b\")"), "\"\\\"a\\\\b\\\"\"");
  // Here the quote opens inside the argument, so the backslashes in it are doubled: two become
  // four.
  EXPECT_EQ (h.expand_trad ("str(x \"a\\\\b\")"),
             "\"x \\\"a\\\\\\\\b\\\"\"");
  EXPECT_EQ (h.take (), "");
}

TEST (Traditional, CommentsInDefinitions)
{
  {
    trad_harness h;
    ASSERT_TRUE (h.define ("c a /* k */ b"));
    // The comment goes but the spaces on both sides of it remain, hence two.
    EXPECT_EQ (h.expand_trad ("c"), "a  b");
  }
  {
    trad_harness h (true);
    ASSERT_TRUE (h.define ("c a /* k */ b"));
    EXPECT_EQ (h.expand_trad ("c"), "a /* k */ b");
    EXPECT_EQ (h.expand_trad ("x /* c */ y"), "x /* c */ y");
    EXPECT_STREQ ((const char *) cpp_macro_definition (h.get (), h.node ("c")),
                  "c a /* k */ b");
  }
}

TEST (Traditional, Recursion)
{
  trad_harness h;
  ASSERT_TRUE (h.define ("foo foo"));
  // The inner name is reported and left as text, which ends the expansion.
  EXPECT_EQ (h.expand_trad ("foo"), "foo");
  EXPECT_EQ (h.take (),
             "error: detected recursion whilst expanding macro \"foo\"\n");
  ASSERT_TRUE (h.define ("g(x) g(x)"));
  EXPECT_EQ (h.expand_trad ("g(1)"), "g(1)");
  EXPECT_EQ (h.take (),
             "error: detected recursion whilst expanding macro \"g\"\n");
}

TEST (Traditional, InvocationErrors)
{
  trad_harness h;
  ASSERT_TRUE (h.define ("g(a, b) a|b"));
  // A call with the wrong number of arguments is copied to the output unchanged.
  EXPECT_EQ (h.expand_trad ("g(1)"), "g(1)");
  EXPECT_EQ (h.take (),
             "error: macro \"g\" requires 2 arguments, but only 1 given\n"
             "note: macro \"g\" defined here\n");
  EXPECT_EQ (h.expand_trad ("g(1, 2"), "g(1, 2");
  EXPECT_EQ (h.take (),
             "error: unterminated argument list invoking macro \"g\"\n");
  EXPECT_FALSE (h.define ("bad(a b) a"));
  EXPECT_EQ (h.take (), "error: syntax error in macro parameter list\n");
  // Two errors are expected: the repeated name, then the parameter list as a whole.
  EXPECT_FALSE (h.define ("dup(a, a) a"));
  EXPECT_EQ (h.take (), "error: duplicate macro parameter \"a\"\n"
                        "error: syntax error in macro parameter list\n");
  // Parameter names are marked on their nodes while the list is read. A failed definition must
  // undo that, or "a" would still look like a parameter.
  EXPECT_EQ (h.node ("a")->type, NT_VOID);
}

TEST (Traditional, RedefinitionComparesCanonicalText)
{
  trad_harness h;
  ASSERT_TRUE (h.define ("A x  y"));
  // Outside quotes, a run of white space equals a single space, so this is no redefinition.
  EXPECT_TRUE (h.define ("A x y"));
  EXPECT_TRUE (h.define ("F(a) a + \"1  2\""));
  EXPECT_TRUE (h.define ("F(a) a  +  \"1  2\""));
  EXPECT_EQ (h.take (), "");
  // A real change is reported, but the definition still succeeds.
  EXPECT_TRUE (h.define ("A x z"));
  EXPECT_EQ (h.take (), "pedwarn: \"A\" redefined\n"
                        "note: this is the location of the previous definition\n");
  // Inside quotes each space counts, so "1  2" and "1 2" differ.
  EXPECT_TRUE (h.define ("F(a) a + \"1 2\""));
  EXPECT_EQ (h.take (), "pedwarn: \"F\" redefined\n"
                        "note: this is the location of the previous definition\n");
  // The previous definition is now the one just above, so the parameter's name is the only
  // difference, and that is enough.
  EXPECT_TRUE (h.define ("F(b) b + \"1 2\""));
  EXPECT_EQ (h.take (), "pedwarn: \"F\" redefined\n"
                        "note: this is the location of the previous definition\n");
}

TEST (Traditional, DefinitionText)
{
  trad_harness h;
  ASSERT_TRUE (h.define ("F(a,b) a+b"));
  EXPECT_STREQ ((const char *) cpp_macro_definition (h.get (), h.node ("F")),
                "F(a,b) a+b");
  // White space before the text shrinks to one space, and that at the end is dropped.
  ASSERT_TRUE (h.define ("O   some text  "));
  EXPECT_STREQ ((const char *) cpp_macro_definition (h.get (), h.node ("O")),
                "O some text");
  // The space that separates the parameter list from the text stays even when the text is empty.
  ASSERT_TRUE (h.define ("E()"));
  EXPECT_STREQ ((const char *) cpp_macro_definition (h.get (), h.node ("E")),
                "E() ");
}

// Every use of a parameter may copy the whole argument, escaped.
TEST (Traditional, LongArgumentUsedManyTimes)
{
  trad_harness h;
  // Eight copies of 5000 characters and 7 spaces make 40007 characters of output from a short
  // definition.
  ASSERT_TRUE (h.define ("f(x) x x x x x x x x"));
  ASSERT_TRUE (h.define ("q(x) \"x x x x x x x x\""));
  std::string arg (5000, 'a');
  std::string in = "f(" + arg + ")";
  std::string expected = arg;
  for (int i = 1; i < 8; i++)
    expected += " " + arg;
  EXPECT_EQ (h.expand_trad (in.c_str ()), expected);
  // The count is even, so every string is closed before the parenthesis. Escaping doubles each
  // quote: 8 * 6000 characters, 7 spaces and 2 outer quotes make 48009.
  std::string quoted (3000, '"');
  in = "q(" + quoted + ")";
  std::string one;
  for (size_t i = 0; i < quoted.size (); i++)
    one += "\\\"";
  expected = "\"" + one;
  for (int i = 1; i < 8; i++)
    expected += " " + one;
  expected += "\"";
  EXPECT_EQ (h.expand_trad (in.c_str ()), expected);
  EXPECT_EQ (h.take (), "");
}

} // namespace
