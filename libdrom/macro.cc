/* Macro definition and expansion.

   Definition turns the rest of a #define line into a cpp_macro record
   (parameters, replacement tokens with their # and ## markings,
   __VA_OPT__ checks) built at the cursor of the aligned pool and
   committed only when the whole definition is valid; it also compares
   redefinitions and prints a definition back as text.

   Expansion is the token getter that clients call: a stack of token
   contexts above the lexer, function-like invocations with argument
   collection, pre-expansion, stringizing and pasting, padding tokens
   that let a printer reproduce spacing, virtual locations through macro
   line maps, and the special built-in macros.  */

#include "dromlib.h"
#include "internal.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>

/* Typed forms of the allocation wrappers.  */
#define XNEW(T) ((T *) xmalloc (sizeof (T)))
#define XCNEW(T) ((T *) xcalloc (1, sizeof (T)))
#define XNEWVEC(T, N) ((T *) xmalloc (sizeof (T) * (N)))
#define XRESIZEVEC(T, P, N) ((T *) xrealloc ((P), sizeof (T) * (N)))
#define XDELETEVEC(P) free (P)

/* Nested pre-expansions of macro arguments (an argument that holds a
   function-like invocation whose argument holds another, and so on)
   recurse through the token getter.  Past this depth the invocation is
   refused, so no input can exhaust the machine stack.  Real code nests
   a few dozen levels at most.  Every level holds its own copy of the
   argument's tokens, so the depth also bounds memory.  */
#define MAX_ARG_EXPANSION_DEPTH 256

/* Current depth of argument pre-expansion, and whether the refusal was
   already reported during the outermost one.  The library is
   single-threaded and one reader's expansion never runs inside
   another's.  */
static unsigned int arg_expansion_depth;
static bool arg_depth_reported;

/* Room for tokens of one argument before its array grows, and the
   smallest growth step (arrays at least double, so that a long argument
   costs linear time).  */
#define DEFAULT_NUM_TOKENS_PER_MACRO_ARG 50
#define ARG_TOKENS_EXTENT 1000

static const char *const monthnames[] = {
  "Jan", "Feb", "Mar", "Apr", "May", "Jun",
  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec",
};

static const char *const daynames[] = {
  "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat",
};

static const char vaopt_paste_error[]
  = "'##' cannot appear at either end of __VA_OPT__";

/* ------------------------------------------------------------------ */
/* The __VA_OPT__ tracker, used by definition (to check the syntax) and by
   argument replacement (to keep or drop the contents).  */

class vaopt_state
{
public:
  enum update_type
  {
    ERROR = 0,
    DROP,
    INCLUDE,
    BEGIN,
    END
  };

  /* ANY_ARGS says whether the variadic argument has tokens.  */
  vaopt_state (cpp_reader *pfile, bool is_variadic, bool any_args)
    : m_pfile (pfile), m_allowed (any_args), m_variadic (is_variadic),
      m_last_was_paste (false), m_state (0), m_paste_location (0),
      m_location (0)
  {
  }

  update_type
  update (const cpp_token *token)
  {
    if (!m_variadic)
      return INCLUDE;

    if (token->type == CPP_NAME
	&& token->val.node.node == m_pfile->spec_nodes.n__VA_OPT__)
      {
	if (m_state > 0)
	  {
	    cpp_error_at (m_pfile, CPP_DL_ERROR, token->src_loc,
			  "__VA_OPT__ may not appear in a __VA_OPT__");
	    return ERROR;
	  }
	++m_state;
	m_location = token->src_loc;
	return BEGIN;
      }
    else if (m_state == 1)
      {
	if (token->type != CPP_OPEN_PAREN)
	  {
	    cpp_error_at (m_pfile, CPP_DL_ERROR, m_location,
			  "__VA_OPT__ must be followed by an open parenthesis");
	    return ERROR;
	  }
	++m_state;
	return DROP;
      }
    else if (m_state >= 2)
      {
	if (m_state == 2 && token->type == CPP_PASTE)
	  {
	    cpp_error_at (m_pfile, CPP_DL_ERROR, token->src_loc,
			  vaopt_paste_error);
	    return ERROR;
	  }
	/* Advance first, so that ')' right after '(' closes.  */
	if (m_state == 2)
	  ++m_state;

	bool was_paste = m_last_was_paste;
	m_last_was_paste = false;
	if (token->type == CPP_PASTE)
	  {
	    m_last_was_paste = true;
	    m_paste_location = token->src_loc;
	  }
	else if (token->type == CPP_OPEN_PAREN)
	  ++m_state;
	else if (token->type == CPP_CLOSE_PAREN)
	  {
	    --m_state;
	    if (m_state == 2)
	      {
		m_state = 0;
		if (was_paste)
		  {
		    cpp_error_at (m_pfile, CPP_DL_ERROR, token->src_loc,
				  vaopt_paste_error);
		    return ERROR;
		  }
		return END;
	      }
	  }
	return m_allowed ? INCLUDE : DROP;
      }

    return INCLUDE;
  }

  /* Whether every __VA_OPT__ was closed; reports the one that was not.  */
  bool
  completed ()
  {
    if (m_variadic && m_state != 0)
      cpp_error_at (m_pfile, CPP_DL_ERROR, m_location,
		    "unterminated __VA_OPT__");
    return m_state == 0;
  }

private:
  cpp_reader *m_pfile;
  bool m_allowed;
  bool m_variadic;
  bool m_last_was_paste;
  int m_state;
  location_t m_paste_location;
  location_t m_location;
};

/* ------------------------------------------------------------------ */
/* Small helpers.  */

/* The replacement tokens of MACRO without the '##' tokens that a
   definition like "a ## ## b" keeps at the end.  */
static unsigned int
macro_real_token_count (const cpp_macro *macro)
{
  if (!macro->extra_tokens)
    return macro->count;
  for (unsigned int i = macro->count; i--;)
    if (macro->exp.tokens[i].type != CPP_PASTE)
      return i + 1;
  return 0;
}

/* Room for HAVE bytes already in use plus EXTRA at the aligned pool's
   cursor; the object under construction moves with the pool.  */
static void *
reserve_room (cpp_reader *pfile, size_t have, size_t extra)
{
  if (BUFF_ROOM (pfile->a_buff) < have + extra)
    _cpp_extend_buff (pfile, &pfile->a_buff, extra);
  return BUFF_FRONT (pfile->a_buff);
}

/* The macro whose expansion CONTEXT belongs to, or null.  */
static cpp_hashnode *
macro_of_context (cpp_context *context)
{
  if (context == NULL)
    return NULL;
  return (context->tokens_kind == TOKENS_KIND_EXTENDED
	  ? (context->c.mc ? context->c.mc->macro_node : NULL)
	  : context->c.macro);
}

/* Whether an expansion is under way or about to start.  */
static bool
in_macro_expansion_p (cpp_reader *pfile)
{
  return pfile->about_to_expand_macro_p
	 || macro_of_context (pfile->context) != NULL;
}

/* A padding token whose white space comes from SOURCE.  */
static const cpp_token *
padding_token (cpp_reader *pfile, const cpp_token *source)
{
  cpp_token *result = _cpp_temp_token (pfile);
  result->type = CPP_PADDING;
  result->val.source = (cpp_token *) source;
  result->flags = 0;
  return result;
}

/* ---- Line-map services ---- */

/* A macro map for NUM_TOKENS tokens of an expansion of NODE at LOCATION,
   or null when the line table has no room left.  */
static const line_map_macro *
enter_macro_map (cpp_reader *pfile, cpp_hashnode *node, location_t location,
		 unsigned int num_tokens)
{
  if (num_tokens == 0 || !pfile->line_table)
    return NULL;
  return linemap_enter_macro (pfile->line_table, node, location, num_tokens);
}

/* The virtual location of token TOKEN_NO of MAP, spelt at ORIG_LOC and
   standing for PARM_DEF_LOC of the definition.  */
static location_t
add_macro_token (const line_map_macro *map, unsigned int token_no,
		 location_t orig_loc, location_t parm_def_loc)
{
  return linemap_add_macro_token (map, token_no, orig_loc, parm_def_loc);
}

/* The line of the outermost expansion point of LOC.  */
static linenum_type
expansion_line (cpp_reader *pfile, location_t loc)
{
  if (!pfile->line_table)
    return 0;
  /* The line maps hand the line out as an int; lines from 2^31 on come
     back negative and are the unsigned line numbers they stand for.  */
  return (linenum_type) linemap_get_expansion_line (pfile->line_table, loc);
}

/* The file name of the outermost expansion point of LOC, or null.  */
static const char *
expansion_filename (cpp_reader *pfile, location_t loc)
{
  if (!pfile->line_table)
    return NULL;
  return linemap_get_expansion_filename (pfile->line_table, loc);
}

/* Whether LOC lies in the main file.  */
static bool
location_in_main_file_p (cpp_reader *pfile, location_t loc)
{
  if (!pfile->line_table)
    return false;
  const line_map *map = linemap_lookup (pfile->line_table, loc);
  return (map != NULL && !linemap_macro_expansion_map_p (map)
	  && MAIN_FILE_P (linemap_check_ordinary (map)));
}

/* ------------------------------------------------------------------ */
/* Macro definition.  */

cpp_macro *
_cpp_new_macro (cpp_reader *pfile, enum cpp_macro_kind kind, void *placement)
{
  cpp_macro *macro = (cpp_macro *) placement;

  macro->line = pfile->directive_line;
  macro->parm.params = 0;
  macro->lazy = 0;
  macro->paramc = 0;
  macro->variadic = 0;
  macro->used = !CPP_OPTION (pfile, warn_unused_macros);
  macro->count = 0;
  macro->fun_like = 0;
  macro->extra_tokens = 0;
  macro->syshdr = pfile->buffer && pfile->buffer->sysp != 0;
  macro->kind = kind;
  return macro;
}

bool
_cpp_save_parameter (cpp_reader *pfile, unsigned n, cpp_hashnode *node,
		     cpp_hashnode *spelling)
{
  if (node->type == NT_MACRO_ARG)
    {
      cpp_error (pfile, CPP_DL_ERROR, "duplicate macro parameter \"%s\"",
		 NODE_NAME (node));
      return false;
    }

  size_t len = (n + 1) * sizeof (struct macro_arg_saved_data);
  if (len > pfile->macro_buffer_len)
    {
      pfile->macro_buffer = XRESIZEVEC (unsigned char, pfile->macro_buffer,
					len);
      pfile->macro_buffer_len = len;
    }

  struct macro_arg_saved_data *saved
    = (struct macro_arg_saved_data *) pfile->macro_buffer;
  saved[n].canonical_node = node;
  saved[n].value = node->value;
  saved[n].type = node->type;

  void *base = reserve_room (pfile, n * sizeof (cpp_hashnode *),
			     sizeof (cpp_hashnode *));
  ((cpp_hashnode **) base)[n] = spelling;

  node->type = NT_MACRO_ARG;
  node->value.arg_index = n + 1;
  return true;
}

void
_cpp_unsave_parameters (cpp_reader *pfile, unsigned n)
{
  struct macro_arg_saved_data *saved
    = (struct macro_arg_saved_data *) pfile->macro_buffer;
  while (n--)
    {
      cpp_hashnode *node = saved[n].canonical_node;
      node->type = saved[n].type;
      node->value = saved[n].value;
    }
}

/* Parse the parameter list after the '('; *N_PTR receives the number of
   parameters saved (for unsaving), *VARADIC_PTR whether the last is
   variadic.  */
static bool
parse_params (cpp_reader *pfile, unsigned *n_ptr, bool *varadic_ptr)
{
  static const char *const msgs[5] = {
    "expected parameter name, found \"%s\"",
    "expected ',' or ')', found \"%s\"",
    "expected parameter name before end of line",
    "expected ')' before end of line",
    "expected ')' after \"...\""
  };
  unsigned nparms = 0;
  bool ok = false;
  bool prev_ident = false;

  for (bool done = false; !done;)
    {
      const cpp_token *token = _cpp_lex_token (pfile);

      switch (token->type)
	{
	case CPP_COMMENT:
	  /* Kept comments may stand between parameters.  */
	  if (!CPP_OPTION (pfile, discard_comments_in_macro_exp))
	    break;
	  /* FALLTHRU */
	default:
	bad:
	  {
	    unsigned ix = prev_ident;
	    const unsigned char *as_text = NULL;
	    if (*varadic_ptr)
	      ix = 4;
	    else if (token->type == CPP_EOF)
	      ix += 2;
	    else
	      as_text = cpp_token_as_text (pfile, token);
	    cpp_error (pfile, CPP_DL_ERROR, msgs[ix], as_text);
	  }
	  done = true;
	  break;

	case CPP_NAME:
	  if (prev_ident || *varadic_ptr)
	    goto bad;
	  prev_ident = true;
	  if (!_cpp_save_parameter (pfile, nparms, token->val.node.node,
				    token->val.node.spelling))
	    {
	      done = true;
	      break;
	    }
	  nparms++;
	  break;

	case CPP_CLOSE_PAREN:
	  if (prev_ident || !nparms || *varadic_ptr)
	    {
	      ok = true;
	      done = true;
	      break;
	    }
	  /* FALLTHRU */
	case CPP_COMMA:
	  if (!prev_ident || *varadic_ptr)
	    goto bad;
	  prev_ident = false;
	  break;

	case CPP_ELLIPSIS:
	  if (*varadic_ptr)
	    goto bad;
	  if (!prev_ident)
	    {
	      /* An anonymous variadic parameter.  */
	      if (!_cpp_save_parameter (pfile, nparms,
					pfile->spec_nodes.n__VA_ARGS__,
					pfile->spec_nodes.n__VA_ARGS__))
		{
		  done = true;
		  break;
		}
	      nparms++;
	      pfile->state.va_args_ok = 1;
	      if (!CPP_OPTION (pfile, c99) && CPP_OPTION (pfile, cpp_pedantic)
		  && CPP_OPTION (pfile, warn_variadic_macros))
		cpp_pedwarning (pfile, CPP_W_VARIADIC_MACROS,
				CPP_OPTION (pfile, cplusplus)
				? "anonymous variadic macros were introduced in C++11"
				: "anonymous variadic macros were introduced in C99");
	      else if (CPP_OPTION (pfile, cpp_warn_c90_c99_compat) > 0
		       && !CPP_OPTION (pfile, cplusplus))
		cpp_warning (pfile, CPP_W_C90_C99_COMPAT,
			     "anonymous variadic macros were introduced in C99");
	    }
	  else if (CPP_OPTION (pfile, cpp_pedantic)
		   && CPP_OPTION (pfile, warn_variadic_macros))
	    cpp_pedwarning (pfile, CPP_W_VARIADIC_MACROS,
			    CPP_OPTION (pfile, cplusplus)
			    ? "ISO C++ does not permit named variadic macros"
			    : "ISO C does not permit named variadic macros");
	  *varadic_ptr = true;
	  break;
	}
    }

  *n_ptr = nparms;
  return ok;
}

/* Warn about string and character literals in a function-like macro's
   body that name a parameter: traditional C would replace it.  */
static void
check_trad_stringification (cpp_reader *pfile, const cpp_macro *macro,
			    const cpp_string *string)
{
  if (string->len < 2)
    return;
  const unsigned char *p, *q, *limit = string->text + string->len - 1;

  for (p = string->text + 1; p < limit; p = q)
    {
      while (p < limit && !(ISIDST (*p)
			    || (*p == '$' && CPP_OPTION (pfile, dollars_in_ident))))
	p++;
      q = p;
      while (q < limit && (ISIDNUM (*q)
			   || (*q == '$' && CPP_OPTION (pfile, dollars_in_ident))))
	q++;
      size_t len = q - p;
      if (len == 0)
	{
	  q = p + 1;
	  continue;
	}
      for (unsigned i = 0; i < macro->paramc; i++)
	{
	  const cpp_hashnode *node = macro->parm.params[i];
	  if (NODE_LEN (node) == len && !memcmp (p, NODE_NAME (node), len))
	    {
	      cpp_warning (pfile, CPP_W_TRADITIONAL,
			   "macro argument \"%s\" would be stringified in traditional C",
			   NODE_NAME (node));
	      break;
	    }
	}
    }
}

/* Lex the next replacement token straight into MACRO's token array,
   which may move; returns the record's new address.  */
static cpp_macro *
lex_expansion_token (cpp_reader *pfile, cpp_macro *macro)
{
  macro = (cpp_macro *) reserve_room (pfile,
				      sizeof (cpp_macro) - sizeof (cpp_token)
				      + macro->count * sizeof (cpp_token),
				      2 * sizeof (cpp_token));
  cpp_token *saved_cur_token = pfile->cur_token;
  pfile->cur_token = &macro->exp.tokens[macro->count];
  cpp_token *token = _cpp_lex_direct (pfile);
  pfile->cur_token = saved_cur_token;

  if (token->type == CPP_NAME && token->val.node.node->type == NT_MACRO_ARG)
    {
      cpp_hashnode *spelling = token->val.node.spelling;
      token->type = CPP_MACRO_ARG;
      token->val.macro_arg.arg_no = token->val.node.node->value.arg_index;
      token->val.macro_arg.spelling = spelling;
    }
  else if (CPP_WTRADITIONAL (pfile) && macro->paramc > 0
	   && (token->type == CPP_STRING || token->type == CPP_CHAR))
    check_trad_stringification (pfile, macro, &token->val.str);

  return macro;
}

static cpp_macro *
create_iso_definition (cpp_reader *pfile)
{
  bool following_paste_op = false;
  const char *paste_op_error_msg
    = "'##' cannot appear at either end of a macro expansion";
  unsigned int num_extra_tokens = 0;
  unsigned nparms = 0;
  cpp_hashnode **params = NULL;
  bool varadic = false;
  bool ok = false;
  cpp_macro *macro = NULL;

  /* The first token decides between object-like and function-like; it
     is lexed into a slot of its own so the token runs stay put.  */
  cpp_token first;
  cpp_token *saved_cur_token = pfile->cur_token;
  pfile->cur_token = &first;
  cpp_token *token = _cpp_lex_direct (pfile);
  pfile->cur_token = saved_cur_token;

  if (token->flags & TKF_WHITE_BEFORE)
    /* Part of the replacement.  */;
  else if (token->type == CPP_OPEN_PAREN)
    {
      if (!parse_params (pfile, &nparms, &varadic))
	goto out;
      params = (cpp_hashnode **) _cpp_commit_buff (pfile,
						   sizeof (cpp_hashnode *)
						   * nparms);
      token = NULL;
    }
  else if (token->type != CPP_EOF
	   && !(token->type == CPP_COMMENT
		&& !CPP_OPTION (pfile, discard_comments_in_macro_exp)))
    {
      if (CPP_OPTION (pfile, c99))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   CPP_OPTION (pfile, cplusplus)
		   ? "ISO C++11 requires whitespace after the macro name"
		   : "ISO C99 requires whitespace after the macro name");
      else
	{
	  enum cpp_diagnostic_level warntype = CPP_DL_WARNING;
	  switch (token->type)
	    {
	    case CPP_ATSIGN:
	    case CPP_AT_NAME:
	    case CPP_OBJC_STRING:
	      warntype = CPP_DL_PEDWARN;
	      break;
	    case CPP_OTHER:
	      if (token->val.str.len == 0
		  || strchr ("!\"#%&'()*+,-./:;<=>?[\\]^{|}~",
			     token->val.str.text[0]) == NULL
		  || token->val.str.text[0] == '\0')
		warntype = CPP_DL_PEDWARN;
	      break;
	    default:
	      break;
	    }
	  cpp_error (pfile, warntype, "missing whitespace after the macro name");
	}
    }

  macro = _cpp_new_macro (pfile, cmk_macro,
			  reserve_room (pfile, 0, sizeof (cpp_macro)));

  if (!token)
    {
      macro->variadic = varadic;
      macro->paramc = nparms;
      macro->parm.params = params;
      macro->fun_like = true;
    }
  else
    {
      /* The peeked token has its slot already.  */
      macro->exp.tokens[0] = *token;
      token = &macro->exp.tokens[0];
      macro->count = 1;
    }

  for (vaopt_state vaopt_tracker (pfile, macro->variadic, true);; token = NULL)
    {
      if (!token)
	{
	  macro = lex_expansion_token (pfile, macro);
	  token = &macro->exp.tokens[macro->count++];
	}

      /* '#' in a function-like macro must name a parameter.  */
      if (macro->count > 1 && token[-1].type == CPP_HASH && macro->fun_like)
	{
	  if (token->type == CPP_MACRO_ARG)
	    {
	      if (token->flags & TKF_WHITE_BEFORE)
		token->flags |= TKF_HASH_WHITE;
	      if (token[-1].flags & TKF_DIGRAPH)
		token->flags |= TKF_HASH_DIGRAPH;
	      token->flags &= ~TKF_WHITE_BEFORE;
	      token->flags |= TKF_STRINGIFY;
	      token->flags |= token[-1].flags & TKF_WHITE_BEFORE;
	      token[-1] = token[0];
	      macro->count--;
	      token--;
	    }
	  else if (CPP_OPTION (pfile, lang) != CLK_ASM)
	    {
	      cpp_error (pfile, CPP_DL_ERROR,
			 "'#' is not followed by a macro parameter");
	      goto out;
	    }
	}

      if (token->type == CPP_EOF)
	{
	  if (following_paste_op)
	    {
	      cpp_error (pfile, CPP_DL_ERROR, "%s", paste_op_error_msg);
	      goto out;
	    }
	  if (!vaopt_tracker.completed ())
	    goto out;
	  break;
	}

      if (token->type == CPP_PASTE)
	{
	  if (macro->count == 1)
	    {
	      cpp_error (pfile, CPP_DL_ERROR, "%s", paste_op_error_msg);
	      goto out;
	    }
	  if (following_paste_op)
	    {
	      /* A second '##' in a row is kept and later moved to the
		 end, where it changes nothing.  */
	      num_extra_tokens++;
	      token->val.token_no = macro->count - 1;
	    }
	  else
	    {
	      --macro->count;
	      token[-1].flags |= TKF_PASTE_LEFT;
	      if (token->flags & TKF_DIGRAPH)
		token[-1].flags |= TKF_HASH_DIGRAPH;
	      if (token->flags & TKF_WHITE_BEFORE)
		token[-1].flags |= TKF_HASH_WHITE;
	    }
	  following_paste_op = true;
	}
      else
	following_paste_op = false;

      if (vaopt_tracker.update (token) == vaopt_state::ERROR)
	goto out;
    }

  /* Drop the end-of-line token and commit.  */
  macro->count--;
  macro = (cpp_macro *) _cpp_commit_buff (pfile,
					  sizeof (cpp_macro) - sizeof (cpp_token)
					  + sizeof (cpp_token) * macro->count);

  if (macro->count)
    macro->exp.tokens[0].flags &= ~TKF_WHITE_BEFORE;

  if (num_extra_tokens)
    {
      /* Move the kept '##' tokens behind all others, keeping the order
	 of both groups.  */
      cpp_token *temp = (cpp_token *) reserve_room (pfile, 0,
						    num_extra_tokens
						    * sizeof (cpp_token));
      unsigned extra_ix = 0, norm_ix = 0;
      cpp_token *exp = macro->exp.tokens;
      for (unsigned ix = 0; ix != macro->count; ix++)
	if (exp[ix].type == CPP_PASTE)
	  temp[extra_ix++] = exp[ix];
	else
	  exp[norm_ix++] = exp[ix];
      memcpy (&exp[norm_ix], temp, num_extra_tokens * sizeof (cpp_token));
      macro->extra_tokens = 1;
    }

  ok = true;

 out:
  pfile->state.va_args_ok = 0;
  _cpp_unsave_parameters (pfile, nparms);
  return ok ? macro : NULL;
}

/* Whether the definitions differ by the redefinition rule.  */
static bool
compare_macros (const cpp_macro *macro1, const cpp_macro *macro2)
{
  unsigned int i;

  if (macro1->paramc != macro2->paramc
      || macro1->fun_like != macro2->fun_like
      || macro1->variadic != macro2->variadic)
    return true;

  for (i = 0; i < macro1->paramc; i++)
    if (macro1->parm.params[i] != macro2->parm.params[i])
      return true;

  if (macro1->kind != macro2->kind)
    return true;
  if (macro1->kind == cmk_traditional)
    return _cpp_expansions_different_trad (macro1, macro2);

  if (macro1->count != macro2->count)
    return true;
  for (i = 0; i < macro1->count; i++)
    if (!_cpp_equiv_tokens (&macro1->exp.tokens[i], &macro2->exp.tokens[i]))
      return true;
  return false;
}

static bool
warn_of_redefinition (cpp_reader *pfile, cpp_hashnode *node,
		      const cpp_macro *macro2)
{
  if (node->flags & HNF_WARN_REDEF)
    return true;
  if (cpp_builtin_macro_p (node))
    return CPP_OPTION (pfile, warn_builtin_macro_redefined);
  if (node->flags & HNF_CONDITIONAL)
    return false;

  cpp_macro *macro1 = node->value.macro;
  if (macro1->lazy)
    {
      if (pfile->cb.user_lazy_macro)
	pfile->cb.user_lazy_macro (pfile, macro1, macro1->lazy - 1);
      macro1->lazy = 0;
    }
  return compare_macros (macro1, macro2);
}

bool
_cpp_create_definition (cpp_reader *pfile, cpp_hashnode *node)
{
  cpp_macro *macro;

  if (CPP_OPTION (pfile, traditional))
    macro = _cpp_create_trad_definition (pfile);
  else
    macro = create_iso_definition (pfile);
  if (!macro)
    return false;

  if (cpp_macro_p (node))
    {
      if (CPP_OPTION (pfile, warn_unused_macros))
	_cpp_warn_if_unused_macro (pfile, node, NULL);

      if (warn_of_redefinition (pfile, node, macro))
	{
	  enum cpp_warning_reason reason
	    = (cpp_builtin_macro_p (node) && !(node->flags & HNF_WARN_REDEF))
	      ? CPP_W_BUILTIN_MACRO_REDEFINED : CPP_W_NONE;
	  bool warned = cpp_pedwarning_with_line (pfile, reason,
						  pfile->directive_line, 0,
						  "\"%s\" redefined",
						  NODE_NAME (node));
	  if (warned && cpp_user_macro_p (node))
	    cpp_error_with_line (pfile, CPP_DL_NOTE, node->value.macro->line,
				 0, "this is the location of the previous definition");
	}
      _cpp_free_definition (node);
    }

  node->type = NT_USER_MACRO;
  node->value.macro = macro;

  const char *name = (const char *) NODE_NAME (node);
  if (!strncmp (name, "__STDC_", 7)
      && strcmp (name, "__STDC_FORMAT_MACROS")
      && strcmp (name, "__STDC_LIMIT_MACROS")
      && strcmp (name, "__STDC_CONSTANT_MACROS"))
    node->flags |= HNF_WARN_REDEF;

  node->flags &= ~HNF_CONDITIONAL;
  return true;
}

void
_cpp_free_definition (cpp_hashnode *h)
{
  h->type = NT_VOID;
  h->value.macro = NULL;
  h->flags &= ~(HNF_DISABLED | HNF_USED);
}

int
_cpp_warn_if_unused_macro (cpp_reader *pfile, cpp_hashnode *node, void *)
{
  if (cpp_user_macro_p (node) && node->value.macro)
    {
      cpp_macro *macro = node->value.macro;
      if (!macro->used && pfile->line_table)
	{
	  if (location_in_main_file_p (pfile, macro->line))
	    cpp_warning_with_line (pfile, CPP_W_UNUSED_MACROS, macro->line, 0,
				   "macro \"%s\" is not used", NODE_NAME (node));
	}
    }
  return 1;
}

void
cpp_define_lazily (cpp_reader *pfile, cpp_hashnode *node, unsigned num)
{
  drom_assert (cpp_user_macro_p (node) && node->value.macro
	       && pfile->cb.user_lazy_macro && num < UCHAR_MAX);
  node->value.macro->lazy = num + 1;
}

/* Copy the spelling of comment TOKEN to BUFFER with its line breaks
   turned into spaces, so that the definition text stays on one line
   and reads back as the same macro.  */
static unsigned char *
spell_comment_on_one_line (cpp_reader *pfile, const cpp_token *token,
			   unsigned char *buffer)
{
  unsigned char *start = buffer;
  unsigned char *end = cpp_spell_token (pfile, token, buffer, true);
  for (unsigned char *p = start; p < end; p++)
    if (*p == '\n' || *p == '\r')
      *p = ' ';
  return end;
}

const unsigned char *
cpp_macro_definition (cpp_reader *pfile, cpp_hashnode *node)
{
  unsigned int i;
  size_t len;
  unsigned char *buffer;

  if (!cpp_user_macro_p (node) || !node->value.macro)
    {
      cpp_error (pfile, CPP_DL_ICE,
		 "invalid hash type %d in cpp_macro_definition", node->type);
      return 0;
    }

  const cpp_macro *macro = node->value.macro;
  unsigned int count = macro_real_token_count (macro);

  /* The name may grow tenfold when extended characters become UCNs.  */
  len = NODE_LEN (node) * 10 + 2;
  if (macro->fun_like)
    {
      len += 4;
      for (i = 0; i < macro->paramc; i++)
	len += NODE_LEN (macro->parm.params[i]) + 1;
    }

  if (macro->kind == cmk_traditional)
    len += _cpp_replacement_text_len (macro);
  else
    for (i = 0; i < count; i++)
      {
	const cpp_token *token = &macro->exp.tokens[i];
	if (token->type == CPP_MACRO_ARG)
	  len += NODE_LEN (token->val.macro_arg.spelling);
	else
	  len += cpp_token_len (token);
	if (token->flags & TKF_STRINGIFY)
	  len++;
	if (token->flags & TKF_PASTE_LEFT)
	  len += 3;
	if (token->flags & TKF_WHITE_BEFORE)
	  len++;
      }

  if (len > pfile->macro_buffer_len)
    {
      pfile->macro_buffer = XRESIZEVEC (unsigned char, pfile->macro_buffer,
					len);
      pfile->macro_buffer_len = len;
    }

  buffer = pfile->macro_buffer;
  buffer = _cpp_spell_ident_ucns (buffer, node);

  if (macro->fun_like)
    {
      *buffer++ = '(';
      for (i = 0; i < macro->paramc; i++)
	{
	  cpp_hashnode *param = macro->parm.params[i];
	  /* The anonymous variadic parameter is written as "..." alone;
	     a parameter spelt __VA_ARGS__ elsewhere keeps its name so the
	     text reads back.  */
	  if (!(param == pfile->spec_nodes.n__VA_ARGS__ && macro->variadic
		&& i + 1 == macro->paramc))
	    {
	      memcpy (buffer, NODE_NAME (param), NODE_LEN (param));
	      buffer += NODE_LEN (param);
	    }
	  if (i + 1 < macro->paramc)
	    *buffer++ = ',';
	  else if (macro->variadic)
	    *buffer++ = '.', *buffer++ = '.', *buffer++ = '.';
	}
      *buffer++ = ')';
    }

  *buffer++ = ' ';

  if (macro->kind == cmk_traditional)
    buffer = _cpp_copy_replacement_text (macro, buffer);
  else
    for (i = 0; i < count; i++)
      {
	const cpp_token *token = &macro->exp.tokens[i];
	if (token->flags & TKF_WHITE_BEFORE)
	  *buffer++ = ' ';
	if (token->flags & TKF_STRINGIFY)
	  *buffer++ = '#';
	if (token->type == CPP_MACRO_ARG)
	  {
	    memcpy (buffer, NODE_NAME (token->val.macro_arg.spelling),
		    NODE_LEN (token->val.macro_arg.spelling));
	    buffer += NODE_LEN (token->val.macro_arg.spelling);
	  }
	else if (token->type == CPP_COMMENT)
	  buffer = spell_comment_on_one_line (pfile, token, buffer);
	else
	  buffer = cpp_spell_token (pfile, token, buffer, true);
	if (token->flags & TKF_PASTE_LEFT)
	  {
	    *buffer++ = ' ';
	    *buffer++ = '#';
	    *buffer++ = '#';
	  }
      }

  *buffer = '\0';
  return pfile->macro_buffer;
}

/* ------------------------------------------------------------------ */
/* Token contexts.  */

/* A new context above the current one, which becomes current.  */
static cpp_context *
next_context (cpp_reader *pfile)
{
  cpp_context *result = pfile->context->next;

  if (result == 0)
    {
      result = XCNEW (cpp_context);
      result->prev = pfile->context;
      result->next = 0;
      pfile->context->next = result;
    }

  pfile->context = result;
  return result;
}

static void
push_ptoken_context (cpp_reader *pfile, cpp_hashnode *macro, _cpp_buff *buff,
		     const cpp_token **first, unsigned int count)
{
  cpp_context *context = next_context (pfile);

  context->tokens_kind = TOKENS_KIND_INDIRECT;
  context->c.macro = macro;
  context->buff = buff;
  FIRST (context).ptoken = first;
  LAST (context).ptoken = first + count;
}

void
_cpp_push_token_context (cpp_reader *pfile, cpp_hashnode *macro,
			 const cpp_token *first, unsigned int count)
{
  if (macro == NULL)
    macro = macro_of_context (pfile->context);

  cpp_context *context = next_context (pfile);
  context->tokens_kind = TOKENS_KIND_DIRECT;
  context->c.macro = macro;
  context->buff = NULL;
  FIRST (context).token = first;
  LAST (context).token = first + count;
}

static void
push_extended_tokens_context (cpp_reader *pfile, cpp_hashnode *macro,
			      _cpp_buff *token_buff, location_t *virt_locs,
			      const cpp_token **first, unsigned int count)
{
  if (macro == NULL)
    macro = macro_of_context (pfile->context);

  cpp_context *context = next_context (pfile);
  context->tokens_kind = TOKENS_KIND_EXTENDED;
  context->buff = token_buff;

  struct macro_context *m = &context->mc_store;
  m->macro_node = macro;
  m->virt_locs = virt_locs;
  m->cur_virt_loc = virt_locs;
  context->c.mc = m;
  FIRST (context).ptoken = first;
  LAST (context).ptoken = first + count;
}

void
_cpp_push_text_context (cpp_reader *pfile, cpp_hashnode *macro,
			const unsigned char *start, size_t len)
{
  cpp_context *context = next_context (pfile);

  context->tokens_kind = TOKENS_KIND_DIRECT;
  context->c.macro = macro;
  context->buff = NULL;
  context->u.trad.cur = start;
  context->u.trad.rlimit = start + len;
  macro->flags |= HNF_DISABLED;
}

void
_cpp_pop_context (cpp_reader *pfile)
{
  cpp_context *context = pfile->context;

  drom_assert (context != &pfile->base_context);

  if (context->c.macro)
    {
      cpp_hashnode *macro;
      if (context->tokens_kind == TOKENS_KIND_EXTENDED)
	{
	  struct macro_context *mc = context->c.mc;
	  macro = mc->macro_node;
	  /* Locations live as long as the tokens they belong to.  */
	  if (context->buff && mc->virt_locs)
	    free (mc->virt_locs);
	  mc->virt_locs = mc->cur_virt_loc = NULL;
	  context->c.mc = NULL;
	}
      else
	macro = context->c.macro;

      /* One expansion may span several contexts: the macro is enabled
	 again only when the last of them goes.  */
      if (macro != NULL && macro_of_context (context->prev) != macro)
	macro->flags &= ~HNF_DISABLED;
    }

  if (context->buff)
    _cpp_release_buff (pfile, context->buff);

  /* The context stays linked after its predecessor for the next push to
     reuse; the reader frees the whole chain when it is destroyed.  */
  context->buff = NULL;
  pfile->context = context->prev;
}

/* Ends the use of BASE, a base context of its own that the reader was
   given for a while (its record from xcalloc): pops every context pushed
   on it, then frees BASE and the records linked after it, which popped
   contexts leave there for reuse.  The caller then gives the reader its
   own context back.  */
void
_cpp_drop_temporary_base (cpp_reader *pfile, cpp_context *base)
{
  while (pfile->context != base)
    _cpp_pop_context (pfile);
  for (cpp_context *c = base, *next; c; c = next)
    {
      next = c->next;
      free (c);
    }
}

static bool
reached_end_of_context (cpp_context *context)
{
  if (context->tokens_kind == TOKENS_KIND_DIRECT)
    return FIRST (context).token == LAST (context).token;
  else if (context->tokens_kind == TOKENS_KIND_INDIRECT
	   || context->tokens_kind == TOKENS_KIND_EXTENDED)
    return FIRST (context).ptoken == LAST (context).ptoken;
  drom_unreachable ();
}

static void
consume_next_token_from_context (cpp_reader *pfile, const cpp_token **token,
				 location_t *location)
{
  cpp_context *c = pfile->context;

  if (c->tokens_kind == TOKENS_KIND_DIRECT)
    {
      *token = FIRST (c).token;
      *location = (*token)->src_loc;
      FIRST (c).token++;
    }
  else if (c->tokens_kind == TOKENS_KIND_INDIRECT)
    {
      *token = *FIRST (c).ptoken;
      *location = (*token)->src_loc;
      FIRST (c).ptoken++;
    }
  else if (c->tokens_kind == TOKENS_KIND_EXTENDED)
    {
      struct macro_context *m = c->c.mc;
      *token = *FIRST (c).ptoken;
      if (m->virt_locs)
	{
	  *location = *m->cur_virt_loc;
	  m->cur_virt_loc++;
	}
      else
	*location = (*token)->src_loc;
      FIRST (c).ptoken++;
    }
  else
    drom_unreachable ();
}

void
_cpp_backup_tokens_direct (cpp_reader *pfile, unsigned int count)
{
  pfile->lookaheads += count;
  while (count--)
    {
      pfile->cur_token--;
      if (pfile->cur_token == pfile->cur_run->base
	  && pfile->cur_run->prev != NULL)
	{
	  pfile->cur_run = pfile->cur_run->prev;
	  pfile->cur_token = pfile->cur_run->limit;
	}
    }
}

void
_cpp_backup_tokens (cpp_reader *pfile, unsigned int count)
{
  if (pfile->context->prev == NULL)
    _cpp_backup_tokens_direct (pfile, count);
  else
    {
      drom_assert (count == 1);
      cpp_context *c = pfile->context;
      if (c->tokens_kind == TOKENS_KIND_DIRECT)
	FIRST (c).token--;
      else if (c->tokens_kind == TOKENS_KIND_INDIRECT)
	FIRST (c).ptoken--;
      else if (c->tokens_kind == TOKENS_KIND_EXTENDED)
	{
	  FIRST (c).ptoken--;
	  drom_assert (c->c.mc != NULL);
	  if (c->c.mc->virt_locs)
	    c->c.mc->cur_virt_loc--;
	}
      else
	drom_unreachable ();
    }
}

/* ------------------------------------------------------------------ */
/* Token buffers of expansions: arrays of token pointers in a pool buffer,
   with a parallel array of virtual locations when locations are
   tracked.  */

/* A buffer for LEN token pointers; *VIRT_LOCS (when asked for) receives
   a location array with a slot for every pointer the buffer can hold,
   or, when EXACT says that the caller adds exactly LEN tokens, with LEN
   slots.  Pool buffers hold at least a thousand pointers, so the exact
   form keeps the location array of a short expansion small.  */
static _cpp_buff *
tokens_buff_new (cpp_reader *pfile, size_t len, location_t **virt_locs,
		 bool exact = false)
{
  _cpp_buff *buff = _cpp_get_buff (pfile, (len ? len : 1)
				   * sizeof (const cpp_token *));
  if (virt_locs != NULL)
    {
      size_t slots = BUFF_ROOM (buff) / sizeof (const cpp_token *);
      if (exact && len < slots)
	slots = len;
      *virt_locs = XNEWVEC (location_t, slots ? slots : 1);
    }
  return buff;
}

static size_t
tokens_buff_count (_cpp_buff *buff)
{
  return (BUFF_FRONT (buff) - buff->base) / sizeof (const cpp_token *);
}

static const cpp_token **
tokens_buff_last_token_ptr (_cpp_buff *buff)
{
  if (BUFF_FRONT (buff) == buff->base)
    return NULL;
  return &((const cpp_token **) BUFF_FRONT (buff))[-1];
}

static void
tokens_buff_remove_last_token (_cpp_buff *buff)
{
  if (BUFF_FRONT (buff) > buff->base)
    BUFF_FRONT (buff) -= sizeof (const cpp_token *);
}

static bool
last_token_is (_cpp_buff *buff, const cpp_token **ptr)
{
  return ptr && tokens_buff_last_token_ptr (buff) == ptr;
}

static const cpp_token **
tokens_buff_add_token (_cpp_buff *buffer, location_t *virt_locs,
		       const cpp_token *token, location_t virt_loc,
		       location_t parm_def_loc, const line_map_macro *map,
		       unsigned int macro_token_index)
{
  drom_assert (BUFF_ROOM (buffer) >= sizeof (const cpp_token *));

  size_t token_index = tokens_buff_count (buffer);
  const cpp_token **dest = (const cpp_token **) BUFF_FRONT (buffer);

  if (virt_locs != NULL)
    {
      if (map && macro_token_index < map->n_tokens)
	virt_loc = add_macro_token (map, macro_token_index, virt_loc,
				    parm_def_loc);
      virt_locs[token_index] = virt_loc;
    }
  *dest = token;
  BUFF_FRONT (buffer) = (unsigned char *) (dest + 1);
  return dest;
}


/* ------------------------------------------------------------------ */
/* Arguments.  */

static const cpp_token **
arg_token_ptr_at (const macro_arg *arg, size_t index,
		  enum macro_arg_token_kind kind, location_t **virt_location)
{
  const cpp_token **tokens_ptr;
  location_t *locs;

  switch (kind)
    {
    case MACRO_ARG_TOKEN_NORMAL:
      tokens_ptr = arg->first;
      locs = arg->virt_locs;
      break;
    case MACRO_ARG_TOKEN_STRINGIFIED:
      tokens_ptr = (const cpp_token **) &arg->stringified;
      locs = NULL;
      break;
    case MACRO_ARG_TOKEN_EXPANDED:
      tokens_ptr = arg->expanded;
      locs = arg->expanded_virt_locs;
      break;
    default:
      drom_unreachable ();
    }

  if (virt_location)
    *virt_location = locs ? &locs[index] : NULL;
  return &tokens_ptr[index];
}

static void
set_arg_token (macro_arg *arg, const cpp_token *token, location_t location,
	       size_t index, enum macro_arg_token_kind kind, bool track)
{
  location_t *loc = NULL;
  const cpp_token **token_ptr
    = arg_token_ptr_at (arg, index, kind, track ? &loc : NULL);
  *token_ptr = token;
  if (loc != NULL)
    *loc = location;
}

static void
macro_arg_token_iter_init (macro_arg_token_iter *iter, bool track,
			   enum macro_arg_token_kind kind,
			   const macro_arg *arg, const cpp_token **token_ptr)
{
  iter->track_macro_exp_p = track;
  iter->kind = kind;
  iter->token_ptr = token_ptr;
  iter->location_ptr = NULL;
  if (track)
    {
      if (kind == MACRO_ARG_TOKEN_NORMAL)
	iter->location_ptr = arg->virt_locs;
      else if (kind == MACRO_ARG_TOKEN_EXPANDED)
	iter->location_ptr = arg->expanded_virt_locs;
    }
}

static const cpp_token *
macro_arg_token_iter_get_token (const macro_arg_token_iter *it)
{
  if (it->token_ptr == NULL)
    return NULL;
  return *it->token_ptr;
}

static location_t
macro_arg_token_iter_get_location (const macro_arg_token_iter *it)
{
  if (it->track_macro_exp_p && it->kind != MACRO_ARG_TOKEN_STRINGIFIED
      && it->location_ptr)
    return *it->location_ptr;
  return (*it->token_ptr)->src_loc;
}

static void
macro_arg_token_iter_forward (macro_arg_token_iter *it)
{
  it->token_ptr++;
  if (it->track_macro_exp_p && it->location_ptr)
    it->location_ptr++;
}

/* Free what the argument records in BUFF own, then BUFF.  */
static void
delete_macro_args (cpp_reader *pfile, _cpp_buff *buff, unsigned num_args)
{
  macro_arg *args = (macro_arg *) buff->base;
  for (unsigned i = 0; i < num_args; ++i)
    {
      free (args[i].expanded);
      args[i].expanded = NULL;
      free (args[i].virt_locs);
      args[i].virt_locs = NULL;
      free (args[i].expanded_virt_locs);
      args[i].expanded_virt_locs = NULL;
    }
  _cpp_release_buff (pfile, buff);
}

bool
_cpp_arguments_ok (cpp_reader *pfile, cpp_macro *macro,
		   const cpp_hashnode *node, unsigned int argc)
{
  if (argc == macro->paramc)
    return true;

  if (argc < macro->paramc)
    {
      if (argc + 1 == macro->paramc && macro->variadic)
	{
	  if (CPP_PEDANTIC (pfile) && !macro->syshdr
	      && !CPP_OPTION (pfile, va_opt))
	    cpp_error (pfile, CPP_DL_PEDWARN,
		       CPP_OPTION (pfile, cplusplus)
		       ? "ISO C++11 requires at least one argument for the \"...\" in a variadic macro"
		       : "ISO C99 requires at least one argument for the \"...\" in a variadic macro");
	  return true;
	}
      cpp_error (pfile, CPP_DL_ERROR,
		 "macro \"%s\" requires %u arguments, but only %u given",
		 NODE_NAME (node), (unsigned) macro->paramc, argc);
    }
  else
    cpp_error (pfile, CPP_DL_ERROR,
	       "macro \"%s\" passed %u arguments, but takes just %u",
	       NODE_NAME (node), argc, (unsigned) macro->paramc);

  if (macro->line > RESERVED_LOCATION_COUNT)
    cpp_error_at (pfile, CPP_DL_NOTE, macro->line, "macro \"%s\" defined here",
		  NODE_NAME (node));
  return false;
}

static const cpp_token *cpp_get_token_1 (cpp_reader *, location_t *,
					 const cpp_token *, bool);
static inline const cpp_token *get_token (cpp_reader *, location_t *);

/* Collect the arguments of NODE after its '('.  Returns the buffer that
   holds the argument records, or null after an error; *NUM_ARGS
   receives the number of records used.  */
static _cpp_buff *
collect_args (cpp_reader *pfile, cpp_hashnode *node, _cpp_buff **pragma_buff,
	      unsigned *num_args)
{
  _cpp_buff *buff, *base_buff;
  cpp_macro *macro = node->value.macro;
  macro_arg *args, *arg;
  const cpp_token *token;
  unsigned int argc, nrecords;
  location_t virt_loc;
  bool track = CPP_OPTION (pfile, track_macro_expansion) != 0;

  nrecords = macro->paramc ? macro->paramc : 1;
  buff = _cpp_get_buff (pfile, nrecords * (DEFAULT_NUM_TOKENS_PER_MACRO_ARG
					   * sizeof (cpp_token *)
					   + sizeof (macro_arg)));
  base_buff = buff;
  args = (macro_arg *) buff->base;
  memset (args, 0, nrecords * sizeof (macro_arg));
  buff->cur = (unsigned char *) &args[nrecords];
  arg = args, argc = 0;

  do
    {
      unsigned int paren_depth = 0;
      size_t ntokens = 0;
      size_t virt_locs_capacity = DEFAULT_NUM_TOKENS_PER_MACRO_ARG;

      argc++;
      arg->first = (const cpp_token **) buff->cur;
      if (track)
	{
	  /* A surplus argument reuses the last record.  */
	  free (arg->virt_locs);
	  arg->virt_locs = XNEWVEC (location_t, virt_locs_capacity);
	}

      for (;;)
	{
	  /* Room for this token and the terminating end of file.  */
	  if ((unsigned char *) &arg->first[ntokens + 2] > buff->limit)
	    {
	      size_t extra = ntokens > ARG_TOKENS_EXTENT ? ntokens
						       : ARG_TOKENS_EXTENT;
	      buff = _cpp_append_extend_buff (pfile, buff,
					      extra * sizeof (cpp_token *));
	      arg->first = (const cpp_token **) buff->cur;
	    }
	  if (track && ntokens + 2 > virt_locs_capacity)
	    {
	      virt_locs_capacity += (virt_locs_capacity > ARG_TOKENS_EXTENT
				     ? virt_locs_capacity : ARG_TOKENS_EXTENT);
	      arg->virt_locs = XRESIZEVEC (location_t, arg->virt_locs,
					   virt_locs_capacity);
	    }

	  token = get_token (pfile, &virt_loc);

	  if (token->type == CPP_PADDING)
	    {
	      if (ntokens == 0)
		continue;
	    }
	  else if (token->type == CPP_OPEN_PAREN)
	    paren_depth++;
	  else if (token->type == CPP_CLOSE_PAREN)
	    {
	      if (paren_depth-- == 0)
		break;
	    }
	  else if (token->type == CPP_COMMA)
	    {
	      /* The variadic argument takes the commas.  */
	      if (paren_depth == 0
		  && !(macro->variadic && argc == macro->paramc))
		break;
	    }
	  else if (token->type == CPP_EOF
		   || (token->type == CPP_HASH
		       && (token->flags & TKF_LINE_START)))
	    break;
	  else if (token->type == CPP_PRAGMA)
	    {
	      cpp_token *newtok = _cpp_temp_token (pfile);
	      /* The pragma token lives in directive_result, which the next
		 directive overwrites.  */
	      *newtok = *token;
	      token = newtok;
	      do
		{
		  if (*pragma_buff == NULL
		      || BUFF_ROOM (*pragma_buff) < sizeof (cpp_token *))
		    {
		      _cpp_buff *next;
		      if (*pragma_buff == NULL)
			*pragma_buff = _cpp_get_buff (pfile,
						      32 * sizeof (cpp_token *));
		      else
			{
			  next = *pragma_buff;
			  *pragma_buff
			    = _cpp_get_buff (pfile,
					     (BUFF_FRONT (*pragma_buff)
					      - (*pragma_buff)->base) * 2);
			  (*pragma_buff)->next = next;
			}
		    }
		  *(const cpp_token **) BUFF_FRONT (*pragma_buff) = token;
		  BUFF_FRONT (*pragma_buff) += sizeof (cpp_token *);
		  if (token->type == CPP_PRAGMA_EOL)
		    break;
		  token = get_token (pfile, &virt_loc);
		}
	      while (token->type != CPP_EOF);

	      /* The deferred pragma changed these; restore them.  */
	      pfile->state.parsing_args = 2;
	      pfile->state.prevent_expansion = 1;

	      if (token->type == CPP_EOF)
		break;
	      else
		continue;
	    }
	  set_arg_token (arg, token, virt_loc, ntokens, MACRO_ARG_TOKEN_NORMAL,
			 track);
	  ntokens++;
	}

      /* Drop trailing padding.  */
      while (ntokens > 0 && arg->first[ntokens - 1]->type == CPP_PADDING)
	ntokens--;

      arg->count = ntokens;
      set_arg_token (arg, &pfile->eof, pfile->eof.src_loc, ntokens,
		     MACRO_ARG_TOKEN_NORMAL, track);

      /* Surplus arguments overwrite the last record before failing.  */
      if (argc <= macro->paramc)
	{
	  buff->cur = (unsigned char *) &arg->first[ntokens + 1];
	  if (argc != macro->paramc)
	    arg++;
	}
    }
  while (token->type != CPP_CLOSE_PAREN && token->type != CPP_EOF
	 && !(token->type == CPP_HASH && (token->flags & TKF_LINE_START)));

  if (token->type != CPP_CLOSE_PAREN)
    {
      /* The end of file still ends directives and argument
	 pre-expansion, and a line that starts with '#' is read again as
	 the start of a line.  */
      if (pfile->context->prev || pfile->state.in_directive
	  || token->type == CPP_HASH)
	_cpp_backup_tokens (pfile, 1);
      cpp_error (pfile, CPP_DL_ERROR,
		 "unterminated argument list invoking macro \"%s\"",
		 NODE_NAME (node));
    }
  else
    {
      /* One empty argument to a macro without parameters is none.  */
      if (argc == 1 && macro->paramc == 0 && args[0].count == 0)
	argc = 0;
      if (_cpp_arguments_ok (pfile, macro, node, argc))
	{
	  /* An omitted variadic argument (rather than an empty one) makes
	     "x , ## __VA_ARGS__" drop the comma.  */
	  if (macro->variadic
	      && (argc < macro->paramc
		  || (argc == 1 && args[0].count == 0
		      && !CPP_OPTION (pfile, std))))
	    args[macro->paramc - 1].first = NULL;
	  if (num_args)
	    *num_args = nrecords;
	  return base_buff;
	}
    }

  delete_macro_args (pfile, base_buff, nrecords);
  return NULL;
}

/* Whether NODE is invoked: a '(' follows, perhaps after padding.
   Returns the argument buffer, or null.  */
static _cpp_buff *
funlike_invocation_p (cpp_reader *pfile, cpp_hashnode *node,
		      _cpp_buff **pragma_buff, unsigned num_args[1])
{
  const cpp_token *token, *padding = NULL;

  for (;;)
    {
      token = cpp_get_token (pfile);
      if (token->type != CPP_PADDING)
	break;
      if (padding == NULL || padding->val.source == NULL
	  || (!(padding->val.source->flags & TKF_WHITE_BEFORE)
	      && token->val.source == NULL))
	padding = token;
    }

  if (token->type == CPP_OPEN_PAREN)
    {
      pfile->state.parsing_args = 2;
      return collect_args (pfile, node, pragma_buff, num_args);
    }

  /* The end of a file is not read again: the next file follows.  */
  if (token->type != CPP_EOF || token == &pfile->eof)
    {
      _cpp_backup_tokens (pfile, 1);
      if (padding)
	_cpp_push_token_context (pfile, NULL, padding, 1);
    }

  return NULL;
}

static unsigned int
ensure_room_and_grow (size_t wanted, size_t capacity)
{
  return wanted <= capacity ? capacity : wanted * 2;
}

/* Fully macro-expand ARG once.  */
static void
expand_arg (cpp_reader *pfile, macro_arg *arg)
{
  size_t capacity;
  bool saved_warn_trad;
  bool track = CPP_OPTION (pfile, track_macro_expansion) != 0;

  if (arg->count == 0 || arg->expanded != NULL)
    return;

  saved_warn_trad = CPP_WTRADITIONAL (pfile);
  CPP_WTRADITIONAL (pfile) = 0;

  /* Room for the argument as it stands (up to 256 tokens); the array
     doubles when expansion makes it longer.  */
  capacity = arg->count + 1 < 256 ? arg->count + 1 : 256;
  arg->expanded = XNEWVEC (const cpp_token *, capacity);
  if (track)
    arg->expanded_virt_locs = XNEWVEC (location_t, capacity);

  if (track)
    push_extended_tokens_context (pfile, NULL, NULL, arg->virt_locs,
				  arg->first, arg->count + 1);
  else
    push_ptoken_context (pfile, NULL, NULL, arg->first, arg->count + 1);

  arg_expansion_depth++;
  for (;;)
    {
      const cpp_token *token;
      location_t loc;

      size_t wanted = arg->expanded_count + 1;
      if (wanted > capacity)
	{
	  capacity = ensure_room_and_grow (wanted, capacity);
	  arg->expanded = XRESIZEVEC (const cpp_token *, arg->expanded,
				      capacity);
	  if (track)
	    arg->expanded_virt_locs = XRESIZEVEC (location_t,
						  arg->expanded_virt_locs,
						  capacity);
	}

      token = get_token (pfile, &loc);
      if (token->type == CPP_EOF)
	break;

      set_arg_token (arg, token, loc, arg->expanded_count,
		     MACRO_ARG_TOKEN_EXPANDED, track);
      arg->expanded_count++;
    }
  arg_expansion_depth--;
  if (arg_expansion_depth == 0)
    arg_depth_reported = false;

  _cpp_pop_context (pfile);
  CPP_WTRADITIONAL (pfile) = saved_warn_trad;
}

unsigned char *
cpp_quote_string (unsigned char *dest, const unsigned char *src,
		  unsigned int len)
{
  while (len--)
    {
      unsigned char c = *src++;
      switch (c)
	{
	case '\n':
	  c = 'n';
	  /* FALLTHRU */
	case '\\':
	case '"':
	  *dest++ = '\\';
	  /* FALLTHRU */
	default:
	  *dest++ = c;
	}
    }
  return dest;
}

/* A string token over LEN bytes at TEXT, which end in a NUL.  */
static const cpp_token *
new_string_token (cpp_reader *pfile, unsigned char *text, unsigned int len)
{
  cpp_token *token = _cpp_temp_token (pfile);
  text[len] = '\0';
  token->type = CPP_STRING;
  token->val.str.len = len;
  token->val.str.text = text;
  token->flags = 0;
  return token;
}

static bool
literal_token_p (const cpp_token *token)
{
  switch (token->type)
    {
    case CPP_STRING: case CPP_WSTRING: case CPP_STRING16: case CPP_STRING32:
    case CPP_UTF8STRING:
    case CPP_CHAR: case CPP_WCHAR: case CPP_CHAR16: case CPP_CHAR32:
    case CPP_UTF8CHAR:
    case CPP_STRING_USERDEF: case CPP_WSTRING_USERDEF:
    case CPP_STRING16_USERDEF: case CPP_STRING32_USERDEF:
    case CPP_UTF8STRING_USERDEF:
    case CPP_CHAR_USERDEF: case CPP_WCHAR_USERDEF: case CPP_CHAR16_USERDEF:
    case CPP_CHAR32_USERDEF: case CPP_UTF8CHAR_USERDEF:
      return true;
    default:
      return false;
    }
}

/* The string literal that '#' makes of ARG.  */
static const cpp_token *
stringify_arg (cpp_reader *pfile, macro_arg *arg)
{
  unsigned char *dest;
  unsigned int i, backslash_count = 0;
  const cpp_token *source = NULL;
  size_t len;

  if (BUFF_ROOM (pfile->u_buff) < 3)
    _cpp_extend_buff (pfile, &pfile->u_buff, 3);
  dest = BUFF_FRONT (pfile->u_buff);
  *dest++ = '"';

  for (i = 0; i < arg->count; i++)
    {
      const cpp_token *token = arg->first[i];

      if (token->type == CPP_PADDING)
	{
	  if (source == NULL
	      || (!(source->flags & TKF_WHITE_BEFORE)
		  && token->val.source == NULL))
	    source = token->val.source;
	  continue;
	}

      bool escape_it = literal_token_p (token);

      /* Room for every byte escaped, a space, the quote and the NUL.  */
      len = cpp_token_len (token);
      if (escape_it)
	len *= 4;
      len += 3;

      if ((size_t) (BUFF_LIMIT (pfile->u_buff) - dest) < len)
	{
	  size_t len_so_far = dest - BUFF_FRONT (pfile->u_buff);
	  _cpp_extend_buff (pfile, &pfile->u_buff, len_so_far + len);
	  dest = BUFF_FRONT (pfile->u_buff) + len_so_far;
	}

      /* White space before every token but the first.  */
      if (dest - 1 != BUFF_FRONT (pfile->u_buff))
	{
	  if (source == NULL)
	    source = token;
	  if (source->flags & TKF_WHITE_BEFORE)
	    *dest++ = ' ';
	}
      source = NULL;

      if (escape_it)
	{
	  _cpp_buff *buff = _cpp_get_buff (pfile, len);
	  unsigned char *buf = BUFF_FRONT (buff);
	  len = cpp_spell_token (pfile, token, buf, true) - buf;
	  dest = cpp_quote_string (dest, buf, len);
	  _cpp_release_buff (pfile, buff);
	}
      else
	dest = cpp_spell_token (pfile, token, dest, true);

      if (token->type == CPP_OTHER && token->val.str.len
	  && token->val.str.text[0] == '\\')
	backslash_count++;
      else
	backslash_count = 0;
    }

  /* An odd number of trailing backslashes would escape the quote.  */
  if (backslash_count & 1)
    {
      cpp_error (pfile, CPP_DL_WARNING,
		 "invalid string literal, ignoring final '\\'");
      dest--;
    }

  *dest++ = '"';
  len = dest - BUFF_FRONT (pfile->u_buff);
  BUFF_FRONT (pfile->u_buff) = dest + 1;
  return new_string_token (pfile, dest - len, len);
}

/* Paste LHS to the tokens that follow in the current context.  */
static bool paste_tokens (cpp_reader *, location_t, const cpp_token **,
			  const cpp_token *);

static void
paste_all_tokens (cpp_reader *pfile, const cpp_token *lhs)
{
  const cpp_token *rhs = NULL;
  cpp_context *context = pfile->context;
  location_t virt_loc = 0;

  drom_assert (macro_of_context (context) && (lhs->flags & TKF_PASTE_LEFT));

  if (context->tokens_kind == TOKENS_KIND_EXTENDED && context->c.mc->virt_locs)
    /* The cursor has moved past the left operand already.  */
    virt_loc = context->c.mc->cur_virt_loc[-1];
  else
    virt_loc = pfile->invocation_location;

  do
    {
      /* A right operand that vanished at the end of the expansion
	 leaves none.  */
      if (reached_end_of_context (context))
	break;
      if (context->tokens_kind == TOKENS_KIND_DIRECT)
	rhs = FIRST (context).token++;
      else if (context->tokens_kind == TOKENS_KIND_INDIRECT)
	rhs = *FIRST (context).ptoken++;
      else
	{
	  rhs = *FIRST (context).ptoken++;
	  if (context->c.mc->virt_locs)
	    context->c.mc->cur_virt_loc++;
	}

      /* A padding token stands for a right operand that vanished (an
	 empty argument or __VA_OPT__): the left operand is pasted to
	 nothing, which leaves it as it is, and as a padding token never
	 carries the paste mark the pasting ends with it.  */
      if (rhs->type == CPP_PADDING)
	{
	  drom_assert (!(rhs->flags & TKF_PASTE_LEFT));
	  break;
	}
      if (!paste_tokens (pfile, virt_loc, &lhs, rhs))
	break;
    }
  while (rhs->flags & TKF_PASTE_LEFT);

  /* The result is never pasted again: when no right operand was left,
     the left operand still carries the paste mark, and read again it
     would start the same paste for ever.  */
  if (lhs->flags & TKF_PASTE_LEFT)
    {
      cpp_token *copy = _cpp_temp_token (pfile);
      *copy = *lhs;
      copy->flags &= ~TKF_PASTE_LEFT;
      lhs = copy;
    }

  /* The result gets a context of its own.  */
  if (context->tokens_kind == TOKENS_KIND_EXTENDED)
    {
      location_t *virt_locs = NULL;
      _cpp_buff *token_buf = tokens_buff_new (pfile, 1, &virt_locs, true);
      tokens_buff_add_token (token_buf, virt_locs, lhs, virt_loc, 0, NULL, 0);
      push_extended_tokens_context (pfile, context->c.mc->macro_node,
				    token_buf, virt_locs,
				    (const cpp_token **) token_buf->base, 1);
    }
  else
    _cpp_push_token_context (pfile, NULL, lhs, 1);
}

/* Lex the text of *PLHS followed by RHS; when it is one token, that
   token replaces *PLHS.  */
static bool
paste_tokens (cpp_reader *pfile, location_t location, const cpp_token **plhs,
	      const cpp_token *rhs)
{
  unsigned char *buf, *end, *lhsend;
  cpp_token *lhs;
  size_t len;

  len = cpp_token_len (*plhs) + cpp_token_len (rhs) + 3;
  buf = XNEWVEC (unsigned char, len);
  end = lhsend = cpp_spell_token (pfile, *plhs, buf, true);

  /* A space keeps '/' from starting a comment with what follows.  */
  if ((*plhs)->type == CPP_DIV && rhs->type != CPP_EQ)
    *end++ = ' ';
  if (rhs->type != CPP_PADDING)
    end = cpp_spell_token (pfile, rhs, end, true);
  *end = '\n';

  cpp_push_buffer (pfile, buf, end - buf, /* from_stage3 */ true);
  _cpp_clean_line (pfile);

  /* The lexer writes at cur_token.  */
  pfile->cur_token = _cpp_temp_token (pfile);
  lhs = _cpp_lex_direct (pfile);
  if (pfile->buffer->cur != pfile->buffer->rlimit)
    {
      location_t saved_loc = lhs->src_loc;

      _cpp_pop_buffer (pfile);
      _cpp_backup_tokens (pfile, 1);
      *lhsend = '\0';

      /* The old left operand without its paste flag, at the new
	 location.  */
      *lhs = **plhs;
      *plhs = lhs;
      lhs->src_loc = saved_loc;
      lhs->flags &= ~TKF_PASTE_LEFT;

      if (CPP_OPTION (pfile, lang) != CLK_ASM)
	cpp_error_with_line (pfile, CPP_DL_ERROR, location, 0,
			     "pasting \"%s\" and \"%s\" does not give a valid preprocessing token",
			     buf, cpp_token_as_text (pfile, rhs));
      free (buf);
      return false;
    }

  *plhs = lhs;
  _cpp_pop_buffer (pfile);
  free (buf);
  return true;
}

/* Replace the token at *PASTE_FLAG by a copy whose paste flag is that of
   SRC.  */
static void
copy_paste_flag (cpp_reader *pfile, const cpp_token **paste_flag,
		 const cpp_token *src)
{
  const cpp_token *token = *paste_flag;
  cpp_token *copy = _cpp_temp_token (pfile);
  copy->type = token->type;
  copy->val = token->val;
  copy->src_loc = token->src_loc;
  copy->flags = (token->flags & ~TKF_PASTE_LEFT)
		| (src->flags & TKF_PASTE_LEFT);
  *paste_flag = copy;
}

static unsigned
expanded_token_index (cpp_reader *pfile, cpp_macro *macro,
		      const cpp_token *cur_replacement_token,
		      unsigned absolute_token_index)
{
  if (CPP_OPTION (pfile, track_macro_expansion) > 1)
    return absolute_token_index;
  return cur_replacement_token - macro->exp.tokens;
}

/* Push the expansion of MACRO with the arguments ARGS in place of its
   parameters.  */
static void
replace_args (cpp_reader *pfile, cpp_hashnode *node, cpp_macro *macro,
	      macro_arg *args, location_t expansion_point_loc)
{
  unsigned int i, total;
  const cpp_token *src, *limit;
  const cpp_token **first;
  macro_arg *arg;
  _cpp_buff *buff;
  location_t *virt_locs = NULL;
  const line_map_macro *map = NULL;
  int track_macro_exp = CPP_OPTION (pfile, track_macro_expansion);

  /* Expand the arguments that need it and count the tokens of the
     result.  Stringizing comes before pasting.  */
  unsigned int exp_count = macro_real_token_count (macro);
  total = exp_count;
  limit = macro->exp.tokens + exp_count;

  for (src = macro->exp.tokens; src < limit; src++)
    if (src->type == CPP_MACRO_ARG)
      {
	/* Padding before and after.  */
	total += 2;

	arg = &args[src->val.macro_arg.arg_no - 1];
	if (src->flags & TKF_STRINGIFY)
	  {
	    if (!arg->stringified)
	      arg->stringified = stringify_arg (pfile, arg);
	  }
	else if ((src->flags & TKF_PASTE_LEFT)
		 || (src != macro->exp.tokens
		     && (src[-1].flags & TKF_PASTE_LEFT)))
	  total += arg->count - 1;
	else
	  {
	    if (!arg->expanded)
	      expand_arg (pfile, arg);
	    total += arg->expanded_count - 1;
	  }
      }

  if (track_macro_exp)
    map = enter_macro_map (pfile, node, expansion_point_loc, total);

  buff = tokens_buff_new (pfile, total, track_macro_exp ? &virt_locs : NULL);
  first = (const cpp_token **) buff->base;

  i = 0;
  vaopt_state vaopt_tracker (pfile, macro->variadic,
			     args[macro->paramc - 1].count > 0);
  const cpp_token **vaopt_start = NULL;
  for (src = macro->exp.tokens; src < limit; src++)
    {
      unsigned int arg_tokens_count;
      macro_arg_token_iter from;
      const cpp_token **paste_flag = NULL;
      const cpp_token **tmp_token_ptr;

      vaopt_state::update_type vostate = vaopt_tracker.update (src);
      if (vostate != vaopt_state::INCLUDE)
	{
	  if (vostate == vaopt_state::BEGIN)
	    {
	      /* Padding before __VA_OPT__, unless it is pasted to.  */
	      if (src != macro->exp.tokens && !(src[-1].flags & TKF_PASTE_LEFT))
		{
		  const cpp_token *t = padding_token (pfile, src);
		  unsigned index = expanded_token_index (pfile, macro, src, i);
		  tokens_buff_add_token (buff, virt_locs, t, t->src_loc,
					 t->src_loc, NULL, index);
		}
	      vaopt_start = tokens_buff_last_token_ptr (buff);
	    }
	  else if (vostate == vaopt_state::END)
	    {
	      const cpp_token **start = vaopt_start;
	      vaopt_start = NULL;

	      /* Trailing padding inside __VA_OPT__ goes.  */
	      paste_flag = tokens_buff_last_token_ptr (buff);
	      while (paste_flag && paste_flag != start
		     && (*paste_flag)->type == CPP_PADDING)
		{
		  tokens_buff_remove_last_token (buff);
		  paste_flag = tokens_buff_last_token_ptr (buff);
		}

	      if (src->flags & TKF_PASTE_LEFT)
		{
		  /* A non-empty __VA_OPT__ pasted to what follows.  */
		  if (paste_flag && (*paste_flag)->type != CPP_PADDING)
		    copy_paste_flag (pfile, paste_flag, src);
		}
	      else
		{
		  const cpp_token *t = &pfile->avoid_paste;
		  tokens_buff_add_token (buff, virt_locs, t, t->src_loc,
					 t->src_loc, NULL, 0);
		}
	    }
	  continue;
	}

      if (src->type != CPP_MACRO_ARG)
	{
	  unsigned index = expanded_token_index (pfile, macro, src, i);
	  tokens_buff_add_token (buff, virt_locs, src, src->src_loc,
				 src->src_loc, map, index);
	  i += 1;
	  continue;
	}

      paste_flag = 0;
      arg = &args[src->val.macro_arg.arg_no - 1];

      if (src->flags & TKF_STRINGIFY)
	{
	  drom_assert (arg->stringified != NULL);
	  arg_tokens_count = 1;
	  macro_arg_token_iter_init (&from, track_macro_exp,
				     MACRO_ARG_TOKEN_STRINGIFIED, arg,
				     &arg->stringified);
	}
      else if (src->flags & TKF_PASTE_LEFT)
	{
	  arg_tokens_count = arg->count;
	  macro_arg_token_iter_init (&from, track_macro_exp,
				     MACRO_ARG_TOKEN_NORMAL, arg, arg->first);
	}
      else if (src != macro->exp.tokens && (src[-1].flags & TKF_PASTE_LEFT))
	{
	  arg_tokens_count = arg->count;
	  macro_arg_token_iter_init (&from, track_macro_exp,
				     MACRO_ARG_TOKEN_NORMAL, arg, arg->first);

	  if (tokens_buff_count (buff) != 0)
	    {
	      tmp_token_ptr = tokens_buff_last_token_ptr (buff);

	      if ((*tmp_token_ptr)->type == CPP_COMMA && macro->variadic
		  && src->val.macro_arg.arg_no == macro->paramc)
		{
		  /* ", ## __VA_ARGS__": the comma goes when the argument
		     was omitted, else it only loses its paste flag.  */
		  if (arg->first == NULL)
		    tokens_buff_remove_last_token (buff);
		  else
		    paste_flag = tmp_token_ptr;
		}
	      /* An empty right operand leaves the left alone, except at
		 the start of __VA_OPT__.  */
	      else if (arg_tokens_count == 0 && tmp_token_ptr != vaopt_start)
		paste_flag = tmp_token_ptr;
	    }
	}
      else
	{
	  arg_tokens_count = arg->expanded_count;
	  macro_arg_token_iter_init (&from, track_macro_exp,
				     MACRO_ARG_TOKEN_EXPANDED, arg,
				     arg->expanded);

	  if (last_token_is (buff, vaopt_start))
	    {
	      /* At the start of __VA_OPT__ leading padding goes.  */
	      while (arg_tokens_count)
		{
		  const cpp_token *t = macro_arg_token_iter_get_token (&from);
		  if (t->type != CPP_PADDING)
		    break;
		  macro_arg_token_iter_forward (&from);
		  --arg_tokens_count;
		}
	    }
	}

      /* Padding before the argument, unless it is pasted to.  */
      if ((!pfile->state.in_directive || pfile->state.directive_wants_padding)
	  && src != macro->exp.tokens && !(src[-1].flags & TKF_PASTE_LEFT)
	  && !last_token_is (buff, vaopt_start))
	{
	  const cpp_token *t = padding_token (pfile, src);
	  unsigned index = expanded_token_index (pfile, macro, src, i);
	  tokens_buff_add_token (buff, virt_locs, t, t->src_loc, t->src_loc,
				 NULL, index);
	}

      if (arg_tokens_count)
	{
	  for (unsigned int j = 0; j < arg_tokens_count; ++j)
	    {
	      /* Below level 2 all tokens of one argument share an index.  */
	      unsigned token_index = i;
	      if (track_macro_exp > 1)
		token_index += j;
	      unsigned index = expanded_token_index (pfile, macro, src,
						     token_index);
	      tokens_buff_add_token (buff, virt_locs,
				     macro_arg_token_iter_get_token (&from),
				     macro_arg_token_iter_get_location (&from),
				     src->src_loc, map, index);
	      macro_arg_token_iter_forward (&from);
	    }

	  /* The last token of a non-empty left operand of ## pastes.  */
	  if (src->flags & TKF_PASTE_LEFT)
	    paste_flag = tokens_buff_last_token_ptr (buff);
	}
      else if (CPP_PEDANTIC (pfile) && !CPP_OPTION (pfile, c99)
	       && !macro->syshdr && !cpp_in_system_header (pfile))
	{
	  if (CPP_OPTION (pfile, cplusplus))
	    cpp_pedwarning (pfile, CPP_W_PEDANTIC,
			    "invoking macro %s argument %d: "
			    "empty macro arguments are undefined"
			    " in ISO C++98",
			    NODE_NAME (node), src->val.macro_arg.arg_no);
	  else if (CPP_OPTION (pfile, cpp_warn_c90_c99_compat))
	    cpp_pedwarning (pfile,
			    CPP_OPTION (pfile, cpp_warn_c90_c99_compat) > 0
			    ? CPP_W_C90_C99_COMPAT : CPP_W_PEDANTIC,
			    "invoking macro %s argument %d: "
			    "empty macro arguments are undefined"
			    " in ISO C90",
			    NODE_NAME (node), src->val.macro_arg.arg_no);
	}
      else if (CPP_OPTION (pfile, cpp_warn_c90_c99_compat) > 0
	       && !CPP_OPTION (pfile, cplusplus)
	       && !macro->syshdr && !cpp_in_system_header (pfile))
	cpp_warning (pfile, CPP_W_C90_C99_COMPAT,
		     "invoking macro %s argument %d: "
		     "empty macro arguments are undefined"
		     " in ISO C90",
		     NODE_NAME (node), src->val.macro_arg.arg_no);

      /* Keep the argument's last token from pasting with what follows.  */
      if (!pfile->state.in_directive && !(src->flags & TKF_PASTE_LEFT)
	  && !last_token_is (buff, vaopt_start))
	{
	  const cpp_token *t = &pfile->avoid_paste;
	  unsigned index = expanded_token_index (pfile, macro, src, i);
	  tokens_buff_add_token (buff, virt_locs, t, t->src_loc, t->src_loc,
				 NULL, index);
	}

      if (paste_flag)
	copy_paste_flag (pfile, paste_flag, src);

      i += arg_tokens_count;
    }

  if (track_macro_exp)
    push_extended_tokens_context (pfile, node, buff, virt_locs, first,
				  tokens_buff_count (buff));
  else
    push_ptoken_context (pfile, node, buff, first, tokens_buff_count (buff));

  num_macro_tokens_counter += tokens_buff_count (buff);
}

/* ------------------------------------------------------------------ */
/* Built-in macros.  */

/* "Www Mmm dd hh:mm:ss yyyy\n" of TB into BUF of SIZE bytes, or false
   when it does not fit (a year of five or more digits).  */
static bool
format_asctime (const struct tm *tb, char *buf, size_t size)
{
  if (tb->tm_wday < 0 || tb->tm_wday > 6 || tb->tm_mon < 0 || tb->tm_mon > 11
      || tb->tm_year < -1900 || tb->tm_year > 9999 - 1900)
    return false;
  int n = snprintf (buf, size, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n",
		    daynames[tb->tm_wday], monthnames[tb->tm_mon], tb->tm_mday,
		    tb->tm_hour, tb->tm_min, tb->tm_sec, tb->tm_year + 1900);
  return n > 0 && (size_t) n < size;
}

const unsigned char *
_cpp_builtin_macro_text (cpp_reader *pfile, cpp_hashnode *node,
			 location_t loc)
{
  const unsigned char *result = NULL;
  linenum_type number = 1;

  switch (node->value.builtin)
    {
    default:
      cpp_error (pfile, CPP_DL_ICE, "invalid built-in macro \"%s\"",
		 NODE_NAME (node));
      break;

    case BT_TIMESTAMP:
      {
	if (CPP_OPTION (pfile, warn_date_time))
	  cpp_warning (pfile, CPP_W_DATE_TIME,
		       "macro \"%s\" might prevent reproducible builds",
		       NODE_NAME (node));

	cpp_buffer *pbuffer = cpp_get_buffer (pfile);
	if (pbuffer && pbuffer->timestamp == NULL)
	  {
	    struct _cpp_file *file = cpp_get_file (pbuffer);
	    if (file)
	      {
		/* "Sun Sep 16 01:03:52 1973" between double quotes.  */
		struct tm *tb = NULL;
		struct stat *st = _cpp_get_file_stat (file);
		char text[64];
		errno = 0;
		if (st)
		  tb = localtime (&st->st_mtime);
		if (tb && format_asctime (tb, text, sizeof text))
		  {
		    size_t len = strlen (text);
		    unsigned char *buf = _cpp_unaligned_alloc (pfile, len + 2);
		    buf[0] = '"';
		    memcpy (buf + 1, text, len - 1);
		    buf[len] = '"';
		    buf[len + 1] = '\0';
		    pbuffer->timestamp = buf;
		  }
		else
		  {
		    if (errno == 0)
		      errno = EOVERFLOW;
		    cpp_errno (pfile, CPP_DL_WARNING,
			       "could not determine file timestamp");
		    pbuffer->timestamp
		      = (const unsigned char *) "\"??? ??? ?? ??:??:?? ????\"";
		  }
	      }
	  }
	if (pbuffer)
	  result = pbuffer->timestamp;
      }
      break;

    case BT_FILE:
    case BT_BASE_FILE:
      {
	const char *name;
	if (node->value.builtin == BT_FILE)
	  name = expansion_filename (pfile, pfile->line_table
					    ? pfile->line_table->highest_line
					    : 0);
	else
	  {
	    drom_assert (pfile->main_file != NULL);
	    name = _cpp_get_file_name (pfile->main_file);
	    drom_assert (name != NULL);
	  }
	if (name == NULL)
	  name = "";
	if (pfile->cb.remap_filename)
	  name = pfile->cb.remap_filename (name);
	size_t len = strlen (name);
	unsigned char *buf = _cpp_unaligned_alloc (pfile, len * 2 + 3);
	result = buf;
	*buf = '"';
	buf = cpp_quote_string (buf + 1, (const unsigned char *) name, len);
	*buf++ = '"';
	*buf = '\0';
      }
      break;

    case BT_INCLUDE_LEVEL:
      number = (pfile->line_table && pfile->line_table->depth > 0
		? pfile->line_table->depth - 1 : 0);
      break;

    case BT_SPECLINE:
      /* Inside a macro, the line of the outermost invocation.  */
      if (CPP_OPTION (pfile, traditional))
	loc = pfile->line_table ? pfile->line_table->highest_line : 0;
      else if (pfile->line_table)
	loc = linemap_resolve_location (pfile->line_table, loc,
					LRK_MACRO_EXPANSION_POINT, NULL);
      number = expansion_line (pfile, loc);
      break;

    case BT_STDC:
      number = cpp_in_system_header (pfile) ? 0 : 1;
      break;

    case BT_DATE:
    case BT_TIME:
      if (CPP_OPTION (pfile, warn_date_time))
	cpp_warning (pfile, CPP_W_DATE_TIME,
		     "macro \"%s\" might prevent reproducible builds",
		     NODE_NAME (node));
      if (pfile->date == NULL)
	{
	  /* Made once, on first use.  */
	  time_t tt;
	  struct tm *tb = NULL;
	  bool ok = false;

	  if (pfile->source_date_epoch == (time_t) -2
	      && pfile->cb.get_source_date_epoch != NULL)
	    pfile->source_date_epoch = pfile->cb.get_source_date_epoch (pfile);

	  errno = 0;
	  if (pfile->source_date_epoch >= (time_t) 0)
	    tb = gmtime (&pfile->source_date_epoch);
	  else
	    {
	      /* -1 is a valid time; errno tells a failure apart.  */
	      tt = time (NULL);
	      if (tt != (time_t) -1 || errno == 0)
		tb = localtime (&tt);
	    }

	  if (tb && tb->tm_mon >= 0 && tb->tm_mon <= 11)
	    {
	      char date[32], time_text[32];
	      int n1 = snprintf (date, sizeof date, "\"%s %2d %4d\"",
				 monthnames[tb->tm_mon], tb->tm_mday,
				 tb->tm_year + 1900);
	      int n2 = snprintf (time_text, sizeof time_text,
				 "\"%02d:%02d:%02d\"",
				 tb->tm_hour, tb->tm_min, tb->tm_sec);
	      /* Exactly "Mmm dd yyyy" and "hh:mm:ss" between quotes.  */
	      if (n1 == 13 && n2 == 10 && tb->tm_year + 1900 >= 0)
		{
		  unsigned char *d = _cpp_unaligned_alloc (pfile, 14);
		  memcpy (d, date, 14);
		  pfile->date = d;
		  unsigned char *t = _cpp_unaligned_alloc (pfile, 11);
		  memcpy (t, time_text, 11);
		  pfile->time = t;
		  ok = true;
		}
	      else if (errno == 0)
		errno = EOVERFLOW;
	    }

	  if (!ok)
	    {
	      if (errno == 0)
		errno = EOVERFLOW;
	      cpp_errno (pfile, CPP_DL_WARNING,
			 "could not determine date and time");
	      pfile->date = (const unsigned char *) "\"??? ?? ????\"";
	      pfile->time = (const unsigned char *) "\"??:??:??\"";
	    }
	}

      if (node->value.builtin == BT_DATE)
	result = pfile->date;
      else
	result = pfile->time;
      break;

    case BT_COUNTER:
      if (CPP_OPTION (pfile, directives_only) && pfile->state.in_directive)
	cpp_error (pfile, CPP_DL_ERROR,
		   "__COUNTER__ expanded inside directive with -fdirectives-only");
      number = pfile->counter++;
      break;

    case BT_HAS_ATTRIBUTE:
      number = pfile->cb.has_attribute ? pfile->cb.has_attribute (pfile) : 0;
      break;
    }

  if (result == NULL)
    {
      /* 21 bytes hold every unsigned 64-bit number and its NUL.  */
      unsigned char *buf = _cpp_unaligned_alloc (pfile, 21);
      snprintf ((char *) buf, 21, "%u", number);
      result = buf;
    }

  return result;
}

/* Push the expansion of built-in NODE at LOC; EXPAND_LOC is the
   location that __LINE__ reports.  */
static int
builtin_macro (cpp_reader *pfile, cpp_hashnode *node, location_t loc,
	       location_t expand_loc)
{
  if (node->value.builtin == BT_PRAGMA)
    {
      /* _Pragma has no meaning inside a directive.  */
      if (pfile->state.in_directive)
	return 0;
      return _cpp_do__Pragma (pfile, loc);
    }

  const unsigned char *buf = _cpp_builtin_macro_text (pfile, node, expand_loc);
  size_t len = strlen ((const char *) buf);
  unsigned char *nbuf = XNEWVEC (unsigned char, len + 1);
  memcpy (nbuf, buf, len);
  nbuf[len] = '\n';

  cpp_push_buffer (pfile, nbuf, len, /* from_stage3 */ true);
  _cpp_clean_line (pfile);

  pfile->cur_token = _cpp_temp_token (pfile);
  cpp_token *token = _cpp_lex_direct (pfile);
  token->src_loc = loc;

  if (pfile->context->tokens_kind == TOKENS_KIND_EXTENDED)
    {
      location_t *virt_locs = NULL;
      _cpp_buff *token_buf = tokens_buff_new (pfile, 1, &virt_locs, true);
      const line_map_macro *map = enter_macro_map (pfile, node, loc, 1);
      location_t builtin = pfile->line_table->builtin_location;
      tokens_buff_add_token (token_buf, virt_locs, token, builtin, builtin,
			     map, 0);
      push_extended_tokens_context (pfile, node, token_buf, virt_locs,
				    (const cpp_token **) token_buf->base, 1);
    }
  else
    _cpp_push_token_context (pfile, NULL, token, 1);

  if (pfile->buffer->cur != pfile->buffer->rlimit)
    cpp_error (pfile, CPP_DL_ICE, "invalid built-in macro \"%s\"",
	       NODE_NAME (node));
  _cpp_pop_buffer (pfile);
  free (nbuf);
  return 1;
}

/* ------------------------------------------------------------------ */
/* Expansion.  */

void
_cpp_notify_macro_use (cpp_reader *pfile, cpp_hashnode *node)
{
  node->flags |= HNF_USED;
  switch (node->type)
    {
    case NT_USER_MACRO:
      {
	cpp_macro *macro = node->value.macro;
	if (macro && macro->lazy)
	  {
	    if (pfile->cb.user_lazy_macro)
	      pfile->cb.user_lazy_macro (pfile, macro, macro->lazy - 1);
	    macro->lazy = 0;
	  }
      }
      /* FALLTHRU */
    case NT_BUILTIN_MACRO:
      if (pfile->cb.used_define)
	pfile->cb.used_define (pfile, pfile->directive_line, node);
      break;

    case NT_VOID:
      if (pfile->cb.used_undef)
	pfile->cb.used_undef (pfile, pfile->directive_line, node);
      break;

    default:
      drom_unreachable ();
    }
}

/* Start expanding NODE, whose name token is RESULT at LOCATION.  0: not
   expanded; 1: expanded, a padding token goes out first; 2: expanded,
   read on.  */
static int
enter_macro_context (cpp_reader *pfile, cpp_hashnode *node,
		     const cpp_token *result, location_t location)
{
  /* A macro use ends include-guard detection.  */
  pfile->mi_valid = false;
  pfile->state.angled_headers = false;
  pfile->about_to_expand_macro_p = true;

  if (cpp_user_macro_p (node))
    {
      cpp_macro *macro = node->value.macro;
      _cpp_buff *pragma_buff = NULL;

      if (macro->fun_like)
	{
	  _cpp_buff *buff;
	  unsigned num_args = 0;

	  if (arg_expansion_depth >= MAX_ARG_EXPANSION_DEPTH)
	    {
	      if (!arg_depth_reported)
		cpp_error_with_line (pfile, CPP_DL_ERROR, location, 0,
				     "invocation of macro \"%s\" nested too deeply in macro arguments",
				     NODE_NAME (node));
	      arg_depth_reported = true;
	      pfile->about_to_expand_macro_p = false;
	      return 0;
	    }

	  pfile->state.prevent_expansion++;
	  pfile->keep_tokens++;
	  pfile->state.parsing_args = 1;
	  buff = funlike_invocation_p (pfile, node, &pragma_buff, &num_args);
	  pfile->state.parsing_args = 0;
	  pfile->keep_tokens--;
	  pfile->state.prevent_expansion--;

	  if (buff == NULL)
	    {
	      if (CPP_WTRADITIONAL (pfile) && !node->value.macro->syshdr)
		cpp_warning (pfile, CPP_W_TRADITIONAL,
			     "function-like macro \"%s\" must be used with arguments in traditional C",
			     NODE_NAME (node));
	      if (pragma_buff)
		_cpp_release_buff (pfile, pragma_buff);
	      pfile->about_to_expand_macro_p = false;
	      return 0;
	    }

	  if (macro->paramc > 0)
	    replace_args (pfile, node, macro, (macro_arg *) buff->base,
			  location);
	  delete_macro_args (pfile, buff, num_args);
	}

      /* Disabled within its own expansion.  */
      node->flags |= HNF_DISABLED;

      if (!(node->flags & HNF_USED))
	_cpp_notify_macro_use (pfile, node);
      if (pfile->cb.used)
	pfile->cb.used (pfile, location, node);
      macro->used = 1;

      if (macro->paramc == 0)
	{
	  unsigned tokens_count = macro_real_token_count (macro);
	  if (CPP_OPTION (pfile, track_macro_expansion))
	    {
	      const cpp_token *src = macro->exp.tokens;
	      location_t *virt_locs = NULL;
	      _cpp_buff *macro_tokens
		= tokens_buff_new (pfile, tokens_count, &virt_locs, true);
	      const line_map_macro *map
		= enter_macro_map (pfile, node, location, tokens_count);
	      for (unsigned i = 0; i < tokens_count; ++i, ++src)
		tokens_buff_add_token (macro_tokens, virt_locs, src,
				       src->src_loc, src->src_loc, map, i);
	      push_extended_tokens_context (pfile, node, macro_tokens,
					    virt_locs,
					    (const cpp_token **) macro_tokens->base,
					    tokens_count);
	    }
	  else
	    _cpp_push_token_context (pfile, node, macro->exp.tokens,
				     tokens_count);
	  num_macro_tokens_counter += tokens_count;
	}

      if (pragma_buff)
	{
	  if (!pfile->state.in_directive)
	    _cpp_push_token_context (pfile, NULL,
				     padding_token (pfile, result), 1);
	  do
	    {
	      unsigned tokens_count;
	      _cpp_buff *tail = pragma_buff->next;
	      pragma_buff->next = NULL;
	      tokens_count = ((const cpp_token **) BUFF_FRONT (pragma_buff)
			      - (const cpp_token **) pragma_buff->base);
	      push_ptoken_context (pfile, NULL, pragma_buff,
				   (const cpp_token **) pragma_buff->base,
				   tokens_count);
	      pragma_buff = tail;
	      if (!CPP_OPTION (pfile, track_macro_expansion))
		num_macro_tokens_counter += tokens_count;
	    }
	  while (pragma_buff != NULL);
	  pfile->about_to_expand_macro_p = false;
	  return 2;
	}

      pfile->about_to_expand_macro_p = false;
      return 1;
    }

  pfile->about_to_expand_macro_p = false;

  /* A built-in macro.  Inside a function-like user macro's expansion,
     with tracking, __LINE__ reports where the built-in stands.  */
  location_t expand_loc;
  if (pfile->top_most_macro_node
      && cpp_fun_like_macro_p (pfile->top_most_macro_node)
      && CPP_OPTION (pfile, track_macro_expansion))
    expand_loc = location;
  else
    expand_loc = pfile->invocation_location;

  return builtin_macro (pfile, node, location, expand_loc);
}

/* The general case of getting a token.  LEXED, when not null, is the
   first token, already taken from the lexer with no context pushed;
   SAVED_ABOUT_TO_EXPAND_MACRO is the flag's value before it was taken.  */
static const cpp_token * __attribute__ ((noinline))
cpp_get_token_1 (cpp_reader *pfile, location_t *location,
		 const cpp_token *lexed, bool saved_about_to_expand_macro)
{
  const cpp_token *result;
  location_t virt_loc = 0;

  for (;;)
    {
      cpp_hashnode *node;
      cpp_context *context = pfile->context;

      if (lexed)
	{
	  result = lexed;
	  lexed = NULL;
	  virt_loc = result->src_loc;
	}
      else if (!context->prev)
	{
	  result = _cpp_lex_token (pfile);
	  virt_loc = result->src_loc;
	}
      else if (!reached_end_of_context (context))
	{
	  consume_next_token_from_context (pfile, &result, &virt_loc);
	  if (result->flags & TKF_PASTE_LEFT)
	    {
	      paste_all_tokens (pfile, result);
	      if (pfile->state.in_directive)
		continue;
	      result = padding_token (pfile, result);
	      goto out;
	    }
	}
      else
	{
	  if (pfile->context->c.macro)
	    ++num_expanded_macros_counter;
	  _cpp_pop_context (pfile);
	  if (pfile->state.in_directive)
	    continue;
	  result = &pfile->avoid_paste;
	  goto out;
	}

      if (pfile->state.in_directive && result->type == CPP_COMMENT)
	continue;

      if (result->type != CPP_NAME)
	break;

      node = result->val.node.node;

      if (node->type == NT_VOID || (result->flags & TKF_NO_EXPAND))
	break;

      if (!(node->flags & HNF_DISABLED))
	{
	  int ret = 0;
	  /* The outermost expansion and where it starts.  */
	  if (!in_macro_expansion_p (pfile))
	    {
	      pfile->invocation_location = result->src_loc;
	      pfile->top_most_macro_node = node;
	    }
	  if (pfile->state.prevent_expansion)
	    break;

	  if (node->flags & HNF_CONDITIONAL)
	    {
	      /* The client decides whether a conditional macro expands.  */
	      if (!pfile->cb.macro_to_expand)
		break;
	      const cpp_token *peek_tok = cpp_peek_token (pfile, 0);
	      bool whitespace_after = (peek_tok->type == CPP_PADDING
				       || (peek_tok->flags & TKF_WHITE_BEFORE));
	      node = pfile->cb.macro_to_expand (pfile, result);
	      if (node)
		ret = enter_macro_context (pfile, node, result, virt_loc);
	      else
		{
		  if (whitespace_after)
		    {
		      /* The call-back may have read tokens; keep the
			 white space that followed.  */
		      peek_tok = cpp_peek_token (pfile, 0);
		      if (peek_tok->type != CPP_PADDING
			  && (peek_tok->flags & TKF_WHITE_BEFORE) == 0)
			_cpp_push_token_context (pfile, NULL,
						 padding_token (pfile,
								peek_tok), 1);
		    }
		  break;
		}
	    }
	  else
	    ret = enter_macro_context (pfile, node, result, virt_loc);

	  if (ret)
	    {
	      if (pfile->state.in_directive || ret == 2)
		continue;
	      result = padding_token (pfile, result);
	      goto out;
	    }
	}
      else
	{
	  /* A macro met inside its own expansion never expands.  */
	  cpp_token *t = _cpp_temp_token (pfile);
	  t->type = result->type;
	  t->flags = result->flags | TKF_NO_EXPAND;
	  t->val = result->val;
	  t->src_loc = result->src_loc;
	  result = t;
	}

      break;
    }

 out:
  if (location != NULL)
    {
      if (virt_loc == 0)
	virt_loc = result->src_loc;
      *location = virt_loc;

      if (!CPP_OPTION (pfile, track_macro_expansion)
	  && macro_of_context (pfile->context) != NULL)
	*location = pfile->invocation_location;
      else if (CPP_OPTION (pfile, traditional) && pfile->state.in_directive)
	*location = pfile->directive_line;
    }

  pfile->about_to_expand_macro_p = saved_about_to_expand_macro;
  return result;
}

/* Gets the next token and, when LOCATION is not null, its location.
   The common case is handled here: a token straight from the current
   run of the lexer, with no macro context pushed, that is no directive
   or line start, and no name of a macro that could expand.  Anything
   else goes to cpp_get_token_1, which does the same for it as for any
   token.  */
static inline const cpp_token *
get_token (cpp_reader *pfile, location_t *location)
{
  /* Contexts pushed while getting the token may change this; it is
     restored on return.  */
  bool saved_about_to_expand_macro = pfile->about_to_expand_macro_p;
  if (pfile->context->prev)
    return cpp_get_token_1 (pfile, location, NULL,
			    saved_about_to_expand_macro);

  const cpp_token *result;
  cpp_token *cur = pfile->cur_token;
  if (cur >= pfile->cur_run->base && cur < pfile->cur_run->limit
      && !pfile->lookaheads)
    {
      result = _cpp_lex_direct (pfile);
      if ((result->flags & TKF_LINE_START)
	  || (pfile->state.in_directive | pfile->state.in_deferred_pragma
	      | pfile->state.skipping))
	result = _cpp_lex_token_from (pfile, result);
      else
	pfile->mi_valid = false;
    }
  else
    result = _cpp_lex_token (pfile);

  if (result->type == CPP_NAME)
    {
      const cpp_hashnode *node = result->val.node.node;
      if (node->type != NT_VOID && !(result->flags & TKF_NO_EXPAND))
	return cpp_get_token_1 (pfile, location, result,
				saved_about_to_expand_macro);
    }
  else if (result->type == CPP_COMMENT && pfile->state.in_directive)
    return cpp_get_token_1 (pfile, location, result,
			    saved_about_to_expand_macro);

  if (location != NULL)
    {
      *location = result->src_loc;
      if (!CPP_OPTION (pfile, track_macro_expansion)
	  && macro_of_context (pfile->context) != NULL)
	*location = pfile->invocation_location;
      else if (CPP_OPTION (pfile, traditional) && pfile->state.in_directive)
	*location = pfile->directive_line;
    }

  pfile->about_to_expand_macro_p = saved_about_to_expand_macro;
  return result;
}

const cpp_token *
cpp_get_token (cpp_reader *pfile)
{
  return get_token (pfile, NULL);
}

const cpp_token *
cpp_get_token_with_location (cpp_reader *pfile, location_t *loc)
{
  return get_token (pfile, loc);
}

bool
cpp_sys_macro_p (cpp_reader *pfile)
{
  cpp_hashnode *node = macro_of_context (pfile->context);
  return node && cpp_user_macro_p (node) && node->value.macro
	 && node->value.macro->syshdr;
}

void
cpp_scan_nooutput (cpp_reader *pfile)
{
  /* End of file at the end of this buffer, not the includer's tokens.  */
  pfile->buffer->return_at_eof = true;

  pfile->state.discarding_output++;
  pfile->state.prevent_expansion++;

  if (CPP_OPTION (pfile, traditional))
    while (_cpp_read_logical_line_trad (pfile))
      ;
  else
    while (cpp_get_token (pfile)->type != CPP_EOF)
      ;

  pfile->state.discarding_output--;
  pfile->state.prevent_expansion--;
}
