// Reader life cycle: dialect table, option defaults, settling of the
// options, named operators and the special built-ins.

#include <gtest/gtest.h>

#include "internal.h"
#include "reader-fixture.h"

namespace {

bool
silent_diagnostic (cpp_reader *, enum cpp_diagnostic_level,
		   enum cpp_warning_reason, rich_location *, const char *,
		   va_list *)
{
  return true;
}

cpp_reader *
make_reader (c_lang lang)
{
  cpp_reader *r = cpp_create_reader (lang, NULL, NULL);
  cpp_get_callbacks (r)->diagnostic = silent_diagnostic;
  return r;
}

TEST (Init, DefaultsAfterCreation)
{
  cpp_reader *r = make_reader (CLK_YOTC17);
  cpp_options *o = cpp_get_options (r);
  EXPECT_EQ (o->tabstop, 8u);
  EXPECT_EQ (o->lang, CLK_YOTC17);
  EXPECT_EQ (o->cpp_warn_c90_c99_compat, -1);
  EXPECT_EQ (o->precision, 64u);
  EXPECT_EQ (o->char_precision, 8u);
  EXPECT_EQ (o->int_precision, 32u);
  EXPECT_EQ (o->wchar_precision, 32u);
  EXPECT_EQ (o->warn_trigraphs, 2);
  EXPECT_EQ (o->track_macro_expansion, 2);
  EXPECT_EQ (o->discard_comments, 1);
  EXPECT_EQ (o->dollars_in_ident, 1);
  EXPECT_TRUE (o->bytes_big_endian);
  EXPECT_TRUE (o->unsigned_wchar);
  EXPECT_TRUE (o->canonical_system_headers);
  EXPECT_EQ (o->warn_normalize, normalized_C);
  EXPECT_STREQ (o->narrow_charset, "UTF-8");
  EXPECT_STREQ (o->input_charset, "UTF-8");
  EXPECT_EQ (o->wide_charset, nullptr);
  EXPECT_EQ (o->cplusplus_comments, 0);
  EXPECT_EQ (o->deps.style, DEPS_NONE);
  EXPECT_EQ (r->source_date_epoch, (time_t) -2);
  EXPECT_EQ (r->avoid_paste.type, CPP_PADDING);
  EXPECT_EQ (r->eof.type, CPP_EOF);
  cpp_destroy (r);
}

// Preprocessed input: the first line may name the original file, the
// second the original directory.  The directory line must stand on one
// line; a line that is not one (a lone '#', a linemarker without a
// string, the end of the file) is read again as ordinary input, and the
// start-up never reads on into the next line.
std::vector<std::string> dirs_seen;

void
note_dir (cpp_reader *, const char *dir)
{
  dirs_seen.push_back (dir);
}

struct start_row
{
  const char *text;
  const char *tokens;
  const char *dir;  // null: no directory reported
};

std::ostream &
operator<< (std::ostream &os, const start_row &c)
{
  return os << '"' << c.text << '"';
}

class PreprocessedStart : public ::testing::TestWithParam<start_row>
{
};

TEST_P (PreprocessedStart, ReadsTheDirectoryLineOnly)
{
  const start_row &c = GetParam ();
  dirs_seen.clear ();
  drom_fixture::run run (c.text, [] (drom_fixture::reader &r) {
    r.opts ()->preprocessed = 1;
    r.cb ()->dir_change = note_dir;
  });
  EXPECT_EQ (run.tokens, c.tokens);
  if (c.dir)
    EXPECT_EQ (dirs_seen, std::vector<std::string> {c.dir});
  else
    EXPECT_TRUE (dirs_seen.empty ());
}

INSTANTIATE_TEST_SUITE_P (
  Lines, PreprocessedStart,
  ::testing::Values (
    start_row {"# 1 \"orig.c\"\n# 1 \"/work/dir//\"\nint x;\n", "int x ;", "/work/dir"},
    start_row {"# 1 \"orig.c\"\nint x;\n", "int x ;", nullptr},
    start_row {"# 1 \"orig.c\"\n", "", nullptr},
    // A lone '#' is a null directive, also at the very end of the file.
    start_row {"# 1 \"orig.c\"\n#\n\nx\n", "x", nullptr},
    start_row {"# 1 \"orig.c\"\n# ", "", nullptr},
    start_row {"# 1 \"orig.c\"\n#", "", nullptr},
    // A linemarker without a name; the string on the next line is
    // ordinary text, not a directory.
    start_row {"# 1 \"orig.c\"\n# 7\n\"/d//\"\n", "\"/d//\"", nullptr},
    start_row {"# 1 \"orig.c\"\n# 7", "", nullptr},
    // Two slashes alone name no directory: a linemarker to "//".
    start_row {"# 1 \"orig.c\"\n# 1 \"//\"\nz\n", "z", nullptr},
    // Indented, the line is no directive in preprocessed input.
    start_row {"# 1 \"orig.c\"\n # 7 \"a\"\n", "# 7 \"a\"", nullptr},
    start_row {"# 1 \"orig.c\"\n # 7\ny\n", "# 7 y", nullptr},
    start_row {"#\nx\n", "x", nullptr},
    start_row {"x\n# 1 \"/d//\"\n", "x", nullptr}));

} // namespace
