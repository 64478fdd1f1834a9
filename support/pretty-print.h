/* The formatted-output buffer: text built in memory with the
   diagnostics' own format directives, prefixes, line wrapping, quoting
   and colours, written to a stream on flush.  */

#ifndef QEL_PRETTY_PRINT_H
#define QEL_PRETTY_PRINT_H

#include <stdarg.h>
#include <stdio.h>

#include "line-map.h"
#include "obstack.h"

/* Argument slots of one format text.  */
#define PP_NL_ARGMAX 30

/* Chunk entries of one format text, the ending null included.  */
#define PP_NL_CHUNKMAX (PP_NL_ARGMAX * 2)

/* One message to format.  */
struct text_info
{
  text_info () = default;

  /* The message FORMAT with the arguments *ARGS and the saved error
     number SAVED_ERRNO, without client data, at RICHLOC.  */
  text_info (const char *format, va_list *args, int saved_errno,
	     rich_location *richloc = nullptr)
    : format_spec (format), args_ptr (args), err_no (saved_errno),
      x_data (nullptr), m_richloc (richloc)
  {
  }

  const char *format_spec;
  va_list *args_ptr;
  /* errno when the message was made; used by the "m" directive.  */
  int err_no;
  /* Client data for format decoders.  */
  void **x_data;
  rich_location *m_richloc;

  void set_location (unsigned int idx, location_t loc,
		     enum range_display_kind range_display_kind);
  location_t get_location (unsigned int idx) const;
};

/* The chunks of one format text in order, ended by a null entry: literal
   text alternating with one entry per directive.  */
struct chunk_info
{
  chunk_info *prev;
  const char *args[PP_NL_CHUNKMAX];
  /* For a format run inside the formatting phase of another on the same
     printer: where output went when it began (its phase 3 writes there)
     and the enclosing directive's text built so far, which is set aside
     on the chunk obstack while this format uses it.  */
  struct obstack *outer_target;
  const char *outer_text;
  size_t outer_text_length;
};

/* The text being built and where it goes.  */
struct output_buffer
{
  output_buffer ();
  ~output_buffer ();
  output_buffer (const output_buffer &) = delete;
  output_buffer &operator= (const output_buffer &) = delete;

  /* The text being built (the growing object).  */
  struct obstack formatted_obstack;
  /* The chunk arrays and chunk texts of pp_format.  */
  struct obstack chunk_obstack;
  /* Where output goes now.  */
  struct obstack *obstack;
  /* Chunk array of the innermost pp_format not yet output.  */
  chunk_info *cur_chunk_array;
  /* Destination of flushes.  */
  FILE *stream;
  /* Characters written since the last newline.  */
  int line_length;
  /* Scratch space for one number or pointer.  */
  char digit_buffer[128];
  /* Whether pp_flush writes to the stream.  */
  bool flush_p;
};

/* A pending space for pp_maybe_space.  */
enum pp_padding
{
  pp_none,
  pp_before,
  pp_after
};

/* When the prefix is emitted.  */
enum diagnostic_prefixing_rule_t
{
  DIAGNOSTICS_SHOW_PREFIX_ONCE = 0,
  DIAGNOSTICS_SHOW_PREFIX_NEVER = 1,
  DIAGNOSTICS_SHOW_PREFIX_EVERY_LINE = 2
};

struct pp_wrapping_mode_t
{
  diagnostic_prefixing_rule_t rule;
  /* Lines are wrapped only when this is above 0.  */
  int line_cutoff;
};

class pretty_printer;

/* Client routine for conversions that pp_format does not know.  */
typedef bool (*printer_fn) (pretty_printer *pp, text_info *text,
			    const char *conversion, int precision, bool wide,
			    bool plus, bool hash, bool *quote,
			    const char **buffer_ptr);

/* Run at the end of the formatting phase of pp_format.  */
class format_postprocessor
{
public:
  virtual ~format_postprocessor () {}
  virtual void handle (pretty_printer *pp) = 0;
};

class pretty_printer
{
public:
  explicit pretty_printer (int line_cutoff = 0);
  virtual ~pretty_printer ();
  pretty_printer (const pretty_printer &) = delete;
  pretty_printer &operator= (const pretty_printer &) = delete;

  output_buffer *buffer;
  /* Heap text emitted at line starts per the prefixing rule, or null.  */
  char *prefix;
  pp_padding padding;
  /* Effective line width used by wrapping.  */
  int maximum_length;
  /* Indentation in spaces.  */
  int indent_skip;
  pp_wrapping_mode_t wrapping;
  printer_fn format_decoder;
  format_postprocessor *m_format_postprocessor;
  /* The prefix has been emitted for the current message.  */
  bool emitted_prefix;
  /* A newline is due before the next report.  */
  bool need_newline;
  bool translate_identifiers;
  /* Colour sequences are produced.  */
  bool show_color;
};

/* Text building.  */
extern void pp_string (pretty_printer *pp, const char *str);
extern void pp_character (pretty_printer *pp, int c);
extern void pp_newline (pretty_printer *pp);
extern void pp_indent (pretty_printer *pp);
extern void pp_newline_and_indent (pretty_printer *pp, int n);
extern void pp_separate_with (pretty_printer *pp, char c);
extern void pp_maybe_space (pretty_printer *pp);
extern void pp_begin_quote (pretty_printer *pp, bool show_color);
extern void pp_end_quote (pretty_printer *pp, bool show_color);
extern void pp_append_text (pretty_printer *pp, const char *start,
			    const char *end);
extern void pp_emit_prefix (pretty_printer *pp);
extern void pp_wide_integer (pretty_printer *pp, long value);

inline void
pp_space (pretty_printer *pp)
{
  pp_character (pp, ' ');
}

/* Formatting.  */
extern void pp_format (pretty_printer *pp, text_info *text);
extern void pp_output_formatted_text (pretty_printer *pp);
extern void pp_format_verbatim (pretty_printer *pp, text_info *text);
extern void pp_printf (pretty_printer *pp, const char *msg, ...);
extern void pp_verbatim (pretty_printer *pp, const char *msg, ...);

/* Prefix and width.  */
extern void pp_set_prefix (pretty_printer *pp, char *prefix);
extern char *pp_take_prefix (pretty_printer *pp);
extern void pp_destroy_prefix (pretty_printer *pp);
extern void pp_set_line_maximum_length (pretty_printer *pp, int length);
extern int pp_remaining_character_count_for_line (pretty_printer *pp);
extern const char *pp_last_position_in_text (const pretty_printer *pp);

/* Output.  */
extern const char *pp_formatted_text (pretty_printer *pp);
extern void pp_clear_output_area (pretty_printer *pp);
extern void pp_write_text_to_stream (pretty_printer *pp);
extern void pp_flush (pretty_printer *pp);
extern void pp_really_flush (pretty_printer *pp);
extern void pp_newline_and_flush (pretty_printer *pp);
extern void pp_write_text_as_dot_label_to_stream (pretty_printer *pp,
						  bool for_record);

/* Text routines.  */
extern const char *fake_ngettext (const char *singular, const char *plural,
				  unsigned long count);
extern char *get_spaces (const char *str);
extern const char *identifier_to_locale (const char *ident);
extern size_t decode_utf8_char (const unsigned char *p, size_t len,
				unsigned int *value);

/* Quotation marks.  */
extern const char *open_quote;
extern const char *close_quote;

/* Allocation and release of the texts made by identifier_to_locale.  */
extern void *(*identifier_to_locale_alloc) (size_t);
extern void (*identifier_to_locale_free) (void *);

/* Whether the output locale is UTF-8; nothing sets it in these
   programs.  */
extern bool locale_utf8;

#endif /* QEL_PRETTY_PRINT_H */
