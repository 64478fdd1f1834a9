/* Tests of the colour table and its set-up from QEL_COLORS.  */

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "diagnostic-color.h"

namespace {

// A parse changes just the names it mentions, so going back to the built-in state needs the whole
// list spelt out.
const char default_colors[]
  = "error=01;31:warning=01;35:note=01;36:range1=32:range2=34:locus=01:"
    "quote=01:fixit-insert=32:fixit-delete=31:diff-filename=01:"
    "diff-hunk=36:diff-delete=31:diff-insert=32:type-diff=01;32";

/* Puts the built-in values back and leaves QEL_COLORS unset.  */
class ColorTest : public ::testing::Test
{
protected:
  void
  SetUp () override
  {
    restore ();
  }

  void
  TearDown () override
  {
    restore ();
  }

  // The parse must run between the two environment calls: it reads the variable, and the table
  // keeps the values after the variable is gone.
  static void
  restore ()
  {
    setenv ("QEL_COLORS", default_colors, 1);
    parse_qel_colors ();
    unsetenv ("QEL_COLORS");
  }
};

// The std::string result makes EXPECT_EQ compare characters; two char pointers would be compared
// by address.
std::string
color (const char *name)
{
  return colorize_start (true, name);
}

TEST_F (ColorTest, StartAndStop)
{
  EXPECT_EQ (color ("error"), "\33[01;31m\33[K");
  EXPECT_EQ (color ("type-diff"), "\33[01;32m\33[K");
  EXPECT_EQ (color ("no-such-colour"), "");
  EXPECT_STREQ (colorize_start (false, "error"), "");
  /* Names match by length and bytes.  */
  EXPECT_EQ (std::string (colorize_start (true, "errors", 5)),
	     color ("error"));
  // A prefix of a known name finds nothing, since the lengths 3 and 5 differ.
  EXPECT_EQ (std::string (colorize_start (true, "err", 3)), "");
  EXPECT_STREQ (colorize_stop (true), "\33[m\33[K");
  EXPECT_STREQ (colorize_stop (false), "");
}

struct parse_case
{
  const char *value;	/* null: unset */
  bool result;
  const char *error;	/* expected "error" colour */
  const char *warning;	/* expected "warning" colour */
};

TEST_F (ColorTest, ParseQelColors)
{
  const char *error_default = "\33[01;31m\33[K";
  const char *warning_default = "\33[01;35m\33[K";

  // An item without "=" and an empty item between colons are passed over. "warning=" stores an
  // empty value, hence the bare "\33[m". Of two settings for one name the later wins: error=1,
  // then error=4, gives 4.
  const parse_case cases[] = {
    { nullptr, true, error_default, warning_default },
    { "", false, error_default, warning_default },
    { "error=01;32:warning", true, "\33[01;32m\33[K", warning_default },
    { "warning=", true, error_default, "\33[m\33[K" },
    { "error=1::warning=2", true, "\33[1m\33[K", "\33[2m\33[K" },
    { "bogus=1:warning=4", true, error_default, "\33[4m\33[K" },
    /* A value holding a letter stops the parse before its item takes
       effect.  */
    { "warning=5:error=01;3x:note=1", true, error_default, "\33[5m\33[K" },
    /* An empty name and a second "=" stop it too.  */
    { "=5:error=1", true, error_default, warning_default },
    { "warning=2:error=1=2", true, error_default, "\33[2m\33[K" },
    { "error=1:warning=3:error=4", true, "\33[4m\33[K", "\33[3m\33[K" },
  };

  for (const auto &c : cases)
    {
      // Without this, colours set by one case would carry over into the next.
      restore ();
      if (c.value)
	setenv ("QEL_COLORS", c.value, 1);
      else
	unsetenv ("QEL_COLORS");
      EXPECT_EQ (parse_qel_colors (), c.result) << (c.value ? c.value : "");
      EXPECT_EQ (color ("error"), c.error) << (c.value ? c.value : "");
      EXPECT_EQ (color ("warning"), c.warning) << (c.value ? c.value : "");
      // In no case is note changed; where "note=1" appears, the parse has stopped before reaching
      // it.
      EXPECT_EQ (color ("note"), "\33[01;36m\33[K")
	<< (c.value ? c.value : "");
    }
}

TEST_F (ColorTest, Rules)
{
  EXPECT_FALSE (colorize_init (DIAGNOSTICS_COLOR_NO));
  EXPECT_TRUE (colorize_init (DIAGNOSTICS_COLOR_YES));
  EXPECT_FALSE (colorize_init ((diagnostic_color_rule_t) 7));

  // An empty variable switches colour off even under the YES rule, while an unset one does not.
  setenv ("QEL_COLORS", "", 1);
  EXPECT_FALSE (colorize_init (DIAGNOSTICS_COLOR_YES));
  unsetenv ("QEL_COLORS");

  const char *term = getenv ("TERM");
  // Copied because the pointer from getenv may not survive the environment changes below.
  std::string saved_term = term ? term : "";

  unsetenv ("TERM");
  EXPECT_FALSE (colorize_init (DIAGNOSTICS_COLOR_AUTO));
  setenv ("TERM", "dumb", 1);
  EXPECT_FALSE (colorize_init (DIAGNOSTICS_COLOR_AUTO));
  setenv ("TERM", "xterm", 1);
  // AUTO depends on whether standard error is a terminal, which varies with how the tests are run.
  EXPECT_EQ (colorize_init (DIAGNOSTICS_COLOR_AUTO), isatty (2) != 0);

  if (term)
    setenv ("TERM", saved_term.c_str (), 1);
  else
    unsetenv ("TERM");
}

} // namespace
