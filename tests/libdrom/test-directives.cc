// Directives and pragmas run on whole files: conditionals and their
// messages, include directives, #line and line markers, the diagnostic
// directives, assertions, directives from strings, and the built-in
// pragmas with the registry.

#include "reader-fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using drom_fixture::reader;
using drom_fixture::run;
using drom_fixture::scratch;
using drom_fixture::tokens_of;

// Runs short source texts through a complete reader and compares the surviving tokens and the
// exact diagnostics, in order, with expected strings. Most tests use run, which applies an
// optional setup callback before the options are finalised, reads the text as a main file and then
// collects the output. Tests that call the library between directives build a reader and a scratch
// directory themselves and read an empty main file first. Diagnostics go to the most recently
// built reader, so one reader has to finish its work before the next is created.
const std::string fixtures = std::string (QEL_DROM_FIXTURES) + "/include";

TEST (Directives, ConditionalsChooseGroups)
{
  // None of the names is defined. In the third conditional the inner #else lies within a skipped
  // group, so it must not switch output on; both no3 and no4 stay out.
  run a ("#ifdef UNDEFINED\nno\n#else\nyes\n#endif\n"
         "#ifndef UNDEFINED\nyes2\n#else\nno2\n#endif\n"
         "#ifdef X\n#ifdef Y\nno3\n#else\nno4\n#endif\n#else\nyes3\n#endif\n");
  EXPECT_EQ (a.tokens, "yes yes2 yes3");
  EXPECT_EQ (a.diagnostics, "");
}

TEST (Directives, ConditionalMessages)
{
  // A row gives the source, the tokens that survive and the messages, one per line. Conditionals
  // left open at the end of the file are reported from the innermost outwards, which is why the
  // #else row names #else before the enclosing #ifndef.
  struct
  {
    const char *text, *tokens, *diagnostics;
  } cases[] = {
    {"#else\n", "", "error: #else without #if\n"},
    {"#elif 1\n", "", "error: #elif without #if\n"},
    {"#endif\n", "", "error: #endif without #if\n"},
    // A second #else is two errors, and the conditional still switches.
    {"#ifdef X\na\n#else\nb\n#else\nc\n#endif\n", "b",
     "error: #else after #else\nerror: the conditional began here\n"},
    {"#ifndef X\na\n#else\nb\n#elif 1\nc\n#endif\n", "a",
     "error: #elif after #else\nerror: the conditional began here\n"},
    // An #elif after a taken group is not evaluated.
    {"#ifndef X\na\n#elif 1/0 +\nb\n#endif\n", "a", ""},
    // With no group taken yet, it is.
    {"#ifdef X\n#elif garbage (\n#endif\n", "",
     "error: missing binary operator before token \"(\"\n"},
    {"#ifdef X\n", "", "error: unterminated #ifdef\n"},
    {"#ifdef X\n#else\n", "", "error: unterminated #else\n"},
    {"#ifndef X\n#ifdef Y\n#else\n", "",
     "error: unterminated #else\nerror: unterminated #ifndef\n"},
    // Text after #else and #endif.
    {"#ifdef X\n#else X\n#endif X\n", "",
     "pedwarn: extra tokens at end of #else directive\n"
     "pedwarn: extra tokens at end of #endif directive\n"},
    // Inside a skipped group, only conditionals count.
    {"#ifdef X\n#error no\n#bogus\n#include <nowhere.h>\n#endif\nok\n", "ok", ""},
    {"#ifdef\n#endif\n", "", "error: no macro name given in #ifdef directive\n"},
    {"#ifndef 3\n#endif\n", "", "error: macro names must be identifiers\n"},
    {"#ifdef X Y\n#endif\n", "", "pedwarn: extra tokens at end of #ifdef directive\n"},
  };
  for (const auto &c : cases)
    {
      // A fresh reader for each row keeps macros and open conditionals from reaching the next one.
      run r (c.text);
      EXPECT_EQ (r.tokens, c.tokens) << c.text;
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }
}

TEST (Directives, UnknownAndNullDirectives)
{
  // A lone # is accepted silently, with or without a blank after it. An unknown directive is
  // dropped with its whole line, so x is the sole token left, and if_def is looked up as one name,
  // not as #if with trailing text.
  run a ("#\n# \n#bogus line\nx\n#if_def X\n");
  EXPECT_EQ (a.tokens, "x");
  EXPECT_EQ (a.diagnostics, "error: invalid preprocessing directive #bogus\n"
                            "error: invalid preprocessing directive #if_def\n");

  // With the client's suggestion.
  run b ("#incluce <x.h>\n", [] (reader &r) {
    // The callback receives the misspelled word and the table of directive names, indexed by the
    // T_ constants. The lambda captures nothing, because the callback is a plain function pointer.
    r.cb ()->get_suggestion
      = [] (cpp_reader *, const char *word, const char *const *names) -> const char * {
      return strcmp (word, "incluce") == 0 ? names[T_INCLUDE] : nullptr;
    };
  });
  EXPECT_EQ (b.diagnostics,
             "error: invalid preprocessing directive #incluce; did you mean #include?\n");

  // Assembler source: not directives, the tokens reach the client.
  reader r (CLK_ASM);
  scratch s;
  // The line marker is not acted on and the unknown name is not an error here; both lines come out
  // as ordinary tokens, joined by spaces without their line break.
  EXPECT_EQ (tokens_of (r, s.write ("a.S", "# 5 \"x.S\"\n#bogus\n")),
             "# 5 \"x.S\" # bogus");
  EXPECT_EQ (r.take (), "");
}

TEST (Directives, LineDirectives)
{
  // The file name must be a string and the line number plain decimal digits, so 0x10 and -1 are
  // refused, the latter at its minus sign. A pedantic reader allows at most 32767 before C99 and
  // 2147483647 from then on, and the rows test the first value beyond each limit.
  struct
  {
    const char *text, *diagnostics;
    // Changes options before they are finalised; null leaves the defaults.
    void (*setup) (reader &);
  } cases[] = {
    {"#line 10\n", "", nullptr},
    {"#line 10 \"name.c\"\n", "", nullptr},
    {"#line\n", "error: unexpected end of file after #line\n", nullptr},
    {"#line x\n", "error: \"x\" after #line is not a positive integer\n", nullptr},
    {"#line 0x10\n", "error: \"0x10\" after #line is not a positive integer\n", nullptr},
    {"#line -1\n", "error: \"-\" after #line is not a positive integer\n", nullptr},
    {"#line 10 name\n", "error: \"name\" is not a valid filename\n", nullptr},
    {"#line 10 \"a\" b\n", "pedwarn: extra tokens at end of #line directive\n", nullptr},
    // 0 is accepted silently unless pedantic.
    {"#line 0\n", "", nullptr},
    {"#line 0\n", "pedwarn: line number out of range\n",
     [] (reader &r) { r.opts ()->cpp_pedantic = 1; }},
    // 32768 is out of range only for a pedantic reader without C99.
    {"#line 32768\n", "", [] (reader &r) { r.opts ()->cpp_pedantic = 1; }},
    {"#line 32768\n", "pedwarn: line number out of range\n",
     [] (reader &r) {
       // run builds its reader in the default language, so a row that needs another one switches
       // it here, ahead of cpp_post_options.
       cpp_set_lang (r.get (), CLK_STDC89);
       r.opts ()->cpp_pedantic = 1;
     }},
    {"#line 2147483648\n", "pedwarn: line number out of range\n",
     [] (reader &r) { r.opts ()->cpp_pedantic = 1; }},
    // 2^32 and beyond warn even without pedantic warnings, also when
    // the value wraps to something larger than before (5000000000
    // keeps 705032704), and however many digits there are.
    {"#line 4294967295\n", "", nullptr},
    {"#line 4294967296\n", "warning: line number out of range\n", nullptr},
    {"#line 5000000000\n", "warning: line number out of range\n", nullptr},
    {"#line 99999999999999999999999\n", "warning: line number out of range\n", nullptr},
    {"#line 5000000000\n", "pedwarn: line number out of range\n",
     [] (reader &r) { r.opts ()->cpp_pedantic = 1; }},
  };
  for (const auto &c : cases)
    {
      run r (c.text, c.setup);
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }
}

TEST (Directives, LineMarkers)
{
  // Flag 1 enters a file, 2 returns to one, 3 marks a system header and 4 C linkage. They must
  // come in ascending order, 1 and 2 exclude each other, and 4 requires 3 before it; the message
  // names the first flag that breaks this. Flag 2 alone is well formed, but is ignored when there
  // is no file to return to.
  struct
  {
    const char *text, *diagnostics;
    void (*setup) (reader &);
  } cases[] = {
    {"# 5 \"a.c\"\n", "", nullptr},
    {"# 5 \"a.c\"\n", "pedwarn: style of line directive is a QEL extension\n",
     [] (reader &r) { r.opts ()->cpp_pedantic = 1; }},
    {"# 5 \"a.c\" 1 3 4\n", "", nullptr},
    {"# 5 \"a.c\" 3 1\n", "error: invalid flag \"1\" in line directive\n", nullptr},
    {"# 5 \"a.c\" 5\n", "error: invalid flag \"5\" in line directive\n", nullptr},
    {"# 5 \"a.c\" 4\n", "error: invalid flag \"4\" in line directive\n", nullptr},
    {"# 5 \"a.c\" 1 2\n", "error: invalid flag \"2\" in line directive\n", nullptr},
    {"# 5 \"a.c\" x\n", "error: invalid flag \"x\" in line directive\n", nullptr},
    {"# x\n", "error: invalid preprocessing directive #x\n", nullptr},
    {"# 5x\n", "error: \"5x\" after # is not a positive integer\n", nullptr},
    {"# 5 x\n", "error: \"x\" is not a valid filename\n", nullptr},
    // Leaving a file that was never entered.
    {"# 5 \"a.c\" 2\n", "warning: file \"a.c\" linemarker ignored due to incorrect nesting\n",
     nullptr},
  };
  for (const auto &c : cases)
    {
      run r (c.text, c.setup);
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }

  // Flags 1, 3 and 4: a system header wrapped as C.
  run sys ("# 1 \"sys.h\" 1 3 4\nx\n");
  // The text ends while the reader is still inside sys.h, and that is not reported either.
  EXPECT_EQ (sys.diagnostics, "");
}

TEST (Directives, DiagnosticDirectives)
{
  run a ("#error this is  wrong\n#warning careful \"here\"\n#error\n");
  // The message is rebuilt from tokens: a run of blanks shrinks to one, and quotes are kept. With
  // no text the blank after the directive's name remains, so the last line has a trailing space.
  EXPECT_EQ (a.diagnostics, "error: #error this is wrong\n"
                            "warning: #warning careful \"here\"\n"
                            "error: #error \n");

  // #ident and #sccs go to the client.
  static std::vector<std::string> idents;
  // The list is static because the callback below can't capture, so it outlives the test body and
  // has to be emptied for a repeated run in the same process.
  idents.clear ();
  run b ("#ident \"v1\"\n#sccs \"v2\"\n#ident v3\n", [] (reader &r) {
    r.cb ()->ident = [] (cpp_reader *, location_t, const cpp_string *s) {
      // The string arrives with its quotes, and its length is passed explicitly instead of relying
      // on a terminator.
      idents.push_back (std::string ((const char *) s->text, s->len));
    };
  });
  // v3 is not a string literal, so it causes an error and does not reach the callback.
  EXPECT_EQ (idents, (std::vector<std::string>{"\"v1\"", "\"v2\""}));
  EXPECT_EQ (b.diagnostics, "error: invalid #ident directive\n");
}

TEST (Directives, Assertions)
{
  run a ("#assert machine(vax)\n#assert machine(vax)\n#unassert machine\n"
         "#assert\n#assert 3\n#assert m\n#assert m(\n#assert m()\n");
  // The deprecation warning comes before the directive's operands are checked, so even a malformed
  // #assert gives two messages. Asserting the same answer twice is a warning, not an error, and
  // #unassert without an answer is accepted.
  EXPECT_EQ (a.diagnostics,
             "warning: #assert is a deprecated QEL extension\n"
             "warning: #assert is a deprecated QEL extension\n"
             "warning: \"machine\" re-asserted\n"
             "warning: #unassert is a deprecated QEL extension\n"
             "warning: #assert is a deprecated QEL extension\n"
             "error: assertion without predicate\n"
             "warning: #assert is a deprecated QEL extension\n"
             "error: predicate must be an identifier\n"
             "warning: #assert is a deprecated QEL extension\n"
             "error: missing '(' after predicate\n"
             "warning: #assert is a deprecated QEL extension\n"
             "error: missing ')' to complete answer\n"
             "warning: #assert is a deprecated QEL extension\n"
             "error: predicate's answer is empty\n");

  // From strings, with the answers kept on the "#" node.
  reader r;
  // Silences the deprecation warnings, so the checks below see just the messages about the answers
  // themselves.
  r.opts ()->cpp_warn_deprecated = 0;
  scratch s;
  ASSERT_NE (cpp_read_main_file (r.get (), s.write ("m.c", "").c_str ()), nullptr);
  // The text before '=' is the predicate and the rest is the answer, here the two tokens x86 and
  // 64. The third call differs from this one in spacing alone and counts as the same answer.
  cpp_assert (r.get (), "cpu=x86 64");
  cpp_assert (r.get (), "cpu=arm");
  cpp_assert (r.get (), "cpu=x86  64");
  EXPECT_EQ (r.take (), "warning: \"cpu\" re-asserted\n");
  // Answers are stored under the predicate's name with a '#' in front, 4 characters here, which
  // keeps them apart from a macro called cpu.
  cpp_hashnode *node = cpp_lookup (r.get (), (const unsigned char *) "#cpu", 4);
  ASSERT_NE (node->value.answers, nullptr);
  EXPECT_EQ (node->type, NT_VOID);
  EXPECT_EQ (node->value.answers->count, 1u);  // "arm", newest first
  // The older answer follows in the list with its two tokens; the repeated assertion added no
  // third entry.
  EXPECT_EQ (node->value.answers->parm.next->count, 2u);
  // Naming an answer removes that one and leaves the list with x86 64 at its head. Without an
  // answer, as in the second call, the whole list goes.
  cpp_unassert (r.get (), "cpu=arm");
  EXPECT_EQ (node->value.answers->count, 2u);
  cpp_unassert (r.get (), "cpu");
  EXPECT_EQ (node->value.answers, nullptr);
  EXPECT_EQ (r.take (), "");
}

TEST (Directives, DirectivesFromStrings)
{
  reader r;
  scratch s;
  ASSERT_NE (cpp_read_main_file (r.get (), s.write ("m.c", "").c_str ()), nullptr);
  // A '#' at the start of the text is not a directive of its own.
  cpp_undef (r.get (), "#x");
  // The name is missing because '#' is not an identifier, and x is then left over, so one call
  // gives two messages.
  EXPECT_EQ (r.take (), "error: macro names must be identifiers\n"
                        "pedwarn: extra tokens at end of #undef directive\n");
  // 1x is a single number token, so unlike the case above nothing is left over and there is one
  // message.
  cpp_undef (r.get (), "1x");
  EXPECT_EQ (r.take (), "error: macro names must be identifiers\n");
  cpp_undef (r.get (), "defined");
  EXPECT_EQ (r.take (), "error: \"defined\" cannot be used as a macro name\n");
  cpp_undef (r.get (), "__has_include__");
  EXPECT_EQ (r.take (), "error: \"__has_include__\" cannot be used as a macro name\n");
  // x is taken as the name and y is the surplus. That x was never defined is not worth a message.
  cpp_undef (r.get (), "x y");
  EXPECT_EQ (r.take (), "pedwarn: extra tokens at end of #undef directive\n");
}

TEST (Directives, UndefOfBuiltins)
{
  run a ("#undef __LINE__\n#undef __TIME__\n#undef not_a_macro\n");
  // Undefining a name that is not a macro is silent, so the third line of the source adds nothing.
  EXPECT_EQ (a.diagnostics, "warning: undefining \"__LINE__\"\n"
                            "warning: undefining \"__TIME__\"\n");
  run b ("#undef __LINE__\n#undef __TIME__\n",
         [] (reader &r) { r.opts ()->warn_builtin_macro_redefined = 0; });
  // The option covers __TIME__ but not __LINE__, whose warning can't be turned off this way.
  EXPECT_EQ (b.diagnostics, "warning: undefining \"__LINE__\"\n");
}

TEST (Directives, DeprecationAndTraditionalWarnings)
{
  {
    // The main file is told by the line maps' include depth.
    reader r;
    scratch s;
    ASSERT_NE (cpp_read_main_file (r.get (), s.write ("m.c", "").c_str ()), nullptr);
    // The main file counts as depth 1. GTEST_SKIP returns from the whole test body, so the runs
    // further down are skipped along with this check.
    if (r.get ()->line_table->depth != 1)
      GTEST_SKIP () << "line maps without include depth";
  }
  // The missing header is recorded as fatal, but with dependency output selected the reader goes
  // on to the next line. No include chain is set, so the bracketed name in #include_next has no
  // directory to be searched in.
  run a ("#import \"x.h\"\n#include_next <y.h>\n", [] (reader &r) {
    r.opts ()->deps.style = DEPS_USER;  // missing headers only warn
    r.opts ()->cpp_pedantic = 1;
  });
  // Under -pedantic an extension is named as one, #import too.
  EXPECT_EQ (a.diagnostics, "pedwarn: #import is a QEL extension\n"
                            "fatal: x.h: No such file or directory\n"
                            "pedwarn: #include_next is a QEL extension\n"
                            "warning: #include_next in primary source file\n"
                            "error: no include path in which to search for y.h\n");

  // Without it only the deprecated ones draw a warning.
  run a2 ("#import \"x.h\"\n#include_next <y.h>\n#assert p(a)\n#ident \"i\"\n",
          [] (reader &r) {
            r.opts ()->deps.style = DEPS_USER;
          });
  // #include_next and #ident are extensions but not deprecated, so without -pedantic neither gets
  // an extension message; the warning about the primary source file does not depend on that
  // option.
  EXPECT_EQ (a2.diagnostics, "warning: #import is a deprecated QEL extension\n"
                             "fatal: x.h: No such file or directory\n"
                             "warning: #include_next in primary source file\n"
                             "error: no include path in which to search for y.h\n"
                             "warning: #assert is a deprecated QEL extension\n");

  run b ("#include_next <y.h>\n", [] (reader &r) {
    r.opts ()->objc = 1;
    r.opts ()->cpp_pedantic = 1;
  });
  // Objective-C changes the status of #import alone; #include_next is still reported as an
  // extension.
  EXPECT_EQ (b.diagnostics, "pedwarn: #include_next is a QEL extension\n"
                            "warning: #include_next in primary source file\n"
                            "error: no include path in which to search for y.h\n");

  // In Objective-C #import is part of the language: neither message.
  run b2 ("#import \"x.h\"\n", [] (reader &r) {
    r.opts ()->objc = 1;
    r.opts ()->cpp_pedantic = 1;
    r.opts ()->deps.style = DEPS_USER;
  });
  EXPECT_EQ (b2.diagnostics, "fatal: x.h: No such file or directory\n");

  run c (" #define X\n#elif\n#pragma x\n", [] (reader &r) {
    r.opts ()->cpp_warn_traditional = 1;
  });
  EXPECT_EQ (c.diagnostics, "warning: traditional C ignores #define with the # indented\n"
                            "warning: suggest not using #elif in traditional C\n"
                            "error: #elif without #if\n"
                            "warning: suggest hiding #pragma from traditional C with an "
                            "indented #\n");
}

TEST (Directives, IncludeOperands)
{
  // Names are checked for form before a file is looked for, so an empty name, a raw string and a
  // plain identifier fail without a search. The row with a.h finds its header and complains about
  // nothing but the surplus token.
  struct
  {
    const char *text, *diagnostics;
  } cases[] = {
    {"#include \"\"\n", "error: empty filename in #include\n"},
    {"#include <>\n", "error: empty filename in #include\n"},
    {"#include R\"(x.h)\"\n", "error: #include expects \"FILENAME\" or <FILENAME>\n"},
    {"#include\n", "error: #include expects \"FILENAME\" or <FILENAME>\n"},
    {"#include x\n", "error: #include expects \"FILENAME\" or <FILENAME>\n"},
    {"#include <a.h> extra\n", "pedwarn: extra tokens at end of #include directive\n"},
    {"#import\n", "warning: #import is a deprecated QEL extension\n"
                  "error: #import expects \"FILENAME\" or <FILENAME>\n"},
  };
  for (const auto &c : cases)
    {
      run r (c.text, [] (reader &rd) {
        // The directory record and its name are static because the reader keeps using them after
        // this callback has returned. Being static they are also shared by the rows, so both
        // pointers are set again for each one.
        static cpp_dir b1;
        static std::string name = fixtures + "/b1";
        b1.name = &name[0];
        b1.next = nullptr;
        // The same directory starts the quote chain and the bracket chain, so both forms of
        // #include can be searched for.
        cpp_set_include_chains (rd.get (), &b1, &b1, false);
      });
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }
}

} // namespace

namespace {

TEST (Directives, HeaderThatIncludesItself)
{
  scratch s;
  // The header has no guard and includes itself after its one token, so each level adds one x
  // before going deeper. The quoted name is found in the including file's own directory, without
  // an include chain.
  s.write ("self.h", "x\n#include \"self.h\"\n");
  reader r;
  std::string out = tokens_of (r, s.write ("m.c", "#include \"self.h\"\nend\n"));
  // 200 files deep: the main file and 199 copies of the header.
  std::string expected;
  for (int i = 0; i < 199; i++)
    expected += "x ";
  // The include that would open file 201 is refused. The open copies then end one after another
  // without adding tokens, and the main file continues with its own last line.
  EXPECT_EQ (out, expected + "end");
  // There is a single message, because a copy holds one #include and just the innermost one fails.
  EXPECT_EQ (r.take (), "error: #include nested too deeply\n");
}

} // namespace
