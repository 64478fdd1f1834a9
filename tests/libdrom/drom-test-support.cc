// Shared helpers of the preprocessor library tests.

#include "drom-test-support.h"

#include <string.h>

namespace drom_test {

// Shared by all readers and cleared when one is constructed, so the texts outlive their reader but
// not the start of the next.
std::vector<diag> diags;

bool
collect_diagnostic (cpp_reader *, enum cpp_diagnostic_level level,
		    enum cpp_warning_reason reason, rich_location *richloc,
		    const char *msgid, va_list *ap)
{
  char buf[1024];
  va_list copy;
  // Formatting consumes a va_list, so it works on a copy and leaves the caller's usable. Messages
  // over 1023 bytes are cut.
  va_copy (copy, *ap);
  vsnprintf (buf, sizeof buf, msgid, copy);
  va_end (copy);
  diags.push_back ({ level, reason, buf, richloc ? richloc->get_loc () : 0 });
  return true;
}

reader::reader (c_lang lang, void (*setup) (cpp_options *))
{
  diags.clear ();
  m_table = (line_maps *) xcalloc (1, sizeof (line_maps));
  linemap_init (m_table, BUILTINS_LOCATION);
  m_table->default_range_bits = 5;
  m_r = cpp_create_reader (lang, NULL, m_table);
  // Installed before SETUP and cpp_post_options run, so that diagnostics given while options are
  // settled are collected too.
  cpp_get_callbacks (m_r)->diagnostic = collect_diagnostic;
  if (setup)
    setup (cpp_get_options (m_r));
  cpp_post_options (m_r);
}

reader::~reader ()
{
  // The reader goes first, as it was created on the line table and reads the pushed texts freed
  // below.
  cpp_destroy (m_r);
  for (unsigned char *t : m_texts)
    free (t);
  free (m_table->info_ordinary.maps);
  // Each macro map owns a separate location array, which must be freed before the array of maps
  // that points to it.
  for (unsigned int i = 0; i < m_table->info_macro.used; i++)
    free (m_table->info_macro.maps[i].macro_locations);
  free (m_table->info_macro.maps);
  free (m_table->location_adhoc_data_map.data);
  // The table lies in xcalloc memory, so its destructor has to be called by hand before free.
  m_table->~line_maps ();
  free (m_table);
}

void
reader::push (const std::string &text)
{
  unsigned char *copy = (unsigned char *) xmalloc (text.size () + 1);
  memcpy (copy, text.data (), text.size ());
  copy[text.size ()] = 0x5a;	// Not a line end: nothing may rely on it.
  m_texts.push_back (copy);
  cpp_push_buffer (m_r, copy, text.size (), 0);
}

std::vector<cpp_token>
reader::tokens ()
{
  std::vector<cpp_token> result;
  for (;;)
    {
      // Lexing directly, without cpp_get_token, leaves macros unexpanded.
      const cpp_token *t = _cpp_lex_token (m_r);
      if (t->type == CPP_EOF)
	break;
      result.push_back (*t);
    }
  return result;
}

std::string
reader::lex_all (bool show_flags)
{
  std::string out;
  for (;;)
    {
      const cpp_token *t = _cpp_lex_token (m_r);
      if (t->type == CPP_EOF)
	break;
      if (!out.empty ())
	out += " | ";
      out += cpp_type2name (t->type, 0);
      // Padding has no spelling, so only its kind is listed.
      if (t->type != CPP_PADDING)
	{
	  out += ' ';
	  out += (const char *) cpp_token_as_text (m_r, t);
	}
      if (show_flags)
	{
	  if (t->flags & TKF_WHITE_BEFORE)
	    out += " !w";
	  if (t->flags & TKF_DIGRAPH)
	    out += " !d";
	  if (t->flags & TKF_NAMED_OP)
	    out += " !n";
	  if (t->flags & TKF_AFTER_FALLTHROUGH)
	    out += " !f";
	}
    }
  return out;
}

std::string
diag_texts ()
{
  std::string out;
  for (const diag &d : diags)
    {
      if (!out.empty ())
	out += "\n";
      out += d.text;
    }
  return out;
}

std::string
printable (const char *text)
{
  std::string out;
  // Each byte gives one character, and a space becomes '?' too: "a b" and "a;b" both give "a?b",
  // so distinct texts can share a name.
  for (const unsigned char *p = (const unsigned char *) text; *p; p++)
    out += (*p >= 0x21 && *p <= 0x7e && *p != '"' && *p != '\\'
	    && *p != ';' && *p != '#') ? (char) *p : '?';
  return out;
}

} // namespace drom_test
