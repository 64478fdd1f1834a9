// Numbers and #if expressions: classification of number spellings, the
// arithmetic of the evaluator at the target precision, its messages and
// its guard-macro detection.

#include <gtest/gtest.h>

#include "expansion-harness.h"

using expansion_harness::harness;

namespace {

// The classification of a number token spelled TEXT, with the
// diagnostics it drew in *DIAGS and the user-defined suffix (or "") in
// *SUFFIX.
unsigned int
classify (harness &h, const char *text, std::string *diags,
          std::string *suffix = NULL)
{
  cpp_token tok;
  // Zeroing the hand-built token leaves its flags and every other field at zero, so the type,
  // spelling and length set below are what the call has to work from.
  memset (&tok, 0, sizeof tok);
  tok.type = CPP_NUMBER;
  tok.val.str.text = (const unsigned char *) text;
  tok.val.str.len = strlen (text);
  // Starts null so that, when the call stores no suffix, the caller gets "" and not an
  // indeterminate pointer.
  const char *ud = NULL;
  unsigned int result = cpp_classify_number (h.get (), &tok, &ud, 0);
  // A caller that passes a string has it overwritten on each call, with "" when there is no
  // user-defined suffix, so a suffix from an earlier number cannot linger.
  if (suffix)
    *suffix = ud ? ud : "";
  *diags = h.take ();
  // The diagnostics were taken just before, which empties the harness, so several calls on one
  // harness each see their own messages only.
  return result;
}

// One row of a classification table. A row that expects 0 stands for a rejected number and names
// the error that explains it; an accepted number has a nonzero mask and an empty message.
struct number_case
{
  const char *text;
  // The complete mask, compared for equality, so a stray extra flag fails the row just as a lost
  // one does.
  unsigned int expected;
  // The full text, newline included, with the severity in front; "" demands silence.
  const char *diagnostics;
};

TEST (ExprClassify, CNumbers)
{
  // The near misses show where the reading turns. "0b2" has no binary digit after the b, so it is
  // 0 with the bad suffix "b2", while "0b12" is already binary and fails on its digit 2. "08" is a
  // bad octal, yet "08.5" is a valid decimal float. The two letters of ll and of df must agree in
  // case, so "1LLu" passes and "1lL" does not. For a width suffix the number itself is stored in
  // the mask, so "1.0f32x" expects 32 shifted by NUMC_FLOATN_SHIFT.
  static const number_case cases[] = {
    {"7", NUMC_INTEGER | NUMC_SMALL | NUMC_DECIMAL, ""},
    {"1ll", NUMC_INTEGER | NUMC_LARGE | NUMC_DECIMAL, ""},
    {"1LLu", NUMC_INTEGER | NUMC_LARGE | NUMC_UNSIGNED | NUMC_DECIMAL, ""},
    {"017u", NUMC_INTEGER | NUMC_SMALL | NUMC_UNSIGNED | NUMC_OCTAL, ""},
    {"0x1fUL", NUMC_INTEGER | NUMC_MEDIUM | NUMC_UNSIGNED | NUMC_HEX, ""},
    {"0b101", NUMC_INTEGER | NUMC_SMALL | NUMC_BINARY, ""},
    {"3i", NUMC_INTEGER | NUMC_SMALL | NUMC_IMAGINARY | NUMC_DECIMAL, ""},
    {"1lL", 0, "error: invalid suffix \"lL\" on integer constant\n"},
    {"1lul", 0, "error: invalid suffix \"lul\" on integer constant\n"},
    {"1uu", 0, "error: invalid suffix \"uu\" on integer constant\n"},
    {"0x", 0, "error: invalid suffix \"x\" on integer constant\n"},
    {"0b2", 0, "error: invalid suffix \"b2\" on integer constant\n"},
    {"08", 0, "error: invalid digit \"8\" in octal constant\n"},
    {"0b12", 0, "error: invalid digit \"2\" in binary constant\n"},
    {"08.5", NUMC_FLOATING | NUMC_DEFAULT | NUMC_DECIMAL, ""},
    {"1.0", NUMC_FLOATING | NUMC_DEFAULT | NUMC_DECIMAL, ""},
    {"1e10", NUMC_FLOATING | NUMC_DEFAULT | NUMC_DECIMAL, ""},
    {"0x1p-3", NUMC_FLOATING | NUMC_DEFAULT | NUMC_HEX, ""},
    {"1.0f", NUMC_FLOATING | NUMC_SMALL | NUMC_DECIMAL, ""},
    {"1.0L", NUMC_FLOATING | NUMC_LARGE | NUMC_DECIMAL, ""},
    {"1.0q", NUMC_FLOATING | NUMC_MD_Q | NUMC_DECIMAL, ""},
    {"1.0W", NUMC_FLOATING | NUMC_MD_W | NUMC_DECIMAL, ""},
    {"1.0fi", NUMC_FLOATING | NUMC_SMALL | NUMC_IMAGINARY | NUMC_DECIMAL, ""},
    {"1.0f32x", NUMC_FLOATING | NUMC_FLOATNX | (32u << NUMC_FLOATN_SHIFT)
                | NUMC_DECIMAL, ""},
    {"1.f16", NUMC_FLOATING | NUMC_FLOATN | (16u << NUMC_FLOATN_SHIFT)
              | NUMC_DECIMAL, ""},
    {"1.0f128", NUMC_FLOATING | NUMC_FLOATN | (128u << NUMC_FLOATN_SHIFT)
                | NUMC_DECIMAL, ""},
    {"1.0f96", 0, "error: invalid suffix \"f96\" on floating constant\n"},
    {"1.0f16x", 0, "error: invalid suffix \"f16x\" on floating constant\n"},
    {"1.0f2400", 0, "error: invalid suffix \"f2400\" on floating constant\n"},
    {"1.0ff", 0, "error: invalid suffix \"ff\" on floating constant\n"},
    {"1.0dF", 0, "error: invalid suffix \"dF\" on floating constant\n"},
    {"1.0DF", NUMC_FLOATING | NUMC_DFLOAT | NUMC_SMALL | NUMC_DECIMAL, ""},
    {"1.0dl", NUMC_FLOATING | NUMC_DFLOAT | NUMC_LARGE | NUMC_DECIMAL, ""},
    {"0x1p0df", 0,
     "error: invalid suffix \"df\" with hexadecimal floating constant\n"},
    {"1.5k", NUMC_FLOATING | NUMC_ACCUM | NUMC_DECIMAL, ""},
    {"2r", NUMC_FLOATING | NUMC_FRACT | NUMC_DECIMAL, ""},
    {"2ulk", NUMC_FLOATING | NUMC_ACCUM | NUMC_UNSIGNED | NUMC_MEDIUM
             | NUMC_DECIMAL, ""},
    {"2lLk", 0, "error: invalid suffix \"lLk\" on integer constant\n"},
    {"1e", 0, "error: exponent has no digits\n"},
    {"1.0e+", 0, "error: exponent has no digits\n"},
    {"0x1.0", 0, "error: hexadecimal floating constants require an exponent\n"},
    {"0x.p1", 0, "error: no digits in hexadecimal floating constant\n"},
    {"1..2", 0, "error: too many decimal points in number\n"},
    {"0b1.0", 0, "error: invalid prefix \"0b\" for floating constant\n"},
  };
  for (const number_case &c : cases)
    {
      // A new reader for each row, so that no state or pending message of one number reaches the
      // next.
      harness h (CLK_YOTC17);
      h.start ();
      std::string diags;
      EXPECT_EQ (classify (h, c.text, &diags), c.expected) << c.text;
      // Relies on the check above having run first, since that is where classify fills DIAGS.
      EXPECT_EQ (diags, c.diagnostics) << c.text;
    }
}

// Classifies for the messages alone and ignores the returned masks. The same extensions, such as
// "0b101" and "3i", pass silently in the table above, where these options are left alone.
TEST (ExprClassify, PedanticAndTraditionalWarnings)
{
  struct pedantic_case
  {
    const char *text;
    const char *diagnostics;
  };
  // The last row is the control: a plain "1" must stay silent, which ties the other messages to
  // the spelling and not to the option.
  static const pedantic_case cases[] = {
    {"0b1", "pedwarn: binary constants are a QEL extension\n"},
    {"2i", "pedwarn: imaginary constants are a QEL extension\n"},
    {"2k", "pedwarn: fixed-point constants are a QEL extension\n"},
    {"1.0d", "pedwarn: suffix for double constant is a QEL extension\n"},
    {"1.0df", "pedwarn: decimal float constants are a QEL extension\n"},
    {"1", ""},
  };
  for (const pedantic_case &c : cases)
    {
      harness h (CLK_STDC11);
      // Set between construction and start, because the constructor takes only the language.
      h.opts ()->cpp_pedantic = 1;
      h.start ();
      std::string diags;
      classify (h, c.text, &diags);
      EXPECT_EQ (diags, c.diagnostics) << c.text;
    }

  // Hexadecimal floats are new in C99 and pedantic in C90.
  {
    harness h (CLK_STDC89);
    h.opts ()->cpp_pedantic = 1;
    h.start ();
    std::string diags;
    classify (h, "0x1p3", &diags);
    EXPECT_EQ (diags, "pedwarn: use of C99 hexadecimal floating constant\n");
  }

  // Suffixes that traditional C lacks, and long long in C90.
  {
    harness h (CLK_STDC89);
    h.opts ()->cpp_warn_traditional = 1;
    // Together with the traditional warning this makes "1ll" draw two messages, the suffix first
    // and the long long second; the comparison below fixes that order.
    h.opts ()->cpp_warn_long_long = 1;
    h.start ();
    std::string diags;
    classify (h, "1u", &diags);
    EXPECT_EQ (diags, "warning: traditional C rejects the \"u\" suffix\n");
    classify (h, "1ll", &diags);
    EXPECT_EQ (diags, "warning: traditional C rejects the \"ll\" suffix\n"
                      "pedwarn: use of C99 long long integer constant\n");
    classify (h, "1.0f", &diags);
    EXPECT_EQ (diags, "warning: traditional C rejects the \"f\" suffix\n");
  }
}

TEST (ExprClassify, CxxSeparatorsAndUserLiterals)
{
  // A separator must have a digit on both sides, and the message tells which neighbour was wrong:
  // another separator, the base prefix, the decimal point, the exponent or the end of the digits.
  // A number with a user-defined suffix is classified as the widest kind, unsigned and large for
  // an integer such as "12_km" and large for a float such as "1.5_m".
  static const number_case cases[] = {
    {"1'000", NUMC_INTEGER | NUMC_SMALL | NUMC_DECIMAL, ""},
    {"0x1'f", NUMC_INTEGER | NUMC_SMALL | NUMC_HEX, ""},
    {"1''0", 0, "error: adjacent digit separators\n"},
    {"1'", 0, "error: digit separator outside digit sequence\n"},
    {"0x'1", 0, "error: digit separator after base indicator\n"},
    {"1'.0", 0, "error: digit separator adjacent to decimal point\n"},
    {"1.'0", 0, "error: digit separator adjacent to decimal point\n"},
    {"1.0e'1", 0, "error: digit separator adjacent to exponent\n"},
    {"1.0e1'", 0, "error: digit separator outside digit sequence\n"},
    {"12_km", NUMC_INTEGER | NUMC_UNSIGNED | NUMC_LARGE | NUMC_USERDEF
              | NUMC_DECIMAL, ""},
    {"1.5_m", NUMC_FLOATING | NUMC_LARGE | NUMC_USERDEF | NUMC_DECIMAL, ""},
    // The standard library owns i, if and il in C++14 and later.
    {"2i", NUMC_INTEGER | NUMC_UNSIGNED | NUMC_LARGE | NUMC_USERDEF
           | NUMC_DECIMAL, ""},
    {"2.0if", NUMC_FLOATING | NUMC_LARGE | NUMC_USERDEF | NUMC_DECIMAL, ""},
    {"2I", NUMC_INTEGER | NUMC_SMALL | NUMC_IMAGINARY | NUMC_DECIMAL, ""},
    // No N after f in C++: f16 is a user-defined suffix.
    {"1.0f16", NUMC_FLOATING | NUMC_LARGE | NUMC_USERDEF | NUMC_DECIMAL, ""},
  };
  for (const number_case &c : cases)
    {
      harness h (CLK_CXX17);
      h.start ();
      std::string diags, suffix;
      EXPECT_EQ (classify (h, c.text, &diags, &suffix), c.expected) << c.text;
      EXPECT_EQ (diags, c.diagnostics) << c.text;
    }

  // One reader now serves two numbers, to check the suffix text that the loop collects but does
  // not compare.
  harness h (CLK_CXX17);
  h.start ();
  std::string diags, suffix;
  classify (h, "12_km", &diags, &suffix);
  EXPECT_EQ (suffix, "_km");
  // A plain number after "12_km" must give "", not the earlier "_km".
  classify (h, "12", &diags, &suffix);
  EXPECT_EQ (suffix, "");
}

// Passes bare suffix text and its length straight to the two interpreters, with no number around
// it. Zero means the suffix is not valid, so the empty suffix needs a nonzero answer of its own:
// NUMC_SMALL for integers and NUMC_DEFAULT for floats.
TEST (ExprClassify, SuffixInterpretersAlone)
{
  harness h (CLK_YOTC17);
  h.start ();
  // The cast gives both sides of the comparison the same unsigned type.
  EXPECT_EQ (cpp_interpret_int_suffix (h.get (), "", 0), (unsigned) NUMC_SMALL);
  EXPECT_EQ (cpp_interpret_int_suffix (h.get (), "ul", 2),
             (unsigned) (NUMC_UNSIGNED | NUMC_MEDIUM));
  EXPECT_EQ (cpp_interpret_int_suffix (h.get (), "Ll", 2), 0u);
  EXPECT_EQ (cpp_interpret_float_suffix (h.get (), "", 0),
             (unsigned) NUMC_DEFAULT);
  EXPECT_EQ (cpp_interpret_float_suffix (h.get (), "fl", 2), 0u);
  EXPECT_EQ (cpp_interpret_float_suffix (h.get (), "DD", 2),
             (unsigned) (NUMC_DFLOAT | NUMC_MEDIUM));
  // Changed after start and still effective, since the option is consulted on each call. With it
  // off, the extension suffixes i, q and k are refused.
  h.opts ()->ext_numeric_literals = 0;
  EXPECT_EQ (cpp_interpret_int_suffix (h.get (), "i", 1), 0u);
  EXPECT_EQ (cpp_interpret_float_suffix (h.get (), "q", 1), 0u);
  EXPECT_EQ (cpp_interpret_float_suffix (h.get (), "k", 1), 0u);
  // The interpreters refuse by returning 0 and report nothing themselves; the messages seen in the
  // tables above come from the classification around them.
  EXPECT_EQ (h.take (), "");
}

TEST (ExprHelpers, UserDefinedKindsAndSuffixes)
{
  EXPECT_EQ (cpp_userdef_string_add_type (CPP_WSTRING), CPP_WSTRING_USERDEF);
  EXPECT_EQ (cpp_userdef_string_remove_type (CPP_UTF8STRING_USERDEF),
             CPP_UTF8STRING);
  // A type without a user-defined counterpart comes back unchanged.
  EXPECT_EQ (cpp_userdef_string_add_type (CPP_NAME), CPP_NAME);
  EXPECT_EQ (cpp_userdef_char_add_type (CPP_CHAR16), CPP_CHAR16_USERDEF);
  EXPECT_EQ (cpp_userdef_char_remove_type (CPP_CHAR_USERDEF), CPP_CHAR);
  EXPECT_TRUE (cpp_userdef_string_p (CPP_STRING32_USERDEF));
  // The string and character predicates do not overlap: each refuses a kind that belongs to the
  // other.
  EXPECT_FALSE (cpp_userdef_string_p (CPP_CHAR_USERDEF));
  EXPECT_TRUE (cpp_userdef_char_p (CPP_UTF8CHAR_USERDEF));
  EXPECT_FALSE (cpp_userdef_char_p (CPP_STRING));

  struct suffix_case
  {
    const char *spelling;
    const char *suffix;
  };
  // The suffix is what follows the last quote. The raw string shows why the last one matters: its
  // body a"b holds a quote too, and stopping there would give the wrong tail. A spelling without
  // quotes has no suffix.
  static const suffix_case cases[] = {
    {"\"abc\"_x", "_x"},
    {"'a'_y", "_y"},
    {"u8R\"(a\"b)\"_z", "_z"},
    {"123", ""},
  };
  for (const suffix_case &c : cases)
    {
      cpp_token tok;
      memset (&tok, 0, sizeof tok);
      // The type stays the same even for the character and number rows, so the differing results
      // come from the spelling.
      tok.type = CPP_STRING_USERDEF;
      tok.val.str.text = (const unsigned char *) c.spelling;
      tok.val.str.len = strlen (c.spelling);
      EXPECT_STREQ (cpp_get_userdef_suffix (&tok), c.suffix) << c.spelling;
    }
}

TEST (ExprArithmetic, SignExtension)
{
  cpp_num n;
  n.high = 0;
  n.low = 0x80;
  n.unsignedp = false;
  n.overflow = false;
  // At 8 bits the sign bit is 0x80. It is set here, so every bit above it is filled with ones: the
  // low part becomes ~0x7f and the high part all ones.
  cpp_num r = cpp_num_sign_extend (n, 8);
  EXPECT_EQ (r.low, ~(cpp_num_part) 0x7f);
  EXPECT_EQ (r.high, ~(cpp_num_part) 0);
  n.low = 0x7f;
  // With bit 7 clear the value is positive and passes through unchanged.
  r = cpp_num_sign_extend (n, 8);
  EXPECT_EQ (r.low, 0x7fu);
  EXPECT_EQ (r.high, 0u);
  n.low = 0x80;
  // The same bits in an unsigned number are not a sign, so 0x80 stays 0x80.
  n.unsignedp = true;
  r = cpp_num_sign_extend (n, 8);
  EXPECT_EQ (r.low, 0x80u);
  // Above the first part the high part alone is extended.
  n.unsignedp = false;
  n.low = 5;
  n.high = 0x8000;
  // A precision of 80 is 64 bits in the low part and 16 in the high part, so the sign is bit 15 of
  // the high part, 0x8000.
  r = cpp_num_sign_extend (n, 80);
  EXPECT_EQ (r.high, ~(cpp_num_part) 0x7fff);
  EXPECT_EQ (r.low, 5u);
}

// Expressions that are true at the default precision of 64 bits and
// draw no diagnostic.
TEST (ExprEval, TrueWithoutDiagnostics)
{
  // The shift rows follow two rules. A negative count shifts the other way, so 1 << -1 is 1 >> 1,
  // which is 0, and -8 >> -1 is -16. A count at or past the precision leaves only the fill, -1 for
  // a negative signed value and 0 otherwise. One unsigned operand makes the operation unsigned,
  // hence -1 > 0u, and in ?: even the branch not taken counts, so (1 ? -1 : 0u) > 0. Division
  // truncates toward zero, and the remainder takes the sign of the left operand.
  static const char *const cases[] = {
    "1 + 2 * 3 == 7",
    "(1 + 2) * 3 == 9",
    "10 - 2 - 3 == 5",
    "2 * 3 % 4 == 2",
    "100 / 10 / 5 == 2",
    "1 ? 2 : 3",
    "(0 ? 2 : 0 ? 4 : 5) == 5",
    "-1 < 0",
    "!(-1 < 0u)",
    "-1 > 0u",
    "0u - 1 == 18446744073709551615u",
    "-7 / 2 == -3",
    "-7 % 2 == -1",
    "7 % -2 == 1",
    "-7 / -2 == 3",
    "(-8 >> 1) == -4",
    "(-1 >> 63) == -1",
    "(-1 >> 64) == -1",
    "(-1 >> 1000) == -1",
    "(1 >> 64) == 0",
    "(1 << -1) == 0",
    "(-8 >> -1) == -16",
    "(4 >> -1) == 8",
    "(1u << 63) == 9223372036854775808u",
    "(1u << 64) == 0",
    "(0xffffffffffffffff >> 60) == 15",
    "~0 == -1",
    "~0u == 18446744073709551615u",
    "(3 & 5) == 1 && (3 | 5) == 7 && (3 ^ 5) == 6",
    "(1, 0) == 0",
    "'a' == 97",
    "'\\377' == -1",
    "L'\\377' == 255",
    "0x7fffffffffffffff > 0",
    "-9223372036854775807 - 1 < 0",
    "(-9223372036854775807 - 1) % -1 == 0",
    "1 || (1 / 0)",
    "!(0 && (1 / 0))",
    "1 ? 2 : (1 / 0)",
    "0 ? (1 / 0) : 1",
    "0 ? 1 : 2u",
    "(0 ? -1 : 0u) == 0",
    "(1 ? -1 : 0u) > 0",
    "!0 == 1 && !5 == 0",
    "+3 == 3 && - -3 == 3",
    "0x10 == 16 && 010 == 8 && 0b10 == 2",
  };
  for (const char *expr : cases)
    {
      harness h (CLK_YOTC17);
      h.start ();
      // The evaluator hands back only true or false, so a row that cares about a value compares it
      // inside the expression.
      EXPECT_TRUE (h.eval (expr)) << expr;
      // This also proves that operands which are not evaluated stay silent, as in "1 || (1 / 0)".
      EXPECT_EQ (h.take (), "") << expr;
    }
}

// One expression with its truth and its exact messages. The two are independent: an arithmetic
// error may still leave a true value, while the syntax errors in the table yield false.
struct eval_case
{
  const char *text;
  bool value;
  const char *diagnostics;
};

TEST (ExprEval, ValuesAndDiagnostics)
{
  // Arithmetic goes on after its message. Division by zero leaves the magnitude of the left
  // operand, so -5 / 0 equals 5. Signed overflow wraps: 0x7fffffffffffffff + 1 is the most
  // negative value, which is nonzero and so true, but 4294967296 * 4294967296 is 2 to the 64th and
  // wraps to 0. A decimal constant that fits only as unsigned draws a message, while the same
  // value in hexadecimal is silent. A malformed expression stops at its first error, so each such
  // row has one message.
  static const eval_case cases[] = {
    {"1 / 0", true, "error: division by zero in #if\n"},
    {"1 % 0", true, "error: division by zero in #if\n"},
    {"-5 / 0 == 5", true, "error: division by zero in #if\n"},
    {"0x7fffffffffffffff + 1", true,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"-9223372036854775807 - 1 - 1", true,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"(-9223372036854775807 - 1) / -1", true,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"(-9223372036854775807 - 1) * -1", true,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"-(-9223372036854775807 - 1)", true,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"4294967296 * 4294967296", false,
     "pedwarn: integer overflow in preprocessor expression\n"},
    {"1 << 63", true, "pedwarn: integer overflow in preprocessor expression\n"},
    {"1 << 64", false, "pedwarn: integer overflow in preprocessor expression\n"},
    {"0 && 0x7fffffffffffffff + 1", false, ""},
    {"18446744073709551615", true,
     "pedwarn: integer constant is so large that it is unsigned\n"},
    {"18446744073709551615 == -1", true,
     "pedwarn: integer constant is so large that it is unsigned\n"},
    {"0xffffffffffffffff == -1", true, ""},
    {"99999999999999999999", true,
     "pedwarn: integer constant is too large for its type\n"},
    {"", false, "error: #if with no expression\n"},
    {"()", false, "error: missing expression between '(' and ')'\n"},
    {"1 +", false, "error: operator '+' has no right operand\n"},
    {"(1", false, "error: missing ')' in expression\n"},
    {"1)", false, "error: missing '(' in expression\n"},
    {"1 2", false, "error: missing binary operator before token \"2\"\n"},
    {"1 (2)", false, "error: missing binary operator before token \"(\"\n"},
    {"* 2", false, "error: operator '*' has no left operand\n"},
    {"1 = 2", false,
     "error: token \"=\" is not valid in preprocessor expressions\n"},
    {"1 += 2", false,
     "error: token \"+=\" is not valid in preprocessor expressions\n"},
    {"\"s\"", false,
     "error: token \"\"s\"\" is not valid in preprocessor expressions\n"},
    {"1 ? 2", false, "error: '?' without following ':'\n"},
    {"1 : 2", false, "error:  ':' without preceding '?'\n"},
    {"1.0", false, "error: floating constant in preprocessor expression\n"},
    {"1i", false, "error: imaginary number in preprocessor expression\n"},
    {"defined", false, "error: operator \"defined\" requires an identifier\n"},
    {"defined(X", false, "error: missing ')' after \"defined\"\n"},
    {"defined X", false, ""},
    {"X == 0", true, ""},
    {"1, 2", true, ""},
  };
  for (const eval_case &c : cases)
    {
      // Each expression gets its own reader, so an error in one row cannot disturb the parsing or
      // messages of the next.
      harness h (CLK_YOTC17);
      h.start ();
      EXPECT_EQ (h.eval (c.text), c.value) << c.text;
      EXPECT_EQ (h.take (), c.diagnostics) << c.text;
    }

  harness h (CLK_YOTC17);
  h.start ();
  // The second argument selects the directive named in the message, here #elif in place of the
  // default #if.
  EXPECT_FALSE (h.eval ("", false));
  EXPECT_EQ (h.take (), "error: #elif with no expression\n");
}

// One reader serves all the expressions, so the messages are taken after each evaluation;
// otherwise they would run into the next comparison.
TEST (ExprEval, OptionalWarnings)
{
  harness h (CLK_YOTC17);
  h.opts ()->warn_num_sign_change = 1;
  h.opts ()->warn_undef = 1;
  h.opts ()->cpp_pedantic = 1;
  h.start ();
  // The -1 becomes the largest unsigned value, so the comparison is false, and the warning names
  // the operand that changed.
  EXPECT_FALSE (h.eval ("-1 < 0u"));
  EXPECT_EQ (h.take (),
             "warning: the left operand of \"<\" changes sign when promoted\n");
  EXPECT_TRUE (h.eval ("0u < -1"));
  EXPECT_EQ (h.take (),
             "warning: the right operand of \"<\" changes sign when promoted\n");
  // Both operands have the same bits, and an equality test draws no sign-change warning.
  EXPECT_TRUE (h.eval ("-1 == 0xffffffffffffffff"));
  EXPECT_EQ (h.take (), "");
  EXPECT_FALSE (h.eval ("UNDEFINED_NAME"));
  EXPECT_EQ (h.take (),
             "warning: \"UNDEFINED_NAME\" is not defined, evaluates to 0\n");
  // The right operand is skipped, so the undefined name goes unreported although warn_undef is on.
  EXPECT_FALSE (h.eval ("0 && UNDEFINED_NAME"));
  EXPECT_EQ (h.take (), "");
  // Options may be switched between evaluations; the next expression already sees the change.
  h.opts ()->cpp_warn_traditional = 1;
  EXPECT_TRUE (h.eval ("+1"));
  EXPECT_EQ (h.take (),
             "warning: traditional C rejects the unary plus operator\n");
  EXPECT_TRUE (h.eval ("1 || +1"));
  EXPECT_EQ (h.take (), "");
  h.opts ()->cpp_warn_traditional = 0;
  // The pedantic option set at the top is what makes this an issue: "1, 2" is silent in the table
  // above, where it is off.
  EXPECT_TRUE (h.eval ("0, 1"));
  EXPECT_EQ (h.take (), "pedwarn: comma operator in operand of #if\n");
  // In C99 a comma in an operand that is not evaluated is fine.
  EXPECT_TRUE (h.eval ("1 || (0, 1)"));
  EXPECT_EQ (h.take (), "");
}

TEST (ExprEval, OtherPrecisions)
{
  {
    harness h (CLK_YOTC17);
    // Set before start, so the reader works with this precision from the beginning.
    h.opts ()->precision = 32;
    h.start ();
    // At 32 bits this constant is all ones and unsigned, and -1 converts to the same bits.
    EXPECT_TRUE (h.eval ("0xffffffff == -1"));
    EXPECT_TRUE (h.eval ("(-1 >> 31) == -1"));
    EXPECT_TRUE (h.eval ("(1u << 32) == 0"));
    EXPECT_EQ (h.take (), "");
    // The sum wraps to the most negative 32-bit value, which is nonzero and therefore true.
    EXPECT_TRUE (h.eval ("2147483647 + 1"));
    EXPECT_EQ (h.take (),
               "pedwarn: integer overflow in preprocessor expression\n");
    // This is 2 to the 32nd minus 1: too large for a signed 32-bit value but not for an unsigned
    // one.
    EXPECT_TRUE (h.eval ("4294967295"));
    EXPECT_EQ (h.take (),
               "pedwarn: integer constant is so large that it is unsigned\n");
    // Too large: the value keeps its low 32 bits.
    EXPECT_FALSE (h.eval ("4294967296"));
    EXPECT_EQ (h.take (),
               "pedwarn: integer constant is too large for its type\n");
  }
  {
    harness h (CLK_YOTC17);
    // A number now fills both of its parts, so these expressions exercise the carries and shifts
    // between them.
    h.opts ()->precision = 128;
    h.start ();
    // The low part is all ones, so adding 1 must carry into the high part.
    EXPECT_TRUE (h.eval ("0xffffffffffffffff + 1 == 0x10000000000000000"));
    EXPECT_TRUE (h.eval ("18446744073709551615 * 16 == 0xffffffffffffffff0"));
    // This is 2 to the 80th divided by 2 to the 64th, which leaves 2 to the 16th, or 65536.
    EXPECT_TRUE (h.eval ("0x100000000000000000000 / 0x10000000000000000 "
                         "== 65536"));
    // The shifts group from the left: bit 100 lies in the high part and comes down to bit 1 in the
    // low part.
    EXPECT_TRUE (h.eval ("(1 << 100 >> 99) == 2"));
    EXPECT_TRUE (h.eval ("(-1 >> 127) == -1"));
    EXPECT_EQ (h.take (), "");
  }
}

TEST (ExprEval, CxxBooleansAndNamedOperators)
{
  harness h (CLK_CXX17);
  h.start ();
  EXPECT_TRUE (h.eval ("true"));
  EXPECT_FALSE (h.eval ("false"));
  // In C++ true has the value 1 and takes part in arithmetic like any number.
  EXPECT_TRUE (h.eval ("true + true == 2"));
  EXPECT_TRUE (h.eval ("1 and not 0"));
  EXPECT_EQ (h.take (), "");
  // Here "and" is an operator and not an identifier, so it cannot be the operand of defined; a
  // second message explains why a word was refused.
  EXPECT_FALSE (h.eval ("defined and"));
  EXPECT_EQ (h.take (),
             "error: operator \"defined\" requires an identifier\n"
             "error: (\"and\" is an alternative token for \"&&\" in C++)\n");
}

TEST (ExprEval, DefinedAndGuardDetection)
{
  harness h (CLK_YOTC17);
  h.start ();
  ASSERT_TRUE (h.define ("X 1"));
  EXPECT_TRUE (h.eval ("defined X"));
  EXPECT_TRUE (h.eval ("defined(X) && !defined Y"));
  // A built-in macro counts as defined without any definition by the test.
  EXPECT_TRUE (h.eval ("defined __LINE__"));
  EXPECT_EQ (h.take (), "");

  // "! defined NAME" alone names the guard macro; anything more clears it.
  EXPECT_FALSE (h.eval ("!defined X"));
  // The guard is recorded from the form of the expression, not its value: X is defined, so the
  // result is false, and the name is noted all the same.
  EXPECT_EQ (h.get ()->mi_ind_cmacro, h.node ("X"));
  EXPECT_TRUE (h.eval ("!defined(GUARD)"));
  // Parentheses around the operand make no difference, and the name need not be a macro yet.
  EXPECT_EQ (h.get ()->mi_ind_cmacro, h.node ("GUARD"));
  EXPECT_TRUE (h.eval ("!defined GUARD && 1"));
  EXPECT_EQ (h.get ()->mi_ind_cmacro, nullptr);
  EXPECT_TRUE (h.eval ("1 && !defined GUARD"));
  EXPECT_EQ (h.get ()->mi_ind_cmacro, nullptr);

  // Macros in the expression expand; defined's operand does not.
  ASSERT_TRUE (h.define ("TWO 2"));
  ASSERT_TRUE (h.define ("D defined"));
  EXPECT_TRUE (h.eval ("TWO * TWO == 4"));
  EXPECT_TRUE (h.eval ("defined TWO"));
  EXPECT_EQ (h.take (), "");
  h.opts ()->warn_expansion_to_defined = 1;
  // D expands to defined, whose operand TWO is then left unexpanded, so the result is true; the
  // message is about defined having come from a macro.
  EXPECT_TRUE (h.eval ("D TWO"));
  EXPECT_EQ (h.take (), "pedwarn: this use of \"defined\" may not be portable\n");
}

// Parsing that recursed once per nesting level would risk exhausting the call stack at this depth;
// both parentheses and unary operators are tried.
TEST (ExprEval, DeepNestingUsesNoStack)
{
  harness h (CLK_YOTC17);
  h.start ();
  const int depth = 100000;
  std::string expr (depth, '(');
  expr += "1";
  expr += std::string (depth, ')');
  expr += " == 1";
  EXPECT_TRUE (h.eval (expr.c_str ()));
  // The space after each minus matters: without it the lexer would join pairs into the decrement
  // token.
  std::string negs;
  for (int i = 0; i < depth; i++)
    negs += "- ";
  negs += "1";
  EXPECT_TRUE (h.eval (negs.c_str ()));
  EXPECT_EQ (h.take (), "");
  // An unclosed nest fails with one message.
  std::string open (depth, '(');
  open += "1";
  EXPECT_FALSE (h.eval (open.c_str ()));
  // The failure is reported once for the whole expression, not once for each of the 100000 open
  // parentheses.
  EXPECT_EQ (h.take (), "error: missing ')' in expression\n");
}

} // namespace
