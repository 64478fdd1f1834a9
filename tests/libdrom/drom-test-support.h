// Shared helpers of the preprocessor library tests: a reader whose
// diagnostics are collected as formatted texts, buffers pushed from
// strings, and token listings.

#ifndef DROM_TEST_SUPPORT_H
#define DROM_TEST_SUPPORT_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "internal.h"

namespace drom_test {

// One collected diagnostic.
struct diag
{
  cpp_diagnostic_level level;
  cpp_warning_reason reason;
  std::string text;
  location_t loc;
};

// The diagnostics of the reader under test.
extern std::vector<diag> diags;

// Diagnostic call-back that formats and collects.
bool collect_diagnostic (cpp_reader *, enum cpp_diagnostic_level,
			 enum cpp_warning_reason, rich_location *,
			 const char *msgid, va_list *ap)
  __attribute__ ((format (printf, 5, 0)));

// A reader of LANG, with options changed by SETUP before they are
// settled, its diagnostics collected.
class reader
{
public:
  explicit reader (c_lang lang, void (*setup) (cpp_options *) = nullptr);
  ~reader ();
  reader (const reader &) = delete;
  reader &operator= (const reader &) = delete;

  cpp_reader *get () const { return m_r; }
  operator cpp_reader * () const { return m_r; }

  // Pushes TEXT as a buffer (a writable copy with room for the line end
  // that the cleaner writes; the copy lives as long as the reader).
  void push (const std::string &text);

  // Lexes to the end of the pushed text: "KIND SPELLING" per token,
  // joined by " | "; flags shown as !w (white before), !d (digraph).
  std::string lex_all (bool show_flags = false);

  // The tokens themselves (copied), up to the end.
  std::vector<cpp_token> tokens ();

private:
  line_maps *m_table;
  cpp_reader *m_r;
  std::vector<unsigned char *> m_texts;
};

// The diagnostics' texts joined by "\n".
std::string diag_texts ();

// TEXT with every byte outside the printable ASCII shown as '?': for the
// names of parameterised tests.
std::string printable (const char *text);

} // namespace drom_test

#endif
