// Token spelling, names of kinds, equality, the spacing rule and the
// output of a line.

#include <gtest/gtest.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "drom-test-support.h"

using drom_test::reader;

namespace {

// The lexer accepts the UCN and keeps the identifier as UTF-8, so the token has two spellings: one
// rebuilt from the stored bytes and the one the source used. The last argument of cpp_spell_token
// chooses between them.
TEST (Spell, IdentifierWithUtf8SpelledAsUcn)
{
  reader r (CLK_YOTC17);
  r.push ("\\u00c1");
  std::vector<cpp_token> t = r.tokens ();
  ASSERT_EQ (t.size (), 1u);
  unsigned char buf[64];
  // The return value points just past the last character written, so the length comes from end -
  // buf.
  unsigned char *end = cpp_spell_token (r, &t[0], buf, false);
  EXPECT_EQ (std::string ((char *) buf, end - buf), "\\U000000c1");
  end = cpp_spell_token (r, &t[0], buf, true);
  EXPECT_EQ (std::string ((char *) buf, end - buf), "\\u00c1");
  // This is an upper bound for sizing buffers, not the real length: U+00C1 is two bytes in UTF-8,
  // and ten characters for each byte give 20, although the longer spelling above takes only ten.
  EXPECT_EQ (cpp_token_len (&t[0]), 20u);
}

TEST (Spell, DigraphAndNamedOperator)
{
  // The reader must be a C++ one, since "and" is an operator there and a plain identifier in C17.
  reader r (CLK_YOTCXX17);
  r.push ("<: and");
  std::vector<cpp_token> t = r.tokens ();
  ASSERT_EQ (t.size (), 2u);
  EXPECT_STREQ ((const char *) cpp_token_as_text (r, &t[0]), "<:");
  EXPECT_EQ (t[1].type, CPP_AND_AND);
  EXPECT_STREQ ((const char *) cpp_token_as_text (r, &t[1]), "and");
  // The flags select the alternative spelling; the type alone stands for "[" as well as "<:", and
  // for "&&" as well as "and".
  EXPECT_STREQ (cpp_type2name (t[0].type, t[0].flags), "<:");
  EXPECT_STREQ (cpp_type2name (t[1].type, t[1].flags), "and");
  // Kinds without a fixed spelling give their enumerator's name without the CPP_ prefix.
  EXPECT_STREQ (cpp_type2name (CPP_NAME, 0), "NAME");
  EXPECT_STREQ (cpp_type2name (CPP_PADDING, 0), "PADDING");
  EXPECT_STREQ (cpp_type2name (CPP_LSHIFT_EQ, 0), "<<=");
}

TEST (Spell, UnspellableTokenIsInternalError)
{
  reader r (CLK_YOTC17);
  unsigned char buf[16];
  // Getting buf itself back means that no character was written.
  EXPECT_EQ (cpp_spell_token (r, &r.get ()->eof, buf, false), buf);
  ASSERT_EQ (drom_test::diags.size (), 1u);
  EXPECT_EQ (drom_test::diags[0].level, CPP_DL_ICE);
  EXPECT_EQ (drom_test::diags[0].text, "unspellable token EOF");
}

TEST (Spell, UcnOfEveryLength)
{
  // Exactly ten bytes, for a backslash, "U" and eight hex digits; no terminator is written, hence
  // the explicit length in the comparison below.
  unsigned char buf[10];
  struct
  {
    const char *utf8;
    // Bytes in the sequence, which is also the value the function must return. For example e2 82
    // ac carries the bits 2, 02 and 2c, which join to 20ac.
    int len;
    const char *ucn;
  } cases[] = { { "a", 1, "\\U00000061" },
		{ "\xc3\x81", 2, "\\U000000c1" },
		{ "\xe2\x82\xac", 3, "\\U000020ac" },
		{ "\xf0\x9f\x98\x80", 4, "\\U0001f600" } };
  for (auto &c : cases)
    {
      EXPECT_EQ (_cpp_utf8_to_ucn (buf, (const unsigned char *) c.utf8),
		 c.len);
      EXPECT_EQ (std::string ((char *) buf, 10), c.ucn);
    }
}

TEST (Spell, EquivTokens)
{
  reader r (CLK_YOTC17);
  r.push ("a a\n##x ##y");
  std::vector<cpp_token> t = r.tokens ();
  // The tokens are a, a, ##, x, ##, y, so the two pastes are at indexes 2 and 4.
  ASSERT_EQ (t.size (), 6u);
  // Same identifier, once with white space before and once without.
  EXPECT_FALSE (_cpp_equiv_tokens (&t[0], &t[1]));
  cpp_token a = t[0], b = t[1];
  // Flags take part in the comparison, so they are cleared in copies to leave only the identifier
  // to compare.
  a.flags = b.flags = 0;
  EXPECT_TRUE (_cpp_equiv_tokens (&a, &b));
  // Pastes compare their positions.
  cpp_token p1 = t[2], p2 = t[4];
  p1.flags = p2.flags = 0;
  EXPECT_TRUE (_cpp_equiv_tokens (&p1, &p2));
  p2.val.token_no = 3;
  EXPECT_FALSE (_cpp_equiv_tokens (&p1, &p2));
}

TEST (Spell, OutputLine)
{
  reader r (CLK_YOTC17);
  r.push ("a  +b /* c */\"d\"  e");
  char *buf = NULL;
  size_t len = 0;
  FILE *f = open_memstream (&buf, &len);
  cpp_output_line (r, f);
  // The stream must be closed before buf is read: open_memstream sets buf and len only on a flush
  // or close. The buffer then belongs to the caller.
  fclose (f);
  EXPECT_STREQ (buf, "a +b \"d\" e\n");
  free (buf);
}

TEST (Spell, OutputLineToString)
{
  reader r (CLK_YOTC17);
  std::string many;
  // The hundred names add 590 characters (10 of 5 and 90 of 6), so a result cut short by a small
  // buffer would show.
  for (int i = 0; i < 100; i++)
    many += " tok" + std::to_string (i);
  r.push ("x" + many);
  unsigned char *s = cpp_output_line_to_string (r, (const unsigned char *) "pragma");
  EXPECT_EQ (std::string ((char *) s), "#pragma x" + many);
  free (s);
}

// ---- The spacing rule ----

struct paste_case
{
  c_lang lang;
  const char *first;
  const char *second;
  // Whether a blank has to be printed between the two tokens.
  bool space;
};

class AvoidPaste : public ::testing::TestWithParam<paste_case> {};

TEST_P (AvoidPaste, Rule)
{
  const paste_case &c = GetParam ();
  reader r (c.lang);
  // The blank makes the pair lex as two tokens; "+" and "+" written together would be one "++". It
  // does not sway the answer, as the rows expecting false show.
  r.push (std::string (c.first) + " " + c.second);
  std::vector<cpp_token> t = r.tokens ();
  ASSERT_EQ (t.size (), 2u) << c.first << " " << c.second;
  EXPECT_EQ (cpp_avoid_paste (r, &t[0], &t[1]) != 0, c.space)
    << c.first << " then " << c.second;
}

// The rule may ask for a blank that a given pair could do without: "1+" lexes as two tokens, but a
// number such as "1e" would absorb the sign. The last two rows differ only in language, because
// from C++11 on a name directly after a string literal is its suffix.
INSTANTIATE_TEST_SUITE_P (
  Table, AvoidPaste,
  ::testing::Values (
    paste_case { CLK_YOTC17, "+", "+", true },
    paste_case { CLK_YOTC17, "-", ">", true },
    paste_case { CLK_YOTC17, "/", "*", true },
    paste_case { CLK_YOTC17, ".", "5", true },
    paste_case { CLK_YOTC17, "x", "1x", true },
    paste_case { CLK_YOTC17, "L", "'a'", true },
    paste_case { CLK_YOTC17, "<", "<:", true },
    paste_case { CLK_YOTC17, "=", "==", true },
    paste_case { CLK_YOTC17, "+", "-", false },
    paste_case { CLK_YOTC17, ")", "x", false },
    paste_case { CLK_YOTC17, "]", "=", false },
    paste_case { CLK_YOTC17, "%:", "%:", true },
    paste_case { CLK_YOTC17, "1", "+", true },
    paste_case { CLK_YOTCXX11, "\"s\"", "x", true },
    paste_case { CLK_YOTC17, "\"s\"", "x", false }));

// Cases where the table as first written let two tokens run together
// into something else; each prints with a blank now.
INSTANTIATE_TEST_SUITE_P (
  PastesThatChangeMeaning, AvoidPaste,
  ::testing::Values (
    // "x1.5" lexes as "x1" ".5".
    paste_case { CLK_YOTC17, "x", "1.5", true },
    paste_case { CLK_YOTC17, "x", "L'a'", true },
    paste_case { CLK_YOTC17, "x", "u8\"s\"", true },
    paste_case { CLK_YOTC17, "1", "L'a'", true },
    // With digit separators "1'a'" lexes as "1'a" and a quote.
    paste_case { CLK_YOTCXX14, "1", "'a'", true },
    paste_case { CLK_YOTCXX11, "'c'", "x", true },
    paste_case { CLK_YOTCXX11, "\"s\"", "_x", true },
    // A suffix takes the digits of a following number.
    paste_case { CLK_YOTCXX11, "'c'_x", "9", true },
    paste_case { CLK_YOTCXX11, "'c'", "9", false },
    // In C++ ".*" is one token.
    paste_case { CLK_YOTCXX17, ".", "*", true },
    paste_case { CLK_YOTC17, ".", "*", false }));

// Reprinting tokens as tightly as the rule allows gives text that lexes
// back into the same tokens.
TEST (AvoidPaste, RoundTrip)
{
  const char *sources[] = {
    "x 1.5 y L'a' z u8\"s\" 1 L'b' a.b 1 .5 1e +5 a - -b a+ +b c& &d",
    "p- >q r< <s t| |u v: :w % :x <: :> %: %: . . . .. . a##b #%:",
    "1 '0' 2 \"s\" x 'c' y \"t\" _z",
    ". * .* -> * ->* :: : : < :: x",
  };
  c_lang langs[] = { CLK_YOTC17, CLK_YOTCXX14, CLK_YOTCXX17, CLK_STDC89 };
  for (c_lang lang : langs)
    for (const char *src : sources)
      {
	std::vector<std::string> first, second;
	std::string printed;
	{
	  reader r (lang);
	  r.push (src);
	  std::vector<cpp_token> t = r.tokens ();
	  for (size_t i = 0; i < t.size (); i++)
	    {
	      // Leaves out this source in this language altogether. The jump runs the destructors of
	      // the block's reader and tokens and passes over the comparison, so no initialized
	      // variable may be declared between here and the label at the loop body's own level.
	      if (t[i].type == CPP_OTHER)
		goto next;
	      // Only neighbouring tokens are consulted. In "a+ +b" the two plus signs keep their
	      // blank; without it the second reader would see "++".
	      if (i > 0 && cpp_avoid_paste (r, &t[i - 1], &t[i]))
		printed += ' ';
	      std::string s = (const char *) cpp_token_as_text (r, &t[i]);
	      // Type and spelling are both recorded, so a digraph that came back as its primary form
	      // would count as a difference even though the type is the same. The strings are copies
	      // and outlive the reader.
	      first.push_back (std::to_string (t[i].type) + ":" + s);
	      printed += s;
	    }
	}
	{
	  // The text is read back in the same language, since what merges depends on it.
	  reader r (lang);
	  r.push (printed);
	  for (const cpp_token &t : r.tokens ())
	    second.push_back (std::to_string (t.type) + ":"
			      + (const char *) cpp_token_as_text (r, &t));
	}
	EXPECT_EQ (first, second) << lang << ": " << printed;
      // The empty statement is there because a label needs a statement after it before the closing
      // brace.
      next:;
      }
}

} // namespace
