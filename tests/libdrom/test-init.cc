// Reader life cycle: dialect table, option defaults, settling of the
// options, named operators and the special built-ins.

#include <gtest/gtest.h>

#include "internal.h"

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

} // namespace
