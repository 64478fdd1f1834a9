/* Tests of the diagnostic context: reporting in process (the printer's
   stream captured in memory) and end to end through the driver program
   (exact standard error and exit status).  */

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostic.h"
#include "libquarn.h"

namespace {

/* A fresh global context whose printer writes into memory.  */
class DiagnosticTest : public ::testing::Test
{
protected:
  // The context is initialised first because that provides the printer whose stream is then
  // redirected. The 8 is the number of options, so valid option numbers end at 7;
  // ClassifyRejectsBadOptionsAndKinds relies on 8 being the first bad one.
  void
  SetUp () override
  {
    progname = "prog";
    diagnostic_initialize (global_dc, 8);
    m_stream = open_memstream (&m_buf, &m_len);
    ASSERT_NE (m_stream, nullptr);
    global_dc->printer->buffer->stream = m_stream;
  }

  // Some tests finish the context themselves, which the check on the printer allows for. The
  // finish may still write, so it comes before fclose, and the buffer is freed last because
  // closing the stream updates it. The history and push list are released and zeroed here so that
  // the next test starts without classifications.
  void
  TearDown () override
  {
    if (global_dc->printer)
      diagnostic_finish (global_dc);
    fclose (m_stream);
    free (m_buf);
    free (global_dc->classification_history);
    global_dc->classification_history = nullptr;
    global_dc->n_classification_history = 0;
    free (global_dc->push_list);
    global_dc->push_list = nullptr;
    global_dc->n_push = 0;
  }

  /* Everything flushed to the printer's stream so far.  */
  std::string
  output ()
  {
    // open_memstream brings m_buf and m_len up to date on a flush or close, so reading them
    // without this flush could give old text or a stale pointer.
    fflush (m_stream);
    return std::string (m_buf, m_len);
  }

  FILE *m_stream = nullptr;
  // Allocated by open_memstream and possibly moved as the text grows; the fixture frees it after
  // closing the stream.
  char *m_buf = nullptr;
  size_t m_len = 0;
};

/* Option hooks: options 1 to 7 are on, except option 3.  */
int
option_enabled_hook (int option, void *)
{
  return option != 3;
}

// Option 0 means no option and has no name, so it gives null; any other number gives a freshly
// allocated string.
char *
option_name_hook (diagnostic_context *, int option, diagnostic_t,
		  diagnostic_t)
{
  return option ? xstrdup (option == 2 ? "-Wsecond" : "-Wother") : nullptr;
}

// With no known location the prefix is the program name alone. The functions with and without a
// location add to the same count, so each pair makes 2, and sorry has a count apart from errors.
// The verbatim text gets no prefix.
TEST_F (DiagnosticTest, EachEntryPointPrintsItsKindText)
{
  warning (0, "w %d", 1);
  error ("e %s", "x");
  inform (UNKNOWN_LOCATION, "n");
  sorry ("s");
  warning_at (UNKNOWN_LOCATION, 0, "wa");
  error_at (UNKNOWN_LOCATION, "ea");
  sorry_at (UNKNOWN_LOCATION, "sa");
  verbatim ("plain %d", 5);
  EXPECT_EQ (output (), "prog: warning: w 1\n"
			"prog: error: e x\n"
			"prog: note: n\n"
			"prog: sorry, unimplemented: s\n"
			"prog: warning: wa\n"
			"prog: error: ea\n"
			"prog: sorry, unimplemented: sa\n"
			"plain 5\n");
  EXPECT_EQ (global_dc->diagnostic_count[DK_WARNING], 2);
  EXPECT_EQ (global_dc->diagnostic_count[DK_ERROR], 2);
  EXPECT_EQ (global_dc->diagnostic_count[DK_NOTE], 1);
  EXPECT_EQ (global_dc->diagnostic_count[DK_SORRY], 2);
  EXPECT_TRUE (seen_error ());
}

// The report adds its own line end after the one in the message, which leaves an empty line in the
// output.
TEST_F (DiagnosticTest, MessageEndingInNewlineKeepsIt)
{
  EXPECT_TRUE (warning (0, "no counters\n"));
  EXPECT_EQ (output (), "prog: warning: no counters\n\n");
}

// The count picks the form and the trailing argument fills the directive, so both have to be
// passed. A count of 0 takes the plural: "0 files".
TEST_F (DiagnosticTest, PluralFormsFollowTheCount)
{
  warning_n (UNKNOWN_LOCATION, 0, 1, "%lu file", "%lu files", 1UL);
  warning_n (UNKNOWN_LOCATION, 0, 3, "%lu file", "%lu files", 3UL);
  error_n (UNKNOWN_LOCATION, 0, "%d file", "%d files", 0);
  inform_n (UNKNOWN_LOCATION, 1, "one", "many");
  EXPECT_EQ (output (), "prog: warning: 1 file\n"
			"prog: warning: 3 files\n"
			"prog: error: 0 files\n"
			"prog: note: one\n");
}

// The false results and the zero count show that a dropped warning leaves no trace. The pedwarn is
// dropped as well because it ranks as a warning while pedantic_errors is off.
TEST_F (DiagnosticTest, InhibitedWarningsAreDroppedBeforeFormatting)
{
  global_dc->dc_inhibit_warnings = true;
  EXPECT_FALSE (warning (0, "hidden"));
  EXPECT_FALSE (pedwarn (UNKNOWN_LOCATION, 0, "hidden too"));
  EXPECT_EQ (output (), "");
  EXPECT_EQ (global_dc->diagnostic_count[DK_WARNING], 0);
}

// The promoted warning prints as "error: " but is counted under DK_WERROR, so DK_ERROR stays 0 and
// seen_error stays false. Code that asks seen_error is therefore not told about promoted warnings.
TEST_F (DiagnosticTest, WarningsAsErrorsAreCountedSeparately)
{
  global_dc->warning_as_error_requested = true;
  EXPECT_TRUE (warning (0, "w"));
  EXPECT_EQ (global_dc->diagnostic_count[DK_WERROR], 1);
  EXPECT_EQ (global_dc->diagnostic_count[DK_ERROR], 0);
  EXPECT_FALSE (seen_error ());
  // The closing line is written by the finish, so the output is read after it; the memory stream
  // itself stays open until TearDown.
  diagnostic_finish (global_dc);
  EXPECT_EQ (output (), "prog: error: w\n"
			"prog: all warnings being treated as errors\n");
}

// Only option 2 is raised to an error, so the closing line says "some warnings" where a general
// request, as in the test before, says "all warnings". The call returns the earlier kind, which is
// unspecified for an option not yet classified.
TEST_F (DiagnosticTest, ReclassifiedWarningCountsAsWarningError)
{
  global_dc->option_enabled = option_enabled_hook;
  EXPECT_EQ (diagnostic_classify_diagnostic (global_dc, 2, DK_ERROR,
					     UNKNOWN_LOCATION),
	     DK_UNSPECIFIED);
  EXPECT_TRUE (warning (2, "second"));
  EXPECT_TRUE (warning (1, "first"));
  EXPECT_EQ (global_dc->diagnostic_count[DK_WERROR], 1);
  diagnostic_finish (global_dc);
  EXPECT_EQ (output (), "prog: error: second\n"
			"prog: warning: first\n"
			"prog: some warnings being treated as errors\n");
}

// A pedwarn is a warning until pedantic_errors is set, and a permerror is an error until
// permissive is set. That gives p1 and q2 as warnings and p2 and q1 as errors, two of each.
// DK_WERROR stays 0 because these errors are not promoted warnings.
TEST_F (DiagnosticTest, PedanticAndPermissiveKinds)
{
  EXPECT_TRUE (pedwarn (UNKNOWN_LOCATION, 0, "p1"));
  global_dc->pedantic_errors = true;
  EXPECT_TRUE (pedwarn (UNKNOWN_LOCATION, 0, "p2"));
  EXPECT_TRUE (permerror (UNKNOWN_LOCATION, "q1"));
  global_dc->permissive = true;
  global_dc->opt_permissive = 5;
  /* The permissive option is exempt from option control: no
     option_enabled hook is needed.  */
  EXPECT_TRUE (permerror (UNKNOWN_LOCATION, "q2"));
  EXPECT_EQ (output (), "prog: warning: p1\n"
			"prog: error: p2\n"
			"prog: error: q1\n"
			"prog: warning: q2\n");
  EXPECT_EQ (global_dc->diagnostic_count[DK_ERROR], 2);
  EXPECT_EQ (global_dc->diagnostic_count[DK_WERROR], 0);
  EXPECT_EQ (global_dc->diagnostic_count[DK_WARNING], 2);
}

// The option matters for warnings here: option 2 is on and its name is appended, option 3 is off
// and the warning is dropped. The error is reported although it carries the disabled option 3, and
// neither the error nor the note shows an option name.
TEST_F (DiagnosticTest, EmitDiagnosticPassesOptionsAsTheKindAsks)
{
  global_dc->option_enabled = option_enabled_hook;
  global_dc->show_option_requested = true;
  global_dc->option_name = option_name_hook;
  EXPECT_TRUE (emit_diagnostic (DK_WARNING, UNKNOWN_LOCATION, 2, "w"));
  EXPECT_FALSE (emit_diagnostic (DK_WARNING, UNKNOWN_LOCATION, 3, "off"));
  EXPECT_TRUE (emit_diagnostic (DK_ERROR, UNKNOWN_LOCATION, 3, "e"));
  // Takes the overload that accepts a rich location in place of a plain one.
  rich_location richloc (line_table, UNKNOWN_LOCATION);
  EXPECT_TRUE (emit_diagnostic (DK_NOTE, &richloc, 2, "n"));
  EXPECT_EQ (output (), "prog: warning: w [-Wsecond]\n"
			"prog: error: e\n"
			"prog: note: n\n");
}

TEST_F (DiagnosticTest, DisabledOptionDropsTheWarning)
{
  global_dc->option_enabled = option_enabled_hook;
  EXPECT_FALSE (warning (3, "off"));
  EXPECT_EQ (output (), "");
}

// The bad options are those just outside 0 to 7. DK_POP is refused because it marks a pop in the
// history and is no kind that an option can have. The kind is held as an int so that 14, which is
// out of range, can be written in the table.
TEST_F (DiagnosticTest, ClassifyRejectsBadOptionsAndKinds)
{
  struct
  {
    int option;
    int kind;
  } cases[] = { { 8, DK_ERROR }, { -1, DK_ERROR }, { 1, 14 }, { 1, DK_POP } };

  for (const auto &c : cases)
    {
      EXPECT_EQ (diagnostic_classify_diagnostic (global_dc, c.option,
						 (diagnostic_t) c.kind, 0),
		 DK_UNSPECIFIED);
      // A nonzero location would normally add to the history, so this second call checks that a
      // bad request is refused before anything is recorded.
      EXPECT_EQ (diagnostic_classify_diagnostic (global_dc, c.option,
						 (diagnostic_t) c.kind, 30),
		 DK_UNSPECIFIED);
    }
  // Refused requests must leave both the table of kinds and the history untouched.
  for (int i = 0; i < 8; i++)
    EXPECT_EQ (global_dc->classify_diagnostic[i], DK_UNSPECIFIED);
  EXPECT_EQ (global_dc->n_classification_history, 0);
}

TEST_F (DiagnosticTest, ClassificationHistoryAppliesByLocation)
{
  global_dc->option_enabled = option_enabled_hook;

  /* Option 1 ignored from location 10 on; the command-line state is
     recorded first.  */
  EXPECT_EQ (diagnostic_classify_diagnostic (global_dc, 1, DK_IGNORED, 10),
	     DK_WARNING);
  // The first change with a location writes the option's command-line kind into the table. Option
  // 1 is enabled by the hook and had no kind, so it becomes DK_WARNING, which is also the old kind
  // returned above.
  EXPECT_EQ (global_dc->classify_diagnostic[1], DK_WARNING);
  EXPECT_EQ (global_dc->n_classification_history, 1);

  // Plain numbers serve as locations because the history goes by their order. 5 lies before the
  // entry at 10, so the command-line kind holds; 20 lies after it and is ignored.
  EXPECT_TRUE (warning_at ((location_t) 5, 1, "before"));
  EXPECT_FALSE (warning_at ((location_t) 20, 1, "after"));
  /* Other options are not affected.  */
  EXPECT_TRUE (warning_at ((location_t) 20, 2, "other"));

  /* The latest entry for the option gives the old kind.  */
  EXPECT_EQ (diagnostic_classify_diagnostic (global_dc, 1, DK_ERROR, 30),
	     DK_IGNORED);
  // The nearest entry at or before the location decides: 35 comes after both 10 and 30, and the
  // one at 30 says error.
  EXPECT_TRUE (warning_at ((location_t) 35, 1, "now an error"));

  EXPECT_EQ (output (), "prog: warning: before\n"
			"prog: warning: other\n"
			"prog: error: now an error\n");
}

TEST_F (DiagnosticTest, PushAndPopRestoreTheEarlierState)
{
  global_dc->option_enabled = option_enabled_hook;

  // The push remembers the length of the history, here 0, and adds no entry; the two entries
  // counted below come from the classification at 11 and the pop at 20.
  diagnostic_push_diagnostics (global_dc, 10);
  diagnostic_classify_diagnostic (global_dc, 1, DK_ERROR, 11);
  diagnostic_pop_diagnostics (global_dc, 20);
  EXPECT_EQ (global_dc->n_classification_history, 2);
  EXPECT_EQ (global_dc->classification_history[1].kind, DK_POP);
  // In a DK_POP entry the option field holds the history length saved by the push, not an option
  // number. The search continues from that length and so skips what was recorded between push and
  // pop.
  EXPECT_EQ (global_dc->classification_history[1].option, 0);

  // 15 lies between the entries at 11 and 20 and finds the error. For 25 the search meets the pop
  // first, jumps to length 0, finds nothing there and falls back to the plain warning.
  warning_at ((location_t) 15, 1, "inside");
  warning_at ((location_t) 25, 1, "after the pop");

  /* A pop without a push saves length 0, which ends the search.  */
  diagnostic_classify_diagnostic (global_dc, 1, DK_IGNORED, 30);
  diagnostic_pop_diagnostics (global_dc, 40);
  EXPECT_EQ (global_dc->classification_history[3].option, 0);
  // Entry 2 at location 30 ignores the option, so 35 prints nothing. 45 lies after the pop at 40,
  // whose saved length of 0 hides entry 2 as well, and the warning appears.
  warning_at ((location_t) 35, 1, "ignored");
  warning_at ((location_t) 45, 1, "search ended");

  EXPECT_EQ (output (), "prog: error: inside\n"
			"prog: warning: after the pop\n"
			"prog: warning: search ended\n");
}

// Both ways of issuing a note respect the flag, and a suppressed note is not counted.
TEST_F (DiagnosticTest, NotesCanBeInhibited)
{
  global_dc->inhibit_notes_p = true;
  inform (UNKNOWN_LOCATION, "hidden");
  diagnostic_append_note (global_dc, UNKNOWN_LOCATION, "hidden too");
  EXPECT_EQ (output (), "");
  EXPECT_EQ (global_dc->diagnostic_count[DK_NOTE], 0);
}

// The appended note prints with a prefix of its own and then puts the caller's back, so it can be
// used in the middle of another report. Unlike inform, it does not raise the note count.
TEST_F (DiagnosticTest, AppendedNoteKeepsTheCurrentPrefix)
{
  pp_set_prefix (global_dc->printer, xstrdup ("outer: "));
  diagnostic_append_note (global_dc, UNKNOWN_LOCATION, "see %s", "here");
  EXPECT_STREQ (global_dc->printer->prefix, "outer: ");
  // Moves the text from the printer's buffer to the stream; output flushes the stream alone.
  pp_flush (global_dc->printer);
  EXPECT_EQ (output (), "prog: note: see here\n");
  EXPECT_EQ (global_dc->diagnostic_count[DK_NOTE], 0);
}

// The %m directive takes no argument and prints the text for errno, so errno is set directly
// before the call. The expected text comes from xstrerror because its wording depends on the
// platform.
TEST_F (DiagnosticTest, SavedErrorNumberIsTheOneAtTheCall)
{
  errno = ENOENT;
  warning (0, "open: %m");
  EXPECT_EQ (output (),
	     std::string ("prog: warning: open: ") + xstrerror (ENOENT) + "\n");
}

TEST_F (DiagnosticTest, ColouredPrefix)
{
  // An inherited QEL_COLORS could change the sequences expected below or, if empty, switch colour
  // off altogether.
  unsetenv ("QEL_COLORS");
  diagnostic_color_init (global_dc, DIAGNOSTICS_COLOR_YES);
  ASSERT_TRUE (global_dc->printer->show_color);
  warning (0, "%qs", "x");
  // The program name takes the locus colour and the kind text the warning colour. For %qs the
  // colour goes inside the quotes, which stay plain themselves.
  EXPECT_EQ (output (), "\33[01m\33[Kprog:\33[m\33[K "
			"\33[01;35m\33[Kwarning: \33[m\33[K"
			"'\33[01m\33[Kx\33[m\33[K'\n");
}

// The counters are static because a lambda that converts to a function pointer cannot capture
// locals. They are set to 0 at the start since statics outlive one run of the test.
TEST_F (DiagnosticTest, GroupCallbacksRunOncePerGroup)
{
  static int begins, ends;
  begins = ends = 0;
  global_dc->begin_group_cb = [] (diagnostic_context *) { begins++; };
  global_dc->end_group_cb = [] (diagnostic_context *) { ends++; };
  {
    auto_diagnostic_group group;
    warning (0, "a");
    inform (UNKNOWN_LOCATION, "b");
    // The begin hook runs at the first diagnostic of the group and not again for the second. It
    // does not run when the group is opened, as the empty group below shows by leaving the count
    // at 1.
    EXPECT_EQ (begins, 1);
    EXPECT_EQ (ends, 0);
  }
  // The end hook runs when the group object goes out of scope, hence the inner block.
  EXPECT_EQ (ends, 1);
  {
    /* A group that emitted nothing does not call the end hook.  */
    auto_diagnostic_group group;
    global_dc->dc_inhibit_warnings = true;
    warning (0, "dropped");
  }
  EXPECT_EQ (begins, 1);
  EXPECT_EQ (ends, 1);
  EXPECT_EQ (global_dc->diagnostic_group_nesting_depth, 0);
}

TEST_F (DiagnosticTest, StarterHookCanBeReplaced)
{
  static const char *seen;
  seen = nullptr;
  // The hook sees the message before formatting, so it records "fmt %d" and not "fmt 1". It calls
  // the default starter itself because it replaces that function, and the prefix in the expected
  // output comes from there.
  global_dc->begin_diagnostic = [] (diagnostic_context *c,
				    diagnostic_info *d) {
    seen = d->message.format_spec;
    default_diagnostic_starter (c, d);
  };
  inform (UNKNOWN_LOCATION, "fmt %d", 1);
  EXPECT_STREQ (seen, "fmt %d");
  EXPECT_EQ (output (), "prog: note: fmt 1\n");
}

// A null file, a line of 0 and a column of 0 each stand for a part that is not known.
struct location_text_case
{
  const char *file;
  int line;
  int column;
  bool show_column;
  const char *expected;
};

// Without a file the program name is used. "<built-in>" drops its line and column even when they
// are set, and a line of 0 drops the column too, so column 4 is not shown for "f.c". The column
// needs both a nonzero value and show_column.
TEST_F (DiagnosticTest, LocationTexts)
{
  const location_text_case cases[] = {
    { nullptr, 0, 0, false, "prog:" },
    { nullptr, 0, 0, true, "prog:" },
    { "<built-in>", 5, 3, true, "<built-in>:" },
    { "f.c", 0, 4, true, "f.c:" },
    { "f.c", 12, 0, true, "f.c:12:" },
    { "f.c", 12, 7, true, "f.c:12:7:" },
    { "f.c", 12, 7, false, "f.c:12:" },
  };
  for (const auto &c : cases)
    {
      expanded_location s = expanded_location ();
      s.file = c.file;
      s.line = c.line;
      s.column = c.column;
      global_dc->show_column = c.show_column;
      char *text = diagnostic_get_location_text (global_dc, s);
      EXPECT_STREQ (text, c.expected) << (c.file ? c.file : "(none)");
      // The text is allocated for the caller, who has to free it.
      free (text);
    }
}

// The column stays 0 and is left out of the heading. The first newline in the expected text ends
// the heading, the second is the one owed, and the report follows. Paying the debt must clear the
// flag, or a later report would add another empty line.
TEST_F (DiagnosticTest, SpanHeadingAndPendingNewline)
{
  expanded_location s = expanded_location ();
  s.file = "a.c";
  s.line = 3;
  global_dc->start_span (global_dc, s);
  pp_flush (global_dc->printer);

  /* A newline owed by earlier output comes before the next report.  */
  global_dc->printer->need_newline = true;
  warning (0, "w");
  EXPECT_EQ (output (), "a.c:3:\n\nprog: warning: w\n");
  EXPECT_FALSE (global_dc->printer->need_newline);
}

TEST_F (DiagnosticTest, FileNameAsPrefix)
{
  char *text = file_name_as_prefix (global_dc, "a.c");
  EXPECT_STREQ (text, "a.c: ");
  free (text);
}

// One column is held back, so 80 is stored as 79. A width of 1 would leave no columns, and
// INT_MAX, in effect no limit, is stored in its place.
TEST_F (DiagnosticTest, CaretWidth)
{
  diagnostic_set_caret_max_width (global_dc, 80);
  EXPECT_EQ (global_dc->caret_max_width, 79);
  diagnostic_set_caret_max_width (global_dc, 1);
  EXPECT_EQ (global_dc->caret_max_width, INT_MAX);
  /* The printer writes to memory, not to a terminal.  */
  diagnostic_set_caret_max_width (global_dc, 0);
  EXPECT_EQ (global_dc->caret_max_width, INT_MAX);
}

// The entry at DK_LAST_DIAGNOSTIC_KIND is a sentinel, so reading it also shows that the table
// lines up with the enumeration. DK_PEDWARN has no colour; it is printed as a warning or an error,
// as PedanticAndPermissiveKinds shows.
TEST (DiagnosticTables, KindTextsAndColours)
{
  EXPECT_STREQ (diagnostic_kind_text[DK_FATAL], "fatal error: ");
  EXPECT_STREQ (diagnostic_kind_text[DK_ICE_NOBT],
		"internal compiler error: ");
  EXPECT_STREQ (diagnostic_kind_text[DK_WERROR], "error: ");
  EXPECT_STREQ (diagnostic_kind_text[DK_LAST_DIAGNOSTIC_KIND],
		"must-not-happen");
  EXPECT_STREQ (diagnostic_get_color_for_kind (DK_SORRY), "error");
  EXPECT_STREQ (diagnostic_get_color_for_kind (DK_DEBUG), "note");
  EXPECT_EQ (diagnostic_get_color_for_kind (DK_PEDWARN), nullptr);
}

// The values sit on both sides of each step in length, such as 99 with 2 digits and 100 with 3.
// Zero counts as one digit, and 2147483647 is the largest int.
TEST (DiagnosticHelpers, NumDigits)
{
  const struct
  {
    int value;
    int digits;
  } cases[] = { { 0, 1 }, { 9, 1 }, { 10, 2 }, { 99, 2 }, { 100, 3 },
		{ 2147483647, 10 } };
  for (const auto &c : cases)
    EXPECT_EQ (num_digits (c.value), c.digits) << c.value;
}

TEST (DiagnosticHelpers, TrimFilename)
{
  const std::string dir = QEL_SUPPORT_SOURCE_DIR;
  // Cutting at the last slash gives the parent directory, which requires that
  // QEL_SUPPORT_SOURCE_DIR has no slash at its end.
  const std::string root = dir.substr (0, dir.rfind ('/'));

  EXPECT_STREQ (trim_filename ((dir + "/pretty-print.cc").c_str ()),
		"pretty-print.cc");
  /* A file in a sibling directory: from the first differing
     directory on.  */
  EXPECT_STREQ (trim_filename ((root + "/libquarn/obstack.cc").c_str ()),
		"libquarn/obstack.cc");
  /* Nothing in common: only the leading "../" components go.  */
  EXPECT_STREQ (trim_filename ("../../zzz/q.cc"), "zzz/q.cc");
  EXPECT_STREQ (trim_filename ("q.cc"), "q.cc");
}

TEST (DiagnosticHelpers, TerminalWidthFromColumns)
{
  const char *saved = getenv ("COLUMNS");
  // Kept as a copy, since changing COLUMNS may invalidate the pointer that getenv returned.
  std::string saved_value = saved ? saved : "";

  unsetenv ("COLUMNS");
  // With COLUMNS unset the width depends on where the tests run, so it is measured once and used
  // as the expected result for the values that must be refused.
  int fallback = get_terminal_width ();
  EXPECT_GT (fallback, 0);

  // Accepted values run from 1 to INT_MAX. 2147483648 is one too many for an int, and the 23-digit
  // value does not fit a 64-bit integer either, so both must be caught rather than cut down to
  // some other width.
  const struct
  {
    const char *value;
    int expected;
  } cases[] = {
    { "80", 80 },
    { "1", 1 },
    { "2147483647", INT_MAX },
    { "0", fallback },
    { "-5", fallback },
    { "abc", fallback },
    { "", fallback },
    { "2147483648", fallback },
    { "99999999999999999999999", fallback },
  };
  for (const auto &c : cases)
    {
      setenv ("COLUMNS", c.value, 1);
      EXPECT_EQ (get_terminal_width (), c.expected) << c.value;
    }

  if (saved)
    setenv ("COLUMNS", saved_value.c_str (), 1);
  else
    unsetenv ("COLUMNS");
}

// A result of 0 lets the walk go on. The callback keeps its state in the counter that the caller
// passes, so consecutive calls on one count act like one backtrace.
TEST (DiagnosticBacktrace, FramesAreFilteredAndLimited)
{
  int count = 0;
  testing::internal::CaptureStderr ();
  /* Frames without anything to say, and frames of the diagnostics module
     before the first printed one, are skipped.  */
  EXPECT_EQ (bt_callback (&count, 0x10, nullptr, 0, nullptr), 0);
  EXPECT_EQ (bt_callback (&count, 0x11, "/x/support/diagnostic.cc", 9,
			  "internal_error"), 0);
  EXPECT_EQ (count, 0);
  EXPECT_EQ (bt_callback (&count, 0x12, "/x/a.cc", 3, "f"), 0);
  EXPECT_EQ (bt_callback (&count, 0x13, "diagnostic.cc", 4, nullptr), 0);
  EXPECT_EQ (bt_callback (&count, 0x14, nullptr, 0, "g"), 0);
  // The stop table is compared with whole names, so "mainly" does not end the walk as "main"
  // would.
  EXPECT_EQ (bt_callback (&count, 0x15, "m.cc", 1, "mainly"), 0);
  // Six calls were made; the two skipped frames are not counted.
  EXPECT_EQ (count, 4);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
	     "0x12 f\n\t/x/a.cc:3\n"
	     "0x13 ???\n\tdiagnostic.cc:4\n"
	     "0x14 g\n\t???:0\n"
	     "0x15 mainly\n\tm.cc:1\n");
}

TEST (DiagnosticBacktrace, StopTableEndsTheWalk)
{
  // Main can arrive as its bare name or with its parameter types, and either spelling has to stop
  // the walk.
  const char *names[] = { "main", "main(int, char**)" };
  for (const char *name : names)
    {
      int count = 0;
      testing::internal::CaptureStderr ();
      EXPECT_EQ (bt_callback (&count, 0x20, "m.cc", 1, name), 1);
      EXPECT_EQ (testing::internal::GetCapturedStderr (), "");
      /* The stopping frame is counted.  */
      EXPECT_EQ (count, 1);
    }
}

TEST (DiagnosticBacktrace, AtMostTwentyFrames)
{
  int count = 0;
  testing::internal::CaptureStderr ();
  for (int i = 0; i < 20; i++)
    EXPECT_EQ (bt_callback (&count, i, "a.cc", i, "f"), 0);
  EXPECT_EQ (bt_callback (&count, 99, "a.cc", 99, "f"), 1);
  std::string err = testing::internal::GetCapturedStderr ();
  EXPECT_EQ (count, 20);
  EXPECT_EQ (err.find ("a.cc:99"), std::string::npos);
  EXPECT_NE (err.find ("0x13 f\n\ta.cc:19\n"), std::string::npos);
}

// The number selects the form: -1 means that there is no debug information and prints nothing, 0
// prints the message alone, and a positive value is an errno whose text is added.
TEST (DiagnosticBacktrace, ErrorCallback)
{
  testing::internal::CaptureStderr ();
  bt_err_callback (nullptr, "no debug info", -1);
  bt_err_callback (nullptr, "bad DWARF", 0);
  bt_err_callback (nullptr, "mmap", ENOMEM);
  EXPECT_EQ (testing::internal::GetCapturedStderr (),
	     std::string ("bad DWARF\nmmap: ") + xstrerror (ENOMEM) + "\n");
}

/* ---- End to end through the driver program ---- */

struct run_result
{
  // Adding 128 keeps a death by signal apart from the driver's own small statuses; SIGABRT, which
  // is 6 on Linux, gives 134.
  int status;		/* exit status, or 128 + signal */
  std::string out;
  std::string err;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string
read_file (const std::string &path)
{
  std::ifstream in (path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf ();
  return ss.str ();
}

/* Runs the driver with ARGS, standard output and error going to files of
   a fresh temporary directory; standard output goes to OUT instead when
   it is given.  */
run_result
run_driver_args (const std::vector<std::string> &args,
		 const char *out_file = nullptr)
{
  // A writable array, because mkdtemp replaces the X characters in place.
  char dir_template[] = "/tmp/diag-driver-XXXXXX";
  const char *dir = mkdtemp (dir_template);
  EXPECT_NE (dir, nullptr);
  std::string out_path = std::string (dir) + "/out";
  std::string err_path = std::string (dir) + "/err";
  // The pointers refer to the strings in args, which must stay alive and unchanged until the child
  // has called execv. The closing null is what execv uses to find the end.
  std::vector<char *> argv;
  argv.push_back ((char *) "diag-driver");
  for (const std::string &a : args)
    argv.push_back ((char *) a.c_str ());
  argv.push_back (nullptr);

  // Writes out pending output before the fork, so that the child does not start with a copy of it
  // in its buffers.
  fflush (nullptr);
  pid_t pid = fork ();
  if (pid == 0)
    {
      int out = open (out_file ? out_file : out_path.c_str (),
		      O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = open (err_path.c_str (), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // 126 here and 127 after a failed execv differ from the statuses the tests expect, so a
      // driver that could not be started is not mistaken for one that ran. _exit leaves the
      // parent's exit handlers and buffers alone.
      if (out < 0 || err < 0)
	_exit (126);
      // Descriptors 1 and 2 stay open across execv, so the driver writes straight into the files.
      dup2 (out, 1);
      dup2 (err, 2);
      execv (QEL_DIAG_DRIVER, argv.data ());
      _exit (127);
    }

  run_result result;
  int wstatus = 0;
  // The driver has to end before its files are read, or they could be incomplete.
  EXPECT_EQ (waitpid (pid, &wstatus, 0), pid);
  if (WIFEXITED (wstatus))
    result.status = WEXITSTATUS (wstatus);
  else
    result.status = 128 + WTERMSIG (wstatus);
  // A file named by the caller may be a device such as /dev/full, so it is not read back.
  result.out = out_file ? "" : read_file (out_path);
  result.err = read_file (err_path);
  // rmdir needs an empty directory. When out_file was given, this file was never made and the
  // unlink just fails.
  unlink (out_path.c_str ());
  unlink (err_path.c_str ());
  rmdir (dir);
  return result;
}

/* Runs the driver with SCENARIO.  */
run_result
run_driver (const char *scenario)
{
  return run_driver_args ({ scenario });
}

/* --help lists the scenarios, one line each, and every one that it lists
   is one that the driver runs.  */
TEST (DiagnosticDriver, HelpListsTheScenarios)
{
  run_result r = run_driver_args ({ "--help" });
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.err, "");
  EXPECT_EQ (r.out,
	     "usage: diag-driver SCENARIO\n"
	     "Reports through the diagnostics layer as the scenario says; "
	     "the scenarios:\n"
	     "  warning                a warning with a quoted argument\n"
	     "  warning-newline        a warning whose text ends in a newline\n"
	     "  notice-order           notices and a warning, in the order of "
	     "the calls\n"
	     "  fatal                  a fatal error (status 1)\n"
	     "  fatal-newline          a fatal error whose text ends in a "
	     "newline\n"
	     "  werror-then-fatal      a warning taken as an error, then a "
	     "fatal error\n"
	     "  fatal-errors           warnings taken as errors, the first one "
	     "fatal\n"
	     "  max-errors             errors and notes with a limit of two "
	     "errors\n"
	     "  ice                    an internal error with its backtrace "
	     "(status 4)\n"
	     "  ice-demangled          an internal error in a function with a "
	     "mangled name\n"
	     "  ice-nobt               an internal error without a backtrace\n"
	     "  confused               an internal error after an error\n"
	     "  abort-on-error         an error that aborts the process\n"
	     "  reenter                an error reported while a warning is "
	     "formatted\n"
	     "  ice-while-formatting   an internal error while a warning is "
	     "formatted\n"
	     "  too-many-arguments     a warning with 32 argument slots\n"
	     "  too-many-pieces        a warning with 30 directives\n"
	     "  bad-argument-number    a warning that names argument 31\n"
	     "  lone-percent           a warning whose text ends in a lone %\n"
	     "  utf8-empty             a UTF-8 character decoded from no bytes\n"
	     "  errno                  a warning with the text of a saved error "
	     "number\n");

  // The names are taken from the help text itself and run one by one, so the list and the driver
  // cannot drift apart unnoticed.
  std::istringstream lines (r.out);
  std::string line;
  int listed = 0;
  while (std::getline (lines, line))
    {
      // Scenario lines are indented by two spaces; the usage line and the heading are not and are
      // skipped.
      if (line.compare (0, 2, "  ") != 0)
	continue;
      // For "  fatal   ..." the next space after position 2 is at 7, and 7 - 2 gives the 5
      // characters of "fatal".
      std::string name = line.substr (2, line.find (' ', 2) - 2);
      run_result sc = run_driver (name.c_str ());
      // Status 2 is kept for wrong arguments. Any other, even 4 or an abort, means that the
      // scenario was known and ran.
      EXPECT_NE (sc.status, 2) << name << "\n" << sc.err;
      EXPECT_EQ (sc.err.find ("scenario"), std::string::npos) << name;
      listed++;
    }
  // Without this the loop would also pass if no line were recognised. Adding a scenario means
  // changing the help text above and this number.
  EXPECT_EQ (listed, 21);
}

/* The arguments are checked before anything is reported; a wrong one
   gets one line that names it.  */
TEST (DiagnosticDriver, WrongArguments)
{
  const std::string try_help = "; try 'diag-driver --help'\n";
  // Names are matched with their case, so "Warning" is unknown. A surplus argument is reported
  // before the first one is judged: { "bogus", "fatal" } complains about 'fatal', and --help with
  // an argument prints no help.
  const struct
  {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
    { {}, "diag-driver: missing scenario" + try_help },
    { { "bogus" }, "diag-driver: unknown scenario 'bogus'" + try_help },
    { { "" }, "diag-driver: unknown scenario ''" + try_help },
    { { "Warning" }, "diag-driver: unknown scenario 'Warning'" + try_help },
    { { "-x" }, "diag-driver: unknown option '-x'" + try_help },
    { { "--bogus" }, "diag-driver: unknown option '--bogus'" + try_help },
    { { "warning", "extra" }, "diag-driver: unexpected argument 'extra'" + try_help },
    { { "--help", "warning" },
      "diag-driver: unexpected argument 'warning'" + try_help },
    { { "bogus", "fatal" }, "diag-driver: unexpected argument 'fatal'" + try_help },
  };
  for (const auto &c : cases)
    {
      std::string what;
      for (const std::string &a : c.args)
	what += " " + a;
      SCOPED_TRACE ("diag-driver" + what);
      run_result r = run_driver_args (c.args);
      EXPECT_EQ (r.status, 2);
      EXPECT_EQ (r.out, "");
      EXPECT_EQ (r.err, c.err);
    }
}

/* A help text that cannot be written is said on standard error, with
   status 1.  */
TEST (DiagnosticDriver, LostStandardOutputIsAnError)
{
  // Writes to /dev/full fail with ENOSPC, which gives a full disk on demand; systems without that
  // device skip the test.
  if (access ("/dev/full", W_OK) != 0)
    GTEST_SKIP () << "no /dev/full";
  run_result r = run_driver_args ({ "--help" }, "/dev/full");
  EXPECT_EQ (r.status, 1);
  EXPECT_EQ (r.err, std::string ("diag-driver: error writing to standard "
				 "output: ")
		      + xstrerror (ENOSPC) + "\n");
}

struct driver_case
{
  const char *scenario;
  int status;
  const char *err;
};

// Holds scenarios whose whole error text is fixed. Warnings and ordinary notices end with status
// 0, fatal errors and reached limits with 1, internal errors with 4. Standard output must stay
// empty throughout.
TEST (DiagnosticDriver, ExactTextsAndStatuses)
{
  const driver_case cases[] = {
    { "warning", 0, "diag-driver: warning: cannot open 'a.ksda'\n" },
    { "warning-newline", 0, "diag-driver: warning: b.ksda has no counters\n"
			    "\n" },
    { "notice-order", 0, "first notice\n"
			 "diag-driver: warning: between\n"
			 "second notice\n" },
    { "fatal", 1, "diag-driver: fatal error: cannot read directory prof\n"
		  "compilation terminated.\n" },
    { "fatal-newline", 1, "diag-driver: fatal error: out of space\n"
			  "\n"
			  "compilation terminated.\n" },
    /* The fatal error finishes the context (its final line) before
       "compilation terminated.".  */
    { "werror-then-fatal", 1,
      "diag-driver: error: counter overflow\n"
      "diag-driver: fatal error: giving up\n"
      "diag-driver: all warnings being treated as errors\n"
      "compilation terminated.\n" },
    /* Under fatal errors the message comes before the finish.  */
    { "fatal-errors", 1,
      "diag-driver: error: first problem\n"
      "compilation terminated due to -Wfatal-errors.\n"
      "diag-driver: all warnings being treated as errors\n" },
    /* The limit is checked before the diagnostic that would exceed it;
       notes are never stopped.  The error-limit exit does not finish the
       context.  */
    { "max-errors", 1,
      "diag-driver: error: one\n"
      "diag-driver: note: a note is not limited\n"
      "diag-driver: error: two\n"
      "diag-driver: note: nor is this one\n"
      "compilation terminated due to -fmax-errors=2.\n" },
    /* An internal error after errors reports briefly, with the program
       name standing in for the missing file.  */
    { "confused", 4, "diag-driver: error: first error\n"
		     "diag-driver: confused by earlier errors, bailing out\n" },
  };

  for (const auto &c : cases)
    {
      run_result r = run_driver (c.scenario);
      EXPECT_EQ (r.status, c.status) << c.scenario << "\n" << r.err;
      EXPECT_EQ (r.err, c.err) << c.scenario;
      EXPECT_EQ (r.out, "") << c.scenario;
    }
}

TEST (DiagnosticDriver, SavedErrorNumber)
{
  run_result r = run_driver ("errno");
  EXPECT_EQ (r.status, 0);
  EXPECT_EQ (r.out, "");
  EXPECT_EQ (r.err, std::string ("diag-driver: warning: cannot open: ")
		      + xstrerror (ENOENT) + "\n");
}

TEST (DiagnosticDriver, AbortOnError)
{
  run_result r = run_driver ("abort-on-error");
  EXPECT_EQ (r.status, 128 + SIGABRT);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
  // what follows the first line is left open.
  EXPECT_EQ (r.err.rfind ("diag-driver: error: stop here\n", 0), 0u) << r.err;
}

/* Whether internal-error reports show frames: under the sanitizers the
   program carries their runtime's debug information, of a DWARF version
   that the backtrace library does not read, so there are none.  */
#if defined(__SANITIZE_ADDRESS__)
const bool frames_shown = false;
#else
const bool frames_shown = true;
#endif

/* The closing lines of an internal-error report; the "complete
   backtrace" line comes only after printed frames.  */
std::string
bug_report_lines (bool with_backtrace = frames_shown)
{
  // The parentheses around the conditional are needed because + binds more tightly than ?:.
  return std::string ("Please submit a full bug report,\n"
		      "with preprocessed source if appropriate.\n")
	 + (with_backtrace
	    ? "Please include the complete backtrace with any bug report.\n"
	    : "")
	 + "See " + bug_report_url + " for instructions.\n";
}

TEST (DiagnosticDriver, InternalErrorReport)
{
  run_result r = run_driver ("ice");
  EXPECT_EQ (r.status, 4);
  // The line number is left open so that edits to the driver do not break the test.
  std::regex shape ("diag-driver: internal compiler error: in run_fancy_abort,"
		    " at tests/support/diag-driver\\.cc:[0-9]+\n");
  // Takes the first line with its newline. If there were no newline, npos + 1 would wrap to 0 and
  // the empty head would fail the match.
  std::string head = r.err.substr (0, r.err.find ('\n') + 1);
  EXPECT_TRUE (std::regex_match (head, shape)) << r.err;
  // Frames may come between the first line and the closing lines, so the end of the text is
  // compared separately.
  EXPECT_EQ (r.err.substr (r.err.size () - bug_report_lines ().size ()),
	     bug_report_lines ());

  /* The first frame is the function that called fancy_abort, at the line
     that the message names.  */
  std::smatch m;
  ASSERT_TRUE (std::regex_search (r.err, m, std::regex ("diag-driver\\.cc:([0-9]+)\n")));
  // Copied out of the match, which refers to r.err, before r is assigned again below.
  std::string line = m[1];
  std::regex frame ("\n0x[0-9a-f]+ run_fancy_abort\n\t[^\n]*/tests/support/"
		    "diag-driver\\.cc:" + line + "\n");
  // Compares with frames_shown instead of expecting a match, so a build without frames must really
  // show none.
  EXPECT_EQ (std::regex_search (r.err, frame), frames_shown) << r.err;

  // This scenario never prints frames, so the closing lines are expected without the backtrace
  // request in every build.
  r = run_driver ("ice-nobt");
  EXPECT_EQ (r.status, 4);
  EXPECT_EQ (r.err, "diag-driver: internal compiler error: table 7 is "
		    "corrupt\n" + bug_report_lines (false));
}

TEST (DiagnosticDriver, InternalErrorFramesAreDemangled)
{
  /* The frame of a function with a mangled linkage name shows the
     demangled name with its parameter types.  */
  run_result r = run_driver ("ice-demangled");
  EXPECT_EQ (r.status, 4);
  // The status above is checked in all builds; the frame can be checked only where frames are
  // printed.
  if (!frames_shown)
    GTEST_SKIP () << "no frames under the sanitizers";
  std::regex frame ("\n0x[0-9a-f]+ qel_probe::report_from\\(int, char const\\*\\)\n"
		    "\t[^\n]*/tests/support/diag-driver\\.cc:[0-9]+\n");
  EXPECT_TRUE (std::regex_search (r.err, frame)) << r.err;
  // The start of the mangled form, 9 being the length of "qel_probe", must not appear anywhere in
  // the report.
  EXPECT_EQ (r.err.find ("_ZN9qel_probe"), std::string::npos) << r.err;
}

TEST (DiagnosticDriver, UtfDecoderWithNoBytesIsAnInternalError)
{
  run_result r = run_driver ("utf8-empty");
  EXPECT_EQ (r.status, 4);
  // The file appears without directories because names are shortened against the support source
  // directory, as TrimFilename shows.
  std::regex shape ("diag-driver: internal compiler error: in "
		    "decode_utf8_char, at pretty-print\\.cc:[0-9]+\n");
  std::string head = r.err.substr (0, r.err.find ('\n') + 1);
  EXPECT_TRUE (std::regex_match (head, shape)) << r.err;
}

TEST (DiagnosticDriver, ReentryEndsTheProcess)
{
  /* A diagnostic reported while another is formatted.  */
  run_result r = run_driver ("reenter");
  // The outer warning is still being formatted when the error arrives, so the process ends with
  // the internal-error status instead of nesting reports.
  EXPECT_EQ (r.status, 4);
  EXPECT_NE (r.err.find ("Internal compiler error: Error reporting routines "
			 "re-entered.\n"),
	     std::string::npos)
    << r.err;
  EXPECT_EQ (r.err.substr (r.err.size () - bug_report_lines ().size ()),
	     bug_report_lines ());

  /* An internal error while formatting is let through once.  (It comes
     without its prefix: the outer format's phase has switched prefixes
     off.)  */
  r = run_driver ("ice-while-formatting");
  EXPECT_EQ (r.status, 4);
  // With the prefix missing, the message is searched for by its own text and not as a complete
  // first line.
  EXPECT_NE (r.err.find ("broken while formatting\n"), std::string::npos)
    << r.err;
  EXPECT_EQ (r.err.substr (r.err.size () - bug_report_lines ().size ()),
	     bug_report_lines ());
}

// Each format breaks a different limit or rule of the formatter. The process must stop with status
// 4 and name the reason, rather than print a partly formatted warning.
TEST (DiagnosticDriver, FormatsBeyondTheLimitsAreInternalErrors)
{
  const struct
  {
    const char *scenario;
    const char *complaint;
  } cases[] = {
    { "too-many-arguments", "has too many arguments" },
    { "too-many-pieces", "is split into too many pieces" },
    { "bad-argument-number", "has an invalid argument number" },
    { "lone-percent", "ends with a lone %" },
  };
  for (const auto &c : cases)
    {
      run_result r = run_driver (c.scenario);
      EXPECT_EQ (r.status, 4) << c.scenario;
      /* The pending (empty) output is ended first.  */
      std::regex shape ("\ndiag-driver: internal compiler error: format '[^\n]*' "
			+ std::string (c.complaint) + "\n");
      EXPECT_TRUE (std::regex_search (r.err, shape)) << c.scenario << "\n"
						     << r.err;
      EXPECT_EQ (r.err.substr (r.err.size () - bug_report_lines ().size ()),
		 bug_report_lines ());
    }
}

} // namespace
