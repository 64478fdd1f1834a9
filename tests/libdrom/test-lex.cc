// The tokenizer over buffers pushed from strings: token kinds and
// spellings per dialect, literals, comments, line cleaning.

#include <gtest/gtest.h>

#include <ostream>

#include "drom-test-support.h"

using drom_test::reader;
using drom_test::diag_texts;

namespace {

struct lex_case
{
  c_lang lang;
  const char *text;
  const char *tokens;
};

std::ostream &
operator<< (std::ostream &os, const lex_case &c)
{
  return os << c.lang << "_" << drom_test::printable (c.text);
}

class LexTable : public ::testing::TestWithParam<lex_case> {};

TEST_P (LexTable, Tokens)
{
  const lex_case &c = GetParam ();
  reader r (c.lang);
  r.push (c.text);
  EXPECT_EQ (r.lex_all (), c.tokens) << c.text;
}

INSTANTIATE_TEST_SUITE_P (
  Punctuators, LexTable,
  ::testing::Values (
    lex_case { CLK_YOTC17, "a+++b", "NAME a | ++ ++ | + + | NAME b" },
    lex_case { CLK_YOTC17, "a.. b", "NAME a | . . | . . | NAME b" },
    lex_case { CLK_YOTC17, "x->*y", "NAME x | -> -> | * * | NAME y" },
    lex_case { CLK_YOTCXX17, "x->*y", "NAME x | ->* ->* | NAME y" },
    lex_case { CLK_YOTC17, "a...b", "NAME a | ... ... | NAME b" },
    lex_case { CLK_YOTC17, "<<= >>= ## #", "<<= <<= | >>= >>= | ## ## | # #" },
    lex_case { CLK_YOTC17, "%:%:", "## %:%:" },
    lex_case { CLK_YOTC17, "x %:%", "NAME x | # %: | % %" },
    lex_case { CLK_STDC89, "%:", "% % | : :" },
    lex_case { CLK_YOTCXX11, "<::std", "< < | :: :: | NAME std" },
    lex_case { CLK_YOTCXX11, "<::>", "[ <: | ] :>" },
    lex_case { CLK_CXX98, "<::std", "[ <: | : : | NAME std" },
    lex_case { CLK_YOTC17, "a::b", "NAME a | : : | : : | NAME b" },
    lex_case { CLK_YOTCXX17, "a.*b", "NAME a | .* .* | NAME b" },
    lex_case { CLK_YOTC17, "@ ` \x7f", "@ @ | OTHER ` | OTHER \x7f" }));

INSTANTIATE_TEST_SUITE_P (
  Numbers, LexTable,
  ::testing::Values (
    lex_case { CLK_YOTC17, "1.e+5", "NUMBER 1.e+5" },
    lex_case { CLK_YOTC17, "0x1p-3", "NUMBER 0x1p-3" },
    lex_case { CLK_STDC89, "0x1p-3", "NUMBER 0x1p | - - | NUMBER 3" },
    lex_case { CLK_YOTCXX14, "1'000", "NUMBER 1'000" },
    lex_case { CLK_YOTC17, "1e+", "NUMBER 1e+" },
    lex_case { CLK_YOTC17, ".5.x", "NUMBER .5.x" },
    lex_case { CLK_YOTC17, "1$a", "NUMBER 1$a" }));

INSTANTIATE_TEST_SUITE_P (
  Literals, LexTable,
  ::testing::Values (
    lex_case { CLK_YOTC17, "L'a'", "WCHAR L'a'" },
    lex_case { CLK_YOTC17, "LR x", "NAME LR | NAME x" },
    lex_case { CLK_YOTCXX17, "u8'a'", "UTF8CHAR u8'a'" },
    lex_case { CLK_YOTC17, "u8'a'", "NAME u8 | CHAR 'a'" },
    lex_case { CLK_YOTC17, "u8\"a\" u\"b\" U\"c\" L\"d\"",
	       "UTF8STRING u8\"a\" | STRING16 u\"b\" | STRING32 U\"c\""
	       " | WSTRING L\"d\"" },
    lex_case { CLK_STDC89, "u\"b\"", "NAME u | STRING \"b\"" },
    lex_case { CLK_YOTC17, "R\"x(a)\"b)x\"",
	       "STRING R\"x(a)\"b)x\"" },
    lex_case { CLK_YOTC17, "R\"abc(x)ab)abc\"", "STRING R\"abc(x)ab)abc\"" },
    lex_case { CLK_YOTC17, "R\"\"(x)\"\" y", "STRING R\"\"(x)\"\" | NAME y" },
    lex_case { CLK_YOTC17, "R\"a b(x)a b\"",
	       "OTHER R | STRING \"a b(x)a b\"" },
    lex_case { CLK_YOTC17, "\"a\\\"b\" 'c'", "STRING \"a\\\"b\" | CHAR 'c'" },
    lex_case { CLK_YOTCXX11, "\"a\"_x 'b'_y",
	       "STRING_USERDEF \"a\"_x | CHAR_USERDEF 'b'_y" },
    lex_case { CLK_YOTC17, "\"a\"_x", "STRING \"a\" | NAME _x" }));

TEST (Lex, DigraphFlagsAndWhiteSpace)
{
  reader r (CLK_YOTC17);
  r.push ("a %:%: b  <%");
  EXPECT_EQ (r.lex_all (true), "NAME a | ## %:%: !w !d | NAME b !w | { <% !w !d");
}

TEST (Lex, UnterminatedStringIsOther)
{
  reader r (CLK_YOTC17);
  r.push ("\"abc\nx");
  EXPECT_EQ (r.lex_all (), "OTHER \"abc | NAME x");
  EXPECT_EQ (diag_texts (), "missing terminating \" character");
  EXPECT_EQ (drom_test::diags[0].level, CPP_DL_PEDWARN);
}

TEST (Lex, RawStringDelimiterTooLong)
{
  reader r (CLK_YOTC17);
  r.push ("R\"12345678901234567(a)12345678901234567\"");
  std::string out = r.lex_all ();
  EXPECT_EQ (out.substr (0, 8), "OTHER R ");
  EXPECT_NE (out.find ("STRING \"12345678901234567(a)12345678901234567\""),
	     std::string::npos) << out;
  EXPECT_EQ (drom_test::diags.at (0).text,
	     "raw string delimiter longer than 16 characters");
}

TEST (Lex, RawStringSpanningLines)
{
  reader r (CLK_YOTC17);
  r.push ("R\"(a\nb\nc)\" x");
  EXPECT_EQ (r.lex_all (), "STRING R\"(a\nb\nc)\" | NAME x");
}

TEST (Lex, RawStringKeepsTrigraphsAndSplices)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->trigraphs = 1; });
  r.push ("R\"(?\?=\\\nx)\"\n");
  EXPECT_EQ (r.lex_all (), "STRING R\"(?\?=\\\nx)\"");
  EXPECT_EQ (diag_texts (), "");
}

// Between the opening quote and '(' the characters count as written, as
// in the rest of a raw string: a trigraph is three characters of the
// delimiter, a backslash-newline is a backslash that no delimiter may
// hold, and the closing delimiter is matched as written too.
TEST (Lex, RawStringDelimiterAsWritten)
{
  struct
  {
    bool trigraphs;
    const char *text;
    const char *tokens;
    const char *diagnostics;
  } cases[] = {
    // "??=" is the delimiter, so ")=\"" does not end the literal.
    { true, "R\"?\?=(y)=\" b\nc)?\?=\" d",
      "STRING R\"?\?=(y)=\" b\nc)?\?=\" | NAME d", "" },
    { true, "R\"?\?=(y)?\?=\" b", "STRING R\"?\?=(y)?\?=\" | NAME b", "" },
    // "??(" is two characters of delimiter and the '('.
    { true, "R\"?\?(x)?\?\" y", "STRING R\"?\?(x)?\?\" | NAME y", "" },
    { false, "R\"?\?=(y)?\?=\" b", "STRING R\"?\?=(y)?\?=\" | NAME b", "" },
    // A trigraph that is a ')' as written cannot stand in a delimiter.
    { true, "R\"?\?)(x)\"", "OTHER R | STRING \"](x)\"",
      "invalid character ')' in raw string delimiter" },
    // A backslash-newline inside the delimiter.
    { false, "R\"ab\\\nc(x)abc\" d", "OTHER R | STRING \"abc(x)abc\" | NAME d",
      "invalid character '\\' in raw string delimiter" },
    { false, "R\"\\\n(x)\" d", "OTHER R | STRING \"(x)\" | NAME d",
      "invalid character '\\' in raw string delimiter" },
    { true, "R\"?\?/\n(x)\" d", "OTHER R | STRING \"(x)\" | NAME d",
      "invalid new-line in raw string delimiter" },
    // ... and inside the closing delimiter, which then does not close.
    { false, "R\"a(x)\\\na\")a\" y", "STRING R\"a(x)\\\na\")a\" | NAME y", "" },
  };
  for (const auto &c : cases)
    {
      drom_test::diags.clear ();
      void (*setup) (cpp_options *) = [] (cpp_options *o) {
	o->warn_trigraphs = 0;
      };
      if (c.trigraphs)
	setup = [] (cpp_options *o) {
	  o->trigraphs = 1;
	  o->warn_trigraphs = 0;
	};
      reader r (CLK_YOTCXX11, setup);
      r.push (std::string (c.text) + "\n");
      EXPECT_EQ (r.lex_all (), c.tokens) << c.text;
      EXPECT_EQ (diag_texts (), c.diagnostics) << c.text;
    }
}

TEST (Lex, UnterminatedRawString)
{
  reader r (CLK_YOTC17);
  r.push ("R\"(abc\ndef");
  EXPECT_EQ (r.lex_all (), "");
  EXPECT_EQ (diag_texts (), "unterminated raw string");
}

TEST (Lex, NullCharacters)
{
  reader r (CLK_YOTC17);
  r.push (std::string ("a\0\0b \"x\0\"", 9));
  std::vector<cpp_token> toks = r.tokens ();
  ASSERT_EQ (toks.size (), 3u);
  EXPECT_EQ (std::string ((const char *) toks[2].val.str.text,
			  toks[2].val.str.len),
	     std::string ("\"x\0\"", 4));
  EXPECT_EQ (diag_texts (), "null character(s) ignored\n"
			    "null character(s) preserved in literal");
}

TEST (Lex, SpliceAndTrigraphWarnings)
{
  reader r (CLK_YOTC17);
  r.push ("a \\\nb ?\?= c\\  \nd\n");
  EXPECT_EQ (r.lex_all (), "NAME a | NAME b | ? ? | ? ? | = = | NAME cd");
  EXPECT_EQ (diag_texts (), "trigraph ?\?= ignored, use -trigraphs to enable\n"
			    "backslash and newline separated by space");
}

TEST (Lex, TrigraphsConverted)
{
  reader r (CLK_STDC11);
  r.push ("x ?\?= ?\?( ?\?)");
  EXPECT_EQ (r.lex_all (), "NAME x | # # | [ [ | ] ]");
  // warn_trigraphs settles to 0 when trigraphs are on.
  EXPECT_EQ (diag_texts (), "");
}

TEST (Lex, TrigraphsConvertedWarned)
{
  reader r (CLK_STDC11, [] (cpp_options *o) { o->warn_trigraphs = 1; });
  r.push ("x ?\?=");
  EXPECT_EQ (r.lex_all (), "NAME x | # #");
  EXPECT_EQ (diag_texts (), "trigraph ?\?= converted to #");
}

TEST (Lex, TrigraphInComment)
{
  reader r (CLK_YOTC17);
  r.push ("/* ?\?( */ x /* ?\?/\n */ y");
  EXPECT_EQ (r.lex_all (), "NAME x | NAME y");
  EXPECT_EQ (diag_texts (), "trigraph ?\?/ ignored, use -trigraphs to enable");
}

TEST (Lex, BackslashNewlineAtEndOfFile)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->cpp_pedantic = 1; });
  r.push ("a\\\n");
  EXPECT_EQ (r.lex_all (), "NAME a");
  EXPECT_EQ (diag_texts (), "backslash-newline at end of file");
}

TEST (Lex, LoneBackslash)
{
  reader r (CLK_YOTC17);
  r.push ("\\");
  EXPECT_EQ (r.lex_all (), "OTHER \\");
}

TEST (Lex, CrLfAndLoneCr)
{
  reader r (CLK_YOTC17);
  r.push ("a\r\nb\rc");
  EXPECT_EQ (r.lex_all (), "NAME a | NAME b | NAME c");
}

TEST (Lex, Comments)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->warn_comments = 1; });
  r.push ("/*/ */ a /* x /* y */ b /* c */*/ d");
  EXPECT_EQ (r.lex_all (), "NAME a | NAME b | * * | / / | NAME d");
  EXPECT_EQ (diag_texts (), "\"/*\" within comment");
}

TEST (Lex, UnterminatedComment)
{
  reader r (CLK_YOTC17);
  r.push ("a /* b\nc");
  EXPECT_EQ (r.lex_all (), "NAME a");
  EXPECT_EQ (diag_texts (), "unterminated comment");
}

TEST (Lex, LineCommentInC90)
{
  reader r (CLK_STDC89);
  r.push ("a //* b */ c\nd // e\nf // g");
  EXPECT_EQ (r.lex_all (), "NAME a | / / | NAME c | NAME d | NAME f");
  EXPECT_EQ (diag_texts (), "C++ style comments are not allowed in ISO C90\n"
			    "(this will be reported only once per input file)");
}

TEST (Lex, MultiLineComment)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->warn_comments = 1; });
  r.push ("a // b \\\n c\nd");
  EXPECT_EQ (r.lex_all (), "NAME a | NAME d");
  EXPECT_EQ (diag_texts (), "multi-line comment");
}

TEST (Lex, SavedComments)
{
  reader r (CLK_YOTC17, [] (cpp_options *o) { o->discard_comments = 0; });
  r.get ()->state.save_comments = 1;
  r.push ("a /* b */ // c\n");
  EXPECT_EQ (r.lex_all (), "NAME a | COMMENT /* b */ | COMMENT // c");
  cpp_comment_table *t = cpp_get_comments (r);
  ASSERT_EQ (t->count, 2);
  EXPECT_STREQ (t->entries[1].comment, "// c");
}

struct fallthrough_case
{
  int level;
  const char *comment;
  bool recognised;
};

std::ostream &
operator<< (std::ostream &os, const fallthrough_case &c)
{
  return os << c.level << "_" << drom_test::printable (c.comment);
}

class Fallthrough : public ::testing::TestWithParam<fallthrough_case> {};

TEST_P (Fallthrough, MarksNextIdentifier)
{
  const fallthrough_case &c = GetParam ();
  static int level;
  level = c.level;
  reader r (CLK_YOTC17, [] (cpp_options *o) {
    o->cpp_warn_implicit_fallthrough = level;
  });
  r.push (std::string (c.comment) + "\ncase ;");
  std::string out = r.lex_all (true);
  EXPECT_EQ (out.find ("NAME case !f") != std::string::npos, c.recognised)
    << c.comment << " -> " << out;
  EXPECT_EQ (out.find ("; !f"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P (
  Levels, Fallthrough,
  ::testing::Values (
    fallthrough_case { 0, "/* FALLTHRU */", false },
    fallthrough_case { 1, "/* anything */", true },
    fallthrough_case { 2, "/* we Fall-Thru here */", true },
    fallthrough_case { 2, "/* falls  through */", true },
    fallthrough_case { 2, "/* fall over */", false },
    fallthrough_case { 3, "/* FALLTHRU */", true },
    fallthrough_case { 3, "// Falls through.", true },
    fallthrough_case { 3, "// else, fall through - done", true },
    fallthrough_case { 3, "// fallthrough!?", false },
    fallthrough_case { 3, "/* FallThru */", false },
    fallthrough_case { 3, "/*-fallthrough*/", true },
    fallthrough_case { 3, "/* INTENTIONAL FALL THRU */", true },
    fallthrough_case { 4, "/* FALLTHROUGH */", true },
    fallthrough_case { 4, "/* fall through */", false },
    fallthrough_case { 5, "/* FALLTHRU */", false }));

TEST (Lex, DollarsAndNamedOperators)
{
  reader r (CLK_YOTCXX17, [] (cpp_options *o) { o->cpp_pedantic = 1; });
  r.push ("a$b and c$");
  EXPECT_EQ (r.lex_all (true), "NAME a$b | && and !w !n | NAME c$ !w");
  EXPECT_EQ (diag_texts (), "'$' in identifier or number");
}

TEST (Lex, VaArgsOutsideMacro)
{
  reader r (CLK_YOTC17);
  r.push ("__VA_ARGS__");
  EXPECT_EQ (r.lex_all (), "NAME __VA_ARGS__");
  EXPECT_EQ (diag_texts (), "__VA_ARGS__ can only appear in the expansion "
			    "of a C99 variadic macro");
}

TEST (Lex, PeekAndBackup)
{
  reader r (CLK_YOTC17);
  r.push ("a b c");
  EXPECT_TRUE (cpp_ideq (cpp_peek_token (r, 0), "a"));
  EXPECT_TRUE (cpp_ideq (cpp_peek_token (r, 2), "c"));
  EXPECT_EQ (cpp_peek_token (r, 5)->type, CPP_EOF);
  EXPECT_TRUE (cpp_ideq (_cpp_lex_token (r), "a"));
  EXPECT_TRUE (cpp_ideq (_cpp_lex_token (r), "b"));
  _cpp_backup_tokens (r, 1);
  EXPECT_TRUE (cpp_ideq (_cpp_lex_token (r), "b"));
  EXPECT_TRUE (cpp_ideq (_cpp_lex_token (r), "c"));
}

} // namespace

namespace {

// A buffer pushed from text has no line-end sentinel after it (the test
// helper puts a 'Z' there): every scan stops at the buffer's end.
TEST (Lex, ScansStopAtTheBufferEnd)
{
  struct
  {
    const char *text;
    const char *tokens;
  } cases[] = {
    { "abc", "NAME abc" },
    { "a // c", "NAME a" },
    { "a /* c", "NAME a" },
    { "a \"s", "NAME a | OTHER \"s" },
    { "a ??", "NAME a | ? ? | ? ?" },
    { "a\\", "NAME a | OTHER \\" },
    { "a \\\n", "NAME a" },
    { "R\"x(a", "" },
  };
  for (auto &c : cases)
    {
      reader r (CLK_YOTC17);
      r.push (c.text);
      EXPECT_EQ (r.lex_all (), c.tokens) << c.text;
    }
}

} // namespace
