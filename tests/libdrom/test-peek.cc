// Peeking ahead (cpp_peek_token) consumes and repeats nothing: whatever
// peeks a client makes between its reads, or its macro_to_expand
// call-back makes, the reads hand out the same tokens in the same order
// as without them, every directive and pragma runs once, and at the end
// of the input every read and peek gives the end of file.

#include "expansion-harness.h"
#include "reader-fixture.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

using drom_fixture::reader;
using drom_fixture::scratch;

// ---- A reading of a file with peeks at chosen depths before each read.

// How a source is read: the main file's text, other files beside it, the
// dialect, macros defined before the file, and for a conditional macro
// what its call-back does.
struct source
{
  const char *name;
  std::string text;
  std::vector<std::pair<const char *, const char *>> files = {};
  enum c_lang lang = CLK_YOTC17;
  std::vector<const char *> defines = {};
  // The macro marked conditional, or null; its call-back peeks
  // COND_PEEK tokens ahead and lets it expand when COND_EXPANDS.
  const char *conditional = nullptr;
  int cond_peek = 0;
  bool cond_expands = false;
};

// The depths to peek at before the read numbered N (from 0).
using plan = std::function<std::vector<int> (int)>;

// What a reading saw: the tokens handed out, the directives and pragmas
// that ran (the client's call-backs, in order), and the diagnostics.
struct reading
{
  std::vector<std::string> tokens;
  std::vector<std::string> events;
  std::vector<std::string> diagnostics;
};

reading *current;
const source *current_source;

std::string
describe (cpp_reader *pfile, const cpp_token *t)
{
  return expansion_harness::describe_token (pfile, t);
}

void
on_ident (cpp_reader *, location_t, const cpp_string *str)
{
  current->events.push_back ("ident " + std::string ((const char *) str->text,
                                                     str->len));
}

void
on_def_pragma (cpp_reader *, location_t)
{
  current->events.push_back ("def_pragma");
}

void
on_define (cpp_reader *, location_t, cpp_hashnode *node)
{
  current->events.push_back (std::string ("define ")
                             + (const char *) NODE_NAME (node));
}

void
on_undef (cpp_reader *, location_t, cpp_hashnode *node)
{
  current->events.push_back (std::string ("undef ")
                             + (const char *) NODE_NAME (node));
}

void
on_include (cpp_reader *, location_t, const unsigned char *dir,
            const char *name, int, const cpp_token **)
{
  current->events.push_back (std::string ((const char *) dir) + " " + name);
}

void
on_file_change (cpp_reader *, const line_map_ordinary *map)
{
  if (!map)
    {
      current->events.push_back ("file end");
      return;
    }
  std::string name = ORDINARY_MAP_FILE_NAME (map);
  current->events.push_back ("file " + name.substr (name.rfind ('/') + 1));
}

cpp_hashnode *
on_macro_to_expand (cpp_reader *pfile, const cpp_token *token)
{
  current->events.push_back ("decide");
  if (current_source->cond_peek > 0)
    cpp_peek_token (pfile, current_source->cond_peek);
  return current_source->cond_expands ? token->val.node.node : nullptr;
}

// Reads SRC to its end, peeking before each read as P says, and two
// reads (with their peeks) beyond the end.
reading
read_source (const source &src, const plan &p)
{
  reading out;
  current = &out;
  current_source = &src;
  scratch s;
  for (const auto &f : src.files)
    s.write (f.first, f.second);
  std::string main = s.write ("main.c", src.text);

  reader r (src.lang);
  cpp_callbacks *cb = r.cb ();
  cb->ident = on_ident;
  cb->def_pragma = on_def_pragma;
  cb->define = on_define;
  cb->undef = on_undef;
  cb->include = on_include;
  cb->file_change = on_file_change;
  cb->macro_to_expand = on_macro_to_expand;
  // Deferred pragmas: "omp" keeps its operands unexpanded, "ompx"
  // expands them.
  cpp_register_deferred_pragma (r.get (), NULL, "omp", 7, false, false);
  cpp_register_deferred_pragma (r.get (), NULL, "ompx", 8, true, false);
  cpp_post_options (r.get ());
  cpp_init_builtins (r.get (), 1);
  for (const char *d : src.defines)
    cpp_define (r.get (), d);
  if (src.conditional)
    cpp_lookup (r.get (), (const unsigned char *) src.conditional,
                strlen (src.conditional))->flags |= HNF_CONDITIONAL;
  out.events.clear ();

  if (!cpp_read_main_file (r.get (), main.c_str ()))
    {
      out.tokens.push_back ("(not read)");
      return out;
    }
  int beyond = 0;
  for (int n = 0; n < 1000 && beyond < 3; n++)
    {
      for (int depth : p (n))
        cpp_peek_token (r.get (), depth);
      const cpp_token *t = cpp_get_token (r.get ());
      out.tokens.push_back (describe (r.get (), t));
      if (t->type == CPP_EOF)
        beyond++;
    }
  cpp_finish (r.get (), NULL);
  out.diagnostics = r.diagnostics;
  std::sort (out.diagnostics.begin (), out.diagnostics.end ());
  current = nullptr;
  return out;
}

std::string
joined (const std::vector<std::string> &v)
{
  std::string s;
  for (const auto &e : v)
    s += (s.empty () ? "" : " ") + e;
  return s;
}

std::vector<std::string>
sorted (std::vector<std::string> v)
{
  std::sort (v.begin (), v.end ());
  return v;
}

// The tokens handed out, without padding and flags, up to the first end
// of file.
std::string
plain_tokens (const reading &rd)
{
  std::string s;
  for (const auto &t : rd.tokens)
    {
      if (t == "<eof>")
        break;
      if (t.compare (0, 4, "<pad") == 0)
        continue;
      s += (s.empty () ? "" : " ") + t.substr (0, t.find ('/'));
    }
  return s;
}

// Plans: no peek; one depth before every read; changing depths; one far
// peek at the start; a growing series of peeks at the start.
const std::vector<std::pair<std::string, plan>> &
plans ()
{
  static const std::vector<std::pair<std::string, plan>> all = [] {
    std::vector<std::pair<std::string, plan>> v;
    for (int d : { 0, 1, 2, 3, 5, 8, 40 })
      v.push_back ({ "depth " + std::to_string (d),
                     [d] (int) { return std::vector<int>{ d }; } });
    v.push_back ({ "changing depths", [] (int n) {
                     return std::vector<int>{ n % 4, (n * 3) % 7, 0 };
                   } });
    v.push_back ({ "far at the start", [] (int n) {
                     return n == 0 ? std::vector<int>{ 100 } : std::vector<int>{};
                   } });
    v.push_back ({ "growing at the start", [] (int n) {
                     std::vector<int> d;
                     if (n == 0)
                       for (int i = 0; i < 30; i++)
                         d.push_back (i);
                     return d;
                   } });
    v.push_back ({ "every other read", [] (int n) {
                     return n % 2 ? std::vector<int>{ 2 } : std::vector<int>{};
                   } });
    return v;
  }();
  return all;
}

using drom_fixture::names;

// The sources: directives that change no macro used across them,
// _Pragma, deferred pragmas, macros of every kind, unterminated
// arguments and the end of the file, conditional macros whose call-back
// peeks.
const std::vector<source> &
sources ()
{
  static const std::vector<source> all = {
    { "#define between lines", "a b\n#define Q 1\nc d\n" },
    { "#pragma between lines", "a b\n#pragma foo\nc d\n" },
    { "null directive", "a b\n#\nc d\n" },
    { "#if 0 block", "a b\n#if 0\nx y\n#endif\nc d\n" },
    { "#if 1 and #else", "a\n#if 1\nb\n#else\nx\n#endif\nc\n" },
    { "#if on a macro", "#define M 1\na\n#if M\nb\n#elif 1\nx\n#endif\nc\n" },
    { "directives in a row",
      "a\n#ident \"v\"\n#pragma foo bar\n#line 20\nb\n#if 0\n#error no\n"
      "#endif\n# 30 \"main.c\"\nc\n#\n#\nd\n" },
    { "#error and #warning", "a\n#warning w\nb\n#error e\nc\n" },
    { "#include", "a\n#include \"h.h\"\nb\n",
      { { "h.h", "h1 h2\n#pragma once\nh3\n#if 0\nh4\n#endif\n" } } },
    { "#include at the start and end", "#include \"h.h\"\n#include \"h.h\"\n",
      { { "h.h", "h1\n" } } },
    { "_Pragma", "a _Pragma(\"foo\") y z\nw\n" },
    { "_Pragma on its own line", "a\n_Pragma(\"foo\")\n_Pragma(\"bar\") b\n" },
    { "_Pragma in a macro", "#define P _Pragma(\"foo\") p\na P q\nP\n" },
    { "_Pragma in arguments that are not expanded first",
      "#define A(x, y) x ## y\nA( _Pragma(\"bar\") p, q) end\n" },
    { "_Pragma in a macro argument",
      "#define A(...) __VA_ARGS__\nA( x _Pragma(\"bar\") y )\nend\n" },
    { "deferred _Pragma in a macro argument",
      "#define A(...) __VA_ARGS__\nA( x _Pragma(\"omp bar\") y )\nend\n" },
    { "_Pragma without its string", "a _Pragma b _Pragma(\nc) d\n" },
    { "deferred pragma", "#define M 1\na\n#pragma omp x M y\nb M\n" },
    { "deferred pragma with expansion",
      "#define M 1\na\n#pragma ompx x M y\nb M\n" },
    { "deferred pragmas in a row",
      "#define M 1\n#pragma omp M\n#pragma ompx M\n#pragma omp\nM\n" },
    { "deferred _Pragma", "#define M 1\na _Pragma(\"omp M\") b M\n" },
    { "deferred pragma in arguments",
      "#define M 1\n#define F(x) [x]\nF(1\n#pragma omp M\n2) M\n" },
    { "object-like macros", "#define O o1 o2\n#define E\na O b E O E\n" },
    { "function-like macros",
      "#define F(x,y) [x|y]\nF(1,2) F (a, (b,c)) F\n(3,4) end F\n" },
    { "function-like name before a directive",
      "#define F(x) [x]\nF\n#pragma foo\n(1)\nF\n#if 1\n(2)\n#endif\n"
      "F\n#\n(3) F\n#if 0\nz\n#endif\n(4)\n" },
    { "directives inside arguments",
      "#define F(x) [x]\nF(1\n#pragma foo\n2) F(\n#if 0\nz\n#endif\n3)\n" },
    { "variadic, paste and stringify",
      "#define V(a,...) a ## _x #a __VA_ARGS__\n"
      "#define W(a,...) f(a __VA_OPT__(,) __VA_ARGS__)\n"
      "V(p, q, r) V(s) W(1) W(1, 2)\n",
      {}, CLK_CXX2A },
    { "directives met while a macro expansion is open",
      "#define M 1\n#define F(x) [x x M]\nF(1)\n#if M\na\n#elif M\n#endif\n"
      "F(2) b\n#pragma omp M\nF(3)\n" },
    { "nested macros", "#define A B B\n#define B C\n#define C(x) x+x\nA (1) A\n" },
    { "self-reference", "#define s s t\n#define t s\ns t\n" },
    { "built-ins", "__LINE__ __COUNTER__\n__LINE__ __COUNTER__\n__INCLUDE_LEVEL__\n" },
    { "function-like name at the end", "#define F(x) [x]\na F" },
    { "function-like name at the end of a line",
      "#define F(x) [x]\na F\n" },
    { "function-like name, padding and the end", "#define F(x) [x]\n#define E\na F E\n" },
    { "unterminated arguments", "#define F(x) [x]\na F(1, 2\n" },
    { "unterminated arguments over lines", "#define F(x,y) [x]\nF(1,\n2\n" },
    { "unterminated nested arguments",
      "#define F(x) [x]\n#define G(x) F(x\nG(1) a\n" },
    { "only directives", "#define Q\n#if 0\n#endif\n" },
    { "empty file", "" },
    { "assembler lines that are not directives",
      "a\n# foo bar\nb\n#1\n# define X\n", {}, CLK_ASM },
    // Tokens read ahead from the end of one run of token slots into the
    // next.
    { "a line that fills a run", names (249) + "x\n#if 1\ny\n#endif\nz\n" },
    { "a directive after a full run", names (250) + "\n#pragma foo\nz\n" },
    { "a conditional macro that ends a run, expanded",
      names (249) + "D x\n#pragma foo\ny\n" + names (251) + "D\n",
      {}, CLK_YOTC17, { "D=[d]" }, "D", 2, true },
    { "a conditional macro that ends a run, kept",
      names (249) + "D x\n#pragma foo\ny\n" + names (499) + "D z\n",
      {}, CLK_YOTC17, { "D=[d]" }, "D", 1, false },
    // Conditional macros whose call-back peeks too.
    { "conditional object-like macro, kept", "x D y\n#pragma foo\nz D\n",
      {}, CLK_YOTC17, { "D=[d]" }, "D", 2, false },
    { "conditional object-like macro, expanded", "x D y\n#pragma foo\nz D\n",
      {}, CLK_YOTC17, { "D=[d]" }, "D", 3, true },
    { "conditional function-like macro before a directive",
      "D\n#if 1\n(1)\n#endif\nD(2) D",
      {}, CLK_YOTC17, { "D(x)=[x]" }, "D", 4, true },
    { "empty conditional macro before a function-like name",
      "D f", {}, CLK_YOTC17, { "D=", "f()=" }, "D", 1, false },
    { "empty conditional macro, peeking far",
      "D f\n", {}, CLK_YOTC17, { "D=", "f()=" }, "D", 3, false },
    { "conditional function-like macro at the end",
      "a F", {}, CLK_YOTC17, { "F(x)=[x]" }, "F", 0, true },
    { "conditional function-like macro, unterminated",
      "a F(1, 2\n", {}, CLK_YOTC17, { "F(x)=[x]" }, "F", 2, true },
  };
  return all;
}

TEST (Peek, ReadingsWithAndWithoutPeeksAgree)
{
  for (const source &src : sources ())
    {
      reading plain = read_source (src, [] (int) { return std::vector<int>{}; });
      for (const auto &p : plans ())
        {
          reading peeked = read_source (src, p.second);
          EXPECT_EQ (joined (peeked.tokens), joined (plain.tokens))
            << src.name << ", " << p.first;
          EXPECT_EQ (joined (peeked.diagnostics), joined (plain.diagnostics))
            << src.name << ", " << p.first;
          // Each directive and pragma runs once.  A peek runs the
          // directives that it reads past earlier than the reads would,
          // while _Pragma still runs when it is read: what ran is
          // compared, not when.
          EXPECT_EQ (joined (sorted (peeked.events)),
                     joined (sorted (plain.events)))
            << src.name << ", " << p.first;
        }
    }
}

// ---- The faults' own forms, with what they must hand out.

TEST (Peek, PastADirectiveLine)
{
  // After `a', a peek 1 ahead gives `c'; the reads go on with `b c d'.
  for (const char *line : { "#define Q 1", "#pragma foo", "#",
                            "#if 0\nx\n#endif" })
    {
      std::string text = std::string ("a b\n") + line + "\nc d\n";
      scratch s;
      reader r;
      cpp_post_options (r.get ());
      cpp_init_builtins (r.get (), 1);
      ASSERT_TRUE (cpp_read_main_file (r.get (),
                                       s.write ("main.c", text).c_str ()));
      EXPECT_TRUE (cpp_ideq (cpp_get_token (r.get ()), "a")) << line;
      EXPECT_TRUE (cpp_ideq (cpp_peek_token (r.get (), 1), "c")) << line;
      std::string rest;
      for (const cpp_token *t = cpp_get_token (r.get ()); t->type != CPP_EOF;
           t = cpp_get_token (r.get ()))
        rest += (const char *) cpp_token_as_text (r.get (), t) + std::string (" ");
      EXPECT_EQ (rest, "b c d ") << line;
      cpp_finish (r.get (), NULL);
      EXPECT_EQ (r.take (), "") << line;
    }
}

TEST (Peek, PastAPragmaOperator)
{
  // After `a', a peek 5 ahead gives `z'; the reads go on with `y z w'.
  scratch s;
  reader r;
  cpp_post_options (r.get ());
  cpp_init_builtins (r.get (), 1);
  ASSERT_TRUE (cpp_read_main_file (
      r.get (), s.write ("main.c", "a _Pragma(\"foo\") y z\nw\n").c_str ()));
  EXPECT_TRUE (cpp_ideq (cpp_get_token (r.get ()), "a"));
  EXPECT_TRUE (cpp_ideq (cpp_peek_token (r.get (), 5), "z"));
  std::string rest;
  for (const cpp_token *t = cpp_get_token (r.get ()); t->type != CPP_EOF;
       t = cpp_get_token (r.get ()))
    if (t->type != CPP_PADDING)
      rest += (const char *) cpp_token_as_text (r.get (), t) + std::string (" ");
  EXPECT_EQ (rest, "y z w ");
  cpp_finish (r.get (), NULL);
  EXPECT_EQ (r.take (), "");
}

TEST (Peek, ConditionalMacroCallBackAtTheEndOfTheFile)
{
  struct
  {
    source src;
    const char *tokens;
  } cases[] = {
    // An empty conditional macro whose call-back peeks and declines it,
    // then an empty function-like macro's name at the end.
    { { "", "D f", {}, CLK_YOTC17, { "D=", "f()=" }, "D", 1, false }, "D f" },
    { { "", "D f", {}, CLK_YOTC17, { "D=", "f()=" }, "D", 2, false }, "D f" },
    { { "", "D f\n", {}, CLK_YOTC17, { "D=", "f()=" }, "D", 5, false }, "D f" },
    // A conditional function-like macro that its call-back lets expand,
    // without arguments at the end.
    { { "", "a F", {}, CLK_YOTC17, { "F(x)=[x]" }, "F", 0, true }, "a F" },
    { { "", "a F\n", {}, CLK_YOTC17, { "F(x)=[x]" }, "F", 1, true }, "a F" },
  };
  for (const auto &c : cases)
    {
      reading rd = read_source (c.src, [] (int) { return std::vector<int>{}; });
      EXPECT_EQ (plain_tokens (rd), c.tokens) << c.src.text;
      // The end of the file, and again at each read after it.
      ASSERT_GE (rd.tokens.size (), 3u);
      EXPECT_EQ (joined (std::vector<std::string> (rd.tokens.end () - 3,
                                                   rd.tokens.end ())),
                 "<eof> <eof> <eof>")
        << c.src.text;
    }
}

TEST (Peek, UnterminatedArgumentsAfterAPeek)
{
  // The arguments run to the end of the file after the peek read it;
  // the error is given once and the end of the file follows.
  source src = { "", "a F(1, 2\n", {}, CLK_YOTC17, { "F(x)=[x]" } };
  reading rd = read_source (src, [] (int n) {
    return n == 1 ? std::vector<int>{ 10 } : std::vector<int>{};
  });
  EXPECT_EQ (plain_tokens (rd), "a F");
  EXPECT_EQ (joined (rd.diagnostics),
             "error: unterminated argument list invoking macro \"F\"");
}

TEST (Peek, AtAndPastTheEnd)
{
  // Peeks at the end, past it and after it was read give the end of
  // file, and so does every read after it.
  scratch s;
  reader r;
  cpp_post_options (r.get ());
  cpp_init_builtins (r.get (), 1);
  ASSERT_TRUE (cpp_read_main_file (r.get (),
                                   s.write ("main.c", "a\n#if 1\n#endif\n").c_str ()));
  EXPECT_EQ (cpp_peek_token (r.get (), 1)->type, CPP_EOF);
  EXPECT_EQ (cpp_peek_token (r.get (), 7)->type, CPP_EOF);
  EXPECT_TRUE (cpp_ideq (cpp_get_token (r.get ()), "a"));
  EXPECT_EQ (cpp_peek_token (r.get (), 0)->type, CPP_EOF);
  EXPECT_EQ (cpp_get_token (r.get ())->type, CPP_EOF);
  for (int i = 0; i < 3; i++)
    {
      EXPECT_EQ (cpp_peek_token (r.get (), i)->type, CPP_EOF);
      EXPECT_EQ (cpp_get_token (r.get ())->type, CPP_EOF);
    }
  cpp_finish (r.get (), NULL);
  EXPECT_EQ (r.take (), "");
}

TEST (Peek, DirectivesThatAPeekRanApplyFromThere)
{
  // The peek runs `#undef X' before X is read, as its definition says:
  // the reads hand out `X b', and so they do at each depth that reaches
  // past the directive.
  for (int depth : { 1, 2, 5 })
    {
      source src = { "", "#define X 1\na X\n#undef X\nb\n" };
      reading rd = read_source (src, [depth] (int n) {
        return n == 1 ? std::vector<int>{ depth } : std::vector<int>{};
      });
      EXPECT_EQ (plain_tokens (rd), "a X b") << depth;
      EXPECT_EQ (joined (rd.events), "file main.c define X undef X file end") << depth;
    }
  // Without the peek, X is still a macro when it is read.
  source src = { "", "#define X 1\na X\n#undef X\nb\n" };
  EXPECT_EQ (plain_tokens (read_source (src, [] (int) {
               return std::vector<int>{};
             })),
             "a 1 b");
}

} // namespace
