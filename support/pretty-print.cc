/* The formatted-output buffer.

   Text is built in an obstack of the printer's output buffer and written
   to the stream only by a flush.  A message is formatted in three
   phases: its format text is split into chunks (literal text alternating
   with one chunk per directive), then every directive is replaced by its
   formatted text, then the chunks are output in order; prefixes,
   indentation and line wrapping apply in the last phase.  */

#include <errno.h>
#include <new>
#include <stdlib.h>
#include <string.h>

#include "diagnostic-color.h"
#include "diagnostic-core.h"
#include "libquarn.h"
#include "memory-block.h"
#include "pretty-print.h"
#include "safe-ctype.h"

const char *open_quote = "'";
const char *close_quote = "'";

void *(*identifier_to_locale_alloc) (size_t) = xmalloc;
void (*identifier_to_locale_free) (void *) = free;

bool locale_utf8 = false;

/* ---- text_info ---- */

void
text_info::set_location (unsigned int idx, location_t loc,
			 enum range_display_kind range_display_kind)
{
  m_richloc->set_range (idx, loc, range_display_kind);
}

location_t
text_info::get_location (unsigned int idx) const
{
  if (idx == 0 && m_richloc != nullptr)
    return m_richloc->get_loc ();
  return UNKNOWN_LOCATION;
}

/* ---- Construction ---- */

output_buffer::output_buffer ()
  : formatted_obstack (),
    chunk_obstack (),
    obstack (&formatted_obstack),
    cur_chunk_array (nullptr),
    stream (stderr),
    line_length (0),
    digit_buffer (),
    flush_p (true)
{
  obstack_start (&formatted_obstack, mempool_obstack_chunk_alloc,
		 mempool_obstack_chunk_free);
  obstack_start (&chunk_obstack, mempool_obstack_chunk_alloc,
		 mempool_obstack_chunk_free);
}

output_buffer::~output_buffer ()
{
  _obstack_free (&chunk_obstack, nullptr);
  _obstack_free (&formatted_obstack, nullptr);
}

/* Whether lines are wrapped.  */
static inline bool
pp_is_wrapping_line (const pretty_printer *pp)
{
  return pp->wrapping.line_cutoff > 0;
}

/* Recomputes the effective line width: with a prefix on every line, at
   least 32 characters of text fit after it.  */
static void
pp_set_real_maximum_length (pretty_printer *pp)
{
  if (!pp_is_wrapping_line (pp)
      || pp->wrapping.rule == DIAGNOSTICS_SHOW_PREFIX_ONCE
      || pp->wrapping.rule == DIAGNOSTICS_SHOW_PREFIX_NEVER)
    pp->maximum_length = pp->wrapping.line_cutoff;
  else
    {
      int prefix_length = pp->prefix ? (int) strlen (pp->prefix) : 0;
      if (pp->wrapping.line_cutoff - prefix_length < 32)
	pp->maximum_length = pp->wrapping.line_cutoff + 32;
      else
	pp->maximum_length = pp->wrapping.line_cutoff;
    }
}

/* Starts a new message: no prefix emitted, no indentation.  */
static inline void
pp_clear_state (pretty_printer *pp)
{
  pp->emitted_prefix = false;
  pp->indent_skip = 0;
}

pretty_printer::pretty_printer (int line_cutoff)
  : buffer (new (xcalloc (1, sizeof (output_buffer))) output_buffer ()),
    prefix (nullptr),
    padding (pp_none),
    maximum_length (0),
    indent_skip (0),
    wrapping (),
    format_decoder (nullptr),
    m_format_postprocessor (nullptr),
    emitted_prefix (false),
    need_newline (false),
    translate_identifiers (true),
    show_color (false)
{
  wrapping.line_cutoff = line_cutoff;
  wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_ONCE;
  pp_set_real_maximum_length (this);
  pp_clear_state (this);
}

pretty_printer::~pretty_printer ()
{
  delete m_format_postprocessor;
  buffer->~output_buffer ();
  free (buffer);
  free (prefix);
}

/* ---- Text building ---- */

/* Appends the LENGTH bytes at START to the current text, keeping the
   count of characters since the last newline.  */
static void
pp_append_r (pretty_printer *pp, const char *start, size_t length)
{
  output_buffer *buf = pp->buffer;
  obstack_append (buf->obstack, start, length);
  for (size_t i = 0; i < length; i++)
    {
      if (start[i] == '\n')
	buf->line_length = 0;
      else
	buf->line_length++;
    }
}

void
pp_emit_prefix (pretty_printer *pp)
{
  if (pp->prefix == nullptr)
    return;

  switch (pp->wrapping.rule)
    {
    case DIAGNOSTICS_SHOW_PREFIX_ONCE:
      if (pp->emitted_prefix)
	{
	  pp_indent (pp);
	  break;
	}
      pp->indent_skip += 3;
      pp_append_r (pp, pp->prefix, strlen (pp->prefix));
      pp->emitted_prefix = true;
      break;

    case DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE:
      pp_append_r (pp, pp->prefix, strlen (pp->prefix));
      pp->emitted_prefix = true;
      break;

    case DIAGNOSTICS_SHOW_PREFIX_NEVER:
    default:
      break;
    }
}

void
pp_append_text (pretty_printer *pp, const char *start, const char *end)
{
  /* A new line starts with the prefix; wrapped lines do not start with
     blanks.  */
  if (pp->buffer->line_length == 0)
    {
      pp_emit_prefix (pp);
      if (pp_is_wrapping_line (pp))
	while (start != end && *start == ' ')
	  ++start;
    }
  if (start == end)
    return;
  pp_append_r (pp, start, end - start);
}

int
pp_remaining_character_count_for_line (pretty_printer *pp)
{
  return pp->maximum_length - pp->buffer->line_length;
}

/* Outputs [START, END) word by word, breaking the line before a word
   that does not fit.  */
static void
pp_wrap_text (pretty_printer *pp, const char *start, const char *end)
{
  bool wrapping_line = pp_is_wrapping_line (pp);

  while (start != end)
    {
      const char *p = start;
      while (p != end && *p != ' ' && *p != '\t' && *p != '\n')
	++p;
      if (wrapping_line
	  && p - start >= pp_remaining_character_count_for_line (pp))
	pp_newline (pp);
      pp_append_text (pp, start, p);
      start = p;

      if (start != end && (*start == ' ' || *start == '\t'))
	{
	  pp_space (pp);
	  ++start;
	}
      if (start != end && *start == '\n')
	{
	  pp_newline (pp);
	  ++start;
	}
    }
}

/* Outputs [START, END), wrapped when lines are wrapped.  */
static void
pp_maybe_wrap_text (pretty_printer *pp, const char *start, const char *end)
{
  if (pp_is_wrapping_line (pp))
    pp_wrap_text (pp, start, end);
  else
    pp_append_text (pp, start, end);
}

void
pp_string (pretty_printer *pp, const char *str)
{
  pp_maybe_wrap_text (pp, str, str + strlen (str));
}

void
pp_character (pretty_printer *pp, int c)
{
  if (pp_is_wrapping_line (pp)
      && pp_remaining_character_count_for_line (pp) <= 0)
    {
      pp_newline (pp);
      if (ISSPACE (c))
	return;
    }
  obstack_append_byte (pp->buffer->obstack, c);
  ++pp->buffer->line_length;
}

void
pp_newline (pretty_printer *pp)
{
  obstack_append_byte (pp->buffer->obstack, '\n');
  pp->need_newline = false;
  pp->buffer->line_length = 0;
}

void
pp_indent (pretty_printer *pp)
{
  for (int i = 0; i < pp->indent_skip; i++)
    pp_space (pp);
}

void
pp_newline_and_indent (pretty_printer *pp, int n)
{
  pp->indent_skip += n;
  pp_newline (pp);
  pp_indent (pp);
  pp->need_newline = false;
}

void
pp_separate_with (pretty_printer *pp, char c)
{
  pp_character (pp, c);
  pp_space (pp);
}

void
pp_maybe_space (pretty_printer *pp)
{
  if (pp->padding != pp_none)
    {
      pp_space (pp);
      pp->padding = pp_none;
    }
}

void
pp_begin_quote (pretty_printer *pp, bool show_color)
{
  pp_string (pp, open_quote);
  pp_string (pp, colorize_start (show_color, "quote"));
}

void
pp_end_quote (pretty_printer *pp, bool show_color)
{
  pp_string (pp, colorize_stop (show_color));
  pp_string (pp, close_quote);
}

void
pp_wide_integer (pretty_printer *pp, long value)
{
  snprintf (pp->buffer->digit_buffer, sizeof pp->buffer->digit_buffer, "%ld",
	    value);
  pp_string (pp, pp->buffer->digit_buffer);
}

/* Outputs the N bytes at STR with every byte that is not printable
   written as a backslash, "x" and two hexadecimal digits.  */
static void
pp_quoted_string (pretty_printer *pp, const char *str, size_t n)
{
  const char *last = str;
  const char *ps;

  for (ps = str; ps != str + n; ++ps)
    {
      if (ISPRINT (*ps))
	continue;

      /* Everything printable before the escape goes out first.  */
      if (last < ps)
	pp_maybe_wrap_text (pp, last, ps);

      char escape[5];
      snprintf (escape, sizeof escape, "\\x%02x", (unsigned char) *ps);
      pp_maybe_wrap_text (pp, escape, escape + 4);
      last = ps + 1;
    }

  if (last < ps)
    pp_maybe_wrap_text (pp, last, ps);
}

/* ---- Formatting ---- */

/* Appends the NUL-terminated STR to the chunk being built.  */
static void
chunk_append (struct obstack *ob, const char *str)
{
  obstack_append (ob, str, strlen (str));
}

/* A format being processed by pp_format, for reporting it.  */
struct format_in_progress
{
  pretty_printer *pp;
  /* Its chunk array.  */
  chunk_info *array;
  /* The wrapping mode to restore once the formatting phase has begun,
     else null.  */
  const pp_wrapping_mode_t *saved_mode;
  const char *format;
};

/* Abandons the format F (its chunk array and everything built after it)
   and reports MSGID, which names the format text with a "%qs", as an
   internal error.  */
[[noreturn]] static void
pp_format_error (const format_in_progress &f, const char *msgid)
{
  output_buffer *buffer = f.pp->buffer;
  buffer->cur_chunk_array = f.array->prev;
  buffer->obstack = f.array->outer_target;
  obstack_release (&buffer->chunk_obstack, f.array);
  if (f.saved_mode)
    f.pp->wrapping = *f.saved_mode;
  pp_clear_state (f.pp);
  internal_error (msgid, f.format);
}

/* Reads the argument number at *P (decimal digits followed by "$") and
   advances *P past the "$".  Returns the slot (number minus 1), or -1
   when the number is out of range or the "$" is missing.  */
static int
read_argument_number (const char **p)
{
  const char *s = *p;
  unsigned int n = 0;
  while (ISDIGIT (*s))
    {
      if (n <= PP_NL_ARGMAX)
	n = n * 10 + (*s - '0');
      s++;
    }
  if (*s != '$' || n == 0 || n > PP_NL_ARGMAX)
    return -1;
  *p = s + 1;
  return (int) n - 1;
}

void
pp_format (pretty_printer *pp, text_info *text)
{
  output_buffer *buffer = pp->buffer;
  struct obstack *ob = &buffer->chunk_obstack;
  const char *format = text->format_spec;

  /* A format decoder or post-processor may format on this printer while
     an enclosing format is in phase 2: the enclosing directive's text is
     then the growing object of the chunk obstack.  It is moved out of the
     way (copied behind this format's chunk array) and put back by phase
     3, which adds this format's output to it.  */
  struct obstack *outer_target = buffer->obstack;
  size_t outer_length = obstack_object_length (ob);
  char *outer_copy = nullptr;
  if (outer_length)
    {
      outer_copy = (char *) xmemdup (obstack_object_base (ob), outer_length,
				     outer_length);
      obstack_release (ob, obstack_seal (ob));
    }

  /* Phase 1: split the format text into chunks.  */
  chunk_info *array = (chunk_info *) obstack_take (ob, sizeof (chunk_info));
  array->prev = buffer->cur_chunk_array;
  buffer->cur_chunk_array = array;
  array->outer_target = outer_target;
  array->outer_text = nullptr;
  array->outer_text_length = outer_length;
  if (outer_copy)
    {
      array->outer_text = (const char *) obstack_take_copy0 (ob, outer_copy,
							     outer_length);
      free (outer_copy);
    }

  const char **args = array->args;
  const char **formatters[PP_NL_ARGMAX];
  memset (formatters, 0, sizeof formatters);

  unsigned int chunk = 0;
  unsigned int curarg = 0;

  format_in_progress f = { pp, array, nullptr, format };

  /* Ends the chunk being built and stores it as the next entry, keeping
     room for the ending null entry.  */
  auto store_chunk = [&] () {
    if (chunk + 1 >= PP_NL_CHUNKMAX)
      pp_format_error (f, "format %qs is split into too many pieces");
    obstack_append_byte (ob, '\0');
    args[chunk++] = (const char *) obstack_seal (ob);
  };

  const char *p = format;
  for (;;)
    {
      while (*p != '\0' && *p != '%')
	obstack_append_byte (ob, *p++);
      if (*p == '\0')
	break;

      switch (*++p)
	{
	case '\0':
	  pp_format_error (f, "format %qs ends with a lone %%");

	case '%':
	  obstack_append_byte (ob, '%');
	  p++;
	  continue;

	case '<':
	  chunk_append (ob, open_quote);
	  chunk_append (ob, colorize_start (pp->show_color, "quote"));
	  p++;
	  continue;

	case '>':
	  chunk_append (ob, colorize_stop (pp->show_color));
	  chunk_append (ob, close_quote);
	  p++;
	  continue;

	case '\'':
	  chunk_append (ob, close_quote);
	  p++;
	  continue;

	case 'R':
	  chunk_append (ob, colorize_stop (pp->show_color));
	  p++;
	  continue;

	case 'm':
	  chunk_append (ob, xstrerror (text->err_no));
	  p++;
	  continue;

	default:
	  break;
	}

      /* A directive: end the literal chunk and start the directive's.  */
      store_chunk ();

      int argno;
      if (ISDIGIT (*p))
	{
	  argno = read_argument_number (&p);
	  if (argno < 0)
	    pp_format_error (f, "format %qs has an invalid argument number");
	}
      else
	{
	  if (curarg >= PP_NL_ARGMAX)
	    pp_format_error (f, "format %qs has too many arguments");
	  argno = curarg++;
	}
      formatters[argno] = &args[chunk];

      /* The flags and the conversion character.  */
      do
	{
	  if (*p == '\0')
	    pp_format_error (f, "format %qs ends inside a directive");
	  obstack_append_byte (ob, *p++);
	}
      while (strchr ("qwl+#", p[-1]));

      if (p[-1] == '.')
	{
	  if (ISDIGIT (*p))
	    {
	      /* A decimal precision, then "s".  */
	      do
		{
		  if (*p == '\0')
		    pp_format_error (f, "format %qs ends inside a directive");
		  obstack_append_byte (ob, *p++);
		}
	      while (ISDIGIT (p[-1]));
	      if (p[-1] != 's')
		pp_format_error (f, "format %qs has an invalid precision");
	    }
	  else if (*p == '*')
	    {
	      /* The precision is an argument of its own, just before the
		 text.  */
	      obstack_append_byte (ob, '*');
	      p++;
	      if (ISDIGIT (*p))
		{
		  int precno = read_argument_number (&p);
		  if (precno < 0 || precno + 1 != argno)
		    pp_format_error (f, "format %qs has an invalid argument "
				     "number");
		  formatters[precno] = &args[chunk];
		}
	      else
		{
		  if (argno + 1 >= PP_NL_ARGMAX)
		    pp_format_error (f, "format %qs has too many arguments");
		  formatters[argno + 1] = &args[chunk];
		  curarg++;
		}
	      if (*p != 's')
		pp_format_error (f, "format %qs has an invalid precision");
	      obstack_append_byte (ob, 's');
	      p++;
	    }
	  else
	    pp_format_error (f, "format %qs has an invalid precision");
	}

      if (*p == '\0')
	break;
      store_chunk ();
    }

  store_chunk ();
  args[chunk] = nullptr;

  /* Phase 2: format each directive into its chunk.  */
  buffer->obstack = ob;
  pp_wrapping_mode_t saved_mode = pp->wrapping;
  pp->wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_NEVER;
  pp->wrapping.line_cutoff = 0;

  f.saved_mode = &saved_mode;

  for (int argno = 0; argno < PP_NL_ARGMAX && formatters[argno]; argno++)
    {
      int precision = 0;
      bool wide = false;
      bool plus = false;
      bool hash = false;
      bool quote = false;

      const char *d = *formatters[argno];
      for (;; d++)
	{
	  if (*d == 'q')
	    quote = true;
	  else if (*d == '+')
	    plus = true;
	  else if (*d == '#')
	    hash = true;
	  else if (*d == 'w')
	    wide = true;
	  else if (*d == 'l')
	    {
	      if (precision >= 2)
		pp_format_error (f, "format %qs has too many %<l%> flags");
	      precision++;
	    }
	  else
	    break;
	}

      if (quote)
	pp_begin_quote (pp, pp->show_color);

      char *digits = buffer->digit_buffer;
      size_t ndigits = sizeof buffer->digit_buffer;
      va_list &ap = *text->args_ptr;

      switch (*d)
	{
	case 'r':
	  pp_string (pp, colorize_start (pp->show_color,
					 va_arg (ap, const char *)));
	  break;

	case 'c':
	  {
	    int chr = va_arg (ap, int);
	    if (quote && !ISPRINT (chr))
	      {
		char byte = (char) chr;
		pp_quoted_string (pp, &byte, 1);
	      }
	    else
	      pp_character (pp, chr);
	  }
	  break;

	case 'd':
	case 'i':
	  if (wide || precision == 1)
	    snprintf (digits, ndigits, "%ld", va_arg (ap, long));
	  else if (precision == 2)
	    snprintf (digits, ndigits, "%lld", va_arg (ap, long long));
	  else
	    snprintf (digits, ndigits, "%d", va_arg (ap, int));
	  pp_string (pp, digits);
	  break;

	case 'o':
	case 'u':
	  {
	    bool octal = *d == 'o';
	    if (wide || precision == 1)
	      snprintf (digits, ndigits, octal ? "%lo" : "%lu",
			va_arg (ap, unsigned long));
	    else if (precision == 2)
	      snprintf (digits, ndigits, octal ? "%llo" : "%llu",
			va_arg (ap, unsigned long long));
	    else
	      snprintf (digits, ndigits, octal ? "%o" : "%u",
			va_arg (ap, unsigned int));
	    pp_string (pp, digits);
	  }
	  break;

	case 'x':
	  if (wide)
	    snprintf (digits, ndigits, "%#lx", va_arg (ap, unsigned long));
	  else if (precision == 1)
	    snprintf (digits, ndigits, "%lx", va_arg (ap, unsigned long));
	  else if (precision == 2)
	    snprintf (digits, ndigits, "%llx",
		      va_arg (ap, unsigned long long));
	  else
	    snprintf (digits, ndigits, "%x", va_arg (ap, unsigned int));
	  pp_string (pp, digits);
	  break;

	case 's':
	  {
	    const char *s = va_arg (ap, const char *);
	    if (quote)
	      pp_quoted_string (pp, s, strlen (s));
	    else
	      pp_string (pp, s);
	  }
	  break;

	case 'p':
	  snprintf (digits, ndigits, "%p", va_arg (ap, void *));
	  pp_string (pp, digits);
	  break;

	case 'f':
	  snprintf (digits, ndigits, "%f", va_arg (ap, double));
	  pp_string (pp, digits);
	  break;

	case 'Z':
	  {
	    int *values = va_arg (ap, int *);
	    unsigned int count = va_arg (ap, unsigned int);
	    for (unsigned int i = 0; i < count; i++)
	      {
		snprintf (digits, ndigits, "%i", values[i]);
		pp_string (pp, digits);
		if (i + 1 < count)
		  {
		    pp_character (pp, ',');
		    pp_space (pp);
		  }
	      }
	  }
	  break;

	case '.':
	  {
	    /* "%.Ns" or "%.*s" (the precision argument first).  */
	    long n;
	    if (d[1] == '*')
	      {
		/* The precision took the next slot as well.  */
		if (argno + 1 >= PP_NL_ARGMAX
		    || formatters[argno + 1] != formatters[argno])
		  pp_format_error (f, "format %qs has an invalid argument "
				   "number");
		argno++;
		n = va_arg (ap, int);
	      }
	    else
	      {
		n = 0;
		for (const char *q = d + 1; ISDIGIT (*q); q++)
		  if (n < 0x7fffffff)
		    n = n * 10 + (*q - '0');
	      }
	    const char *s = va_arg (ap, const char *);
	    size_t len = n < 0 ? strlen (s) : strnlen (s, (size_t) n);
	    pp_append_text (pp, s, s + len);
	  }
	  break;

	default:
	  if (pp->format_decoder == nullptr)
	    pp_format_error (f, "format %qs has an unknown conversion");
	  pp->format_decoder (pp, text, d, precision, wide, plus, hash,
			      &quote, formatters[argno]);
	  break;
	}

      if (quote)
	pp_end_quote (pp, pp->show_color);

      obstack_append_byte (ob, '\0');
      *formatters[argno] = (const char *) obstack_seal (ob);
    }

  /* Output goes back where it went before this format began; a
     post-processor that prints on this printer prints there too.  */
  buffer->obstack = outer_target;
  if (pp->m_format_postprocessor)
    pp->m_format_postprocessor->handle (pp);

  buffer->line_length = 0;
  pp->wrapping = saved_mode;
  pp_clear_state (pp);
}

void
pp_output_formatted_text (pretty_printer *pp)
{
  output_buffer *buffer = pp->buffer;
  chunk_info *array = buffer->cur_chunk_array;

  if (buffer->obstack != &buffer->chunk_obstack)
    {
      for (unsigned int i = 0; array->args[i]; i++)
	pp_string (pp, array->args[i]);

      /* The chunk array and every chunk text go at once.  */
      buffer->cur_chunk_array = array->prev;
      obstack_release (&buffer->chunk_obstack, array);
      return;
    }

  /* Inside an enclosing format's phase 2: the output joins the enclosing
     directive's text, which was set aside above this array.  Build it
     apart, release the array, then grow the directive's text again with
     what it held and this format's output.  */
  struct obstack *ob = &buffer->chunk_obstack;
  for (unsigned int i = 0; array->args[i]; i++)
    pp_string (pp, array->args[i]);
  size_t out_length = obstack_object_length (ob);
  size_t outer_length = array->outer_text_length;
  char *joined = (char *) xmalloc (outer_length + out_length + 1);
  if (outer_length)
    memcpy (joined, array->outer_text, outer_length);
  if (out_length)
    memcpy (joined + outer_length, obstack_object_base (ob), out_length);

  buffer->cur_chunk_array = array->prev;
  obstack_release (ob, obstack_seal (ob));
  obstack_release (ob, array);
  obstack_append (ob, joined, outer_length + out_length);
  free (joined);
}

void
pp_format_verbatim (pretty_printer *pp, text_info *text)
{
  pp_wrapping_mode_t saved_mode = pp->wrapping;
  pp->wrapping.rule = DIAGNOSTICS_SHOW_PREFIX_NEVER;
  pp->wrapping.line_cutoff = 0;
  pp_format (pp, text);
  pp_output_formatted_text (pp);
  pp->wrapping = saved_mode;
}

void
pp_printf (pretty_printer *pp, const char *msg, ...)
{
  va_list ap;

  va_start (ap, msg);
  text_info text (msg, &ap, errno);
  pp_format (pp, &text);
  pp_output_formatted_text (pp);
  va_end (ap);
}

void
pp_verbatim (pretty_printer *pp, const char *msg, ...)
{
  va_list ap;

  va_start (ap, msg);
  text_info text (msg, &ap, errno);
  pp_format_verbatim (pp, &text);
  va_end (ap);
}

/* ---- Prefix and width ---- */

void
pp_set_prefix (pretty_printer *pp, char *prefix)
{
  free (pp->prefix);
  pp->prefix = prefix;
  pp_set_real_maximum_length (pp);
  pp_clear_state (pp);
}

char *
pp_take_prefix (pretty_printer *pp)
{
  char *result = pp->prefix;
  pp->prefix = nullptr;
  return result;
}

void
pp_destroy_prefix (pretty_printer *pp)
{
  if (pp->prefix != nullptr)
    {
      free (pp->prefix);
      pp->prefix = nullptr;
    }
}

void
pp_set_line_maximum_length (pretty_printer *pp, int length)
{
  pp->wrapping.line_cutoff = length;
  pp_set_real_maximum_length (pp);
}

const char *
pp_last_position_in_text (const pretty_printer *pp)
{
  const struct obstack *ob = pp->buffer->obstack;
  size_t len = obstack_object_length (ob);
  if (len == 0)
    return nullptr;
  return (const char *) obstack_object_base (ob) + len - 1;
}

/* ---- Output ---- */

const char *
pp_formatted_text (pretty_printer *pp)
{
  struct obstack *ob = pp->buffer->obstack;
  obstack_append_byte (ob, '\0');
  return (const char *) obstack_object_base (ob);
}

void
pp_clear_output_area (pretty_printer *pp)
{
  struct obstack *ob = pp->buffer->obstack;
  obstack_release (ob, obstack_object_base (ob));
  pp->buffer->line_length = 0;
}

void
pp_write_text_to_stream (pretty_printer *pp)
{
  const char *text = pp_formatted_text (pp);
  fputs (text, pp->buffer->stream);
  pp_clear_output_area (pp);
}

void
pp_flush (pretty_printer *pp)
{
  pp_clear_state (pp);
  if (!pp->buffer->flush_p)
    return;
  pp_write_text_to_stream (pp);
  fflush (pp->buffer->stream);
}

void
pp_really_flush (pretty_printer *pp)
{
  pp_clear_state (pp);
  pp_write_text_to_stream (pp);
  fflush (pp->buffer->stream);
}

void
pp_newline_and_flush (pretty_printer *pp)
{
  pp_newline (pp);
  pp_flush (pp);
  pp->need_newline = false;
}

void
pp_write_text_as_dot_label_to_stream (pretty_printer *pp, bool for_record)
{
  const char *text = pp_formatted_text (pp);
  FILE *fp = pp->buffer->stream;

  for (const char *p = text; *p; p++)
    {
      switch (*p)
	{
	case '\n':
	  /* A left-aligned line break, then the newline itself escaped.  */
	  fputs ("\\l\\\n", fp);
	  continue;

	case '"':
	case '\\':
	  fputc ('\\', fp);
	  break;

	case '|':
	case '{':
	case '}':
	case '<':
	case '>':
	case ' ':
	  /* Special only in record-shaped nodes.  */
	  if (for_record)
	    fputc ('\\', fp);
	  break;

	default:
	  break;
	}
      fputc (*p, fp);
    }

  pp_clear_output_area (pp);
}

/* ---- Text routines ---- */

const char *
fake_ngettext (const char *singular, const char *plural, unsigned long count)
{
  return count == 1 ? singular : plural;
}

char *
get_spaces (const char *str)
{
  size_t len = strlen (str);
  char *spaces = (char *) xmalloc (len + 1);
  memset (spaces, ' ', len);
  spaces[len] = '\0';
  return spaces;
}

size_t
decode_utf8_char (const unsigned char *p, size_t len, unsigned int *value)
{
  /* Smallest value that needs a sequence of N bytes, for N from 2.  */
  static const unsigned int min_value[7]
    = { 0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000 };

  if (len == 0)
    fancy_abort (__FILE__, __LINE__, __func__);

  unsigned int c = p[0];
  if (c < 0x80)
    {
      *value = c;
      return 1;
    }

  size_t n = 0;
  for (unsigned int bit = 0x80; bit != 0 && (c & bit) != 0; bit >>= 1)
    n++;

  if (n >= 2 && n <= 6 && n <= len)
    {
      unsigned int ch = c & ((1U << (7 - n)) - 1);
      size_t i;
      for (i = 1; i < n; i++)
	{
	  if ((p[i] & 0xC0) != 0x80)
	    break;
	  ch = (ch << 6) | (p[i] & 0x3F);
	}
      if (i == n && ch >= min_value[n] && !(ch >= 0xD800 && ch <= 0xDFFF))
	{
	  *value = ch;
	  return n;
	}
    }

  *value = 0xFFFFFFFF;
  return 0;
}

const char *
identifier_to_locale (const char *ident)
{
  const unsigned char *uid = (const unsigned char *) ident;
  size_t idlen = strlen (ident);
  bool valid_printable_utf8 = true;
  bool all_ascii = true;

  if (idlen == 0)
    return ident;

  for (size_t i = 0; i < idlen;)
    {
      unsigned int c;
      size_t utf8_len = decode_utf8_char (&uid[i], idlen - i, &c);
      if (utf8_len == 0 || c <= 0x1F || (c >= 0x7F && c <= 0x9F))
	{
	  valid_printable_utf8 = false;
	  break;
	}
      if (utf8_len > 1)
	all_ascii = false;
      i += utf8_len;
    }

  /* Not printable UTF-8: every byte outside printable ASCII as an octal
     escape.  */
  if (!valid_printable_utf8)
    {
      char *ret = (char *) identifier_to_locale_alloc (4 * idlen + 1);
      char *p = ret;
      for (size_t i = 0; i < idlen; i++)
	{
	  if (uid[i] > 0x1F && uid[i] < 0x7F)
	    *p++ = uid[i];
	  else
	    p += sprintf (p, "\\%03o", uid[i]);
	}
      *p = '\0';
      return ret;
    }

  if (all_ascii || locale_utf8)
    return ident;

  /* Every character longer than one byte as a UCN.  */
  char *ret = (char *) identifier_to_locale_alloc (10 * idlen + 1);
  char *p = ret;
  for (size_t i = 0; i < idlen;)
    {
      unsigned int c;
      size_t utf8_len = decode_utf8_char (&uid[i], idlen - i, &c);
      if (utf8_len == 1)
	*p++ = uid[i];
      else
	p += sprintf (p, "\\U%08x", c);
      i += utf8_len;
    }
  *p = '\0';
  return ret;
}
