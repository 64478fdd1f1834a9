// Macro definition and expansion: definitions and their messages,
// redefinition, the definition text, argument collection and
// replacement, stringizing, pasting, __VA_OPT__, padding, the
// built-in macros, and the examples of the C standard.

#include <gtest/gtest.h>

#include <time.h>

#include "expansion-harness.h"
#include "reader-fixture.h"

using expansion_harness::harness;

namespace {

// One row is a definition as it would stand after #define, plus two separate results. The last row
// of the table shows why both are kept: "m+ 1" is accepted and still brings a pedwarn.
struct def_case
{
  const char *definition;
  bool ok;
  // The complete text of the messages, one line each with the level in front. It is compared for
  // equality, so an extra message fails the row just as a missing one does.
  const char *diagnostics;
};

TEST (MacroDefine, ValidAndInvalidDefinitions)
{
  static const def_case cases[] = {
    {"e() x", true, ""},
    {"v(...) __VA_ARGS__", true, ""},
    {"n(a, rest...) rest", true, ""},
    {"f(x) #x", true, ""},
    {"g(x, ...) __VA_OPT__(x)", true, ""},
    {"f(x) #y", false, "error: '#' is not followed by a macro parameter\n"},
    {"f(x) x #", false, "error: '#' is not followed by a macro parameter\n"},
    {"h(a,a) a", false, "error: duplicate macro parameter \"a\"\n"},
    {"p ## a", false,
     "error: '##' cannot appear at either end of a macro expansion\n"},
    {"p a ##", false,
     "error: '##' cannot appear at either end of a macro expansion\n"},
    {"f(x) ## x", false,
     "error: '##' cannot appear at either end of a macro expansion\n"},
    {"f(x,) x", false, "error: expected parameter name, found \")\"\n"},
    {"f(x y) x", false, "error: expected ',' or ')', found \"y\"\n"},
    {"f(,x) x", false, "error: expected parameter name, found \",\"\n"},
    {"f(x", false, "error: expected ')' before end of line\n"},
    {"f(x,", false, "error: expected parameter name before end of line\n"},
    {"f(", false, "error: expected parameter name before end of line\n"},
    {"f(... x) x", false, "error: expected ')' after \"...\"\n"},
    {"f(x... ...) x", false, "error: expected ')' after \"...\"\n"},
    {"f(1) x", false, "error: expected parameter name, found \"1\"\n"},
    {"g(x, ...) __VA_OPT__(x ## )", false,
     "error: '##' cannot appear at either end of __VA_OPT__\n"},
    {"g(x, ...) __VA_OPT__(## x)", false,
     "error: '##' cannot appear at either end of __VA_OPT__\n"},
    {"g(x, ...) __VA_OPT__ x", false,
     "error: __VA_OPT__ must be followed by an open parenthesis\n"},
    {"g(x, ...) __VA_OPT__(__VA_OPT__())", false,
     "error: __VA_OPT__ may not appear in a __VA_OPT__\n"},
    {"g(x, ...) __VA_OPT__(x", false, "error: unterminated __VA_OPT__\n"},
    {"g(x, ...) __VA_OPT__", false, "error: unterminated __VA_OPT__\n"},
    {"m+ 1", true, "pedwarn: ISO C99 requires whitespace after the macro name\n"},
  };
  for (const def_case &c : cases)
    {
      // Rows use the names f and g again and again, so each gets a harness of its own. No result
      // then depends on what an earlier row left defined.
      harness h (CLK_YOTC17);
      h.start ();
      EXPECT_EQ (h.define (c.definition), c.ok) << c.definition;
      EXPECT_EQ (h.take (), c.diagnostics) << c.definition;
    }
}

// Here the definition fails half way through the parameter list, when "a" has already been taken
// as a parameter once. That is the moment at which a half-made macro or a marked name could stay
// behind.
TEST (MacroDefine, FailedDefinitionLeavesNothing)
{
  harness h (CLK_YOTC17);
  h.start ();
  EXPECT_FALSE (h.define ("h(a,a) a"));
  EXPECT_EQ (h.take (), "error: duplicate macro parameter \"a\"\n");
  // Parameters go back to being ordinary names.
  EXPECT_EQ (h.node ("a")->type, NT_VOID);
  // NT_VOID means the name has no meaning as a macro, so the name being defined was not touched by
  // the failure either.
  EXPECT_EQ (h.node ("h")->type, NT_VOID);
  // A body that consists of "a" shows that the name is read as a plain token again. Were it still
  // taken for a parameter, expanding k could not give back "a".
  EXPECT_TRUE (h.define ("k a"));
  EXPECT_EQ (h.expand ("k"), "a");
  // A failed redefinition keeps the old one.
  EXPECT_FALSE (h.define ("k(x) #y"));
  // The message for a stray '#' is checked in the table of the test above; here it is only cleared
  // away.
  h.take ();
  EXPECT_EQ (h.expand ("k"), "a");
}

// The same text "f(x) #y" is an error under CLK_YOTC17. In assembler source '#' is ordinary text,
// so the definition must be accepted without a message.
TEST (MacroDefine, AssemblerKeepsLoneHash)
{
  harness h (CLK_ASM);
  h.start ();
  EXPECT_TRUE (h.define ("f(x) #y"));
  EXPECT_EQ (h.take (), "");
  cpp_macro *m = h.node ("f")->value.macro;
  // Two tokens mean that '#' and y are stored side by side, not folded into one stringized
  // operand. The count is asserted because the next two lines index the token array.
  ASSERT_EQ (m->count, 2u);
  EXPECT_EQ (m->exp.tokens[0].type, CPP_HASH);
  EXPECT_EQ (m->exp.tokens[1].type, CPP_NAME);
}

// The level depends on the dialect and on what follows the name. Under CLK_STDC89 a '+' or a
// string gives a warning but '@' a pedwarn; CLK_CXX11 makes '+' a pedwarn with its own wording. A
// space or the end of the line is enough to stay quiet, and every row is still accepted as a
// definition.
TEST (MacroDefine, WhitespaceAfterName)
{
  struct ws_case
  {
    enum c_lang lang;
    const char *definition;
    const char *diagnostics;
  };
  static const ws_case cases[] = {
    {CLK_STDC89, "m+ 1", "warning: missing whitespace after the macro name\n"},
    {CLK_STDC89, "m@ 1", "pedwarn: missing whitespace after the macro name\n"},
    {CLK_STDC89, "m\"s\"", "warning: missing whitespace after the macro name\n"},
    {CLK_CXX11, "m+ 1",
     "pedwarn: ISO C++11 requires whitespace after the macro name\n"},
    {CLK_STDC99, "m 1", ""},
    {CLK_STDC99, "m", ""},
  };
  for (const ws_case &c : cases)
    {
      harness h (c.lang);
      h.start ();
      EXPECT_TRUE (h.define (c.definition)) << c.definition;
      EXPECT_EQ (h.take (), c.diagnostics) << c.definition;
    }
}

// The wording names the standard that brought in the "..." form, so it differs between C and C++.
// The named form "a..." has a message of its own, since no version of ISO C allows it.
TEST (MacroDefine, VariadicWarnings)
{
  {
    harness h (CLK_STDC89);
    h.opts ()->cpp_pedantic = 1;
    h.start ();
    EXPECT_TRUE (h.define ("v(...) __VA_ARGS__"));
    EXPECT_EQ (h.take (),
               "pedwarn: anonymous variadic macros were introduced in C99\n");
    EXPECT_TRUE (h.define ("w(a...) a"));
    EXPECT_EQ (h.take (),
               "pedwarn: ISO C does not permit named variadic macros\n");
  }
  {
    harness h (CLK_CXX98);
    h.opts ()->cpp_pedantic = 1;
    h.start ();
    EXPECT_TRUE (h.define ("v(...) __VA_ARGS__"));
    EXPECT_EQ (h.take (),
               "pedwarn: anonymous variadic macros were introduced in C++11\n");
  }
  {
    harness h (CLK_STDC99);
    // In C99 the "..." form is standard, so it takes the compatibility option to get a message,
    // and then as a warning instead of a pedwarn. The option starts out as -1, hence the explicit
    // 1.
    h.opts ()->cpp_warn_c90_c99_compat = 1;
    h.start ();
    EXPECT_TRUE (h.define ("v(...) __VA_ARGS__"));
    EXPECT_EQ (h.take (),
               "warning: anonymous variadic macros were introduced in C99\n");
  }
}

TEST (MacroDefine, TraditionalStringificationWarning)
{
  harness h (CLK_STDC89);
  h.opts ()->cpp_warn_traditional = 1;
  h.start ();
  // Words inside literals are compared with the parameter names. In the string only "arg" matches,
  // while "the", "is" and "here" do not; the character constant holds "x". The messages follow the
  // order of the literals, not that of the parameter list.
  EXPECT_TRUE (h.define ("f(arg, x) \"the arg is here\" 'x'"));
  EXPECT_EQ (h.take (),
             "warning: macro argument \"arg\" would be stringified in traditional C\n"
             "warning: macro argument \"x\" would be stringified in traditional C\n");
}

TEST (MacroDefine, Redefinition)
{
  harness h (CLK_YOTC17);
  h.start ();
  // Identical redefinitions, also with another amount of white space
  // where there was some, are quiet.
  ASSERT_TRUE (h.define ("OBJ_LIKE (1-1)"));
  // A comment counts as white space, and space before the first or after the last token of the
  // replacement is not part of it, so this equals the plain "(1-1)".
  EXPECT_TRUE (h.define ("OBJ_LIKE /* white space */ (1-1) /* other */"));
  ASSERT_TRUE (h.define ("FUNC_LIKE(a) ( a )"));
  EXPECT_TRUE (h.define ("FUNC_LIKE( a )( /* note the white space */ a /* x */ )"));
  EXPECT_EQ (h.take (), "");

  // The first row has other tokens. The second has the same tokens as "(1-1)", but white space
  // where there was none, and that alone makes a definition different.
  static const char *const invalid[] = {
    "OBJ_LIKE (0)",
    "OBJ_LIKE (1 - 1)",
  };
  for (const char *def : invalid)
    {
      // The definition succeeds in spite of the message: the new text replaces the old one.
      EXPECT_TRUE (h.define (def));
      EXPECT_EQ (h.take (),
                 "pedwarn: \"OBJ_LIKE\" redefined\n"
                 "note: this is the location of the previous definition\n")
        << def;
      // Since the row just tried is now in force, the first definition is put back and the message
      // this causes is dropped. Without it the second row would be compared with "(0)" instead of
      // "(1-1)".
      h.define ("OBJ_LIKE (1-1)");
      h.take ();
    }
  // Parameter names count: "(b) ( b )" behaves like "(a) ( a )" and is still a different
  // definition. The last row has a space before its parenthesis, which makes the macro
  // object-like.
  static const char *const invalid_fun[] = {
    "FUNC_LIKE(b) ( a )",
    "FUNC_LIKE(b) ( b )",
    "FUNC_LIKE(a, b) ( a )",
    "FUNC_LIKE(a...) ( a )",
    "FUNC_LIKE ( a )",
  };
  for (const char *def : invalid_fun)
    {
      EXPECT_TRUE (h.define (def));
      EXPECT_EQ (h.take (),
                 "pedwarn: \"FUNC_LIKE\" redefined\n"
                 "note: this is the location of the previous definition\n")
        << def;
      // Restores the starting point for the next row, as in the loop above.
      h.define ("FUNC_LIKE(a) ( a )");
      h.take ();
    }

  // Names with the __STDC_ prefix warn even when redefined identically,
  // save the three that headers test.
  ASSERT_TRUE (h.define ("__STDC_WANT_X 1"));
  // Word for word the same definition, which would be quiet for a name without this prefix.
  EXPECT_TRUE (h.define ("__STDC_WANT_X 1"));
  EXPECT_EQ (h.take (), "pedwarn: \"__STDC_WANT_X\" redefined\n"
                        "note: this is the location of the previous definition\n");
  ASSERT_TRUE (h.define ("__STDC_LIMIT_MACROS 1"));
  EXPECT_TRUE (h.define ("__STDC_LIMIT_MACROS 1"));
  EXPECT_EQ (h.take (), "");

  // Built-ins: __LINE__ always warns; __FILE__ warns with the option.
  EXPECT_TRUE (h.define ("__LINE__ 7"));
  // There is no note here: a built-in has no earlier definition in the source to point at.
  EXPECT_EQ (h.take (), "pedwarn: \"__LINE__\" redefined\n");
  EXPECT_TRUE (h.define ("__FILE__ \"x\""));
  EXPECT_EQ (h.take (), "pedwarn: \"__FILE__\" redefined\n");
  // The option is read when a macro is redefined, so clearing it now works at once. The check goes
  // on with __TIME__ because __FILE__ has just become an ordinary macro, whose redefinition this
  // option does not cover.
  h.opts ()->warn_builtin_macro_redefined = 0;
  EXPECT_TRUE (h.define ("__TIME__ \"x\""));
  EXPECT_EQ (h.take (), "");
}

TEST (MacroDefine, UnusedMacroWarning)
{
  harness h (CLK_YOTC17);
  h.opts ()->warn_unused_macros = 1;
  h.start ();
  ASSERT_TRUE (h.define ("UNUSED 1"));
  ASSERT_TRUE (h.define ("USED 2"));
  // The expansion is what marks USED as used; UNUSED is left alone so that the two can be told
  // apart below.
  EXPECT_EQ (h.expand ("USED"), "2");
  // Called directly for one name. Silence is the expected result, as the macro was expanded on the
  // line before.
  _cpp_warn_if_unused_macro (h.get (), h.node ("USED"), NULL);
  EXPECT_EQ (h.take (), "");
  // Redefinition reports the unused old one first.
  EXPECT_TRUE (h.define ("UNUSED 3"));
  // The order matters: the check for use has to run while the old macro is still there, before the
  // new definition takes its place.
  EXPECT_EQ (h.take (), "warning: macro \"UNUSED\" is not used\n"
                        "pedwarn: \"UNUSED\" redefined\n"
                        "note: this is the location of the previous definition\n");
}

// The text of a definition reads back as a definition whose text is the
// same again.
TEST (MacroDefine, DefinitionTextRoundTrips)
{
  struct text_case
  {
    const char *definition;
    const char *text;
  };
  // The rows show how the text is normalised. A name without a replacement keeps the separating
  // space, "o ". Runs of white space shrink to one space, and digraphs print as '#' and '##'.
  // Repeated '##' operators merge into one. A '##' gets a space in front in any case, but one
  // behind only where the source had it, so "a##b" becomes "a ##b".
  static const text_case cases[] = {
    {"o", "o "},
    {"o 1 + 2", "o 1 + 2"},
    {"f(a,b) a+b", "f(a,b) a+b"},
    {"f(a, b) a  +  b", "f(a,b) a + b"},
    {"s(x) #x", "s(x) #x"},
    {"s(x) a # x", "s(x) a #x"},
    {"s(x) %:x", "s(x) #x"},
    {"c(a,b) a ## b", "c(a,b) a ## b"},
    {"c(a,b) a##b", "c(a,b) a ##b"},
    {"c(a,b) a %:%: b", "c(a,b) a ## b"},
    {"p a ## ## b", "p a ## b"},
    {"p a ## ## ## b", "p a ## b"},
    {"e() x", "e() x"},
    {"v(...) __VA_ARGS__", "v(...) __VA_ARGS__"},
    {"v(a,...) a __VA_ARGS__", "v(a,...) a __VA_ARGS__"},
    {"n(a,rest...) a rest", "n(a,rest...) a rest"},
    {"o(a,...) f(a __VA_OPT__(,) __VA_ARGS__)",
     "o(a,...) f(a __VA_OPT__(,) __VA_ARGS__)"},
    {"q(a,...) x ## __VA_OPT__(a ## a) ## y",
     "q(a,...) x ## __VA_OPT__(a ## a) ## y"},
  };
  for (const text_case &c : cases)
    {
      // Cuts the macro's name off the front of the definition. The scan stops at the first
      // character that cannot be in an identifier, so "f(a,b) a+b" gives "f", and the plain "o"
      // stops at its terminating null.
      const char *name_end = c.definition;
      while (ISIDNUM (*name_end))
        name_end++;
      std::string name (c.definition, name_end);

      harness h (CLK_YOTC17);
      h.start ();
      // Asserted, since the next statement asks for the text of a macro that must exist.
      ASSERT_TRUE (h.define (c.definition)) << c.definition;
      std::string text
        = (const char *) cpp_macro_definition (h.get (), h.node (name.c_str ()));
      EXPECT_EQ (text, c.text) << c.definition;

      // A second reader knows nothing of the first definition, so the text alone has to carry
      // everything, and reading it cannot count as a redefinition.
      harness again (CLK_YOTC17);
      again.start ();
      EXPECT_TRUE (again.define (text.c_str ())) << text;
      EXPECT_EQ (again.take (), "") << text;
      EXPECT_STREQ ((const char *) cpp_macro_definition (again.get (),
                                                         again.node (name.c_str ())),
                    text.c_str ());
    }
}

// A parameter spelt __VA_ARGS__ in a macro that is not variadic keeps
// its name (only the anonymous variadic parameter prints as "...").
TEST (MacroDefine, DefinitionTextOfParameterNamedVaArgs)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("f(__VA_ARGS__, b) b"));
  // Whatever is said about a parameter of this name is not the subject here, so it is dropped.
  h.take ();
  std::string text = (const char *) cpp_macro_definition (h.get (), h.node ("f"));
  EXPECT_EQ (text, "f(__VA_ARGS__,b) b");
  harness again (CLK_YOTC17);
  again.start ();
  EXPECT_TRUE (again.define (text.c_str ()));
  // Printed as "...", the text would be "f(...,b) b", which cannot be read back because only ')'
  // may follow the dots. Two parameters show that the name survived.
  EXPECT_EQ (again.node ("f")->value.macro->paramc, 2);
}

TEST (MacroDefine, DefinitionTextWithKeptComments)
{
  harness h (CLK_YOTC17);
  // Both options are needed: the first stops comments from being thrown away at all, the second
  // keeps them inside macro definitions. By default discard_comments is 1.
  h.opts ()->discard_comments = 0;
  h.opts ()->discard_comments_in_macro_exp = 0;
  h.start ();
  // A kept block comment that spans lines stays on the definition's
  // one line.
  ASSERT_TRUE (h.define ("k a /* one\ntwo */ b"));
  std::string text = (const char *) cpp_macro_definition (h.get (), h.node ("k"));
  EXPECT_EQ (text, "k a /* one two */ b");
  // A definition has to fit on one line, so a line break in the text would cut it short when it is
  // read back.
  EXPECT_EQ (text.find ('\n'), std::string::npos);
  // The second reader keeps comments too; otherwise the comment would vanish on the way in and the
  // round trip would prove nothing about it.
  harness h2 (CLK_YOTC17);
  h2.opts ()->discard_comments = 0;
  h2.opts ()->discard_comments_in_macro_exp = 0;
  h2.start ();
  EXPECT_TRUE (h2.define (text.c_str ()));
  EXPECT_EQ (h2.take (), "");
  ASSERT_TRUE (h2.define ("l(x) x // tail"));
  text = (const char *) cpp_macro_definition (h2.get (), h2.node ("l"));
  // A line comment is kept as a block comment.
  EXPECT_EQ (text, "l(x) x /* tail*/");
  // This defines l a second time in the same reader. Silence means that the printed text equals
  // the stored definition, the converted comment included; any difference would be reported as a
  // redefinition.
  EXPECT_TRUE (h2.define (text.c_str ()));
  EXPECT_EQ (h2.take (), "");
}

TEST (MacroExpand, ObjectAndFunctionLike)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("ONE 1"));
  ASSERT_TRUE (h.define ("TWO ONE + ONE"));
  ASSERT_TRUE (h.define ("f(x) [x]"));
  ASSERT_TRUE (h.define ("self self + 1"));
  ASSERT_TRUE (h.define ("e() empty"));
  ASSERT_TRUE (h.define ("add(a, b) ((a) + (b))"));
  struct exp_case
  {
    const char *in;
    const char *out;
  };
  // Three rules meet here. A function-like name without a '(' after it stays as it is, with its
  // spacing, and the '(' may stand on the next line. Inner parentheses protect a comma, so "f((a,
  // b))" has one argument. A macro met in its own expansion is left alone, so "self" stops after
  // one step.
  static const exp_case cases[] = {
    {"TWO", "1 + 1"},
    {"f(TWO)", "[1 + 1]"},
    {"f((a, b))", "[(a, b)]"},
    {"f()", "[]"},
    {"f", "f"},
    {"f ;", "f ;"},
    {"f;", "f;"},
    {"self", "self + 1"},
    {"e()", "empty"},
    {"e( )", "empty"},
    {"add(1, f(2))", "((1) + ([2]))"},
    {"add(add(1,2),3)", "((((1) + (2))) + (3))"},
    {"f\n(1)", "[1]"},
    {"-ONE", "-1"},
    {"-f(-1)", "-[-1]"},
  };
  for (const exp_case &c : cases)
    {
      EXPECT_EQ (h.expand (c.in), c.out) << c.in;
      EXPECT_EQ (h.take (), "") << c.in;
    }
  // The name returned unexpanded inside its own expansion never expands.
  ASSERT_TRUE (h.define ("g(x) x g"));
  // After g(1) becomes "1 g", the "(2)" follows directly and would make a complete call, yet g was
  // produced by g itself and stays blocked.
  EXPECT_EQ (h.expand ("g(1)(2)"), "1 g(2)");
}

// The output is text that may be read again, so two tokens that would join get a space the source
// did not have. Without it "-MINUS" would come out as "--", another operator.
TEST (MacroExpand, AvoidsAccidentalPastes)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("MINUS -"));
  ASSERT_TRUE (h.define ("f(x) x"));
  ASSERT_TRUE (h.define ("EMPTY"));
  EXPECT_EQ (h.expand ("-MINUS"), "- -");
  EXPECT_EQ (h.expand ("f(-)-"), "- -");
  // EMPTY leaves no token, but the two '+' must still not touch.
  EXPECT_EQ (h.expand ("+EMPTY+"), "+ +");
  EXPECT_EQ (h.expand ("a EMPTY b"), "a b");
  // Parentheses cannot join into one token, so no space is added here.
  EXPECT_EQ (h.expand ("(EMPTY)"), "()");
}

TEST (MacroExpand, ArgumentCountErrors)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("f(a, b) a b"));
  ASSERT_TRUE (h.define ("e() x"));
  ASSERT_TRUE (h.define ("v(a, ...) a __VA_ARGS__"));
  // On a wrong count the name comes back alone: the parentheses and the arguments have been read
  // and are gone from the output.
  EXPECT_EQ (h.expand ("f(1)"), "f");
  EXPECT_EQ (h.take (),
             "error: macro \"f\" requires 2 arguments, but only 1 given\n"
             "note: macro \"f\" defined here\n");
  EXPECT_EQ (h.expand ("f(1, 2, 3)"), "f");
  EXPECT_EQ (h.take (),
             "error: macro \"f\" passed 3 arguments, but takes just 2\n"
             "note: macro \"f\" defined here\n");
  EXPECT_EQ (h.expand ("e(1)"), "e");
  EXPECT_EQ (h.take (), "error: macro \"e\" passed 1 arguments, but takes just 0\n"
                        "note: macro \"e\" defined here\n");
  // Leaving out the variadic argument entirely is accepted without a message, as this harness is
  // not pedantic.
  EXPECT_EQ (h.expand ("v(1)"), "1");
  EXPECT_EQ (h.take (), "");
  // Empty parentheses give one empty argument, which is enough for a; the variadic part counts as
  // left out.
  EXPECT_EQ (h.expand ("v()"), "");
  EXPECT_EQ (h.take (), "");
  // The only ')' closes the inner "(2, 3", so the search for the end of the list runs to the end
  // of the input. The message has no note, unlike the count errors.
  EXPECT_EQ (h.expand ("f(1, (2, 3)"), "f");
  EXPECT_EQ (h.take (), "error: unterminated argument list invoking macro \"f\"\n");
}

// These are complaints, not failures: each invocation still expands as it does without the
// pedantic option.
TEST (MacroExpand, PedanticVariadicArgument)
{
  harness h (CLK_STDC99);
  h.opts ()->cpp_pedantic = 1;
  h.start ();
  ASSERT_TRUE (h.define ("v(a, ...) a __VA_ARGS__"));
  EXPECT_EQ (h.expand ("v(1)"), "1");
  EXPECT_EQ (h.take (), "pedwarn: ISO C99 requires at least one argument "
                        "for the \"...\" in a variadic macro\n");
  harness c89 (CLK_STDC89);
  c89.opts ()->cpp_pedantic = 1;
  c89.start ();
  ASSERT_TRUE (c89.define ("f(a) [a]"));
  EXPECT_EQ (c89.expand ("f()"), "[]");
  EXPECT_EQ (c89.take (), "pedwarn: invoking macro f argument 1: empty macro "
                          "arguments are undefined in ISO C90\n");
}

// Before "## __VA_ARGS__" the comma disappears only when the variadic argument was left out.
// "g(1)" leaves it out and loses the comma; "g(1,)" passes an empty one and keeps it.
TEST (MacroExpand, CommaBeforeVariadicPaste)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("g(x, ...) h(x, ## __VA_ARGS__)"));
  ASSERT_TRUE (h.define ("e(...) h(0, ## __VA_ARGS__)"));
  EXPECT_EQ (h.expand ("g(1)"), "h(1)");
  EXPECT_EQ (h.expand ("g(1,)"), "h(1,)");
  EXPECT_EQ (h.expand ("g(1, 2, 3)"), "h(1, 2, 3)");
  // With a single variadic parameter an empty argument counts as omitted
  // outside strict mode.
  EXPECT_EQ (h.expand ("e()"), "h(0)");
  EXPECT_EQ (h.take (), "");
  // In a strict dialect the empty argument of "e()" counts as given, so the comma stays.
  harness s (CLK_STDC11);
  s.start ();
  ASSERT_TRUE (s.define ("e(...) h(0, ## __VA_ARGS__)"));
  EXPECT_EQ (s.expand ("e()"), "h(0,)");
}

TEST (MacroExpand, VaOpt)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("F(a, ...) f(a __VA_OPT__(,) __VA_ARGS__)"));
  // The space before ')' is the white space that stood in front of __VA_OPT__, which itself yields
  // nothing here.
  EXPECT_EQ (h.expand ("F(1)"), "f(1 )");
  EXPECT_EQ (h.expand ("F(1, 2)"), "f(1 , 2)");
  // An argument of white space alone holds no token, so it counts as empty just like one that was
  // left out.
  EXPECT_EQ (h.expand ("F(1, )"), "f(1 )");
  ASSERT_TRUE (h.define ("P(a, ...) x ## __VA_OPT__(a b) ## y"));
  // __VA_OPT__(a b) first becomes "1 b". The paste on the left then takes its first token, giving
  // x1, and the paste on the right its last one, giving by.
  EXPECT_EQ (h.expand ("P(1, 2)"), "x1 by");
  // With nothing between them the two operators meet over an empty operand, so x and y are pasted
  // to each other.
  EXPECT_EQ (h.expand ("P(1)"), "xy");
  // A non-variadic macro has no __VA_OPT__.
  ASSERT_TRUE (h.define ("N(a) __VA_OPT__(a)"));
  EXPECT_EQ (h.expand ("N(1)"), "__VA_OPT__(1)");
  // Messages about __VA_OPT__ outside a variadic macro are not checked here, only that the name
  // passes through as text.
  h.take ();
}

TEST (MacroExpand, Stringizing)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("s(x) #x"));
  // The extra level matters: the operand of '#' is taken as written, while the parameter of xs is
  // expanded before s sees it. So s(ONE) gives "ONE" and xs(ONE) gives "1".
  ASSERT_TRUE (h.define ("xs(x) s(x)"));
  ASSERT_TRUE (h.define ("ONE 1"));
  struct str_case
  {
    const char *in;
    const char *out;
  };
  // Inner white space, a line break included, becomes one space and outer white space goes. Quotes
  // and backslashes inside string and character literals get a backslash so that the result reads
  // back as the same characters.
  static const str_case cases[] = {
    {"s(a)", "\"a\""},
    {"s()", "\"\""},
    {"s(  a   +   b  )", "\"a + b\""},
    {"s(a\n+b)", "\"a +b\""},
    {"s(\"q\\\"\\n\")", "\"\\\"q\\\\\\\"\\\\n\\\"\""},
    {"s('\"')", "\"'\\\"'\""},
    {"s(ONE)", "\"ONE\""},
    {"xs(ONE)", "\"1\""},
    {"s(L\"w\" u8\"x\")", "\"L\\\"w\\\" u8\\\"x\\\"\""},
  };
  for (const str_case &c : cases)
    {
      EXPECT_EQ (h.expand (c.in), c.out) << c.in;
      EXPECT_EQ (h.take (), "") << c.in;
    }
  // Kept as it is, the backslash would escape the closing quote and the literal would never end,
  // so it is dropped.
  EXPECT_EQ (h.expand ("s(\\)"), "\"\"");
  EXPECT_EQ (h.take (), "warning: invalid string literal, ignoring final '\\'\n");
  EXPECT_EQ (h.expand ("s(\\ \\)"), "\"\\ \\\"");
  EXPECT_EQ (h.take (), "");
}

TEST (MacroExpand, Pasting)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("cat(a, b) a ## b"));
  // The arguments of xcat are not next to a '##' there, so they are expanded before cat pastes
  // them: xcat(ONE, 2) gives 12, while cat(ONE, 2) pastes the name itself.
  ASSERT_TRUE (h.define ("xcat(a, b) cat(a, b)"));
  ASSERT_TRUE (h.define ("ONE 1"));
  ASSERT_TRUE (h.define ("div /"));
  EXPECT_EQ (h.expand ("cat(x, y)"), "xy");
  EXPECT_EQ (h.expand ("cat(ONE, 2)"), "ONE2");
  EXPECT_EQ (h.expand ("xcat(ONE, 2)"), "12");
  EXPECT_EQ (h.expand ("cat(<, <=)"), "<<=");
  EXPECT_EQ (h.expand ("cat(/, =)"), "/=");
  // A preprocessing number may hold a point and a signed exponent, so the result is one valid
  // token.
  EXPECT_EQ (h.expand ("cat(1, .5e+3)"), "1.5e+3");
  // An empty operand is no error; the other side comes through unchanged.
  EXPECT_EQ (h.expand ("cat(, y)"), "y");
  EXPECT_EQ (h.expand ("cat(x, )"), "x");
  // Only the tokens next to the operator are pasted, b with c; a and d keep their places.
  EXPECT_EQ (h.expand ("cat(a b, c d)"), "a bc d");
  EXPECT_EQ (h.take (), "");
  // A failed paste leaves both tokens, kept apart.
  EXPECT_EQ (h.expand ("cat(+, -)"), "+ -");
  EXPECT_EQ (h.take (), "error: pasting \"+\" and \"-\" does not give a valid "
                        "preprocessing token\n");
  // Without white space in the call none is added, since '+' and '-' cannot join into another
  // token. The two slashes below do need it, as together they would start a comment.
  EXPECT_EQ (h.expand ("cat(+,-)"), "+-");
  h.take ();
  EXPECT_EQ (h.expand ("cat(/,/)"), "/ /");
  EXPECT_EQ (h.take (), "error: pasting \"/\" and \"/\" does not give a valid "
                        "preprocessing token\n");
  EXPECT_EQ (h.expand ("cat(., x)"), ". x");
  EXPECT_EQ (h.take (), "error: pasting \".\" and \"x\" does not give a valid "
                        "preprocessing token\n");

  harness a (CLK_ASM);
  a.start ();
  ASSERT_TRUE (a.define ("cat(a, b) a ## b"));
  // In assembler a paste that yields no valid token is accepted quietly, with the same output as
  // above.
  EXPECT_EQ (a.expand ("cat(+, -)"), "+ -");
  EXPECT_EQ (a.take (), "");
}

TEST (MacroExpand, PaddingAfterUninvokedName)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("f(x) x"));
  ASSERT_TRUE (h.define ("g f"));
  // f is returned as it is and the next token follows with its spacing.
  EXPECT_EQ (h.expand ("g+"), "f+");
  EXPECT_EQ (h.expand ("g +"), "f +");
  // The name f comes from the expansion of g, but its argument list is taken from the text that
  // follows g.
  EXPECT_EQ (h.expand ("g(1)"), "1");
  EXPECT_EQ (h.take (), "");
}

TEST (MacroExpand, LineStartingWithHashEndsArguments)
{
  // In assembler source a line that starts with '#' and an unknown word
  // is text; inside arguments it ends them and is read again.
  harness h (CLK_ASM);
  h.start ();
  ASSERT_TRUE (h.define ("f(x) x"));
  // The '(' and "1," read before the '#' line are lost with the failed invocation, so f stands
  // alone. The line itself and the ')' after it come out untouched.
  EXPECT_EQ (h.expand ("f(1,\n#x\n)"), "f\n#x\n)");
  EXPECT_EQ (h.take (),
             "error: unterminated argument list invoking macro \"f\"\n");
}

TEST (MacroExpand, DeeplyNestedInvocationsAreRefused)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("f(x) x"));
  // Nesting within the limit expands fully.
  std::string in, out;
  for (int i = 0; i < 200; i++)
    in += "f(";
  in += "1";
  in += std::string (200, ')');
  EXPECT_EQ (h.expand (in.c_str ()), "1");
  EXPECT_EQ (h.take (), "");

  // Far past it: one error, the deep names stay, and nothing overflows.
  in.clear ();
  // The test does not pin the exact limit, only that it lies above 200 and below this depth.
  const int depth = 20000;
  for (int i = 0; i < depth; i++)
    in += "f(";
  in += "1";
  in += std::string (depth, ')');
  std::string result = h.expand (in.c_str ());
  std::string diags = h.take ();
  // Equality shows that the refusal is reported once, however many of the inner names run into the
  // limit.
  EXPECT_EQ (diags, "error: invocation of macro \"f\" nested too deeply in "
                    "macro arguments\n");
  EXPECT_NE (result.find ("f(f("), std::string::npos);
  // The reader goes on.
  EXPECT_EQ (h.expand ("f(2)"), "2");
}

TEST (MacroExpand, Builtins)
{
  harness h (CLK_YOTC17);
  h.start ();
  // Every expansion yields the current value and moves on by one, so three uses in one line count
  // up from the first value, 0.
  EXPECT_EQ (h.expand ("__COUNTER__ __COUNTER__ __COUNTER__"), "0 1 2");
  EXPECT_EQ (h.expand ("__INCLUDE_LEVEL__"), "0");
  EXPECT_EQ (h.take (), "");
}

TEST (MacroExpand, DateAndTimeFromEpoch)
{
  struct epoch_case
  {
    time_t epoch;
    const char *date;
    const char *time_text;
    const char *diagnostics;
  };
  // The second row is the last second of a leap day: 951782400 is midnight on 29 February 2000 in
  // UTC, and 86399 is one less than the seconds in a day. The first row shows a one-digit day
  // padded with a space.
  static const epoch_case cases[] = {
    {0, "\"Jan  1 1970\"", "\"00:00:00\"", ""},
    {951782400 + 86399, "\"Feb 29 2000\"", "\"23:59:59\"", ""},
    // Year 10000 and later do not fit the format.
    {253402300800, "\"??? ?? ????\"", "\"??:??:??\"",
     "warning: could not determine date and time: "},
  };
  for (const epoch_case &c : cases)
    {
      harness h (CLK_YOTC17);
      h.opts ()->warn_date_time = 1;
      // Static, because a lambda used as a plain function pointer cannot capture a local variable.
      static time_t epoch;
      epoch = c.epoch;
      h.get ()->cb.get_source_date_epoch = [] (cpp_reader *) { return epoch; };
      h.start ();
      EXPECT_EQ (h.expand ("__DATE__"), c.date);
      EXPECT_EQ (h.expand ("__TIME__"), c.time_text);
      std::string diags = h.take ();
      std::string expected
        = std::string ("warning: macro \"__DATE__\" might prevent reproducible builds\n")
          + c.diagnostics;
      // Only the beginning is compared. The text behind "time: " comes from the system, and the
      // message for __TIME__ follows after it. The expected order also shows that the time is
      // worked out when __DATE__ is expanded.
      EXPECT_EQ (diags.substr (0, expected.size ()), expected);
    }
}

// __LINE__ is printed unsigned: lines from 2^31 on, set by #line or a
// linemarker, come out as they were set.
TEST (MacroExpand, LineAtAndAbove2To31)
{
  // The rows lie around the edges of 32-bit numbers: 2147483647 is the largest signed value, one
  // more would print as negative if taken as signed, and 4294967295 is the largest unsigned one.
  // The last row also shows the count going on by one per line from a large start.
  struct
  {
    const char *text;
    const char *tokens;
  } cases[] = {
    {"#line 2147483647\n__LINE__\n", "2147483647"},
    {"#line 2147483648\n__LINE__\n", "2147483648"},
    {"#line 4294967295\n__LINE__\n", "4294967295"},
    {"# 3000000000 \"x.c\"\n__LINE__\n", "3000000000"},
    {"#define L __LINE__\n#line 3000000000\nL\nL\n", "3000000000 3000000001"},
  };
  for (const auto &c : cases)
    {
      drom_fixture::run r (c.text);
      EXPECT_EQ (r.tokens, c.tokens) << c.text;
      EXPECT_EQ (r.diagnostics, "") << c.text;
    }
}

// ---- Conditional macros: the client decides through macro_to_expand,
// after the library has peeked at the token that follows the name.  The
// peeked tokens wait in the token store while padding and copies are
// made in front of them, also where the store passes from one run of
// slots to the next.

// How far the call-back itself looks ahead (0: not at all), and whether
// it lets the macro expand.
int conditional_peek;
// The settings are globals because the call-back is a plain function without a data argument; the
// tests set both before each run.
bool conditional_expands;

// Returning the name's node lets the macro expand; a null pointer keeps the name as an ordinary
// identifier.
cpp_hashnode *
decide_conditional (cpp_reader *pfile, const cpp_token *token)
{
  if (conditional_peek > 0)
    cpp_peek_token (pfile, conditional_peek);
  // TOKEN is used after the peek above, so reading ahead must neither move nor overwrite the slot
  // it points to.
  return conditional_expands ? token->val.node.node : nullptr;
}

// The tokens of TEXT read as a file, with M defined as 1 and marked
// conditional; the diagnostics go to *DIAGNOSTICS.
std::string
run_conditional (const std::string &text, std::string *diagnostics)
{
  drom_fixture::scratch s;
  drom_fixture::reader r;
  r.cb ()->macro_to_expand = decide_conditional;
  // The options are settled before the built-ins and M are set up, since both depend on the chosen
  // dialect.
  cpp_post_options (r.get ());
  cpp_init_builtins (r.get (), 1);
  cpp_define (r.get (), "M=1");
  // The mark is set on the name's node once M is defined, so that nothing done to the flags by the
  // definition can take it off again.
  cpp_lookup (r.get (), (const unsigned char *) "M", 1)->flags
    |= HNF_CONDITIONAL;
  std::string tokens = drom_fixture::tokens_of (r, s.write ("main.c", text));
  *diagnostics = r.take ();
  return tokens;
}

using drom_fixture::names;

TEST (MacroExpand, ConditionalMacroAroundTheEndOfATokenRun)
{
  // The line's tokens fill runs of 250 slots from the first; M and the
  // token peeked after it fall on either side of a run's end.
  std::vector<int> positions;
  // With n names in front, M is token n + 1. At n = 249 it takes the last slot of the first run
  // and x the first slot of the second; the second range does the same around slot 500.
  for (int n = 240; n <= 260; n++)
    positions.push_back (n);
  for (int n = 494; n <= 504; n++)
    positions.push_back (n);
  for (bool expands : { true, false })
    for (int n : positions)
      {
        // Zero leaves only the library's own look at the next token, the smallest case.
        conditional_peek = 0;
        conditional_expands = expands;
        std::string diagnostics;
        std::string text = names (n) + "M x y\nz\n";
        // Both decisions must keep the spacing and every following token; one lost or doubled at
        // the run's end would show here.
        EXPECT_EQ (run_conditional (text, &diagnostics),
                   names (n) + (expands ? "1" : "M") + " x y z")
          << n << " names, expands " << expands;
        EXPECT_EQ (diagnostics, "");
      }
}

TEST (MacroExpand, ConditionalMacroWithACallBackThatPeeksFar)
{
  // The call-back looks further ahead, so the tokens waiting after the
  // name may span several runs when the padding is made.
  for (int peek : { 1, 2, 248, 249, 250, 251, 499, 500, 501, 520 })
    for (int n : { 0, 1, 247, 248, 249, 250 })
      {
        conditional_peek = peek;
        conditional_expands = true;
        std::string diagnostics;
        // The 600 names keep even the longest look ahead, 520 tokens, within the line, so the end
        // of the line plays no part.
        std::string text = names (n) + "M x " + names (600) + "\nz\n";
        EXPECT_EQ (run_conditional (text, &diagnostics),
                   names (n) + "1 x " + names (600) + "z")
          << n << " names, peeking " << peek;
        EXPECT_EQ (diagnostics, "");
      }
}

// One example is a list of definitions, applied in order, and a text expanded as a whole. An entry
// that starts with '!' removes a macro instead of defining one.
struct standard_example
{
  const char *name;
  std::vector<const char *> defines;
  const char *input;
  const char *output;
};

// The examples of the C standard's section on macro replacement, with
// the expansion this preprocessor's padding rules give.
TEST (MacroExpand, StandardExamples)
{
  // In the first example f is defined while x is 3, yet the output has 2, because x is looked up
  // when f is expanded. In "t(t(g)(0) + t)(1)" the inner t(g) becomes f, which takes "(0)" and
  // gives f(2 * (0)). The last t was met inside t's own expansion, so "t(1)" stays.
  static const standard_example examples[] = {
    {"replacement and rescanning",
     {"x 3", "f(a) f(x * (a))", "!x", "x 2", "g f", "z z[0]", "h g(~",
      "m(a) a(w)", "w 0,1", "t(a) a", "p() int", "q(x) x", "r(x,y) x ## y",
      "str(x) # x"},
     "f(y+1) + f(f(z)) % t(t(g)(0) + t)(1);\n"
     "g(x+(3,4)-w) | h 5) & m\n"
     "(f)^m(m);\n"
     "p() i[q()] = { q(1), r(2,3), r(4,), r(,5), r(,) };\n"
     "char c[2][6] = { str(hello), str() };",
     // A number followed by '+' is kept apart from it.
     "f(2 * (y+1)) + f(2 * (f(2 * (z[0])))) % f(2 * (0)) + t(1);\n"
     "f(2 * (2 +(3,4)-0,1)) | f(2 * (~ 5)) & f(2 * (0,1))^m(0,1);\n"
     "int i[] = { 1, 23, 4, 5, };\n"
     "char c[2][6] = { \"hello\", \"\" };"},
    {"string literals and concatenation",
     {"str(s) # s", "xstr(s) str(s)",
      "debug(s, t) printf(\"x\" # s \"= %d, x\" # t \"= %s\", x ## s, x ## t)",
      "INCFILE(n) vers ## n", "glue(a, b) a ## b", "xglue(a, b) glue(a, b)",
      "HIGHLOW \"hello\"", "LOW LOW \", world\""},
     "debug(1, 2);\n"
     "fputs(str(strncmp(\"abc\\0d\", \"abc\", '\\4') // this goes away\n"
     "== 0) str(: @\\n), s);\n"
     "xstr(INCFILE(2).h)\n"
     "glue(HIGH, LOW);\n"
     "xglue(HIGH, LOW)",
     "printf(\"x\" \"1\" \"= %d, x\" \"2\" \"= %s\", x1, x2);\n"
     "fputs(\"strncmp(\\\"abc\\\\0d\\\", \\\"abc\\\", '\\\\4') == 0\" \": @\\n\", s);\n"
     "\"vers2.h\"\n"
     "\"hello\";\n"
     "\"hello\" \", world\""},
    {"placemarkers",
     {"t(x,y,z) x ## y ## z"},
     "int j[] = { t(1,2,3), t(,4,5), t(6,,7), t(8,9,),\n"
     "t(10,,), t(,11,), t(,,12), t(,,) };",
     "int j[] = { 123, 45, 67, 89,\n"
     "10, 11, 12, };"},
    {"variable arguments",
     {"debug(...) fprintf(stderr, __VA_ARGS__)",
      "showlist(...) puts(#__VA_ARGS__)",
      "report(test, ...) ((test)?puts(#test): printf(__VA_ARGS__))"},
     "debug(\"Flag\");\n"
     "debug(\"X = %d\\n\", x);\n"
     "showlist(The first, second, and third items.);\n"
     "report(x>y, \"x is %d but y is %d\", x, y);",
     "fprintf(stderr, \"Flag\");\n"
     "fprintf(stderr, \"X = %d\\n\", x);\n"
     "puts(\"The first, second, and third items.\");\n"
     "((x>y)?puts(\"x>y\"): printf(\"x is %d but y is %d\", x, y));"},
    {"hash_hash",
     {"hash_hash # ## #", "mkstr(a) # a", "in_between(a) mkstr(a)",
      "join(c, d) in_between(c hash_hash d)"},
     "char p[] = join(x, y);",
     "char p[] = \"x ## y\";"},
    {"__VA_OPT__",
     {"F(...) f(0 __VA_OPT__(,) __VA_ARGS__)",
      "G(X, ...) f(0, X __VA_OPT__(,) __VA_ARGS__)",
      "SDEF(sname, ...) S sname __VA_OPT__(= { __VA_ARGS__ })", "EMP"},
     "F(a,b,c)\nF()\nG(a,b,c)\nG(a,)\nG(a)\nSDEF(foo);\nSDEF(bar, 1, 2);\n"
     "F(EMP)",
     // The variadic argument counts before expansion: EMP is a token.
     "f(0 , a,b,c)\nf(0 )\nf(0, a , b,c)\nf(0, a )\nf(0, a )\nS foo ;\n"
     "S bar = { 1, 2 };\nf(0 , )"},
  };
  for (const standard_example &ex : examples)
    {
      harness h (CLK_YOTC2X);
      h.start ();
      for (const char *d : ex.defines)
        {
          // The leading '!' is skipped to get the name, as in "!x", which lets the next entry
          // define x as 2 without a redefinition message.
          if (d[0] == '!')
            h.undef (d + 1);
          else
            EXPECT_TRUE (h.define (d)) << ex.name << ": " << d;
        }
      // The whole text goes through in one call because some invocations span lines. In the fputs
      // line a comment and a line break inside the argument of str become the single space before
      // "== 0".
      EXPECT_EQ (h.expand (ex.input), ex.output) << ex.name;
      // Nothing may be reported, not even for the empty arguments of r and t or for the missing
      // variadic argument in "G(a)".
      EXPECT_EQ (h.take (), "") << ex.name;
    }
}

} // namespace
