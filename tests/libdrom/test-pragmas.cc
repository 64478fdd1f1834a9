// Pragmas: the registry with namespaces, deferred pragmas and the
// client's pass-through, the built-in pragmas, _Pragma's string operand
// and push_macro / pop_macro.

#include "reader-fixture.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <map>
#include <string>
#include <vector>

namespace {

using drom_fixture::reader;
using drom_fixture::run;
using drom_fixture::scratch;
using drom_fixture::tokens_of;

std::vector<std::string> calls;

void
handler_a (cpp_reader *)
{
  calls.push_back ("a");
}

void
handler_b (cpp_reader *)
{
  calls.push_back ("b");
}

TEST (Pragmas, Registry)
{
  reader r;
  cpp_register_pragma (r.get (), NULL, "mine", handler_a, false);
  EXPECT_EQ (r.take (), "");
  cpp_register_pragma (r.get (), NULL, "mine", handler_b, false);
  EXPECT_EQ (r.take (), "ice: #pragma mine is already registered\n");
  cpp_register_pragma (r.get (), "space", "one", handler_a, false);
  cpp_register_pragma (r.get (), "space", "one", handler_b, false);
  EXPECT_EQ (r.take (), "ice: #pragma space one is already registered\n");
  cpp_register_pragma (r.get (), "mine", "x", handler_a, false);
  EXPECT_EQ (r.take (), "ice: registering \"mine\" as both a pragma and a pragma namespace\n");
  cpp_register_pragma (r.get (), NULL, "space", handler_a, false);
  EXPECT_EQ (r.take (), "ice: registering \"space\" as both a pragma and a pragma namespace\n");
  cpp_register_pragma (r.get (), NULL, "null", NULL, false);
  EXPECT_EQ (r.take (), "ice: registering pragma with NULL handler\n");
  // The built-in namespace was made without name expansion.
  cpp_register_deferred_pragma (r.get (), "QEL", "ivdep", 7, false, true);
  EXPECT_EQ (r.take (),
             "ice: registering pragmas in namespace \"QEL\" with mismatched name expansion\n");
  cpp_register_deferred_pragma (r.get (), NULL, "omp", 7, false, true);
  EXPECT_EQ (r.take (), "ice: registering pragma \"omp\" with name expansion and no namespace\n");
  cpp_register_pragma (r.get (), NULL, "once", handler_a, false);
  EXPECT_EQ (r.take (), "ice: #pragma once is already registered\n");

  // The first registration stays in force.
  calls.clear ();
  scratch s;
  EXPECT_EQ (tokens_of (r, s.write ("m.c", "#pragma mine\n#pragma space one\nx\n")), "x");
  EXPECT_EQ (calls, (std::vector<std::string>{"a", "a"}));

  // Names survive a change of identifier table.
  char **saved = _cpp_save_pragma_names (r.get ());
  _cpp_restore_pragma_names (r.get (), saved);
}

TEST (Pragmas, UnknownPragmasGoToTheClient)
{
  static std::vector<std::string> seen;
  seen.clear ();
  run with ("#pragma unknown thing (1)\n#pragma QEL unknown\nx\n", [] (reader &r) {
    r.cb ()->def_pragma = [] (cpp_reader *pfile, location_t) {
      // The client reads the pragma again, from its name on.
      std::string text;
      for (const cpp_token *t = cpp_get_token (pfile); t->type != CPP_EOF;
           t = cpp_get_token (pfile))
        text += std::string ((const char *) cpp_token_as_text (pfile, t)) + " ";
      seen.push_back (text);
    };
  });
  EXPECT_EQ (seen, (std::vector<std::string>{"unknown thing ( 1 ) ", "QEL unknown "}));
  EXPECT_EQ (with.tokens, "x");
  EXPECT_EQ (with.diagnostics, "");

  // Without the call-back they are dropped silently.
  run without ("#pragma unknown thing\nx\n");
  EXPECT_EQ (without.tokens, "x");
  EXPECT_EQ (without.diagnostics, "");
}

TEST (Pragmas, DeferredPragmasReachTheClientAsTokens)
{
  run r ("#pragma omp parallel for\nx\n#pragma mark\n", [] (reader &rd) {
    cpp_register_deferred_pragma (rd.get (), "omp", "parallel", 3, false, false);
    cpp_register_deferred_pragma (rd.get (), NULL, "mark", 4, false, false);
  });
  EXPECT_EQ (r.tokens, "#pragma<3> for <eol> x #pragma<4> <eol>");
  EXPECT_EQ (r.diagnostics, "");
}

TEST (Pragmas, QelPragmas)
{
  struct
  {
    const char *text, *tokens, *diagnostics;
  } cases[] = {
    {"#pragma QEL warning \"look\"\n", "", "warning: look\n"},
    {"#pragma QEL error \"stop\"\n", "", "error: stop\n"},
    {"#pragma QEL error \"a\\tb\"\n", "", "error: a\tb\n"},
    {"#pragma QEL error\n", "", "error: invalid \"#pragma QEL error\" directive\n"},
    // The interpreted text counts its terminating zero: never empty.
    {"#pragma QEL warning \"\"\n", "", "warning: \n"},
    {"#pragma QEL warning L\"wide\"\n", "",
     "error: invalid \"#pragma QEL warning\" directive\n"},
    {"#pragma QEL warning x\n", "", "error: invalid \"#pragma QEL warning\" directive\n"},
    {"#pragma QEL poison p1 p2\nok\n", "ok", ""},
    {"#pragma QEL poison p1 \"s\" p2\n", "", "error: invalid #pragma QEL poison directive\n"},
    {"#pragma QEL poison p1\n#pragma QEL poison p1\np1\n", "p1",
     "error: attempt to use poisoned \"p1\"\n"},
    {"#pragma QEL dependency\n", "",
     "error: #pragma dependency expects \"FILENAME\" or <FILENAME>\n"},
    // The search reports the missing file as any search does.
    {"#pragma QEL dependency \"nowhere.h\"\n", "",
     "fatal: nowhere.h: No such file or directory\n"
     "warning: cannot find source file nowhere.h\n"},
  };
  for (const auto &c : cases)
    {
      run r (c.text);
      EXPECT_EQ (r.tokens, c.tokens) << c.text;
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }
}

TEST (Pragmas, DependencyOnANewerFile)
{
  scratch s;
  std::string main_c = s.write ("m.c", "#pragma QEL dependency \"newer.h\" rebuild it\n"
                                       "#pragma QEL dependency \"older.h\"\n");
  std::string newer = s.write ("newer.h", "");
  std::string older = s.write ("older.h", "");
  struct timeval then[2] = {{1000000, 0}, {1000000, 0}};
  struct timeval later[2] = {{2000000, 0}, {2000000, 0}};
  utimes (main_c.c_str (), then);
  utimes (older.c_str (), then);
  utimes (newer.c_str (), later);
  reader r;
  EXPECT_EQ (tokens_of (r, main_c), "");
  EXPECT_EQ (r.take (), "warning: current file is older than newer.h\n"
                        "warning: rebuild it\n");
}

TEST (Pragmas, OnceInTheMainFileWarns)
{
  scratch s;
  reader r;
  ASSERT_NE (cpp_read_main_file (r.get (), s.write ("m.c", "").c_str ()), nullptr);
  if (r.get ()->line_table->depth != 1)
    GTEST_SKIP () << "line maps without include depth";
  cpp_finish (r.get (), NULL);
  run a ("#pragma once\n#pragma once x\n#pragma QEL system_header\n");
  EXPECT_EQ (a.diagnostics, "warning: #pragma once in main file\n"
                            "warning: #pragma once in main file\n"
                            "pedwarn: extra tokens at end of #pragma directive\n"
                            "warning: #pragma system_header ignored outside include file\n");
}

TEST (Pragmas, OnceAndGuardsInHeaders)
{
  scratch s;
  s.write ("once.h", "#pragma once\nonce\n");
  s.write ("guarded.h", "/* comment */\n#ifndef G_H\n#define G_H\nguarded\n#endif\n\n");
  s.write ("guarded-not.h", "#ifndef N_H\n#define N_H\n#endif\ntrailing\n");
  s.write ("guarded-else.h", "#ifndef E_H\n#else\n#endif\n");
  s.write ("guarded-if.h", "#if !defined E_H\n#endif\n");
  std::string main_c = s.write ("m.c", "#include \"once.h\"\n#include \"once.h\"\n"
                                       "#include \"guarded.h\"\n#include \"guarded-not.h\"\n"
                                       "#include \"guarded-else.h\"\n");
  reader r;
  EXPECT_EQ (tokens_of (r, main_c), "once guarded trailing");
  EXPECT_EQ (r.take (), "");

  std::map<std::string, std::string> guards;
  for (_cpp_file *f = r.get ()->all_files; f; f = f->next_file)
    guards[lbasename (f->name)] = f->cmacro ? (const char *) NODE_NAME (f->cmacro) : "-";
  EXPECT_EQ (guards["guarded.h"], "G_H");
  EXPECT_EQ (guards["guarded-not.h"], "-");
  EXPECT_EQ (guards["guarded-else.h"], "-");
  EXPECT_EQ (guards["once.h"], "-");
}

TEST (Pragmas, PragmaOperandStrings)
{
  // The operand of push_macro and pop_macro: any encoding prefix is
  // dropped, a raw string is taken as it stands.
  struct
  {
    const char *text, *diagnostics;
  } cases[] = {
    {"#pragma push_macro(\"X\")\n#pragma pop_macro(\"X\")\n", ""},
    {"#pragma push_macro(L\"X\")\n", ""},
    {"#pragma push_macro(u8\"X\")\n", ""},
    {"#pragma push_macro(u\"X\")\n#pragma pop_macro(U\"X\")\n", ""},
    {"#pragma push_macro(R\"d(X)d\")\n", ""},
    {"#pragma push_macro\n", "error: invalid #pragma push_macro directive\n"},
    // The rest of the line is checked after the error.
    {"#pragma push_macro(X)\n", "error: invalid #pragma push_macro directive\n"
                                "pedwarn: extra tokens at end of #pragma directive\n"},
    {"#pragma push_macro(\"X\"\n", "error: invalid #pragma push_macro directive\n"},
    {"#pragma pop_macro(\"X\" 1)\n", "error: invalid #pragma pop_macro directive\n"
                                     "pedwarn: extra tokens at end of #pragma directive\n"},
    {"#pragma push_macro(\"X\") extra\n",
     "pedwarn: extra tokens at end of #pragma directive\n"},
    // Popping what was never pushed does nothing.
    {"#pragma pop_macro(\"never\")\n", ""},
  };
  for (const auto &c : cases)
    {
      run r (c.text);
      EXPECT_EQ (r.diagnostics, c.diagnostics) << c.text;
    }

  // What push_macro saved is found by the name without its prefix.
  reader r;
  cpp_init_builtins (r.get (), 1);
  scratch s;
  EXPECT_EQ (tokens_of (r, s.write ("m.c", "#pragma push_macro(u8\"__LINE__\")\n"
                                           "#pragma push_macro(R\"x(a\\\"b)x\")\n")),
             "");
  ASSERT_NE (r.get ()->pushed_macros, nullptr);
  EXPECT_STREQ (r.get ()->pushed_macros->name, "a\\\"b");
  ASSERT_NE (r.get ()->pushed_macros->next, nullptr);
  EXPECT_STREQ (r.get ()->pushed_macros->next->name, "__LINE__");
  EXPECT_TRUE (r.get ()->pushed_macros->next->is_builtin);
  EXPECT_TRUE (r.get ()->pushed_macros->is_undef);
}

TEST (Pragmas, PushAndPopOfBuiltinsAndUndefinedNames)
{
  reader r;
  scratch s;
  cpp_hashnode *line = cpp_lookup (r.get (), (const unsigned char *) "__LINE__", 8);
  cpp_init_builtins (r.get (), 1);
  ASSERT_EQ (line->type, NT_BUILTIN_MACRO);
  EXPECT_EQ (tokens_of (r, s.write ("m.c", "#pragma push_macro(\"__LINE__\")\n"
                                           "#undef __LINE__\n"
                                           "#pragma pop_macro(\"__LINE__\")\n"
                                           "#pragma push_macro(\"U\")\n"
                                           "#pragma pop_macro(\"U\")\n")),
             "");
  EXPECT_EQ (r.take (), "warning: undefining \"__LINE__\"\n");
  EXPECT_EQ (line->type, NT_BUILTIN_MACRO);
  EXPECT_EQ (r.get ()->pushed_macros, nullptr);
  cpp_hashnode *u = cpp_lookup (r.get (), (const unsigned char *) "U", 1);
  EXPECT_EQ (u->type, NT_VOID);
}

} // namespace

namespace {

TEST (Pragmas, PushedDefinitionsComeBackWhole)
{
  // Stringizing, pasting (also "## ##"), __VA_OPT__ and a kept block
  // comment that spans lines all survive the saved text: the macros
  // expand after the pop as they did before the push.
  reader r (CLK_YOTCXX2A);
  r.opts ()->discard_comments = 0;
  r.opts ()->discard_comments_in_macro_exp = 0;
  cpp_post_options (r.get ());
  cpp_init_builtins (r.get (), 1);
  scratch s;
  std::string out = tokens_of (
    r, s.write ("m.c", "#define F(a, ...) #a __VA_OPT__(x) a ## ## b\n"
                       "#define H p /* one\n two */ q\n"
                       "F(1, 2) H |\n"
                       "#pragma push_macro(\"F\")\n#pragma push_macro(u8\"H\")\n"
                       "#undef F\n#undef H\n#define H other\n"
                       "#pragma pop_macro(\"F\")\n#pragma pop_macro(L\"H\")\n"
                       "F(1, 2) H\n"));
  size_t bar = out.find (" | ");
  ASSERT_NE (bar, std::string::npos) << out;
  // The saved text keeps a comment on one line: its line break comes
  // back as a space.
  std::string before = out.substr (0, bar);
  for (char &c : before)
    if (c == '\n')
      c = ' ';
  EXPECT_EQ (before, out.substr (bar + 3));
  EXPECT_EQ (out.substr (0, 11), "\"1\" x 1b p ");
  EXPECT_EQ (r.take (), "");
  EXPECT_EQ (r.get ()->pushed_macros, nullptr);
}

// _Pragma inside the argument of a macro runs while the argument is
// expanded in advance; the tokens that stand for it are read again when
// the expansion is copied into the macro's replacement, after the
// context that delivered them has gone.  Repeated runs, since a token
// left in released memory shows only when that memory is reused.
TEST (Pragmas, PragmaOperatorInAMacroArgument)
{
  struct
  {
    const char *name;
    const char *text;
    bool deferred;
    const char *tokens;
  } cases[] = {
    // A pragma that runs at once leaves only padding between x and y.
    {"at once", "#define A(...) __VA_ARGS__\nA( x _Pragma(\"bar\") y )\nend\n",
     false, "x y end"},
    {"at once, twice",
     "#define A(...) __VA_ARGS__\n#define B(a, b) a b\n"
     "B(A( x _Pragma(\"bar\") y ), _Pragma(\"baz\") z)\nend\n",
     false, "x y z end"},
    // A deferred pragma is handed out as its tokens, in place.
    {"deferred", "#define A(...) __VA_ARGS__\nA( x _Pragma(\"omp parallel for\") y )\nend\n",
     true, "x #pragma<3> for <eol> y end"},
    {"deferred, nested",
     "#define A(...) __VA_ARGS__\n#define B(a) [a]\n"
     "B(A( x _Pragma(\"omp parallel for\") y ))\nend\n",
     true, "[ x #pragma<3> for <eol> y ] end"},
  };
  for (const auto &c : cases)
    for (int round = 0; round < 50; round++)
      {
        scratch s;
        reader r;
        if (c.deferred)
          cpp_register_deferred_pragma (r.get (), "omp", "parallel", 3, false, false);
        cpp_post_options (r.get ());
        cpp_init_builtins (r.get (), 1);
        ASSERT_NE (cpp_read_main_file (r.get (), s.write ("m.c", c.text).c_str ()),
                   nullptr);
        // Every token between two real ones that is not itself real is a
        // padding token.
        std::string tokens;
        for (;;)
          {
            const cpp_token *t = cpp_get_token (r.get ());
            if (t->type == CPP_EOF)
              break;
            if (t->type == CPP_PADDING)
              continue;
            if (!tokens.empty ())
              tokens += ' ';
            if (t->type == CPP_PRAGMA)
              tokens += "#pragma<" + std::to_string (t->val.pragma) + ">";
            else if (t->type == CPP_PRAGMA_EOL)
              tokens += "<eol>";
            else
              {
                ASSERT_TRUE (t->type == CPP_NAME || t->type == CPP_OPEN_SQUARE
                             || t->type == CPP_CLOSE_SQUARE)
                  << c.name << ": kind " << (int) t->type << " after " << tokens;
                tokens += (const char *) cpp_token_as_text (r.get (), t);
              }
          }
        cpp_finish (r.get (), NULL);
        ASSERT_EQ (tokens, c.tokens) << c.name << ", round " << round;
        EXPECT_EQ (r.take (), "") << c.name;
      }
}

} // namespace
