/* Macro expansion and the token getter.

   Built so far: the token getter without macro expansion, the backing
   up of lexer tokens and the expansion counters.  */

#include <string.h>

#include "internal.h"

unsigned num_expanded_macros_counter = 0;
unsigned num_macro_tokens_counter = 0;

const cpp_token *
cpp_get_token (cpp_reader *pfile)
{
  return cpp_get_token_with_location (pfile, NULL);
}

const cpp_token *
cpp_get_token_with_location (cpp_reader *pfile, location_t *loc)
{
  const cpp_token *result = _cpp_lex_token (pfile);
  if (loc)
    *loc = result->src_loc;
  return result;
}

void
cpp_scan_nooutput (cpp_reader *pfile)
{
  pfile->buffer->return_at_eof = true;
  pfile->state.discarding_output++;
  pfile->state.prevent_expansion++;

  while (cpp_get_token (pfile)->type != CPP_EOF)
    ;

  pfile->state.discarding_output--;
  pfile->state.prevent_expansion--;
}

bool
cpp_sys_macro_p (cpp_reader *)
{
  return false;
}

void
_cpp_backup_tokens_direct (cpp_reader *pfile, unsigned int count)
{
  pfile->lookaheads += count;
  while (count--)
    {
      pfile->cur_token--;
      if (pfile->cur_token == pfile->cur_run->base
	  /* Possible with -fpreprocessed and no leading #line.  */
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
      if (count != 1)
	fancy_abort (__FILE__, __LINE__, __func__);
      if (pfile->context->tokens_kind == TOKENS_KIND_DIRECT)
	FIRST (pfile->context).token--;
      else if (pfile->context->tokens_kind == TOKENS_KIND_INDIRECT)
	FIRST (pfile->context).ptoken--;
      else if (pfile->context->tokens_kind == TOKENS_KIND_EXTENDED)
	{
	  FIRST (pfile->context).ptoken--;
	  pfile->context->c.mc->cur_virt_loc--;
	}
      else
	fancy_abort (__FILE__, __LINE__, __func__);
    }
}

void
_cpp_push_token_context (cpp_reader *pfile, cpp_hashnode *macro,
			 const cpp_token *first, unsigned int count)
{
  cpp_context *context = pfile->context->next;
  if (context == NULL)
    {
      context = (cpp_context *) xcalloc (1, sizeof (cpp_context));
      context->prev = pfile->context;
      pfile->context->next = context;
    }
  pfile->context = context;
  context->tokens_kind = TOKENS_KIND_DIRECT;
  context->c.macro = macro ? macro : context->prev->c.macro;
  context->buff = NULL;
  FIRST (context).token = first;
  LAST (context).token = first + count;
}

void
_cpp_push_text_context (cpp_reader *, cpp_hashnode *, const unsigned char *,
			size_t)
{
}

void
_cpp_pop_context (cpp_reader *pfile)
{
  cpp_context *context = pfile->context;

  if (context->buff)
    _cpp_release_buff (pfile, context->buff);
  context->buff = NULL;
  pfile->context = context->prev;
}

bool
_cpp_arguments_ok (cpp_reader *, cpp_macro *, const cpp_hashnode *,
		   unsigned int)
{
  return true;
}

const unsigned char *
_cpp_builtin_macro_text (cpp_reader *, cpp_hashnode *, location_t)
{
  return (const unsigned char *) "";
}

void
_cpp_notify_macro_use (cpp_reader *, cpp_hashnode *node)
{
  node->flags |= HNF_USED;
}

unsigned char *
cpp_quote_string (unsigned char *dest, const unsigned char *src,
		  unsigned int len)
{
  while (len--)
    {
      unsigned char c = *src++;
      if (c == '\n')
	{
	  *dest++ = '\\';
	  *dest++ = 'n';
	  continue;
	}
      if (c == '\\' || c == '"')
	*dest++ = '\\';
      *dest++ = c;
    }
  return dest;
}

/* ---- Macro definition: not yet built ---- */

bool
_cpp_create_definition (cpp_reader *, cpp_hashnode *)
{
  return false;
}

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
_cpp_save_parameter (cpp_reader *, unsigned, cpp_hashnode *, cpp_hashnode *)
{
  return false;
}

void
_cpp_unsave_parameters (cpp_reader *, unsigned)
{
}

void
_cpp_free_definition (cpp_hashnode *h)
{
  h->value.macro = NULL;
  h->type = NT_VOID;
  h->flags &= ~(HNF_DISABLED | HNF_USED);
}

int
_cpp_warn_if_unused_macro (cpp_reader *, cpp_hashnode *, void *)
{
  return 1;
}

void
cpp_define_lazily (cpp_reader *, cpp_hashnode *node, unsigned int num)
{
  if (node->type == NT_USER_MACRO && node->value.macro)
    node->value.macro->lazy = num + 1;
}

const unsigned char *
cpp_macro_definition (cpp_reader *, cpp_hashnode *)
{
  return (const unsigned char *) "";
}
