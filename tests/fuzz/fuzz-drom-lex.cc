// Fuzz target: the preprocessor library's reader over source text: line
// cleaning, comments, the tokenizer, literal interpretation, spelling and
// the spacing rule of printed output, in several dialects.  Tokens come
// straight from the lexer, so no line is taken as a directive.
//
// Input: byte 0 picks the dialect (modulo the 22 dialects); byte 1 holds
// option bits: 1 trigraphs, 2 pedantic, 4 keep comments, 8 comment
// warnings, 16 and 32 the fall-through comment level (0 to 3, times one
// plus byte 1's bit 64), 128 read through a file in UTF-16LE instead of a
// pushed buffer.  The rest is the source text.
//
// The text is lexed twice: once from a buffer pushed without any padding
// after it (or from a file read through the input conversion), and the
// tokens are spelled, string and character literals interpreted.  Then,
// when trigraphs are off and no stray or unterminated token came out, the
// tokens are printed as tightly as the spacing rule allows (a blank only
// where cpp_avoid_paste asks for one) and the printed text must lex back
// into the same tokens, unless the text drew an error.

#include "fuzz-support.h"
#include "kest-fixtures.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "internal.h"

namespace {

// Errors reported since the last reset.
int errors;

bool
quiet_diagnostic (cpp_reader *, enum cpp_diagnostic_level level,
		  enum cpp_warning_reason, rich_location *, const char *,
		  va_list *)
{
  if (level >= CPP_DL_ERROR && level != CPP_DL_NOTE)
    errors++;
  return true;
}

struct settings
{
  c_lang lang;
  bool trigraphs;
  bool pedantic;
  bool keep_comments;
  bool warn_comments;
  int fallthrough;
};

// The line tables of the readers of one input, freed after them.
std::vector<line_maps *> tables;

void
free_tables ()
{
  for (line_maps *t : tables)
    {
      // The table owns its arrays; its destructor only drops the ad-hoc
      // hash.
      free (t->info_ordinary.maps);
      for (unsigned int i = 0; i < t->info_macro.used; i++)
	free (t->info_macro.maps[i].macro_locations);
      free (t->info_macro.maps);
      free (t->location_adhoc_data_map.data);
      t->~line_maps ();
      free (t);
    }
  tables.clear ();
}

cpp_reader *
make_reader (const settings &s)
{
  line_maps *table = (line_maps *) xcalloc (1, sizeof (line_maps));
  linemap_init (table, BUILTINS_LOCATION);
  table->default_range_bits = 5;
  tables.push_back (table);
  cpp_reader *r = cpp_create_reader (s.lang, NULL, table);
  cpp_get_callbacks (r)->diagnostic = quiet_diagnostic;
  cpp_options *o = cpp_get_options (r);
  o->trigraphs = s.trigraphs;
  o->cpp_pedantic = s.pedantic;
  o->discard_comments = !s.keep_comments;
  o->warn_comments = s.warn_comments;
  o->cpp_warn_implicit_fallthrough = s.fallthrough;
  r->state.save_comments = s.keep_comments;
  cpp_post_options (r);
  cpp_init_iconv (r);
  return r;
}

// One lexed token, kept by kind and spelling.
struct lexed
{
  cpp_ttype type;
  std::string spelling;
};

// The next token straight from the lexer: directives and macros are not
// this target's business (a '#' at the start of a line stays a token).
const cpp_token *
lex_one (cpp_reader *r)
{
  if (r->cur_token == r->cur_run->limit)
    {
      r->cur_run = _cpp_next_tokenrun (r->cur_run);
      r->cur_token = r->cur_run->base;
    }
  return _cpp_lex_direct (r);
}

// Lexes the whole of the current input of R.
std::vector<lexed>
lex_all (cpp_reader *r, std::vector<cpp_token> *raw)
{
  std::vector<lexed> out;
  for (;;)
    {
      const cpp_token *t = lex_one (r);
      if (t->type == CPP_EOF)
	break;
      unsigned char *buf = (unsigned char *) xmalloc (cpp_token_len (t) + 1);
      unsigned char *end = cpp_spell_token (r, t, buf, false);
      FUZZ_CHECK ((size_t) (end - buf) <= cpp_token_len (t));
      out.push_back ({ t->type, std::string ((char *) buf, end - buf) });
      free (buf);
      if (raw)
	raw->push_back (*t);

      // Literals must interpret without harm.
      if (t->type >= CPP_STRING && t->type <= CPP_UTF8STRING)
	{
	  cpp_string to;
	  if (cpp_interpret_string (r, &t->val.str, 1, &to, t->type))
	    free ((void *) to.text);
	}
      else if (t->type >= CPP_CHAR && t->type <= CPP_UTF8CHAR)
	{
	  unsigned int seen;
	  int unsignedp;
	  cpp_interpret_charconst (r, t, &seen, &unsignedp);
	}
    }
  return out;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  fuzz::quiet_streams quiet;
  settings s;
  uint8_t b0 = fuzz::byte_at (data, size, 0);
  uint8_t b1 = fuzz::byte_at (data, size, 1);
  s.lang = (c_lang) (b0 % 22);
  s.trigraphs = b1 & 1;
  s.pedantic = b1 & 2;
  s.keep_comments = b1 & 4;
  s.warn_comments = b1 & 8;
  s.fallthrough = ((b1 >> 4) & 3) * (1 + ((b1 >> 6) & 1));
  bool from_file = b1 & 128;
  std::string text;
  if (size > 2)
    text.assign ((const char *) data + 2, size - 2);

  errors = 0;
  cpp_reader *r = make_reader (s);
  unsigned char *copy = NULL;
  std::vector<lexed> first;
  std::vector<cpp_token> raw;
  if (from_file)
    {
      // The text, as UTF-16LE, in a file read through the conversion.
      std::string utf16;
      for (unsigned char c : text)
	{
	  utf16 += (char) c;
	  utf16 += '\0';
	}
      std::string path = fuzz::scratch_dir () + "/input.c";
      FILE *f = fopen (path.c_str (), "wb");
      FUZZ_CHECK (f != NULL);
      fwrite (utf16.data (), 1, utf16.size (), f);
      fclose (f);
      cpp_get_options (r)->input_charset = "UTF-16LE";
      if (cpp_read_main_file (r, path.c_str ()) != NULL)
	first = lex_all (r, &raw);
    }
  else
    {
      // Exactly the text's bytes and the one byte after it that the line
      // cleaner may write: nothing may be read beyond.
      copy = (unsigned char *) xmalloc (text.size () + 1);
      memcpy (copy, text.data (), text.size ());
      cpp_push_buffer (r, copy, text.size (), 0);
      first = lex_all (r, &raw);
    }

  /* Text with errors (an invalid universal character name spelled into
     an identifier, for one) need not print back as it was.  */
  bool check = !s.trigraphs && !from_file && errors == 0;
  for (const lexed &t : first)
    if (t.type == CPP_OTHER || t.type == CPP_COMMENT)
      check = false;

  if (check)
    {
      // Print as tightly as the spacing rule allows and lex again.  The
      // kept tokens point into the first reader's pools: it lives on.
      std::string printed;
      for (size_t i = 0; i < first.size (); i++)
	{
	  if (i > 0 && cpp_avoid_paste (r, &raw[i - 1], &raw[i]))
	    printed += ' ';
	  printed += first[i].spelling;
	}

      cpp_reader *again = make_reader (s);
      unsigned char *copy2 = (unsigned char *) xmalloc (printed.size () + 1);
      memcpy (copy2, printed.data (), printed.size ());
      cpp_push_buffer (again, copy2, printed.size (), 0);
      std::vector<lexed> second = lex_all (again, NULL);
      cpp_destroy (again);
      free (copy2);

      bool same = second.size () == first.size ();
      for (size_t i = 0; same && i < first.size (); i++)
	same = first[i].type == second[i].type
	       && first[i].spelling == second[i].spelling;
      if (!same && fuzz::show_output ())
	fprintf (stderr, "printed: [%s]\n", printed.c_str ());
      FUZZ_CHECK (same);
    }

  cpp_destroy (r);
  free (copy);
  free_tables ();
  return 0;
}
