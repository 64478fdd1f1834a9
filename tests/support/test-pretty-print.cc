/* Tests of the formatted-output buffer: format directives, prefixes,
   wrapping, flushing and the text routines.  */

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "diagnostic-color.h"
#include "libquarn.h"
#include "pretty-print.h"

namespace {

/* The printer's current text.  */
std::string
text_of (pretty_printer *pp)
{
  return pp_formatted_text (pp);
}

/* Formats FORMAT with the arguments on a fresh printer.  */
template <typename... Args>
std::string
format (const char *fmt, Args... args)
{
  pretty_printer pp;
  // Args are deduced by value, so an array argument such as values or unterminated reaches the
  // variable argument list as a plain pointer. Each argument must already have the type its
  // directive reads, which is why the callers spell out suffixes such as 3U, 6UL and 64ULL.
  pp_printf (&pp, fmt, args...);
  return text_of (&pp);
}

struct directive_case
{
  const char *name;
  // A closure hides the argument list, which has a different shape in each row, so one table can
  // hold them all. Nothing is formatted until the loop calls run.
  std::function<std::string ()> run;
  const char *expected;
};

TEST (PrettyPrintFormat, Directives)
{
  // There is no terminating null, so "%.3s" must stop after three bytes without looking for one.
  // Static storage lets the captureless lambdas below name both arrays.
  static const char unterminated[3] = { 'x', 'y', 'z' };
  static int values[] = { 1, 2, 3 };

  // In "%2$.*1$s %3$d" the precision is argument 1 (3) and the text is argument 2, giving "abc",
  // then argument 3 gives 7. A negative star precision counts as none. "%wx" adds 0x while "%lx"
  // does not. Literals such as "ab\x01" "cd" are split so that the hex escape does not swallow the
  // letters after it. The limits expected are those of a 32-bit int and a 64-bit long.
  const directive_case cases[] = {
    { "percent", [] { return format ("100%%"); }, "100%" },
    { "quote marks", [] { return format ("%<word%>"); }, "'word'" },
    { "close quote", [] { return format ("it%'s"); }, "it's" },
    { "colour off", [] { return format ("%rred%R", "error"); }, "red" },
    { "text", [] { return format ("<%s>", "abc"); }, "<abc>" },
    { "quoted text escapes",
      [] { return format ("%qs", "ab\x01" "cd"); }, "'ab\\x01cd'" },
    { "quoted text at the ends",
      [] { return format ("%qs", "\x7f" "a\x80"); }, "'\\x7fa\\x80'" },
    { "character", [] { return format ("%c", 0x07); }, "\x07" },
    { "quoted control character", [] { return format ("%qc", 0x07); },
      "'\\x07'" },
    { "quoted printable character", [] { return format ("%qc", 'a'); },
      "'a'" },
    { "precision", [] { return format ("%.3s", "abcdef"); }, "abc" },
    { "precision beyond the text", [] { return format ("%.10s", "ab"); },
      "ab" },
    { "precision on unterminated bytes",
      [] { return format ("%.3s", unterminated); }, "xyz" },
    { "star precision", [] { return format ("%.*s", 2, "abcdef"); }, "ab" },
    { "negative star precision",
      [] { return format ("%.*s|", -1, "abcdef"); }, "abcdef|" },
    { "star precision then text",
      [] { return format ("%.*s%s", 1, "ab", "cd"); }, "acd" },
    { "numbered star precision",
      [] { return format ("%2$.*1$s %3$d", 3, "abcdef", 7); }, "abc 7" },
    { "int", [] { return format ("%d %i", INT_MIN, 7); },
      "-2147483648 7" },
    { "long", [] { return format ("%ld", -5L); }, "-5" },
    { "long long", [] { return format ("%lld", -1LL); }, "-1" },
    { "wide", [] { return format ("%wd", LONG_MIN); },
      "-9223372036854775808" },
    { "unsigned", [] { return format ("%u %lu", UINT_MAX, 6UL); },
      "4294967295 6" },
    { "unsigned long long", [] { return format ("%llu", ULLONG_MAX); },
      "18446744073709551615" },
    { "octal", [] { return format ("%o %lo %llo", 8U, 9UL, 64ULL); },
      "10 11 100" },
    { "hex", [] { return format ("%x", 255U); }, "ff" },
    { "wide hex", [] { return format ("%wx", 255UL); }, "0xff" },
    { "long hex", [] { return format ("%lx %llx", 255UL, 4096ULL); },
      "ff 1000" },
    { "quoted number", [] { return format ("%qd", 5); }, "'5'" },
    { "double", [] { return format ("%f", 1.5); }, "1.500000" },
    { "list", [] { return format ("[%Z]", values, 3U); }, "[1, 2, 3]" },
    { "empty list", [] { return format ("[%Z]", values, 0U); }, "[]" },
    { "numbered", [] { return format ("%2$s %1$s", "a", "b"); }, "b a" },
    { "flags in any order", [] { return format ("%lqd", 3L); }, "'3'" },
    { "nothing but text", [] { return format ("plain"); }, "plain" },
    { "empty", [] { return format (""); }, "" },
  };

  // Each row formats on its own printer, so no state passes between rows, and a failing row is
  // reported by name without stopping the rest.
  for (const auto &c : cases)
    EXPECT_EQ (c.run (), c.expected) << c.name;
}

TEST (PrettyPrintFormat, Pointer)
{
  char expected[64];
  int x;
  // The form of a printed pointer is left to the C library, so the expected text is made with
  // snprintf from the same address instead of being written out.
  snprintf (expected, sizeof expected, "%p", (void *) &x);
  EXPECT_EQ (format ("%p", (void *) &x), expected);
}

TEST (PrettyPrintFormat, ColouredQuotes)
{
  // Removes any setting inherited from the environment, since the escape sequences expected below
  // are fixed.
  unsetenv ("QEL_COLORS");
  pretty_printer pp;
  pp.show_color = true;
  pp_printf (&pp, "%<a%> %qs %rb%R", "c", "error");
  // The colour starts after the opening mark and stops before the closing one, so the marks
  // themselves stay plain. "%<a%>" and "%qs" give the same bold sequence, while "%r" takes the
  // colour name from the arguments and adds no marks.
  EXPECT_EQ (text_of (&pp), "'\33[01m\33[Ka\33[m\33[K' "
			    "'\33[01m\33[Kc\33[m\33[K' "
			    "\33[01;31m\33[Kb\33[m\33[K");
}

/* Formats a message whose error number was saved as ERR_NO.  */
std::string
format_with_errno (int err_no, const char *fmt, ...)
{
  pretty_printer pp;
  va_list ap;
  va_start (ap, fmt);
  // The text_info holds a pointer to ap, not the arguments themselves, so ap must stay open until
  // pp_format has read them; va_end therefore comes after both phases.
  text_info text (fmt, &ap, err_no);
  // Wipes the live error number after the saved one is stored, so "%m" can only give the right
  // message if it uses err_no.
  errno = 0;
  pp_format (&pp, &text);
  pp_output_formatted_text (&pp);
  va_end (ap);
  return text_of (&pp);
}

TEST (PrettyPrintFormat, SavedErrorNumber)
{
  // The 4 must go to "%d", which shows that "%m" takes no argument from the list. The message
  // wording depends on the system, so it comes from xstrerror.
  EXPECT_EQ (format_with_errno (2, "open: %m (%d)", 4),
	     std::string ("open: ") + xstrerror (2) + " (4)");
}

/* A decoder for "Y" that records what it was given.  */
struct decoder_record
{
  int calls;
  int precision;
  bool wide, plus, hash;
  char conversion;
};

// The decoder's parameters leave no place for a caller's own data, so the results travel through
// this global. It keeps the flags of the last call only, and a test has to reset it before
// counting.
decoder_record record;

bool
test_decoder (pretty_printer *pp, text_info *text, const char *conversion,
	      int precision, bool wide, bool plus, bool hash, bool *quote,
	      const char **)
{
  record.calls++;
  record.precision = precision;
  record.wide = wide;
  record.plus = plus;
  record.hash = hash;
  record.conversion = *conversion;
  pp_string (pp, "<");
  // Reads through the shared pointer, so the list moves on and the next directive gets the next
  // argument. Without this step the second "Y" would print "a" again.
  pp_string (pp, va_arg (*text->args_ptr, const char *));
  pp_string (pp, ">");
  /* No closing mark.  */
  *quote = false;
  return true;
}

TEST (PrettyPrintFormat, DecoderGetsTheFlags)
{
  pretty_printer pp;
  pp.format_decoder = test_decoder;
  record = decoder_record ();
  pp_printf (&pp, "%+#llY %qY", "a", "b");
  // The opening mark of "%qY" is already out when the decoder runs. Clearing quote cancels just
  // the closing mark, hence '<b> with nothing after it.
  EXPECT_EQ (text_of (&pp), "<a> '<b>");
  EXPECT_EQ (record.calls, 2);
  EXPECT_EQ (record.conversion, 'Y');

  // The record now describes "%qY", the last directive handled, so the flagged directive is
  // formatted again alone before its flags are checked.
  record = decoder_record ();
  pp_clear_output_area (&pp);
  pp_printf (&pp, "%+#llY", "c");
  // The two l's arrive as a precision of 2. The wide flag is separate and stays false because the
  // directive has no w.
  EXPECT_EQ (record.precision, 2);
  EXPECT_TRUE (record.plus);
  EXPECT_TRUE (record.hash);
  EXPECT_FALSE (record.wide);
}

/* A post-processor that formats a message of its own on the same
   printer, while the outer message's chunks wait.  The inner message
   runs the post-processor too, which then does nothing.  */
class nesting_postprocessor : public format_postprocessor
{
public:
  void
  handle (pretty_printer *pp) override
  {
    // The counter is raised before the inner pp_printf starts, so when that call re-enters here it
    // sees 1 and prints nothing. Testing first and counting afterwards would recurse without end.
    if (calls++ == 0)
      pp_printf (pp, "[inner %d]", 2);
  }
  int calls = 0;
};

TEST (PrettyPrintFormat, NestedFormatsKeepTheirChunks)
{
  pretty_printer pp;
  nesting_postprocessor *post = new nesting_postprocessor;
  pp.m_format_postprocessor = post;
  pp_printf (&pp, "outer %d %s", 1, "x");
  EXPECT_EQ (post->calls, 2);
  // The post-processor runs after the outer directives are formatted but before their chunks are
  // written out, so the complete inner message lands ahead of the outer one.
  EXPECT_EQ (text_of (&pp), "[inner 2]outer 1 x");
  EXPECT_EQ (pp.buffer->cur_chunk_array, nullptr);
}

/* A decoder for "Q" that prints around a message of its own formatted
   on the same printer.  */
bool
nesting_decoder (pretty_printer *pp, text_info *, const char *, int, bool,
		 bool, bool, bool *, const char **)
{
  // Takes no argument and leaves quote alone, so in "A %qQ B %s C" the "x" is still there for "%s"
  // and the closing mark is printed. The three pieces must come out in this order although the
  // middle one is a whole message with its own chunks.
  pp_string (pp, "pre-");
  pp_printf (pp, "[%s|%d]", "inner", 7);
  pp_string (pp, "-post");
  return true;
}

TEST (PrettyPrintFormat, DecoderMayFormatOnTheSamePrinter)
{
  pretty_printer pp;
  pp.format_decoder = nesting_decoder;
  pp_set_prefix (&pp, xstrdup ("P: "));
  pp_printf (&pp, "A %qQ B %s C", "x");
  EXPECT_EQ (text_of (&pp), "P: A 'pre-[inner|7]-post' B x C");
  EXPECT_EQ (pp.buffer->cur_chunk_array, nullptr);
  // Formatting puts directive text on another obstack for a while. Once the outermost message is
  // done, the buffer must point at its normal obstack again, or later text would go to the wrong
  // place.
  EXPECT_EQ (pp.buffer->obstack, &pp.buffer->formatted_obstack);

  // Twice in one message, and with long texts that need new obstack
  // chunks while a directive's text is set aside.
  pp_clear_output_area (&pp);
  std::string big (5000, 'b');
  pp_printf (&pp, "%Q %s %Q", big.c_str ());
  EXPECT_EQ (text_of (&pp), "P: pre-[inner|7]-post " + big + " pre-[inner|7]-post");
}

TEST (PrettyPrintFormat, PhaseThreeWaitsForTheOwner)
{
  pretty_printer pp;
  text_info text ("abc", nullptr, 0);
  // The first phases only fill chunks, so the output area is still empty afterwards. No argument
  // list is needed because "abc" holds no directive.
  pp_format (&pp, &text);
  EXPECT_EQ (text_of (&pp), "");
  pp_clear_output_area (&pp);
  // Clearing the output area does not discard the waiting chunks, and the prefix is applied when
  // they are written out, so one set between the phases still appears.
  pp_set_prefix (&pp, xstrdup ("p: "));
  pp_output_formatted_text (&pp);
  EXPECT_EQ (text_of (&pp), "p: abc");
}

/* ---- Prefixes ---- */

TEST (PrettyPrintPrefix, OncePerMessageThenIndented)
{
  pretty_printer pp;
  pp_set_prefix (&pp, xstrdup ("p: "));
  pp_printf (&pp, "a\n%s", "b");
  // The rule is left at its default, once per message. The second line therefore gets indent_skip
  // blanks, three here, in place of the prefix.
  EXPECT_EQ (pp.indent_skip, 3);
  EXPECT_TRUE (pp.emitted_prefix);
  EXPECT_EQ (text_of (&pp), "p: a\n   b");
}

TEST (PrettyPrintPrefix, EveryLineAndNever)
{
  pretty_printer pp;
  pp.wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE;
  pp_set_prefix (&pp, xstrdup ("> "));
  pp_printf (&pp, "a\n%s\n%s", "b", "c");
  EXPECT_EQ (text_of (&pp), "> a\n> b\n> c");

  pretty_printer never;
  never.wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_NEVER;
  pp_set_prefix (&never, xstrdup ("> "));
  pp_printf (&never, "a\n%s", "b");
  EXPECT_EQ (text_of (&never), "a\nb");
}

TEST (PrettyPrintPrefix, VerbatimHasNoPrefix)
{
  pretty_printer pp (10);
  pp_set_prefix (&pp, xstrdup ("prefix: "));
  // The text has 31 characters against a width of 10, so it would wrap if the settings stayed in
  // force. The call suspends both the width and the prefix rule and puts them back, as the last
  // two checks show.
  pp_verbatim (&pp, "%s", "a long line that is not wrapped");
  EXPECT_EQ (text_of (&pp), "a long line that is not wrapped");
  EXPECT_EQ (pp.wrapping.line_cutoff, 10);
  EXPECT_EQ (pp.wrapping.rule, DIAGNOSTICS_SHOW_PREFIX_ONCE);
}

TEST (PrettyPrintPrefix, TakeAndDestroy)
{
  pretty_printer pp;
  pp_set_prefix (&pp, xstrdup ("x"));
  // Taking the prefix hands the string to the caller and leaves the field null. Passing the same
  // pointer back returns ownership to the printer, so the test frees nothing itself.
  char *taken = pp_take_prefix (&pp);
  EXPECT_STREQ (taken, "x");
  EXPECT_EQ (pp.prefix, nullptr);
  pp_set_prefix (&pp, taken);
  pp_destroy_prefix (&pp);
  EXPECT_EQ (pp.prefix, nullptr);
  // Destroying an absent prefix must be harmless.
  pp_destroy_prefix (&pp);
}

TEST (PrettyPrintPrefix, EffectiveWidth)
{
  const struct
  {
    diagnostic_prefixing_rule_t rule;
    int cutoff;
    const char *prefix;
    int expected;
  } cases[] = {
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 40, "12345678901234567890", 72 },
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 40, "12345", 40 },
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 40, "123456789", 72 },
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 40, "12345678", 40 },
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 20, nullptr, 52 },
    { DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE, 0, "12345678901234567890", 0 },
    { DIAGNOSTICS_SHOW_PREFIX_ONCE, 40, "12345678901234567890", 40 },
    { DIAGNOSTICS_SHOW_PREFIX_NEVER, 40, "12345678901234567890", 40 },
  };
  for (const auto &c : cases)
    {
      pretty_printer pp;
      pp.wrapping.rule = c.rule;
      // The null row is passed on as null because xstrdup needs a real string.
      pp_set_prefix (&pp, c.prefix ? xstrdup (c.prefix) : nullptr);
      pp_set_line_maximum_length (&pp, c.cutoff);
      EXPECT_EQ (pp.maximum_length, c.expected)
	<< c.rule << " " << c.cutoff << " " << (c.prefix ? c.prefix : "");
    }
}

/* ---- Wrapping ---- */

struct wrap_case
{
  int cutoff;
  const char *text;
  const char *expected;
};

TEST (PrettyPrintWrap, Words)
{
  // A word moves to a new line unless it is shorter than the room left. At width 5, "aa" and its
  // blank use three columns, and "bb" needs both of the remaining two, so it moves. A word of 12
  // at width 10 does not fit even on an empty line, hence the leading newline. A tab becomes one
  // blank.
  const wrap_case cases[] = {
    { 10, "abcd efgh ijkl", "abcd efgh \nijkl" },
    { 10, "abcdefghijkl xy", "\nabcdefghijkl\nxy" },
    { 10, "ab\tcd", "ab cd" },
    { 10, "ab\ncd", "ab\ncd" },
    { 0, "abcd efgh ijkl mnop qrst", "abcd efgh ijkl mnop qrst" },
    { 5, "aa bb cc", "aa \nbb \ncc" },
  };
  for (const auto &c : cases)
    {
      pretty_printer pp (c.cutoff);
      pp_string (&pp, c.text);
      EXPECT_EQ (text_of (&pp), c.expected) << c.cutoff << " " << c.text;
    }
}

TEST (PrettyPrintWrap, CharactersBreakAtTheWidth)
{
  pretty_printer pp (3);
  // Single characters are not gathered into words: "abc" fills the three columns, and the next
  // character starts a new line wherever it falls in a word.
  for (char c : std::string ("abc d"))
    pp_character (&pp, c);
  /* The blank that met the full line is dropped.  */
  EXPECT_EQ (text_of (&pp), "abc\nd");
  EXPECT_EQ (pp_remaining_character_count_for_line (&pp), 2);
}

TEST (PrettyPrintWrap, WrappedLinesDoNotStartWithBlanks)
{
  const char *text = "  ab";
  pretty_printer wrapped (10);
  // The end pointer is one past the last character, so the terminating null is not part of the
  // text.
  pp_append_text (&wrapped, text, text + strlen (text));
  EXPECT_EQ (text_of (&wrapped), "ab");

  pretty_printer plain;
  pp_append_text (&plain, text, text + strlen (text));
  EXPECT_EQ (text_of (&plain), "  ab");
}

TEST (PrettyPrintWrap, PrefixOnEveryWrappedLine)
{
  pretty_printer pp (40);
  pp.wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE;
  pp_set_prefix (&pp, xstrdup ("p: "));
  pp_string (&pp, "one two three four five six seven eight nine ten");
  // The prefix counts towards the width: 3 columns plus the 34 up to the blank after "seven" make
  // 37, which leaves 3, too few for "eight".
  EXPECT_EQ (text_of (&pp), "p: one two three four five six seven \n"
			    "p: eight nine ten");
}

TEST (PrettyPrintWrap, QuotedTextWraps)
{
  pretty_printer pp (8);
  pp_printf (&pp, "%qs", "aaaa bbbb\x01");
  /* The escape is made before the line is wrapped.  */
  EXPECT_EQ (text_of (&pp), "'aaaa \nbbbb\\x01'");
}

/* ---- Output ---- */

TEST (PrettyPrintOutput, FlushWritesAndClears)
{
  char *buf = nullptr;
  size_t len = 0;
  // The stream updates buf and len only when it is flushed or closed, so they are read only after
  // a call that flushes. The buffer belongs to the test and is freed after fclose.
  FILE *stream = open_memstream (&buf, &len);
  ASSERT_NE (stream, nullptr);

  pretty_printer pp;
  pp.buffer->stream = stream;
  pp_set_prefix (&pp, xstrdup ("p: "));
  pp_printf (&pp, "one");
  pp_newline_and_flush (&pp);
  EXPECT_EQ (std::string (buf, len), "p: one\n");
  // A flush also resets the per-message state, which is why "two" below gets the prefix again
  // although the rule is once per message.
  EXPECT_FALSE (pp.emitted_prefix);
  EXPECT_EQ (pp_last_position_in_text (&pp), nullptr);

  /* With flushing off the text stays; a real flush writes it anyway.  */
  pp.buffer->flush_p = false;
  pp_string (&pp, "two");
  pp_flush (&pp);
  EXPECT_EQ (std::string (buf, len), "p: one\n");
  EXPECT_EQ (*pp_last_position_in_text (&pp), 'o');
  pp_really_flush (&pp);
  EXPECT_EQ (std::string (buf, len), "p: one\np: two");

  fclose (stream);
  free (buf);
}

TEST (PrettyPrintOutput, SmallBuilders)
{
  pretty_printer pp;
  // This gives a comma and a blank. The first pp_maybe_space adds nothing because no padding is
  // pending, and the second adds one blank and resets the padding, hence two blanks before -42.
  pp_separate_with (&pp, ',');
  pp_maybe_space (&pp);
  pp.padding = pp_before;
  pp_maybe_space (&pp);
  EXPECT_EQ (pp.padding, pp_none);
  pp_wide_integer (&pp, -42);
  pp_newline_and_indent (&pp, 2);
  pp_string (&pp, "x");
  pp_begin_quote (&pp, false);
  pp_end_quote (&pp, false);
  EXPECT_EQ (text_of (&pp), ",  -42\n  x''");
  EXPECT_FALSE (pp.need_newline);
}

TEST (PrettyPrintOutput, LongTextGrowsTheBuffer)
{
  pretty_printer pp;
  std::string big (100000, 'q');
  pp_printf (&pp, "%s|%s", big.c_str (), "end");
  EXPECT_EQ (text_of (&pp), big + "|end");
}

TEST (PrettyPrintOutput, DotLabels)
{
  // A newline becomes \l followed by a backslash and a real newline in both modes. Quotes and
  // backslashes are escaped in both too, while blanks, bars, braces and angle brackets are escaped
  // only for records, where dot gives them a meaning.
  const struct
  {
    bool for_record;
    const char *expected;
  } cases[] = {
    { false, "a b|c{}<>\\l\\\n\\\"\\\\" },
    { true, "a\\ b\\|c\\{\\}\\<\\>\\l\\\n\\\"\\\\" },
  };
  for (const auto &c : cases)
    {
      char *buf = nullptr;
      size_t len = 0;
      FILE *stream = open_memstream (&buf, &len);
      ASSERT_NE (stream, nullptr);
      pretty_printer pp;
      pp.buffer->stream = stream;
      pp_string (&pp, "a b|c{}<>\n\"\\");
      pp_write_text_as_dot_label_to_stream (&pp, c.for_record);
      // Brings buf and len up to date before they are compared.
      fflush (stream);
      EXPECT_EQ (std::string (buf, len), c.expected) << c.for_record;
      EXPECT_EQ (pp_last_position_in_text (&pp), nullptr);
      fclose (stream);
      free (buf);
    }
}

TEST (PrettyPrintText, Routines)
{
  EXPECT_STREQ (fake_ngettext ("one", "many", 1), "one");
  // Only a count of exactly 1 selects the singular, so zero takes the plural.
  EXPECT_STREQ (fake_ngettext ("one", "many", 0), "many");
  EXPECT_STREQ (fake_ngettext ("one", "many", 2), "many");

  // The result is a new heap string as wide as the argument, and the caller frees it even when it
  // is empty.
  char *spaces = get_spaces ("abc");
  EXPECT_STREQ (spaces, "   ");
  free (spaces);
  spaces = get_spaces ("");
  EXPECT_STREQ (spaces, "");
  free (spaces);
}

} // namespace
