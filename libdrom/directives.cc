/* Directives, conditionals, the buffer stack and file changes, and the
   pragma registry.

   Built so far: the directive table and the marking of directive names,
   the buffer stack (push and pop), the announcement of file changes to
   the line maps and the client.  No line is taken as a directive yet,
   and the string-based operations (cpp_define and its kin) do nothing.  */

#include <string.h>

#include "internal.h"

/* The handlers of the directive table; not yet built.  */
static void do_define (cpp_reader *) {}
static void do_include (cpp_reader *) {}
static void do_endif (cpp_reader *) {}
static void do_ifdef (cpp_reader *) {}
static void do_if (cpp_reader *) {}
static void do_else (cpp_reader *) {}
static void do_ifndef (cpp_reader *) {}
static void do_undef (cpp_reader *) {}
static void do_line (cpp_reader *) {}
static void do_elif (cpp_reader *) {}
static void do_error (cpp_reader *) {}
static void do_pragma (cpp_reader *) {}
static void do_warning (cpp_reader *) {}
static void do_include_next (cpp_reader *) {}
static void do_ident (cpp_reader *) {}
static void do_import (cpp_reader *) {}
static void do_assert (cpp_reader *) {}
static void do_unassert (cpp_reader *) {}

#define KR DORIGIN_KR
#define C89 DORIGIN_C89
#define EXT DORIGIN_EXTENSION
#define D(name, origin, flags) \
  { do_##name, (const unsigned char *) #name, sizeof #name - 1, origin, flags }
#define DS(name, handler, origin, flags) \
  { do_##handler, (const unsigned char *) #name, sizeof #name - 1, origin, flags }

/* The directive table, in T_ order (also the order of suggestions).  */
static const struct directive dtable[] = {
  D (define, KR, DIRF_PREPROCESSED),
  D (include, KR, DIRF_HEADER | DIRF_EXPANDS),
  D (endif, KR, DIRF_RUN_SKIPPING),
  D (ifdef, KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND),
  D (if, KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND | DIRF_EXPANDS),
  D (else, KR, DIRF_RUN_SKIPPING),
  D (ifndef, KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND),
  D (undef, KR, DIRF_PREPROCESSED),
  D (line, KR, DIRF_EXPANDS),
  D (elif, C89, DIRF_RUN_SKIPPING | DIRF_EXPANDS),
  D (error, C89, 0),
  D (pragma, C89, DIRF_PREPROCESSED),
  D (warning, EXT, 0),
  D (include_next, EXT, DIRF_HEADER | DIRF_EXPANDS),
  D (ident, EXT, DIRF_PREPROCESSED),
  D (import, EXT, DIRF_HEADER | DIRF_EXPANDS),
  D (assert, EXT, DIRF_DEPRECATED),
  D (unassert, EXT, DIRF_DEPRECATED),
  DS (sccs, ident, EXT, DIRF_PREPROCESSED),
};
#undef D
#undef DS

const char *const directive_names[] = {
  "define", "include", "endif", "ifdef", "if", "else", "ifndef", "undef",
  "line", "elif", "error", "pragma", "warning", "include_next", "ident",
  "import", "assert", "unassert", "sccs", NULL
};

void
_cpp_init_directives (cpp_reader *pfile)
{
  for (int i = 0; i < (int) N_DIRECTIVES; i++)
    {
      cpp_hashnode *node = cpp_lookup (pfile, dtable[i].name,
				       dtable[i].length);
      node->is_directive = 1;
      node->directive_index = i;
    }
}

/* Takes no line as a directive yet: the lexer hands the '#' and the
   rest of the line out as ordinary tokens.  */
int
_cpp_handle_directive (cpp_reader *, bool)
{
  return 0;
}

cpp_buffer *
cpp_push_buffer (cpp_reader *pfile, const unsigned char *buffer, size_t len,
		 int from_stage3)
{
  cpp_buffer *new_buffer
    = (cpp_buffer *) obstack_take (&pfile->buffer_ob, sizeof (cpp_buffer));

  memset (new_buffer, 0, sizeof (cpp_buffer));

  new_buffer->next_line = new_buffer->buf = buffer;
  new_buffer->rlimit = buffer + len;
  new_buffer->from_stage3 = from_stage3;
  new_buffer->prev = pfile->buffer;
  new_buffer->need_line = true;

  pfile->buffer = new_buffer;

  return new_buffer;
}

void
_cpp_pop_buffer (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  struct _cpp_file *inc = buffer->file;

  /* Walk back up the conditional stack till we reach its level at entry
     to this file, issuing error messages.  */
  for (struct if_stack *ifs = buffer->if_stack; ifs; ifs = ifs->next)
    cpp_error_with_line (pfile, CPP_DL_ERROR, ifs->line, 0,
			 "unterminated #%s", dtable[ifs->type].name);

  /* In case of a missing #endif.  */
  pfile->state.skipping = 0;

  /* _cpp_do_file_change expects pfile->buffer to be the new one.  */
  pfile->buffer = buffer->prev;

  free (buffer->notes);

  /* Free the buffer object now; we may want to push a new buffer in
     _cpp_push_next_include_file.  */
  obstack_release (&pfile->buffer_ob, buffer);

  if (inc)
    {
      _cpp_pop_file_buffer (pfile, inc, buffer->to_free);
      _cpp_do_file_change (pfile, LC_LEAVE, 0, 0, 0);
    }
  else if (buffer->to_free)
    free ((void *) buffer->to_free);
}

void
_cpp_do_file_change (cpp_reader *pfile, enum lc_reason reason,
		     const char *to_file, linenum_type file_line,
		     unsigned int sysp)
{
  const line_map_ordinary *ord_map
    = _cpp_linemap_add (pfile, reason, sysp, to_file, file_line);
  if (ord_map != NULL)
    _cpp_linemap_line_start (pfile, ord_map->to_line, 127);

  if (pfile->cb.file_change)
    pfile->cb.file_change (pfile, ord_map);
}

/* Not yet built: the string-based operations.  */
void
_cpp_define_builtin (cpp_reader *, const char *)
{
}

void
cpp_define (cpp_reader *, const char *)
{
}

void
cpp_define_formatted (cpp_reader *, const char *, ...)
{
}

void
cpp_undef (cpp_reader *, const char *)
{
}

void
cpp_assert (cpp_reader *, const char *)
{
}

void
cpp_unassert (cpp_reader *, const char *)
{
}

void
cpp_undef_all (cpp_reader *)
{
}

int
_cpp_test_assertion (cpp_reader *, unsigned int *value)
{
  *value = 0;
  return 0;
}

char *
_cpp_bracket_include (cpp_reader *)
{
  return NULL;
}

/* ---- Pragmas: not yet built ---- */

void
_cpp_init_internal_pragmas (cpp_reader *)
{
}

void
cpp_register_pragma (cpp_reader *, const char *, const char *, pragma_cb,
		     bool)
{
}

void
cpp_register_deferred_pragma (cpp_reader *, const char *, const char *,
			      unsigned int, bool, bool)
{
}

char **
_cpp_save_pragma_names (cpp_reader *)
{
  return NULL;
}

void
_cpp_restore_pragma_names (cpp_reader *, char **saved)
{
  free (saved);
}

int
_cpp_do__Pragma (cpp_reader *, location_t)
{
  return 0;
}
