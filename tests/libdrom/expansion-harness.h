// A reader for the tests of #if evaluation and macro definition and
// expansion: text is pushed as buffers, definitions and expressions are
// read the way a directive reads them, and expansions are printed with
// the spacing that padding tokens ask for.  Every diagnostic is captured
// as "<level>: <message>".

#ifndef QEL_TESTS_DROM_EXPANSION_HARNESS_H
#define QEL_TESTS_DROM_EXPANSION_HARNESS_H

#include "internal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace expansion_harness {

// A token as reads are compared: its kind, spelling and the flags that a
// client sees; for a padding token, where white space is looked for
// (nowhere, or a token with or without white space before it).
inline std::string
describe_token (cpp_reader *pfile, const cpp_token *t)
{
  std::string s;
  switch (t->type)
    {
    case CPP_EOF:
      return "<eof>";
    case CPP_PADDING:
      if (t->val.source == NULL)
        return "<pad>";
      return (t->val.source->flags & TKF_WHITE_BEFORE) ? "<pad w>" : "<pad s>";
    case CPP_PRAGMA:
      s = "<pragma " + std::to_string (t->val.pragma) + ">";
      break;
    case CPP_PRAGMA_EOL:
      s = "<pragma-eol>";
      break;
    case CPP_MACRO_ARG:
      s = "<arg " + std::to_string (t->val.macro_arg.arg_no) + ">";
      break;
    default:
      s = (const char *) cpp_token_as_text (pfile, t);
      break;
    }
  // The library's own flags lie above the client's.
  unsigned flags = t->flags & ((1u << 11) - 1);
  if (flags)
    s += "/" + std::to_string (flags);
  return s;
}

inline const char *
level_name (enum cpp_diagnostic_level level)
{
  switch (level)
    {
    case CPP_DL_WARNING: return "warning";
    case CPP_DL_WARNING_SYSHDR: return "warning";
    case CPP_DL_PEDWARN: return "pedwarn";
    case CPP_DL_ERROR: return "error";
    case CPP_DL_ICE: return "ice";
    case CPP_DL_NOTE: return "note";
    case CPP_DL_FATAL: return "fatal";
    }
  return "?";
}

// A line table with the main file "<test>" entered at line 1; returns
// the location of its first column, which stands for every directive.
inline location_t
init_table (line_maps *set)
{
  linemap_init (set, BUILTINS_LOCATION);
  linemap_add (set, LC_ENTER, 0, "<test>", 1);
  linemap_line_start (set, 1, 80);
  return linemap_position_for_column (set, 1);
}

// Frees what the maps of SET hold (the table keeps its memory until the
// process ends otherwise).
inline void
free_table (line_maps *set)
{
  for (unsigned i = 0; i < set->info_macro.used; i++)
    free (set->info_macro.maps[i].macro_locations);
  free (set->info_macro.maps);
  free (set->info_ordinary.maps);
  free (set->location_adhoc_data_map.data);
  set->info_macro.maps = NULL;
  set->info_ordinary.maps = NULL;
  set->location_adhoc_data_map.data = NULL;
}

class harness
{
public:
  explicit harness (enum c_lang lang = CLK_YOTC17)
  {
    directive_loc_ = init_table (&line_table_);
    pfile_ = cpp_create_reader (lang, NULL, &line_table_);
    cpp_get_callbacks (pfile_)->diagnostic = capture;
    cpp_get_callbacks (pfile_)->line_change = line_change;
    current () = this;
  }

  ~harness ()
  {
    while (pfile_->buffer)
      _cpp_pop_buffer (pfile_);
    cpp_destroy (pfile_);
    free_table (&line_table_);
    current () = nullptr;
  }

  harness (const harness &) = delete;
  harness &operator= (const harness &) = delete;

  cpp_reader *get () const { return pfile_; }
  cpp_options *opts () const { return cpp_get_options (pfile_); }

  // Settles the options and installs the special built-ins; call after
  // changing options and before reading.
  void
  start ()
  {
    cpp_post_options (pfile_);
    cpp_init_special_builtins (pfile_);
  }

  // The diagnostics so far, one per line; they are forgotten.
  std::string
  take ()
  {
    std::string all;
    for (const auto &d : diagnostics_)
      all += d + "\n";
    diagnostics_.clear ();
    return all;
  }

  // The identifier node of NAME.
  cpp_hashnode *
  node (const char *name)
  {
    return cpp_lookup (pfile_, (const unsigned char *) name, strlen (name));
  }

  // Defines a macro from the text of a #define line after "#define ".
  bool
  define (const char *text)
  {
    bool ok = false;
    in_directive (text, [&] () {
      pfile_->state.save_comments
        = !CPP_OPTION (pfile_, discard_comments_in_macro_exp);
      const cpp_token *name = _cpp_lex_token (pfile_);
      if (name->type != CPP_NAME)
        return;
      ok = _cpp_create_definition (pfile_, name->val.node.node);
      drain ();
    });
    return ok;
  }

  // Removes the definition of NAME.
  void
  undef (const char *name)
  {
    cpp_hashnode *n = node (name);
    if (cpp_macro_p (n))
      _cpp_free_definition (n);
  }

  // Evaluates the text of a #if line.
  bool
  eval (const char *text, bool is_if = true)
  {
    bool value = false;
    in_directive (text, [&] () {
      pfile_->state.in_expression = 1;
      value = _cpp_parse_expr (pfile_, is_if);
      pfile_->state.in_expression = 0;
      drain ();
    });
    return value;
  }

  // Runs FN on a pushed line read as a directive.
  template <typename F>
  void
  in_directive (const char *text, F fn)
  {
    cpp_buffer *buffer = push (text);
    // A directive reads one line that has been cleaned already.
    _cpp_clean_line (pfile_);
    pfile_->state.in_directive = 1;
    pfile_->directive_line = directive_loc_;
    pfile_->state.save_comments = 0;
    fn ();
    pfile_->state.in_directive = 0;
    pfile_->state.save_comments = !CPP_OPTION (pfile_, discard_comments);
    pop_to (buffer);
  }

  // The expansion of TEXT, printed with the spacing of its padding;
  // source lines start new lines.
  std::string
  expand (const char *text)
  {
    cpp_buffer *buffer = push (text);
    std::string out;
    const cpp_token *prev = NULL, *source = NULL;
    bool avoid_paste = false;
    pending_newline_ = false;

    for (;;)
      {
        const cpp_token *token = cpp_get_token (pfile_);
        if (token->type == CPP_PADDING)
          {
            avoid_paste = true;
            if (source == NULL
                || (!(source->flags & TKF_WHITE_BEFORE)
                    && token->val.source == NULL))
              source = token->val.source;
            continue;
          }
        if (token->type == CPP_EOF)
          break;
        if (pending_newline_ && !out.empty ())
          {
            out += '\n';
            prev = NULL;
            avoid_paste = false;
            source = NULL;
          }
        else if (avoid_paste)
          {
            if (source == NULL)
              source = token;
            if ((source->flags & TKF_WHITE_BEFORE)
                || (prev && cpp_avoid_paste (pfile_, prev, token)))
              out += ' ';
          }
        else if ((token->flags & TKF_WHITE_BEFORE) && !out.empty ())
          out += ' ';
        pending_newline_ = false;
        avoid_paste = false;
        source = NULL;
        prev = token;
        out += (const char *) cpp_token_as_text (pfile_, token);
      }
    pop_to (buffer);
    return out;
  }

  // The tokens that reading TEXT hands out, each as a description
  // (describe), up to MAX_READS reads; BEFORE (N) is called before the
  // read numbered N (from 0).  The end of the input is read three times:
  // every read after it gives it again.
  template <typename F>
  std::vector<std::string>
  read_tokens (const char *text, F before, size_t max_reads)
  {
    cpp_buffer *buffer = push (text);
    std::vector<std::string> out;
    int ends = 0;
    for (size_t n = 0; n < max_reads && ends < 3; n++)
      {
        before (n);
        const cpp_token *token = cpp_get_token (pfile_);
        out.push_back (describe (token));
        if (token->type == CPP_EOF)
          ends++;
      }
    pop_to (buffer);
    return out;
  }

  // A token as reads are compared (see describe_token).
  std::string
  describe (const cpp_token *t)
  {
    return describe_token (pfile_, t);
  }

  // The logical lines that traditional mode makes of TEXT, joined by
  // newlines.
  std::string
  expand_trad (const char *text)
  {
    cpp_buffer *buffer = push (text);
    std::string out;
    bool first = true;
    while (_cpp_read_logical_line_trad (pfile_))
      {
        if (!first)
          out += '\n';
        first = false;
        out.append ((const char *) pfile_->out.base,
                    pfile_->out.cur - pfile_->out.base);
      }
    pop_to (buffer);
    return out;
  }

private:
  cpp_buffer *
  push (const char *text)
  {
    texts_.push_back (std::unique_ptr<std::string> (new std::string (text)));
    std::string &s = *texts_.back ();
    size_t len = s.size ();
    s += '\n';
    return cpp_push_buffer (pfile_, (const unsigned char *) s.data (), len,
                            false);
  }

  // Pops buffers down to and including BUFFER, if still pushed.
  void
  pop_to (cpp_buffer *buffer)
  {
    for (cpp_buffer *b = pfile_->buffer; b; b = b->prev)
      if (b == buffer)
        {
          while (pfile_->buffer != buffer)
            _cpp_pop_buffer (pfile_);
          _cpp_pop_buffer (pfile_);
          break;
        }
    // Macro contexts left over from an unfinished line.
    while (pfile_->context != &pfile_->base_context)
      _cpp_pop_context (pfile_);
  }

  // Reads the rest of the directive line.
  void
  drain ()
  {
    while (_cpp_lex_token (pfile_)->type != CPP_EOF)
      ;
  }

  static harness *&
  current ()
  {
    static harness *h;
    return h;
  }

  static bool
  capture (cpp_reader *, enum cpp_diagnostic_level level,
           enum cpp_warning_reason, rich_location *, const char *msg,
           va_list *ap)
  {
    va_list copy;
    va_copy (copy, *ap);
    char buf[4096];
    vsnprintf (buf, sizeof buf, msg, copy);
    va_end (copy);
    if (current ())
      current ()->diagnostics_.push_back (std::string (level_name (level))
                                          + ": " + buf);
    return true;
  }

  static void
  line_change (cpp_reader *, const cpp_token *, int parsing_args)
  {
    if (!parsing_args && current ())
      current ()->pending_newline_ = true;
  }

  line_maps line_table_;
  location_t directive_loc_;
  cpp_reader *pfile_;
  std::vector<std::string> diagnostics_;
  std::vector<std::unique_ptr<std::string>> texts_;
  bool pending_newline_ = false;
};

} // namespace expansion_harness

#endif // QEL_TESTS_DROM_EXPANSION_HARNESS_H
