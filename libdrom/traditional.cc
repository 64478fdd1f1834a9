/* Traditional mode: the reader works on text.  Each logical line is
   copied into the output buffer `out', with macros expanded textually as
   they are met; comments are copied, dropped or turned into spaces;
   directives are recognised only at the very start of a line and handed
   to the ISO directive code.  Function-like definitions store their
   replacement text as a chain of blocks split at parameter uses.  */

#include "dromlib.h"
#include "internal.h"

#include <string.h>

/* Typed forms of the allocation wrappers.  */
#define XNEWVEC(T, N) ((T *) xmalloc (sizeof (T) * (N)))
#define XRESIZEVEC(T, P, N) ((T *) xrealloc ((P), sizeof (T) * (N)))

#define CUR(c) ((c)->u.trad.cur)
#define RLIMIT(c) ((c)->u.trad.rlimit)

/* Contexts of one macro that may stack up before it counts as
   recursive.  */
#define MAX_TRAD_RECURSION 20

/* Nested __has_attribute-style invocations in one argument are scanned
   recursively; past this depth they stay as text.  */
#define MAX_BUILTIN_ARG_DEPTH 200

static unsigned int builtin_arg_depth;

/* Make room for N more bytes in the output buffer, plus two to close an
   unterminated comment and one for a NUL.  */
static void
check_output_buffer (cpp_reader *pfile, size_t n)
{
  n += 2 + 1;

  if (n > (size_t) (pfile->out.limit - pfile->out.cur))
    {
      size_t size = pfile->out.cur - pfile->out.base;
      size_t new_size = (size + n) * 3 / 2;

      pfile->out.base = XRESIZEVEC (unsigned char, pfile->out.base, new_size);
      pfile->out.limit = pfile->out.base + new_size;
      pfile->out.cur = pfile->out.base + size;
    }
}

/* Whether C may continue an identifier.  */
static bool
trad_idchar (cpp_reader *pfile, unsigned int c)
{
  return ISIDNUM (c) || (c == '$' && CPP_OPTION (pfile, dollars_in_ident));
}

/* Whether C may start an identifier.  */
static bool
trad_idstart (cpp_reader *pfile, unsigned int c)
{
  return ISIDST (c) || (c == '$' && CPP_OPTION (pfile, dollars_in_ident));
}

/* Skip a block comment inside macro text, CUR at its '*'.  Returns the
   position after it; *UNTERMINATED is set when the text's newline came
   first (the comment then ends there).  */
static const unsigned char *
skip_macro_block_comment (const unsigned char *cur, bool *unterminated)
{
  cur++;
  if (*cur == '/')
    cur++;
  for (;;)
    {
      if (*cur == '\n')
	{
	  *unterminated = true;
	  return cur;
	}
      if (*cur++ == '/' && cur[-2] == '*')
	break;
    }
  *unterminated = false;
  return cur;
}

/* The block comment whose '/' was just copied to the output; CUR points
   at its '*'.  The comment is dropped, kept or made a space as the mode
   asks.  Returns the position after it.  */
static const unsigned char *
copy_comment (cpp_reader *pfile, const unsigned char *cur, int in_define)
{
  bool unterminated, copy = false;
  location_t src_loc = pfile->line_table ? pfile->line_table->highest_line : 0;
  cpp_buffer *buffer = pfile->buffer;
  const unsigned char *end;

  if (pfile->context->prev)
    end = skip_macro_block_comment (cur, &unterminated);
  else
    {
      buffer->cur = cur;
      unterminated = _cpp_skip_block_comment (pfile);
      end = buffer->cur;
    }

  if (unterminated)
    cpp_error_with_line (pfile, CPP_DL_ERROR, src_loc, 0,
			 "unterminated comment");

  /* In directives a comment separates tokens for the ISO lexer; inside a
     definition it may be kept.  */
  if (pfile->state.in_directive)
    {
      if (in_define)
	{
	  if (CPP_OPTION (pfile, discard_comments_in_macro_exp))
	    pfile->out.cur--;
	  else
	    copy = true;
	}
      else
	pfile->out.cur[-1] = ' ';
    }
  else if (CPP_OPTION (pfile, discard_comments))
    pfile->out.cur--;
  else
    copy = true;

  if (copy)
    {
      size_t len = (size_t) (end - cur);
      check_output_buffer (pfile, len);
      memcpy (pfile->out.cur, cur, len);
      pfile->out.cur += len;
      if (unterminated)
	{
	  *pfile->out.cur++ = '*';
	  *pfile->out.cur++ = '/';
	}
    }

  return end;
}

/* Copy horizontal white space (and, when SKIP_COMMENTS, block comments)
   at CUR to the output; returns the first other character's position.  */
static const unsigned char *
skip_whitespace (cpp_reader *pfile, const unsigned char *cur,
		 int skip_comments)
{
  unsigned char *out = pfile->out.cur;

  for (;;)
    {
      unsigned int c = *cur++;
      *out++ = c;

      if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\0')
	continue;

      if (c == '/' && *cur == '*' && skip_comments)
	{
	  pfile->out.cur = out;
	  cur = copy_comment (pfile, cur, false);
	  out = pfile->out.cur;
	  continue;
	}

      out--;
      break;
    }

  pfile->out.cur = out;
  return cur - 1;
}

/* Copy the identifier at CUR to the output and look it up; the context's
   cursor moves past it.  */
static cpp_hashnode *
lex_identifier (cpp_reader *pfile, const unsigned char *cur)
{
  size_t len;
  unsigned char *out = pfile->out.cur;
  cpp_hashnode *result;

  do
    *out++ = *cur++;
  while (trad_idchar (pfile, *cur));

  CUR (pfile->context) = cur;
  len = out - pfile->out.cur;
  result = CPP_HASHNODE (ht_lookup (pfile->hash_table, pfile->out.cur, len,
				    HT_ALLOC));
  pfile->out.cur = out;
  return result;
}

bool
_cpp_read_logical_line_trad (cpp_reader *pfile)
{
  /* A line counts once scanned, also when its end was the end of the
     last buffer.  */
  for (;;)
    {
      if (pfile->buffer == NULL)
	return false;
      if (pfile->buffer->need_line && !_cpp_get_fresh_line (pfile))
	return false;
      if (_cpp_scan_out_logical_line (pfile, NULL, false)
	  && !pfile->state.skipping)
	return true;
    }
}

/* Whether NODE takes arguments: a function-like user macro, or the
   built-in kind of __has_attribute.  */
static bool
fun_like_macro (cpp_hashnode *node)
{
  if (cpp_builtin_macro_p (node))
    return node->value.builtin == BT_HAS_ATTRIBUTE;
  return cpp_fun_like_macro_p (node);
}

/* Start collecting an invocation of NODE whose name begins at START in
   the output.  */
static void
maybe_start_funlike (cpp_reader *pfile, cpp_hashnode *node,
		     const unsigned char *start, struct fun_macro *macro)
{
  unsigned int n;

  if (cpp_builtin_macro_p (node))
    n = 1;
  else
    n = node->value.macro->paramc;

  if (macro->buff)
    _cpp_release_buff (pfile, macro->buff);
  macro->buff = _cpp_get_buff (pfile, (n + 1) * sizeof (size_t));
  macro->args = (size_t *) BUFF_FRONT (macro->buff);
  macro->node = node;
  macro->offset = start - pfile->out.base;
  macro->paramc = n;
  macro->argc = 0;
}

/* End an argument at OFFSET of the output.  */
static void
save_argument (struct fun_macro *macro, size_t offset)
{
  macro->argc++;
  if (macro->argc <= macro->paramc)
    macro->args[macro->argc] = offset;
}

/* Whether expanding NODE now would recurse without end.  */
static bool
recursive_macro (cpp_reader *pfile, cpp_hashnode *node)
{
  bool recursing = !!(node->flags & HNF_DISABLED);

  /* A disabled object-like macro recurses.  A function-like one may
     recurse to some depth and stop; past a fixed depth of its own
     contexts it is taken as endless.  */
  if (recursing && fun_like_macro (node))
    {
      size_t depth = 0;
      cpp_context *context = pfile->context;

      do
	{
	  depth++;
	  if (context->c.macro == node && depth > MAX_TRAD_RECURSION)
	    break;
	  context = context->prev;
	}
      while (context);
      recursing = context != NULL;
    }

  if (recursing)
    cpp_error (pfile, CPP_DL_ERROR,
	       "detected recursion whilst expanding macro \"%s\"",
	       NODE_NAME (node));

  return recursing;
}

size_t
_cpp_replacement_text_len (const cpp_macro *macro)
{
  size_t len;

  if (macro->fun_like && macro->paramc != 0)
    {
      const unsigned char *exp;

      len = 0;
      for (exp = macro->exp.text;;)
	{
	  const struct block *b = (const struct block *) exp;

	  len += b->text_len;
	  if (b->arg_index == 0)
	    break;
	  len += NODE_LEN (macro->parm.params[b->arg_index - 1]);
	  exp += BLOCK_LEN (b->text_len);
	}
    }
  else
    len = macro->count;

  return len;
}

unsigned char *
_cpp_copy_replacement_text (const cpp_macro *macro, unsigned char *dest)
{
  if (macro->fun_like && macro->paramc != 0)
    {
      const unsigned char *exp;

      for (exp = macro->exp.text;;)
	{
	  const struct block *b = (const struct block *) exp;
	  cpp_hashnode *param;

	  memcpy (dest, b->text, b->text_len);
	  dest += b->text_len;
	  if (b->arg_index == 0)
	    break;
	  param = macro->parm.params[b->arg_index - 1];
	  memcpy (dest, NODE_NAME (param), NODE_LEN (param));
	  dest += NODE_LEN (param);
	  exp += BLOCK_LEN (b->text_len);
	}
    }
  else
    {
      memcpy (dest, macro->exp.text, macro->count);
      dest += macro->count;
    }

  return dest;
}

/* Push the replacement text of object-like NODE (or a built-in's).  */
static void
push_replacement_text (cpp_reader *pfile, cpp_hashnode *node)
{
  size_t len;
  const unsigned char *text;

  if (cpp_builtin_macro_p (node))
    {
      unsigned char *buf;
      text = _cpp_builtin_macro_text (pfile, node, 0);
      len = strlen ((const char *) text);
      buf = _cpp_unaligned_alloc (pfile, len + 1);
      memcpy (buf, text, len);
      buf[len] = '\n';
      text = buf;
    }
  else
    {
      cpp_macro *macro = node->value.macro;
      macro->used = 1;
      text = macro->exp.text;
      len = macro->count;
    }

  _cpp_push_text_context (pfile, node, text, len);
}

/* Push the expansion of the invocation FMACRO, its arguments in place of
   the parameters.  Inside double quotes of the replacement, the
   argument's own double quotes (and the backslashes within its quotes)
   are escaped.  */
static void
replace_args_and_push (cpp_reader *pfile, struct fun_macro *fmacro)
{
  cpp_macro *macro = fmacro->node->value.macro;

  if (macro->paramc == 0)
    push_replacement_text (pfile, fmacro->node);
  else
    {
      const unsigned char *exp;
      unsigned char *p;
      _cpp_buff *buff;
      size_t len = 0;
      int cxtquote = 0;

      /* The worst case: every byte of an argument escaped, counted for
	 every use of its parameter.  */
      for (exp = macro->exp.text;;)
	{
	  const struct block *b = (const struct block *) exp;

	  len += b->text_len;
	  if (b->arg_index == 0)
	    break;
	  len += 2 * (fmacro->args[b->arg_index]
		      - fmacro->args[b->arg_index - 1] - 1);
	  exp += BLOCK_LEN (b->text_len);
	}

      buff = _cpp_get_buff (pfile, len + 1);

      p = BUFF_FRONT (buff);
      len = 0;
      for (exp = macro->exp.text;;)
	{
	  const struct block *b = (const struct block *) exp;
	  size_t arglen;
	  int argquote;
	  const unsigned char *base, *in;

	  len += b->text_len;
	  for (arglen = b->text_len, in = b->text; arglen > 0; arglen--)
	    {
	      if (*in == '"')
		cxtquote = !cxtquote;
	      *p++ = *in++;
	    }

	  if (b->arg_index == 0)
	    break;

	  arglen = (fmacro->args[b->arg_index]
		    - fmacro->args[b->arg_index - 1] - 1);
	  base = pfile->out.base + fmacro->args[b->arg_index - 1];
	  in = base;
	  argquote = 0;
	  for (; arglen > 0; arglen--)
	    {
	      if (cxtquote && *in == '"')
		{
		  if (in > base && in[-1] != '\\')
		    argquote = !argquote;
		  *p++ = '\\';
		  len++;
		}
	      else if (cxtquote && argquote && *in == '\\')
		{
		  *p++ = '\\';
		  len++;
		}
	      *p++ = *in++;
	      len++;
	    }

	  exp += BLOCK_LEN (b->text_len);
	}

      *p = '\n';
      _cpp_push_text_context (pfile, fmacro->node, BUFF_FRONT (buff), len);

      /* The buffer goes with the context.  */
      pfile->context->buff = buff;
    }
}

/* Complete the invocation of built-in FMACRO (the __has_attribute
   kind): its scanned-out argument, in parentheses, becomes the text that
   the built-in reads; its value is pushed as text.  CUR is where the
   scan goes on.  */
static void
expand_builtin_invocation (cpp_reader *pfile, struct fun_macro *fmacro,
			   cpp_context *context, const unsigned char *cur)
{
  size_t len = fmacro->args[1] - fmacro->args[0];
  unsigned char *buf;

  pfile->out.cur = pfile->out.base + fmacro->offset;
  CUR (context) = cur;
  buf = _cpp_unaligned_alloc (pfile, len + 2);
  buf[0] = '(';
  memcpy (buf + 1, pfile->out.base + fmacro->args[0], len);
  buf[len + 1] = '\n';

  cpp_buffer *buffer = pfile->buffer;
  const unsigned char *ctx_rlimit = RLIMIT (context);
  const unsigned char *saved_cur = buffer->cur;
  const unsigned char *saved_rlimit = buffer->rlimit;
  const unsigned char *saved_line_base = buffer->line_base;
  bool saved_need_line = buffer->need_line;
  cpp_buffer *saved_overlaid_buffer = pfile->overlaid_buffer;
  unsigned char saved_in_directive = pfile->state.in_directive;
  cpp_context *saved_prev_context = context->prev;

  buffer->cur = buf;
  buffer->line_base = buf;
  buffer->rlimit = buf + len + 1;
  buffer->need_line = false;
  pfile->overlaid_buffer = buffer;
  pfile->state.in_directive = true;
  context->prev = NULL;

  builtin_arg_depth++;
  _cpp_scan_out_logical_line (pfile, NULL, true);
  builtin_arg_depth--;

  pfile->state.in_directive = saved_in_directive;
  check_output_buffer (pfile, 1);
  *pfile->out.cur = '\n';
  buffer->cur = pfile->out.base + fmacro->offset;
  buffer->line_base = buffer->cur;
  buffer->rlimit = pfile->out.cur;
  CUR (context) = buffer->cur;
  RLIMIT (context) = buffer->rlimit;

  pfile->state.prevent_expansion++;
  const unsigned char *text = _cpp_builtin_macro_text (pfile, fmacro->node, 0);
  pfile->state.prevent_expansion--;

  context->prev = saved_prev_context;
  buffer->cur = saved_cur;
  buffer->rlimit = saved_rlimit;
  buffer->line_base = saved_line_base;
  buffer->need_line = saved_need_line;
  pfile->overlaid_buffer = saved_overlaid_buffer;
  pfile->out.cur = pfile->out.base + fmacro->offset;
  CUR (context) = cur;
  RLIMIT (context) = ctx_rlimit;

  len = strlen ((const char *) text);
  buf = _cpp_unaligned_alloc (pfile, len + 1);
  memcpy (buf, text, len);
  buf[len] = '\n';
  _cpp_push_text_context (pfile, fmacro->node, buf, len);
}

static void save_replacement_text (cpp_reader *, cpp_macro *, unsigned int);

/* Whether the LEN bytes at P are all white space.  */
static bool
all_space_p (const unsigned char *p, size_t len)
{
  for (; len; len--, p++)
    if (!IS_SPACE_OR_NUL (*p))
      return false;
  return true;
}

/* Start the next line of the line table.  */
static void
next_line (cpp_reader *pfile)
{
  _cpp_linemap_line_start (pfile, _cpp_current_line (pfile) + 1, 0);
}

bool
_cpp_scan_out_logical_line (cpp_reader *pfile, cpp_macro *macro,
			    bool builtin_macro_arg)
{
  bool result = true;
  cpp_context *context;
  const unsigned char *cur;
  unsigned char *out;
  struct fun_macro fmacro;
  unsigned int c, paren_depth = 0, quote;
  enum ls lex_state = ls_none;
  bool header_ok;
  const unsigned char *start_of_input_line;

  fmacro.buff = NULL;
  fmacro.args = NULL;
  fmacro.node = NULL;
  fmacro.offset = 0;
  fmacro.line = 0;
  fmacro.paramc = 0;
  fmacro.argc = 0;

  quote = 0;
  header_ok = pfile->state.angled_headers;
  CUR (pfile->context) = pfile->buffer->cur;
  RLIMIT (pfile->context) = pfile->buffer->rlimit;
  if (!builtin_macro_arg)
    {
      pfile->out.cur = pfile->out.base;
      pfile->out.first_line = (pfile->line_table
			       ? pfile->line_table->highest_line : 0);
    }
  /* A directive starts exactly at the start of the line.  */
  start_of_input_line = pfile->buffer->cur;

 new_context:
  context = pfile->context;
  cur = CUR (context);
  check_output_buffer (pfile, RLIMIT (context) - cur);
  out = pfile->out.cur;

  for (;;)
    {
      if (!context->prev && !builtin_macro_arg
	  && pfile->buffer->cur_note < pfile->buffer->notes_used
	  && cur >= pfile->buffer->notes[pfile->buffer->cur_note].pos)
	{
	  pfile->buffer->cur = cur;
	  _cpp_process_line_notes (pfile, false);
	}
      c = *cur++;
      *out++ = c;

      /* White space continues the loop; everything else breaks out of
	 the switch.  */
      switch (c)
	{
	case ' ':
	case '\t':
	case '\f':
	case '\v':
	case '\0':
	  continue;

	case '\n':
	  /* The end of a macro's text pops it.  */
	  if (context->prev)
	    {
	      pfile->out.cur = out - 1;
	      _cpp_pop_context (pfile);
	      goto new_context;
	    }

	  /* The newline itself is not output.  */
	  pfile->out.cur = out - 1;
	  pfile->buffer->cur = cur;
	  if (builtin_macro_arg)
	    goto done;
	  pfile->buffer->need_line = true;
	  next_line (pfile);

	  if ((lex_state == ls_fun_open || lex_state == ls_fun_close)
	      && !pfile->state.in_directive
	      && _cpp_get_fresh_line (pfile))
	    {
	      /* A newline inside arguments becomes a space; an open quote
		 stays open.  */
	      if (lex_state == ls_fun_close)
		out[-1] = ' ';
	      cur = pfile->buffer->cur;
	      /* The new line may be longer than what was reserved.  */
	      pfile->out.cur = out;
	      CUR (context) = cur;
	      RLIMIT (context) = pfile->buffer->rlimit;
	      check_output_buffer (pfile, RLIMIT (context) - cur);
	      out = pfile->out.cur;
	      continue;
	    }
	  goto done;

	case '<':
	  if (header_ok)
	    quote = '>';
	  break;
	case '>':
	  if (c == quote)
	    quote = 0;
	  break;

	case '"':
	case '\'':
	  if (c == quote)
	    quote = 0;
	  else if (!quote)
	    quote = c;
	  break;

	case '\\':
	  /* An escaped quote or backslash does not end a quote.  */
	  if (*cur == '\\' || *cur == '"' || *cur == '\'')
	    *out++ = *cur++;
	  break;

	case '/':
	  /* No comments inside literals.  */
	  if (!quote && *cur == '*')
	    {
	      pfile->out.cur = out;
	      cur = copy_comment (pfile, cur, macro != 0);
	      out = pfile->out.cur;
	      continue;
	    }
	  break;

	case '_':
	case 'a': case 'b': case 'c': case 'd': case 'e': case 'f':
	case 'g': case 'h': case 'i': case 'j': case 'k': case 'l':
	case 'm': case 'n': case 'o': case 'p': case 'q': case 'r':
	case 's': case 't': case 'u': case 'v': case 'w': case 'x':
	case 'y': case 'z':
	case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
	case 'G': case 'H': case 'I': case 'J': case 'K': case 'L':
	case 'M': case 'N': case 'O': case 'P': case 'Q': case 'R':
	case 'S': case 'T': case 'U': case 'V': case 'W': case 'X':
	case 'Y': case 'Z':
	  if (!pfile->state.skipping && (quote == 0 || macro))
	    {
	      cpp_hashnode *node;
	      unsigned char *out_start = out - 1;

	      pfile->out.cur = out_start;
	      node = lex_identifier (pfile, cur - 1);
	      out = pfile->out.cur;
	      cur = CUR (context);

	      if (cpp_macro_p (node)
		  && (lex_state == ls_none || lex_state == ls_fun_open)
		  && !pfile->state.prevent_expansion)
		{
		  /* A macro use ends include-guard detection.  */
		  pfile->mi_valid = false;
		  if (fun_like_macro (node))
		    {
		      maybe_start_funlike (pfile, node, out_start, &fmacro);
		      lex_state = ls_fun_open;
		      fmacro.line = (pfile->line_table
				     ? pfile->line_table->highest_line : 0);
		      continue;
		    }
		  else if (!recursive_macro (pfile, node))
		    {
		      /* The name goes; its text is scanned next.  */
		      pfile->out.cur = out_start;
		      push_replacement_text (pfile, node);
		      lex_state = ls_none;
		      goto new_context;
		    }
		}
	      else if (macro && node->type == NT_MACRO_ARG)
		{
		  /* A parameter in a definition: the text so far becomes a
		     block that ends in this parameter.  */
		  pfile->out.cur = out_start;
		  save_replacement_text (pfile, macro, node->value.arg_index);
		  out = pfile->out.base;
		}
	      else if (lex_state == ls_hash)
		{
		  lex_state = ls_predicate;
		  continue;
		}
	      else if (pfile->state.in_expression
		       && node == pfile->spec_nodes.n_defined)
		{
		  lex_state = ls_defined;
		  continue;
		}
	      else if (pfile->state.in_expression
		       && (node == pfile->spec_nodes.n__has_include__
			   || node == pfile->spec_nodes.n__has_include_next__))
		{
		  lex_state = ls_has_include;
		  continue;
		}
	    }
	  break;

	case '(':
	  if (quote == 0)
	    {
	      paren_depth++;
	      if (lex_state == ls_fun_open)
		{
		  if (recursive_macro (pfile, fmacro.node))
		    lex_state = ls_none;
		  else
		    {
		      /* The name and '(' stay in the output until the
			 invocation is complete, so that a bad one is left
			 as text.  */
		      lex_state = ls_fun_close;
		      paren_depth = 1;
		      fmacro.args[0] = out - pfile->out.base;
		    }
		}
	      else if (lex_state == ls_predicate)
		lex_state = ls_answer;
	      else if (lex_state == ls_defined)
		lex_state = ls_defined_close;
	      else if (lex_state == ls_has_include)
		lex_state = ls_has_include_close;
	    }
	  break;

	case ',':
	  if (quote == 0 && lex_state == ls_fun_close && paren_depth == 1)
	    save_argument (&fmacro, out - pfile->out.base);
	  break;

	case ')':
	  if (quote == 0)
	    {
	      paren_depth--;
	      if (lex_state == ls_fun_close && paren_depth == 0)
		{
		  if (cpp_builtin_macro_p (fmacro.node))
		    {
		      cpp_macro probe;
		      memset (&probe, 0, sizeof probe);
		      probe.paramc = 1;
		      probe.fun_like = 1;
		      lex_state = ls_none;
		      save_argument (&fmacro, out - pfile->out.base);
		      if (builtin_arg_depth < MAX_BUILTIN_ARG_DEPTH
			  && _cpp_arguments_ok (pfile, &probe, fmacro.node,
						fmacro.argc))
			{
			  pfile->out.cur = out;
			  expand_builtin_invocation (pfile, &fmacro, context,
						     cur);
			  goto new_context;
			}
		    }
		  else
		    {
		      cpp_macro *m = fmacro.node->value.macro;

		      m->used = 1;
		      lex_state = ls_none;
		      save_argument (&fmacro, out - pfile->out.base);

		      /* One empty argument to a macro without parameters is
			 none.  */
		      if (fmacro.argc == 1 && m->paramc == 0
			  && all_space_p (pfile->out.base + fmacro.args[0],
					  out - 1 - (pfile->out.base
						     + fmacro.args[0])))
			fmacro.argc = 0;

		      if (_cpp_arguments_ok (pfile, m, fmacro.node,
					     fmacro.argc))
			{
			  /* The invocation goes; its expansion is scanned
			     next.  */
			  pfile->out.cur = pfile->out.base + fmacro.offset;
			  CUR (context) = cur;
			  replace_args_and_push (pfile, &fmacro);
			  goto new_context;
			}
		    }
		}
	      else if (lex_state == ls_answer || lex_state == ls_defined_close
		       || lex_state == ls_has_include_close)
		lex_state = ls_none;
	    }
	  break;

	case '#':
	  if (cur - 1 == start_of_input_line
	      /* A '#' from a macro starts no directive.  */
	      && !pfile->context->prev
	      && !pfile->state.in_directive)
	    {
	      /* In assembler source an unknown word after '#' stays text,
		 so the directive code is called only for directives.  */
	      pfile->out.cur = out;
	      cur = skip_whitespace (pfile, cur, true);
	      out = pfile->out.cur;

	      if (*cur == '\n')
		{
		  /* The null directive; guard detection goes on.  */
		  pfile->buffer->cur = cur + 1;
		  pfile->buffer->need_line = true;
		  next_line (pfile);
		  result = false;
		  goto done;
		}
	      else
		{
		  bool do_it = false;

		  if (ISDIGIT (*cur) && CPP_OPTION (pfile, lang) != CLK_ASM)
		    do_it = true;
		  else if (trad_idstart (pfile, *cur))
		    {
		      unsigned char *saved_out = pfile->out.cur;
		      do_it = lex_identifier (pfile, cur)->is_directive;
		      pfile->out.cur = saved_out;
		    }

		  if (do_it || CPP_OPTION (pfile, lang) != CLK_ASM)
		    {
		      /* The ISO directive code reads from here.  */
		      pfile->buffer->cur = cur;
		      _cpp_handle_directive (pfile, false);
		      result = false;
		      goto done;
		    }
		  CUR (context) = cur;
		}
	    }

	  if (pfile->state.in_expression)
	    {
	      lex_state = ls_hash;
	      continue;
	    }
	  break;

	default:
	  break;
	}

      /* Anything but white space ends guard detection and header-name
	 quoting.  */
      header_ok = false;
      if (!pfile->state.in_directive)
	pfile->mi_valid = false;

      if (lex_state == ls_none)
	continue;

      /* These states want their next character at once; the ISO code
	 reports any syntax error later.  */
      if (lex_state == ls_fun_open)
	lex_state = ls_none;
      else if (lex_state == ls_hash || lex_state == ls_predicate
	       || lex_state == ls_defined || lex_state == ls_has_include)
	lex_state = ls_none;
    }

 done:
  if (fmacro.buff)
    _cpp_release_buff (pfile, fmacro.buff);

  if (lex_state == ls_fun_close)
    cpp_error_with_line (pfile, CPP_DL_ERROR, fmacro.line, 0,
			 "unterminated argument list invoking macro \"%s\"",
			 NODE_NAME (fmacro.node));
  return result;
}

/* The output so far (without trailing white space when ARG_INDEX is 0)
   becomes MACRO's text: a newline-terminated text for a macro without
   parameters, else a block ending in parameter ARG_INDEX (0 for the last
   block).  */
static void
save_replacement_text (cpp_reader *pfile, cpp_macro *macro,
		       unsigned int arg_index)
{
  size_t len = pfile->out.cur - pfile->out.base;

  if (macro->paramc == 0)
    {
      unsigned char *exp = _cpp_unaligned_alloc (pfile, len + 1);
      memcpy (exp, pfile->out.base, len);
      exp[len] = '\n';
      macro->exp.text = exp;
      macro->count = len;
    }
  else
    {
      size_t blen = BLOCK_LEN (len);
      size_t offset = macro->count;

      macro->count += blen;
      if (macro->count > BUFF_ROOM (pfile->a_buff))
	_cpp_extend_buff (pfile, &pfile->a_buff, macro->count);
      unsigned char *exp = BUFF_FRONT (pfile->a_buff);
      struct block *block = (struct block *) (exp + offset);
      macro->exp.text = exp;

      block->text_len = len;
      block->arg_index = arg_index;
      memcpy (block->text, pfile->out.base, len);

      /* The rest is scanned to the start of the output.  */
      pfile->out.cur = pfile->out.base;
    }
}

cpp_macro *
_cpp_create_trad_definition (cpp_reader *pfile)
{
  const unsigned char *cur;
  unsigned char *limit;
  cpp_context *context = pfile->context;
  unsigned nparms = 0;
  bool fun_like = false;
  cpp_hashnode **params = NULL;

  pfile->out.cur = pfile->out.base;
  CUR (context) = pfile->buffer->cur;
  RLIMIT (context) = pfile->buffer->rlimit;
  check_output_buffer (pfile, RLIMIT (context) - CUR (context));

  if (*CUR (context) == '(')
    {
      bool ok = false;

      fun_like = true;
      cur = skip_whitespace (pfile, CUR (context) + 1, true);
      if (*cur == ')')
	ok = true;
      else
	for (;;)
	  {
	    if (!trad_idstart (pfile, *cur))
	      break;
	    cpp_hashnode *id = lex_identifier (pfile, cur);
	    if (!_cpp_save_parameter (pfile, nparms, id, id))
	      break;
	    nparms++;
	    cur = skip_whitespace (pfile, CUR (context), true);
	    if (*cur == ',')
	      {
		cur = skip_whitespace (pfile, cur + 1, true);
		continue;
	      }
	    ok = *cur == ')';
	    break;
	  }

      if (!ok)
	{
	  cpp_error (pfile, CPP_DL_ERROR, "syntax error in macro parameter list");
	  /* Consume the rest of the line.  */
	  pfile->buffer->cur = cur;
	  pfile->state.prevent_expansion++;
	  _cpp_scan_out_logical_line (pfile, NULL, false);
	  pfile->state.prevent_expansion--;
	  _cpp_unsave_parameters (pfile, nparms);
	  return NULL;
	}

      CUR (context) = cur + 1;
      if (nparms)
	params = (cpp_hashnode **) _cpp_commit_buff (pfile,
						     sizeof (cpp_hashnode *)
						     * nparms);
    }

  cpp_macro *macro
    = _cpp_new_macro (pfile, cmk_traditional,
		      _cpp_aligned_alloc (pfile, sizeof (cpp_macro)));
  macro->parm.params = params;
  macro->paramc = nparms;
  macro->fun_like = fun_like;

  /* White space before the replacement text is not part of it.  */
  pfile->buffer->cur
    = skip_whitespace (pfile, CUR (context),
		       CPP_OPTION (pfile, discard_comments_in_macro_exp));

  pfile->state.prevent_expansion++;
  _cpp_scan_out_logical_line (pfile, macro, false);
  pfile->state.prevent_expansion--;

  _cpp_unsave_parameters (pfile, nparms);

  /* Nor is white space after it.  */
  cur = pfile->out.base;
  limit = pfile->out.cur;
  while (limit > cur && (limit[-1] == ' ' || limit[-1] == '\t'
			 || limit[-1] == '\f' || limit[-1] == '\v'
			 || limit[-1] == '\0' || limit[-1] == '\n'))
    limit--;
  pfile->out.cur = limit;
  save_replacement_text (pfile, macro, 0);

  if (macro->paramc > 0)
    macro->exp.text = (const unsigned char *) _cpp_commit_buff (pfile,
								macro->count);

  return macro;
}

/* Copy LEN bytes at SRC to DEST with every run of white space outside
   quotes made one space; *PQUOTE carries the open quote across calls.
   Returns the length written.  */
static size_t
canonicalize_text (unsigned char *dest, const unsigned char *src, size_t len,
		   unsigned char *pquote)
{
  unsigned char *orig_dest = dest;
  unsigned char quote = *pquote;

  while (len)
    {
      if (IS_SPACE_OR_NUL (*src) && !quote)
	{
	  do
	    src++, len--;
	  while (len && IS_SPACE_OR_NUL (*src));
	  *dest++ = ' ';
	}
      else
	{
	  if (*src == '\'' || *src == '"')
	    {
	      if (!quote)
		quote = *src;
	      else if (quote == *src)
		quote = 0;
	    }
	  *dest++ = *src++, len--;
	}
    }

  *pquote = quote;
  return dest - orig_dest;
}

bool
_cpp_expansions_different_trad (const cpp_macro *macro1,
				const cpp_macro *macro2)
{
  unsigned char *p1 = XNEWVEC (unsigned char,
			       macro1->count + macro2->count + 1);
  unsigned char *p2 = p1 + macro1->count;
  unsigned char quote1 = 0, quote2 = 0;
  bool mismatch;
  size_t len1, len2;

  if (macro1->paramc != macro2->paramc)
    mismatch = true;
  else if (macro1->paramc > 0)
    {
      const unsigned char *exp1 = macro1->exp.text, *exp2 = macro2->exp.text;

      mismatch = true;
      for (;;)
	{
	  const struct block *b1 = (const struct block *) exp1;
	  const struct block *b2 = (const struct block *) exp2;

	  if (b1->arg_index != b2->arg_index)
	    break;

	  len1 = canonicalize_text (p1, b1->text, b1->text_len, &quote1);
	  len2 = canonicalize_text (p2, b2->text, b2->text_len, &quote2);

	  if (len1 != len2 || memcmp (p1, p2, len1))
	    break;
	  if (b1->arg_index == 0)
	    {
	      mismatch = false;
	      break;
	    }
	  exp1 += BLOCK_LEN (b1->text_len);
	  exp2 += BLOCK_LEN (b2->text_len);
	}
    }
  else
    {
      len1 = canonicalize_text (p1, macro1->exp.text, macro1->count, &quote1);
      len2 = canonicalize_text (p2, macro2->exp.text, macro2->count, &quote2);
      mismatch = (len1 != len2 || memcmp (p1, p2, len1));
    }

  free (p1);
  return mismatch;
}

void
_cpp_overlay_buffer (cpp_reader *pfile, const unsigned char *start,
		     size_t len)
{
  cpp_buffer *buffer = pfile->buffer;

  pfile->overlaid_buffer = buffer;
  pfile->saved_cur = buffer->cur;
  pfile->saved_rlimit = buffer->rlimit;
  pfile->saved_line_base = buffer->next_line;
  buffer->need_line = false;

  buffer->cur = start;
  buffer->line_base = start;
  buffer->rlimit = start + len;
}

void
_cpp_remove_overlay (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->overlaid_buffer;

  buffer->cur = pfile->saved_cur;
  buffer->rlimit = pfile->saved_rlimit;
  buffer->line_base = pfile->saved_line_base;
  buffer->need_line = true;

  pfile->overlaid_buffer = NULL;
}
