/* Directives: the directive table, the checks every directive line
   passes, conditionals and the skipping of groups, #define and #undef,
   the include directives, #line and line markers, the diagnostic
   directives, assertions, directives run from strings, the buffer stack
   and file changes; then pragmas: the registry, dispatch, the built-in
   pragmas and the _Pragma operator.  */

#include "internal.h"

#include "filenames.h"
#include "libquarn.h"
#include "mkdeps.h"
#include "obstack.h"

#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* Allocation shorthands.  */
#define XNEW(T) ((T *) xmalloc (sizeof (T)))
#define XCNEW(T) ((T *) xcalloc (1, sizeof (T)))
#define XNEWVEC(T, N) ((T *) xmalloc (sizeof (T) * (N)))
#define XCNEWVEC(T, N) ((T *) xcalloc ((N), sizeof (T)))
#define XRESIZEVEC(T, P, N) ((T *) xrealloc ((void *) (P), sizeof (T) * (N)))

/* Buffer and conditional records live on the reader's buffer obstack and
   are released in stack order.  What a release hands back is poisoned
   in builds that check the pools (DROM_POOL_CHECK), until it is taken
   again, so that a record used after its release is reported.  */
#define TAKE_RECORD(PFILE, T) ((T *) take_record ((PFILE), sizeof (T)))

static void *
take_record (cpp_reader *pfile, size_t size)
{
  void *record = obstack_take (&pfile->buffer_ob, size);
  DROM_UNPOISON (record, size);
  return record;
}

static void
release_record (cpp_reader *pfile, void *record)
{
  struct obstack *ob = &pfile->buffer_ob;
  obstack_release (ob, record);
  /* Everything from the record to the end of its chunk is free now.  */
  DROM_POISON (ob->next_free, ob->chunk_limit - ob->next_free);
}

/* ---- The directive table ---- */

static void do_define (cpp_reader *);
static void do_include (cpp_reader *);
static void do_endif (cpp_reader *);
static void do_ifdef (cpp_reader *);
static void do_if (cpp_reader *);
static void do_else (cpp_reader *);
static void do_ifndef (cpp_reader *);
static void do_undef (cpp_reader *);
static void do_line (cpp_reader *);
static void do_elif (cpp_reader *);
static void do_error (cpp_reader *);
static void do_pragma (cpp_reader *);
static void do_warning (cpp_reader *);
static void do_include_next (cpp_reader *);
static void do_ident (cpp_reader *);
static void do_import (cpp_reader *);
static void do_assert (cpp_reader *);
static void do_unassert (cpp_reader *);
static void do_linemarker (cpp_reader *);

/* In the order of the T_ indexes.  */
static const struct directive dtable[] = {
  {do_define, (const unsigned char *) "define", 6, DORIGIN_KR, DIRF_PREPROCESSED},
  {do_include, (const unsigned char *) "include", 7, DORIGIN_KR, DIRF_HEADER | DIRF_EXPANDS},
  {do_endif, (const unsigned char *) "endif", 5, DORIGIN_KR, DIRF_RUN_SKIPPING},
  {do_ifdef, (const unsigned char *) "ifdef", 5, DORIGIN_KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND},
  {do_if, (const unsigned char *) "if", 2, DORIGIN_KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND | DIRF_EXPANDS},
  {do_else, (const unsigned char *) "else", 4, DORIGIN_KR, DIRF_RUN_SKIPPING},
  {do_ifndef, (const unsigned char *) "ifndef", 6, DORIGIN_KR, DIRF_RUN_SKIPPING | DIRF_OPENS_COND},
  {do_undef, (const unsigned char *) "undef", 5, DORIGIN_KR, DIRF_PREPROCESSED},
  {do_line, (const unsigned char *) "line", 4, DORIGIN_KR, DIRF_EXPANDS},
  {do_elif, (const unsigned char *) "elif", 4, DORIGIN_C89, DIRF_RUN_SKIPPING | DIRF_EXPANDS},
  {do_error, (const unsigned char *) "error", 5, DORIGIN_C89, 0},
  {do_pragma, (const unsigned char *) "pragma", 6, DORIGIN_C89, DIRF_PREPROCESSED},
  {do_warning, (const unsigned char *) "warning", 7, DORIGIN_EXTENSION, 0},
  {do_include_next, (const unsigned char *) "include_next", 12, DORIGIN_EXTENSION, DIRF_HEADER | DIRF_EXPANDS},
  {do_ident, (const unsigned char *) "ident", 5, DORIGIN_EXTENSION, DIRF_PREPROCESSED},
  {do_import, (const unsigned char *) "import", 6, DORIGIN_EXTENSION, DIRF_HEADER | DIRF_EXPANDS},
  {do_assert, (const unsigned char *) "assert", 6, DORIGIN_EXTENSION, DIRF_DEPRECATED},
  {do_unassert, (const unsigned char *) "unassert", 8, DORIGIN_EXTENSION, DIRF_DEPRECATED},
  {do_ident, (const unsigned char *) "sccs", 4, DORIGIN_EXTENSION, DIRF_PREPROCESSED},
};

/* The line marker of preprocessed output, "# 33 file flags".  */
static const struct directive linemarker_dir
  = {do_linemarker, (const unsigned char *) "#", 1, DORIGIN_KR, DIRF_PREPROCESSED};

/* The directive names, offered to the client's suggestion call-back.  */
const char *const directive_names[] = {
  "define", "include", "endif", "ifdef", "if", "else", "ifndef", "undef",
  "line", "elif", "error", "pragma", "warning", "include_next", "ident",
  "import", "assert", "unassert", "sccs", NULL};

static_assert (sizeof dtable / sizeof dtable[0] == N_DIRECTIVES,
               "one row per directive");

/* The token lexed last was the end of the line.  */
#define SEEN_EOL() (pfile->cur_token[-1].type == CPP_EOF)

/* Deepest nesting of included files.  */
#define MAX_INCLUDE_DEPTH 200

void
_cpp_init_directives (cpp_reader *pfile)
{
  for (int i = 0; i < (int) N_DIRECTIVES; i++)
    {
      cpp_hashnode *node = cpp_lookup (pfile, dtable[i].name, dtable[i].length);
      node->is_directive = 1;
      node->directive_index = i;
    }
}

/* Adds a fix-it hint replacing the range of LOC by TEXT, where rich
   locations take fix-it hints.  */
template <typename R>
static auto
add_fixit_replace (R &richloc, location_t loc, const char *text, int)
  -> decltype (richloc.add_fixit_replace (loc, text), void ())
{
  richloc.add_fixit_replace (loc, text);
}

template <typename R>
static void
add_fixit_replace (R &, location_t, const char *, long)
{
}

/* ---- Starting and ending a directive ---- */

static void
skip_rest_of_line (cpp_reader *pfile)
{
  /* Discard all stacked contexts.  */
  while (pfile->context->prev)
    _cpp_pop_context (pfile);

  /* Sweep up all tokens remaining on the line.  */
  if (!SEEN_EOL ())
    while (_cpp_lex_token (pfile)->type != CPP_EOF)
      ;
}

static void
check_eol_1 (cpp_reader *pfile, bool expand, enum cpp_warning_reason reason)
{
  if (!SEEN_EOL () && (expand ? cpp_get_token (pfile) : _cpp_lex_token (pfile))->type
                        != CPP_EOF)
    cpp_pedwarning (pfile, reason, "extra tokens at end of #%s directive",
                    pfile->directive->name);
}

static void
check_eol (cpp_reader *pfile, bool expand)
{
  check_eol_1 (pfile, expand, CPP_W_NONE);
}

static void
check_eol_endif_labels (cpp_reader *pfile)
{
  check_eol_1 (pfile, false, CPP_W_ENDIF_LABELS);
}

static void
start_directive (cpp_reader *pfile)
{
  pfile->state.in_directive = 1;
  pfile->state.save_comments = 0;
  pfile->directive_result.type = CPP_PADDING;
  pfile->directive_line = pfile->line_table->highest_line;
}

static void
end_directive (cpp_reader *pfile, int skip_line)
{
  if (pfile->opts.traditional)
    {
      /* Revert the overlay of the directive's text.  */
      if (!pfile->state.in_deferred_pragma)
        pfile->state.prevent_expansion--;
      if (pfile->directive != &dtable[T_DEFINE])
        _cpp_remove_overlay (pfile);
    }
  else if (pfile->state.in_deferred_pragma)
    ;
  else if (skip_line)
    {
      skip_rest_of_line (pfile);
      if (!pfile->keep_tokens)
        {
          pfile->cur_run = &pfile->base_run;
          pfile->cur_token = pfile->base_run.base;
        }
    }

  pfile->state.save_comments = !pfile->opts.discard_comments;
  pfile->state.in_directive = 0;
  pfile->state.in_expression = 0;
  pfile->state.angled_headers = 0;
  pfile->directive = 0;
}

/* In traditional mode, the rest of the directive's line is copied out
   (macro-expanded when the directive asks for that) and read from
   there.  */
static void
prepare_directive_trad (cpp_reader *pfile)
{
  if (pfile->directive != &dtable[T_DEFINE])
    {
      bool no_expand = (pfile->directive
                        && !(pfile->directive->flags & DIRF_EXPANDS));
      bool was_skipping = pfile->state.skipping;

      pfile->state.in_expression = (pfile->directive == &dtable[T_IF]
                                    || pfile->directive == &dtable[T_ELIF]);
      if (pfile->state.in_expression)
        pfile->state.skipping = false;

      if (no_expand)
        pfile->state.prevent_expansion++;
      _cpp_scan_out_logical_line (pfile, NULL, false);
      if (no_expand)
        pfile->state.prevent_expansion--;

      pfile->state.skipping = was_skipping;
      _cpp_overlay_buffer (pfile, pfile->out.base,
                           pfile->out.cur - pfile->out.base);
    }

  /* Nothing on a directive line is macro-expanded unless the directive
     asks for it.  */
  pfile->state.prevent_expansion++;
}

/* The messages every directive line may draw.  */
static void
directive_diagnostics (cpp_reader *pfile, const struct directive *dir,
                       int indented)
{
  if (!pfile->state.skipping)
    {
      /* Under -pedantic every extension is named as one; only #import
         in Objective-C, where it belongs to the language, is not.  */
      if (dir->origin == DORIGIN_EXTENSION
          && !(dir == &dtable[T_IMPORT] && pfile->opts.objc)
          && pfile->opts.cpp_pedantic)
        cpp_pedwarning (pfile, CPP_W_PEDANTIC, "#%s is a QEL extension", dir->name);
      else if (((dir->flags & DIRF_DEPRECATED)
                || (dir == &dtable[T_IMPORT] && !pfile->opts.objc))
               && pfile->opts.cpp_warn_deprecated)
        cpp_warning (pfile, CPP_W_DEPRECATED, "#%s is a deprecated QEL extension",
                     dir->name);
    }

  if (pfile->opts.cpp_warn_traditional)
    {
      if (dir == &dtable[T_ELIF])
        cpp_warning (pfile, CPP_W_TRADITIONAL,
                     "suggest not using #elif in traditional C");
      else if (indented && dir->origin == DORIGIN_KR)
        cpp_warning (pfile, CPP_W_TRADITIONAL,
                     "traditional C ignores #%s with the # indented", dir->name);
      else if (!indented && dir->origin != DORIGIN_KR)
        cpp_warning (pfile, CPP_W_TRADITIONAL,
                     "suggest hiding #%s from traditional C with an indented #",
                     dir->name);
    }
}

int
_cpp_handle_directive (cpp_reader *pfile, bool indented)
{
  const struct directive *dir = 0;
  const cpp_token *dname;
  bool was_parsing_args = pfile->state.parsing_args;
  bool was_discarding_output = pfile->state.discarding_output;
  int skip = 1;

  if (was_discarding_output)
    pfile->state.prevent_expansion = 0;

  if (was_parsing_args)
    {
      if (pfile->opts.cpp_pedantic)
        cpp_pedwarning (pfile, CPP_W_PEDANTIC,
                        "embedding a directive within macro arguments is not portable");
      pfile->state.parsing_args = 0;
      pfile->state.prevent_expansion = 0;
    }
  start_directive (pfile);
  dname = _cpp_lex_token (pfile);

  if (dname->type == CPP_NAME)
    {
      if (dname->val.node.node->is_directive)
        dir = &dtable[dname->val.node.node->directive_index];
    }
  else if (dname->type == CPP_NUMBER && pfile->opts.lang != CLK_ASM)
    {
      dir = &linemarker_dir;
      if (pfile->opts.cpp_pedantic && !pfile->opts.preprocessed
          && !pfile->state.skipping)
        cpp_pedwarning (pfile, CPP_W_PEDANTIC,
                        "style of line directive is a QEL extension");
    }

  if (dir)
    {
      if (!(dir->flags & DIRF_OPENS_COND))
        pfile->mi_valid = false;

      if (pfile->opts.preprocessed && !pfile->opts.directives_only
          && (indented || !(dir->flags & DIRF_PREPROCESSED)))
        {
          /* Not a directive in preprocessed input.  */
          skip = 0;
          dir = 0;
        }
      else
        {
          pfile->state.angled_headers = dir->flags & DIRF_HEADER;
          pfile->state.directive_wants_padding = dir->flags & DIRF_HEADER;
          if (!pfile->opts.preprocessed)
            directive_diagnostics (pfile, dir, indented);
          if (pfile->state.skipping && !(dir->flags & DIRF_RUN_SKIPPING))
            dir = 0;
        }
    }
  else if (dname->type == CPP_EOF)
    ; /* The null directive.  */
  else
    {
      if (pfile->opts.lang == CLK_ASM)
        skip = 0;
      else if (!pfile->state.skipping)
        {
          const char *unrecognized
            = (const char *) cpp_token_as_text (pfile, dname);
          const char *hint = NULL;

          if (pfile->cb.get_suggestion)
            hint = pfile->cb.get_suggestion (pfile, unrecognized, directive_names);

          if (hint)
            {
              rich_location richloc (pfile->line_table, dname->src_loc);
              add_fixit_replace (richloc, dname->src_loc, hint, 0);
              cpp_error_at (pfile, CPP_DL_ERROR, &richloc,
                            "invalid preprocessing directive #%s;"
                            " did you mean #%s?",
                            unrecognized, hint);
            }
          else
            cpp_error (pfile, CPP_DL_ERROR, "invalid preprocessing directive #%s",
                       unrecognized);
        }
    }

  pfile->directive = dir;
  if (pfile->opts.traditional)
    prepare_directive_trad (pfile);

  if (dir)
    pfile->directive->handler (pfile);
  else if (skip == 0)
    _cpp_backup_tokens (pfile, 1);

  end_directive (pfile, skip);
  if (was_parsing_args && !pfile->state.in_deferred_pragma)
    {
      /* Restore the state of argument collection.  */
      pfile->state.prevent_expansion = 1;
      pfile->state.parsing_args = 2;
    }
  if (was_discarding_output)
    pfile->state.prevent_expansion = 1;
  return skip;
}

/* Runs directive DIR_NO over BUF, COUNT bytes followed by a newline.  */
static void
run_directive (cpp_reader *pfile, int dir_no, const char *buf, size_t count)
{
  cpp_push_buffer (pfile, (const unsigned char *) buf, count, /* from_stage3 */ true);
  start_directive (pfile);

  /* Cleaning the line here keeps a '#' at the start of the text from
     being read as another directive.  */
  _cpp_clean_line (pfile);

  pfile->directive = &dtable[dir_no];
  if (pfile->opts.traditional)
    prepare_directive_trad (pfile);
  pfile->directive->handler (pfile);
  end_directive (pfile, 1);
  _cpp_pop_buffer (pfile);
}

/* ---- Macro names ---- */

static cpp_hashnode *
lex_macro_node (cpp_reader *pfile, bool is_def_or_undef)
{
  const cpp_token *token = _cpp_lex_token (pfile);

  if (token->type == CPP_NAME)
    {
      cpp_hashnode *node = token->val.node.node;

      if (is_def_or_undef && node == pfile->spec_nodes.n_defined)
        cpp_error (pfile, CPP_DL_ERROR, "\"defined\" cannot be used as a macro name");
      else if (is_def_or_undef
               && (node == pfile->spec_nodes.n__has_include__
                   || node == pfile->spec_nodes.n__has_include_next__))
        cpp_error (pfile, CPP_DL_ERROR,
                   "\"__has_include__\" cannot be used as a macro name");
      else if (!(node->flags & HNF_POISONED))
        return node;
    }
  else if (token->flags & TKF_NAMED_OP)
    cpp_error (pfile, CPP_DL_ERROR,
               "\"%s\" cannot be used as a macro name as it is an operator in C++",
               NODE_NAME (token->val.node.node));
  else if (token->type == CPP_EOF)
    cpp_error (pfile, CPP_DL_ERROR, "no macro name given in #%s directive",
               pfile->directive->name);
  else
    cpp_error (pfile, CPP_DL_ERROR, "macro names must be identifiers");

  return NULL;
}

static void
do_define (cpp_reader *pfile)
{
  cpp_hashnode *node = lex_macro_node (pfile, true);

  if (node)
    {
      /* Comments in a definition are kept only when asked for.  */
      pfile->state.save_comments = !pfile->opts.discard_comments_in_macro_exp;

      if (pfile->cb.before_define)
        pfile->cb.before_define (pfile);

      if (_cpp_create_definition (pfile, node))
        if (pfile->cb.define)
          pfile->cb.define (pfile, pfile->directive_line, node);

      node->flags &= ~HNF_USED;
    }
}

static void
do_undef (cpp_reader *pfile)
{
  cpp_hashnode *node = lex_macro_node (pfile, true);

  if (node)
    {
      if (pfile->cb.before_define)
        pfile->cb.before_define (pfile);

      if (pfile->cb.undef)
        pfile->cb.undef (pfile, pfile->directive_line, node);

      if (node->type & NT_MACRO_MASK)
        {
          if (node->flags & HNF_WARN_REDEF)
            cpp_error (pfile, CPP_DL_WARNING, "undefining \"%s\"", NODE_NAME (node));
          else if (node->type == NT_BUILTIN_MACRO
                   && pfile->opts.warn_builtin_macro_redefined)
            cpp_warning_with_line (pfile, CPP_W_BUILTIN_MACRO_REDEFINED,
                                   pfile->directive_line, 0,
                                   "undefining \"%s\"", NODE_NAME (node));

          if (node->type == NT_USER_MACRO && pfile->opts.warn_unused_macros)
            _cpp_warn_if_unused_macro (pfile, node, NULL);

          _cpp_free_definition (node);
        }
    }

  check_eol (pfile, false);
}

static int
undefine_macros (cpp_reader *, cpp_hashnode *h, void *)
{
  h->type = NT_VOID;
  h->value.macro = NULL;
  h->flags &= ~(HNF_POISONED | HNF_DISABLED | HNF_USED);
  return 1;
}

void
cpp_undef_all (cpp_reader *pfile)
{
  cpp_forall_identifiers (pfile, undefine_macros, NULL);
}

/* ---- Include directives ---- */

/* Glues the tokens of a <header> that was spelt as separate tokens.  */
static char *
glue_header_name (cpp_reader *pfile)
{
  const cpp_token *token;
  size_t len, total_len = 0, capacity = 1024;

  char *buffer = XNEWVEC (char, capacity);
  for (;;)
    {
      token = cpp_get_token (pfile);

      if (token->type == CPP_GREATER)
        break;
      if (token->type == CPP_EOF)
        {
          cpp_error (pfile, CPP_DL_ERROR, "missing terminating > character");
          break;
        }
      if (token->type == CPP_PADDING)
        continue;

      len = cpp_token_len (token) + 2;
      if (total_len + len > capacity)
        {
          capacity = (capacity + len) * 2;
          buffer = XRESIZEVEC (char, buffer, capacity);
        }

      if (token->flags & TKF_WHITE_BEFORE)
        buffer[total_len++] = ' ';

      total_len = (cpp_spell_token (pfile, token, (unsigned char *) &buffer[total_len],
                                    true)
                   - (unsigned char *) buffer);
    }

  buffer[total_len] = '\0';
  return buffer;
}

/* The header name of an include-like directive (a new allocation), or
   NULL after an error.  Sets *PANGLE_BRACKETS, the comment tokens of the
   line in *BUF (when wanted) and the header's location in *LOCATION.  */
static const char *
parse_include (cpp_reader *pfile, int *pangle_brackets, const cpp_token ***buf,
               location_t *location)
{
  char *fname;
  const cpp_token *header;

  /* The operand is macro-expanded.  */
  header = cpp_get_token (pfile);
  while (header->type == CPP_PADDING)
    header = cpp_get_token (pfile);
  *location = header->src_loc;
  if ((header->type == CPP_STRING && header->val.str.text[0] != 'R')
      || header->type == CPP_HEADER_NAME)
    {
      fname = XNEWVEC (char, header->val.str.len - 1);
      memcpy (fname, header->val.str.text + 1, header->val.str.len - 2);
      fname[header->val.str.len - 2] = '\0';
      *pangle_brackets = header->type == CPP_HEADER_NAME;
    }
  else if (header->type == CPP_LESS)
    {
      fname = glue_header_name (pfile);
      *pangle_brackets = 1;
    }
  else
    {
      const char *dir;
      if (pfile->directive == &dtable[T_PRAGMA])
        dir = "pragma dependency";
      else
        dir = (const char *) pfile->directive->name;
      cpp_error (pfile, CPP_DL_ERROR, "#%s expects \"FILENAME\" or <FILENAME>", dir);
      return NULL;
    }

  if (pfile->directive == &dtable[T_PRAGMA])
    ; /* #pragma dependency may have more text after the name.  */
  else if (buf == NULL || pfile->opts.discard_comments)
    check_eol (pfile, true);
  else
    {
      /* Comments after the name go to the client; any other token is
         one too many (one message for the line).  */
      size_t n = 0, room = 8;
      bool warned = false;
      *buf = XNEWVEC (const cpp_token *, room);
      const cpp_token *t;
      while (!SEEN_EOL () && (t = _cpp_lex_token (pfile))->type != CPP_EOF)
        if (t->type == CPP_COMMENT)
          {
            if (n + 1 == room)
              {
                room *= 2;
                *buf = XRESIZEVEC (const cpp_token *, *buf, room);
              }
            (*buf)[n++] = t;
          }
        else if (!warned)
          {
            warned = true;
            cpp_pedwarning (pfile, CPP_W_PEDANTIC,
                            "extra tokens at end of #%s directive",
                            pfile->directive->name);
          }
      (*buf)[n] = NULL;
    }

  return fname;
}

/* The number of files on the buffer stack.  */
static unsigned int
file_buffer_depth (cpp_reader *pfile)
{
  unsigned int depth = 0;
  for (cpp_buffer *b = pfile->buffer; b; b = b->prev)
    if (b->file)
      depth++;
  return depth;
}

static void
do_include_common (cpp_reader *pfile, enum include_type type)
{
  const char *fname;
  int angle_brackets;
  const cpp_token **buf = NULL;
  location_t location;

  /* Comments on the line are handed to the client with the name.  */
  pfile->state.save_comments = !pfile->opts.discard_comments;

  fname = parse_include (pfile, &angle_brackets, &buf, &location);
  if (!fname)
    goto done;

  if (!*fname)
    {
      cpp_error_with_line (pfile, CPP_DL_ERROR, location, 0,
                           "empty filename in #%s", pfile->directive->name);
      goto done;
    }

  /* A file that includes itself without a guard ends here.  The buffer
     stack is counted too, so the limit holds whatever line markers did
     to the line maps' depth.  */
  if (pfile->line_table->depth >= MAX_INCLUDE_DEPTH
      || file_buffer_depth (pfile) >= MAX_INCLUDE_DEPTH)
    cpp_error (pfile, CPP_DL_ERROR, "#include nested too deeply");
  else
    {
      /* Leave any macro context before the new file is pushed.  */
      skip_rest_of_line (pfile);

      if (pfile->cb.include)
        pfile->cb.include (pfile, pfile->directive_line, pfile->directive->name,
                           fname, angle_brackets, buf);

      _cpp_stack_include (pfile, fname, angle_brackets, type, location);
    }

done:
  free ((void *) fname);
  free (buf);
}

static void
do_include (cpp_reader *pfile)
{
  do_include_common (pfile, IT_INCLUDE);
}

static void
do_import (cpp_reader *pfile)
{
  do_include_common (pfile, IT_IMPORT);
}

static void
do_include_next (cpp_reader *pfile)
{
  enum include_type type = IT_INCLUDE_NEXT;

  /* The main file has no directory to continue after.  */
  if (pfile->line_table->depth == 1)
    {
      cpp_error (pfile, CPP_DL_WARNING, "#include_next in primary source file");
      type = IT_INCLUDE;
    }
  do_include_common (pfile, type);
}

/* ---- #line and line markers ---- */

/* The current ordinary map, or null before the first.  */
static const line_map_ordinary *
last_ordinary_map (cpp_reader *pfile)
{
  const line_maps *set = pfile->line_table;
  if (set->info_ordinary.used == 0)
    return NULL;
  return &set->info_ordinary.maps[set->info_ordinary.used - 1];
}

/* The file name and system-header state in force: the current map's,
   or the current file's before any map was made.  */
static void
current_file_and_sysp (cpp_reader *pfile, const char **name, unsigned int *sysp)
{
  const line_map_ordinary *map = last_ordinary_map (pfile);
  if (map)
    {
      *name = LINEMAP_FILE (map);
      *sysp = map->sysp;
    }
  else
    {
      *name = (pfile->buffer && pfile->buffer->file) ? pfile->buffer->file->path : "";
      *sysp = pfile->buffer ? pfile->buffer->sysp : 0;
    }
}

/* Reads the decimal number of LEN bytes at STR into *NUMP (its low 32
   bits).  Returns true when a byte is not a digit.  *WRAPPED is set when
   the value is 2^32 or more, however many digits it has.  */
static bool
strtolinenum (const unsigned char *str, size_t len, linenum_type *nump,
              bool *wrapped)
{
  uint32_t low = 0;
  uint64_t value = 0;
  bool over = false;

  while (len--)
    {
      unsigned char c = *str++;
      if (!ISDIGIT (c))
        return true;
      low = low * 10 + (c - '0');
      if (!over)
        {
          value = value * 10 + (c - '0');
          if (value >> 32)
            over = true;
        }
    }
  *nump = low;
  *wrapped = over;
  return false;
}

/* The file name that the string STR of a #line or line marker spells,
   or DEFAULT_NAME when it does not interpret.  The line maps keep the
   name, so it lives as long as the file records, on their obstack.  */
static const char *
interpret_file_name (cpp_reader *pfile, const cpp_string *str,
                     const char *default_name)
{
  cpp_string s = {0, 0};
  if (!cpp_interpret_string_notranslate (pfile, str, 1, &s, CPP_STRING))
    return default_name;
  const char *name
    = (const char *) obstack_take_copy0 (&pfile->nonexistent_file_ob, s.text,
                                         strlen ((const char *) s.text));
  free ((void *) s.text);
  return name;
}

static void
do_line (cpp_reader *pfile)
{
  /* Reading on may grow the map array: keep what is needed now.  */
  unsigned int map_sysp;
  const char *new_file;
  current_file_and_sysp (pfile, &new_file, &map_sysp);
  const cpp_token *token;
  linenum_type new_lineno;

  linenum_type cap = pfile->opts.c99 ? 2147483647 : 32767;
  bool wrapped;

  token = cpp_get_token (pfile);
  if (token->type != CPP_NUMBER
      || strtolinenum (token->val.str.text, token->val.str.len, &new_lineno,
                       &wrapped))
    {
      if (token->type == CPP_EOF)
        cpp_error (pfile, CPP_DL_ERROR, "unexpected end of file after #line");
      else
        cpp_error (pfile, CPP_DL_ERROR,
                   "\"%s\" after #line is not a positive integer",
                   cpp_token_as_text (pfile, token));
      return;
    }

  if (pfile->opts.cpp_pedantic && (new_lineno == 0 || new_lineno > cap || wrapped))
    cpp_pedwarning (pfile, CPP_W_PEDANTIC, "line number out of range");
  else if (wrapped)
    cpp_error (pfile, CPP_DL_WARNING, "line number out of range");

  token = cpp_get_token (pfile);
  if (token->type == CPP_STRING)
    {
      new_file = interpret_file_name (pfile, &token->val.str, new_file);
      check_eol (pfile, true);
    }
  else if (token->type != CPP_EOF)
    {
      cpp_error (pfile, CPP_DL_ERROR, "\"%s\" is not a valid filename",
                 cpp_token_as_text (pfile, token));
      return;
    }

  skip_rest_of_line (pfile);
  _cpp_do_file_change (pfile, LC_RENAME_VERBATIM, new_file, new_lineno, map_sysp);
  pfile->line_table->seen_line_directive = true;
}

/* Reads one flag of a line marker; 0 at the end of the line or after
   an error.  */
static unsigned int
read_flag (cpp_reader *pfile, unsigned int last)
{
  const cpp_token *token = _cpp_lex_token (pfile);

  if (token->type == CPP_NUMBER && token->val.str.len == 1)
    {
      unsigned int flag = token->val.str.text[0] - '0';

      if (flag > last && flag <= 4 && (flag != 4 || last == 3)
          && (flag != 2 || last == 0))
        return flag;
    }

  if (token->type != CPP_EOF)
    cpp_error (pfile, CPP_DL_ERROR, "invalid flag \"%s\" in line directive",
               cpp_token_as_text (pfile, token));
  return 0;
}

static void
do_linemarker (cpp_reader *pfile)
{
  struct line_maps *line_table = pfile->line_table;
  const cpp_token *token;
  const char *new_file;
  unsigned int new_sysp;
  current_file_and_sysp (pfile, &new_file, &new_sysp);
  linenum_type new_lineno;
  enum lc_reason reason = LC_RENAME_VERBATIM;
  int flag;
  bool wrapped;

  /* The number was read as the directive's name: read it again, now
     through macro expansion.  */
  _cpp_backup_tokens (pfile, 1);
  token = cpp_get_token (pfile);
  if (token->type != CPP_NUMBER
      || strtolinenum (token->val.str.text, token->val.str.len, &new_lineno,
                       &wrapped))
    {
      cpp_error (pfile, CPP_DL_ERROR, "\"%s\" after # is not a positive integer",
                 cpp_token_as_text (pfile, token));
      return;
    }

  token = cpp_get_token (pfile);
  if (token->type == CPP_STRING)
    {
      new_file = interpret_file_name (pfile, &token->val.str, new_file);

      new_sysp = 0;
      flag = read_flag (pfile, 0);
      if (flag == 1)
        {
          reason = LC_ENTER;
          /* Known to the file cache, so cpp_included sees it.  */
          _cpp_fake_include (pfile, new_file);
          flag = read_flag (pfile, flag);
        }
      else if (flag == 2)
        {
          reason = LC_LEAVE;
          flag = read_flag (pfile, flag);
        }
      if (flag == 3)
        {
          new_sysp = 1;
          flag = read_flag (pfile, flag);
          if (flag == 4)
            new_sysp = 2;
        }
      pfile->buffer->sysp = new_sysp;

      check_eol (pfile, false);
    }
  else if (token->type != CPP_EOF)
    {
      cpp_error (pfile, CPP_DL_ERROR, "\"%s\" is not a valid filename",
                 cpp_token_as_text (pfile, token));
      return;
    }

  skip_rest_of_line (pfile);

  if (reason == LC_LEAVE)
    {
      const line_map_ordinary *map = last_ordinary_map (pfile);
      const line_map_ordinary *from
        = map ? linemap_included_from_linemap (line_table, map) : NULL;
      if (!from || filename_cmp (LINEMAP_FILE (from), new_file) != 0)
        {
          cpp_warning (pfile, CPP_W_NONE,
                       "file \"%s\" linemarker ignored due to incorrect nesting",
                       new_file);
          return;
        }
    }

  /* The new map begins with the next line, not after this one.  */
  line_table->highest_location--;

  _cpp_do_file_change (pfile, reason, new_file, new_lineno, new_sysp);
  line_table->seen_line_directive = true;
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

/* ---- #error, #warning, #ident ---- */

static void
do_diagnostic (cpp_reader *pfile, enum cpp_diagnostic_level code,
               enum cpp_warning_reason reason, int print_dir)
{
  const unsigned char *dir_name;
  unsigned char *line;
  location_t src_loc = pfile->cur_token[-1].src_loc;

  if (print_dir)
    dir_name = (const unsigned char *) pfile->directive->name;
  else
    dir_name = NULL;
  pfile->state.prevent_expansion++;
  line = cpp_output_line_to_string (pfile, dir_name);
  pfile->state.prevent_expansion--;

  if (code == CPP_DL_WARNING_SYSHDR && reason)
    cpp_warning_with_line_syshdr (pfile, reason, src_loc, 0, "%s", line);
  else if (code == CPP_DL_WARNING && reason)
    cpp_warning_with_line (pfile, reason, src_loc, 0, "%s", line);
  else
    cpp_error_with_line (pfile, code, src_loc, 0, "%s", line);
  free (line);
}

static void
do_error (cpp_reader *pfile)
{
  do_diagnostic (pfile, CPP_DL_ERROR, CPP_W_NONE, 1);
}

static void
do_warning (cpp_reader *pfile)
{
  do_diagnostic (pfile, CPP_DL_WARNING_SYSHDR, CPP_W_WARNING_DIRECTIVE, 1);
}

static void
do_ident (cpp_reader *pfile)
{
  const cpp_token *str = cpp_get_token (pfile);

  if (str->type != CPP_STRING)
    cpp_error (pfile, CPP_DL_ERROR, "invalid #%s directive", pfile->directive->name);
  else if (pfile->cb.ident)
    pfile->cb.ident (pfile, pfile->directive_line, &str->val.str);

  check_eol (pfile, false);
}

/* ---- Conditionals ---- */

static void
push_conditional (cpp_reader *pfile, int skip, int type,
                  const cpp_hashnode *cmacro)
{
  struct if_stack *ifs;
  cpp_buffer *buffer = pfile->buffer;

  ifs = TAKE_RECORD (pfile, struct if_stack);
  ifs->line = pfile->directive_line;
  ifs->next = buffer->if_stack;
  ifs->skip_elses = pfile->state.skipping || !skip;
  ifs->was_skipping = pfile->state.skipping;
  ifs->type = type;
  /* A guard candidate only for the file's first conditional.  */
  if (pfile->mi_valid && pfile->mi_cmacro == 0)
    ifs->mi_cmacro = cmacro;
  else
    ifs->mi_cmacro = 0;

  pfile->state.skipping = skip;
  buffer->if_stack = ifs;
}

/* The name tested by #ifdef or #ifndef: its use is recorded.  */
static void
note_conditional_use (cpp_reader *pfile, cpp_hashnode *node)
{
  if (node->type == NT_USER_MACRO && node->value.macro)
    node->value.macro->used = 1;
  if (!(node->flags & HNF_USED))
    _cpp_notify_macro_use (pfile, node);
  if (pfile->cb.used)
    pfile->cb.used (pfile, pfile->directive_line, node);
}

static void
do_ifdef (cpp_reader *pfile)
{
  int skip = 1;

  if (!pfile->state.skipping)
    {
      cpp_hashnode *node = lex_macro_node (pfile, false);

      if (node)
        {
          skip = !(node->type & NT_MACRO_MASK) || (node->flags & HNF_CONDITIONAL);
          note_conditional_use (pfile, node);
          check_eol (pfile, false);
        }
    }

  push_conditional (pfile, skip, T_IFDEF, 0);
}

static void
do_ifndef (cpp_reader *pfile)
{
  int skip = 1;
  cpp_hashnode *node = 0;

  if (!pfile->state.skipping)
    {
      node = lex_macro_node (pfile, false);

      if (node)
        {
          skip = (node->type & NT_MACRO_MASK) && !(node->flags & HNF_CONDITIONAL);
          note_conditional_use (pfile, node);
          check_eol (pfile, false);
        }
    }

  push_conditional (pfile, skip, T_IFNDEF, node);
}

static void
do_if (cpp_reader *pfile)
{
  int skip = 1;

  if (!pfile->state.skipping)
    skip = _cpp_parse_expr (pfile, true) == false;

  push_conditional (pfile, skip, T_IF, pfile->mi_ind_cmacro);
}

static void
do_else (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  struct if_stack *ifs = buffer->if_stack;

  if (ifs == NULL)
    cpp_error (pfile, CPP_DL_ERROR, "#else without #if");
  else
    {
      if (ifs->type == T_ELSE)
        {
          cpp_error (pfile, CPP_DL_ERROR, "#else after #else");
          cpp_error_with_line (pfile, CPP_DL_ERROR, ifs->line, 0,
                               "the conditional began here");
        }
      ifs->type = T_ELSE;

      pfile->state.skipping = ifs->skip_elses;
      ifs->skip_elses = true;
      /* A file with an #else is not guarded by the macro.  */
      ifs->mi_cmacro = 0;

      if (!ifs->was_skipping && pfile->opts.warn_endif_labels)
        check_eol_endif_labels (pfile);
    }
}

static void
do_elif (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  struct if_stack *ifs = buffer->if_stack;

  if (ifs == NULL)
    cpp_error (pfile, CPP_DL_ERROR, "#elif without #if");
  else
    {
      if (ifs->type == T_ELSE)
        {
          cpp_error (pfile, CPP_DL_ERROR, "#elif after #else");
          cpp_error_with_line (pfile, CPP_DL_ERROR, ifs->line, 0,
                               "the conditional began here");
        }
      ifs->type = T_ELIF;

      /* A group was taken already (or the conditional is skipped
         whole): the expression is not even looked at.  */
      if (ifs->skip_elses)
        pfile->state.skipping = 1;
      else
        {
          pfile->state.skipping = !_cpp_parse_expr (pfile, false);
          ifs->skip_elses = !pfile->state.skipping;
        }

      ifs->mi_cmacro = 0;
    }
}

static void
do_endif (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  struct if_stack *ifs = buffer->if_stack;

  if (ifs == NULL)
    cpp_error (pfile, CPP_DL_ERROR, "#endif without #if");
  else
    {
      if (!ifs->was_skipping && pfile->opts.warn_endif_labels)
        check_eol_endif_labels (pfile);

      /* The end of the outermost conditional: the file may be guarded.  */
      if (ifs->next == 0 && ifs->mi_cmacro)
        {
          pfile->mi_valid = true;
          pfile->mi_cmacro = ifs->mi_cmacro;
        }

      buffer->if_stack = ifs->next;
      pfile->state.skipping = ifs->was_skipping;
      release_record (pfile, ifs);
    }
}

/* ---- Assertions ---- */

/* Reads an assertion's predicate and, optionally, its answer in
   parentheses, into an uncommitted record at the aligned pool.  Returns
   the predicate's node ("#" and the name), or null after an error.  */
static cpp_hashnode *
parse_assertion (cpp_reader *pfile, int type, cpp_macro **answer_ptr)
{
  cpp_hashnode *result = 0;

  pfile->state.prevent_expansion++;

  *answer_ptr = NULL;

  const cpp_token *predicate = cpp_get_token (pfile);
  if (predicate->type == CPP_EOF)
    cpp_error (pfile, CPP_DL_ERROR, "assertion without predicate");
  else if (predicate->type != CPP_NAME)
    cpp_error_with_line (pfile, CPP_DL_ERROR, predicate->src_loc, 0,
                         "predicate must be an identifier");
  else
    {
      bool ok = true;
      const cpp_token *paren = cpp_get_token (pfile);
      if (paren->type != CPP_OPEN_PAREN)
        {
          /* In a conditional no answer is ok; in #unassert neither at the
             end of the line.  */
          if (type == T_IF)
            _cpp_backup_tokens (pfile, 1);
          else if (!(type == T_UNASSERT && paren->type == CPP_EOF))
            {
              cpp_error_with_line (pfile, CPP_DL_ERROR, predicate->src_loc, 0,
                                   "missing '(' after predicate");
              ok = false;
            }
        }
      else
        {
          size_t count = 0;
          for (;;)
            {
              size_t size = sizeof (cpp_macro) + count * sizeof (cpp_token);
              if (BUFF_ROOM (pfile->a_buff) < size)
                _cpp_extend_buff (pfile, &pfile->a_buff, size);
              cpp_macro *answer = (cpp_macro *) BUFF_FRONT (pfile->a_buff);

              const cpp_token *token = cpp_get_token (pfile);
              if (token->type == CPP_CLOSE_PAREN)
                break;
              if (token->type == CPP_EOF)
                {
                  cpp_error (pfile, CPP_DL_ERROR, "missing ')' to complete answer");
                  ok = false;
                  break;
                }
              answer->exp.tokens[count++] = *token;
            }

          if (ok && count == 0)
            {
              cpp_error (pfile, CPP_DL_ERROR, "predicate's answer is empty");
              ok = false;
            }
          if (ok)
            {
              cpp_macro *answer = (cpp_macro *) BUFF_FRONT (pfile->a_buff);
              answer->kind = cmk_assert;
              answer->parm.next = NULL;
              answer->count = count;
              /* Equal answers compare equal whatever came before them.  */
              answer->exp.tokens[0].flags &= ~TKF_WHITE_BEFORE;
              *answer_ptr = answer;
            }
        }

      if (ok)
        {
          /* The predicate's node, "#" and the name.  */
          size_t len = NODE_LEN (predicate->val.node.node);
          unsigned char *sym = (unsigned char *) alloca (len + 1);
          sym[0] = '#';
          memcpy (sym + 1, NODE_NAME (predicate->val.node.node), len);
          result = cpp_lookup (pfile, sym, len + 1);
        }
    }

  pfile->state.prevent_expansion--;
  return result;
}

/* The link of NODE's chain that holds an answer equal to CANDIDATE, or
   the chain's terminating link.  */
static cpp_macro **
find_answer (cpp_hashnode *node, const cpp_macro *candidate)
{
  cpp_macro **result = NULL;

  for (result = &node->value.answers; *result; result = &(*result)->parm.next)
    {
      cpp_macro *answer = *result;

      if (answer->count == candidate->count)
        {
          unsigned int i;
          for (i = 0; i < answer->count; i++)
            if (!_cpp_equiv_tokens (&answer->exp.tokens[i],
                                    &candidate->exp.tokens[i]))
              break;
          if (i == answer->count)
            break;
        }
    }

  return result;
}

int
_cpp_test_assertion (cpp_reader *pfile, unsigned int *value)
{
  cpp_macro *answer;
  cpp_hashnode *node = parse_assertion (pfile, T_IF, &answer);

  *value = 0;

  if (node)
    {
      if (node->value.answers)
        *value = !answer || *find_answer (node, answer) != 0;
    }
  else if (pfile->cur_token[-1].type == CPP_EOF)
    _cpp_backup_tokens (pfile, 1);

  /* The answer stays uncommitted scratch memory.  */
  return node == 0;
}

static void
do_assert (cpp_reader *pfile)
{
  cpp_macro *answer;
  cpp_hashnode *node = parse_assertion (pfile, T_ASSERT, &answer);

  if (node)
    {
      if (*find_answer (node, answer))
        {
          cpp_error (pfile, CPP_DL_WARNING, "\"%s\" re-asserted",
                     NODE_NAME (node) + 1);
          return;
        }

      answer = (cpp_macro *) _cpp_commit_buff (pfile, sizeof (cpp_macro)
                                                          - sizeof (cpp_token)
                                                          + sizeof (cpp_token)
                                                              * answer->count);

      answer->parm.next = node->value.answers;
      node->value.answers = answer;

      check_eol (pfile, false);
    }
}

static void
do_unassert (cpp_reader *pfile)
{
  cpp_macro *answer;
  cpp_hashnode *node = parse_assertion (pfile, T_UNASSERT, &answer);

  if (node)
    {
      if (answer)
        {
          cpp_macro **p = find_answer (node, answer), *temp;

          if ((temp = *p))
            *p = temp->parm.next;

          check_eol (pfile, false);
        }
      else
        _cpp_free_definition (node);
    }
}

/* ---- Directives from strings ---- */

void
cpp_define (cpp_reader *pfile, const char *str)
{
  char *buf;
  const char *p;
  size_t count;

  /* NAME=VALUE becomes "NAME VALUE"; a bare NAME is defined as 1.  */
  count = strlen (str);
  buf = (char *) alloca (count + 3);
  memcpy (buf, str, count);

  p = strchr (str, '=');
  if (p)
    buf[p - str] = ' ';
  else
    {
      buf[count++] = ' ';
      buf[count++] = '1';
    }
  buf[count] = '\n';

  run_directive (pfile, T_DEFINE, buf, count);
}

void
cpp_define_formatted (cpp_reader *pfile, const char *fmt, ...)
{
  char *ptr;

  va_list ap;
  va_start (ap, fmt);
  ptr = xvasprintf (fmt, ap);
  va_end (ap);

  cpp_define (pfile, ptr);
  free (ptr);
}

void
_cpp_define_builtin (cpp_reader *pfile, const char *str)
{
  size_t len = strlen (str);
  char *buf = (char *) alloca (len + 1);
  memcpy (buf, str, len);
  buf[len] = '\n';
  run_directive (pfile, T_DEFINE, buf, len);
}

void
cpp_undef (cpp_reader *pfile, const char *macro)
{
  size_t len = strlen (macro);
  char *buf = (char *) alloca (len + 1);
  memcpy (buf, macro, len);
  buf[len] = '\n';
  run_directive (pfile, T_UNDEF, buf, len);
}

/* A predicate with its answer: "pred=answer" becomes "pred(answer)".  */
static void
handle_assertion (cpp_reader *pfile, const char *str, int type)
{
  size_t count = strlen (str);
  const char *p = strchr (str, '=');

  char *buf = (char *) xmalloc (count + 2);

  memcpy (buf, str, count);
  if (p)
    {
      buf[p - str] = '(';
      buf[count++] = ')';
    }
  buf[count] = '\n';
  str = buf;

  run_directive (pfile, type, str, count);
  free (buf);
}

void
cpp_assert (cpp_reader *pfile, const char *str)
{
  handle_assertion (pfile, str, T_ASSERT);
}

void
cpp_unassert (cpp_reader *pfile, const char *str)
{
  handle_assertion (pfile, str, T_UNASSERT);
}

/* ---- The buffer stack ---- */

cpp_buffer *
cpp_push_buffer (cpp_reader *pfile, const unsigned char *buffer, size_t len,
                 int from_stage3)
{
  cpp_buffer *new_buffer = TAKE_RECORD (pfile, cpp_buffer);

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
  struct if_stack *ifs;
  const unsigned char *to_free;

  /* Conditionals still open at the end of the buffer.  */
  for (ifs = buffer->if_stack; ifs; ifs = ifs->next)
    cpp_error_with_line (pfile, CPP_DL_ERROR, ifs->line, 0, "unterminated #%s",
                         dtable[ifs->type].name);

  pfile->state.skipping = 0;

  /* The includer is the current buffer when the change is announced.  */
  pfile->buffer = buffer->prev;

  to_free = buffer->to_free;
  size_t to_free_map_len = buffer->to_free_map_len;
  free (buffer->notes);

  release_record (pfile, buffer);

  if (inc)
    {
      _cpp_pop_file_buffer (pfile, inc, to_free, to_free_map_len);
      _cpp_do_file_change (pfile, LC_LEAVE, 0, 0, 0);
    }
  else if (to_free)
    _cpp_release_file_buffer (to_free, to_free_map_len);
}

/* ---- Pragmas ---- */

static struct pragma_entry *
lookup_pragma_entry (struct pragma_entry *chain, const cpp_hashnode *pragma)
{
  while (chain && chain->pragma != pragma)
    chain = chain->next;
  return chain;
}

static struct pragma_entry *
new_pragma_entry (cpp_reader *pfile, struct pragma_entry **chain)
{
  struct pragma_entry *new_entry
    = (struct pragma_entry *) _cpp_aligned_alloc (pfile, sizeof (struct pragma_entry));

  memset (new_entry, 0, sizeof (struct pragma_entry));
  new_entry->next = *chain;

  *chain = new_entry;
  return new_entry;
}

static struct pragma_entry *
register_pragma_1 (cpp_reader *pfile, const char *space, const char *name,
                   bool allow_name_expansion)
{
  struct pragma_entry **chain = &pfile->pragmas;

  if (space)
    {
      const cpp_hashnode *ns
        = cpp_lookup (pfile, (const unsigned char *) space, strlen (space));
      struct pragma_entry *entry = lookup_pragma_entry (*chain, ns);
      if (!entry)
        {
          entry = new_pragma_entry (pfile, chain);
          entry->pragma = ns;
          entry->is_nspace = true;
          entry->allow_expansion = allow_name_expansion;
        }
      else if (!entry->is_nspace)
        {
          cpp_error (pfile, CPP_DL_ICE,
                     "registering \"%s\" as both a pragma and a pragma namespace",
                     NODE_NAME (ns));
          return NULL;
        }
      else if (entry->allow_expansion != allow_name_expansion)
        {
          cpp_error (pfile, CPP_DL_ICE,
                     "registering pragmas in namespace \"%s\" with mismatched "
                     "name expansion",
                     NODE_NAME (ns));
          return NULL;
        }
      chain = &entry->u.space;
    }
  else if (allow_name_expansion)
    {
      cpp_error (pfile, CPP_DL_ICE,
                 "registering pragma \"%s\" with name expansion and no namespace",
                 name);
      return NULL;
    }

  const cpp_hashnode *node
    = cpp_lookup (pfile, (const unsigned char *) name, strlen (name));
  struct pragma_entry *entry = lookup_pragma_entry (*chain, node);
  if (entry == NULL)
    {
      entry = new_pragma_entry (pfile, chain);
      entry->pragma = node;
      return entry;
    }

  if (entry->is_nspace)
    cpp_error (pfile, CPP_DL_ICE,
               "registering \"%s\" as both a pragma and a pragma namespace",
               NODE_NAME (node));
  else if (space)
    cpp_error (pfile, CPP_DL_ICE, "#pragma %s %s is already registered", space,
               name);
  else
    cpp_error (pfile, CPP_DL_ICE, "#pragma %s is already registered", name);
  return NULL;
}

static void
register_pragma_internal (cpp_reader *pfile, const char *space,
                          const char *name, pragma_cb handler)
{
  struct pragma_entry *entry = register_pragma_1 (pfile, space, name, false);
  entry->is_internal = true;
  entry->u.handler = handler;
}

void
cpp_register_pragma (cpp_reader *pfile, const char *space, const char *name,
                     pragma_cb handler, bool allow_expansion)
{
  struct pragma_entry *entry;

  if (!handler)
    {
      cpp_error (pfile, CPP_DL_ICE, "registering pragma with NULL handler");
      return;
    }

  entry = register_pragma_1 (pfile, space, name, false);
  if (entry)
    {
      entry->allow_expansion = allow_expansion;
      entry->u.handler = handler;
    }
}

void
cpp_register_deferred_pragma (cpp_reader *pfile, const char *space,
                              const char *name, unsigned int ident,
                              bool allow_expansion, bool allow_name_expansion)
{
  struct pragma_entry *entry
    = register_pragma_1 (pfile, space, name, allow_name_expansion);
  if (entry)
    {
      entry->is_deferred = true;
      entry->allow_expansion = allow_expansion;
      entry->u.ident = ident;
    }
}

static void cpp_pop_definition (cpp_reader *, struct def_pragma_macro *);
static void do_pragma_once (cpp_reader *);
static void do_pragma_push_macro (cpp_reader *);
static void do_pragma_pop_macro (cpp_reader *);
static void do_pragma_poison (cpp_reader *);
static void do_pragma_system_header (cpp_reader *);
static void do_pragma_dependency (cpp_reader *);
static void do_pragma_warning (cpp_reader *);
static void do_pragma_error (cpp_reader *);

void
_cpp_init_internal_pragmas (cpp_reader *pfile)
{
  register_pragma_internal (pfile, 0, "once", do_pragma_once);
  register_pragma_internal (pfile, 0, "push_macro", do_pragma_push_macro);
  register_pragma_internal (pfile, 0, "pop_macro", do_pragma_pop_macro);

  register_pragma_internal (pfile, "QEL", "poison", do_pragma_poison);
  register_pragma_internal (pfile, "QEL", "system_header", do_pragma_system_header);
  register_pragma_internal (pfile, "QEL", "dependency", do_pragma_dependency);
  register_pragma_internal (pfile, "QEL", "warning", do_pragma_warning);
  register_pragma_internal (pfile, "QEL", "error", do_pragma_error);
}

static int
count_registered_pragmas (struct pragma_entry *pe)
{
  int ct = 0;
  for (; pe != NULL; pe = pe->next)
    {
      if (pe->is_nspace)
        ct += count_registered_pragmas (pe->u.space);
      ct++;
    }
  return ct;
}

static char **
save_registered_pragmas (struct pragma_entry *pe, char **sd)
{
  for (; pe != NULL; pe = pe->next)
    {
      if (pe->is_nspace)
        sd = save_registered_pragmas (pe->u.space, sd);
      *sd++ = (char *) xmemdup (NODE_NAME (pe->pragma), NODE_LEN (pe->pragma),
                                NODE_LEN (pe->pragma) + 1);
    }
  return sd;
}

char **
_cpp_save_pragma_names (cpp_reader *pfile)
{
  int ct = count_registered_pragmas (pfile->pragmas);
  char **result = XNEWVEC (char *, ct);
  (void) save_registered_pragmas (pfile->pragmas, result);
  return result;
}

static char **
restore_registered_pragmas (cpp_reader *pfile, struct pragma_entry *pe,
                            char **sd)
{
  for (; pe != NULL; pe = pe->next)
    {
      if (pe->is_nspace)
        sd = restore_registered_pragmas (pfile, pe->u.space, sd);
      pe->pragma = cpp_lookup (pfile, (const unsigned char *) *sd, strlen (*sd));
      free (*sd);
      sd++;
    }
  return sd;
}

void
_cpp_restore_pragma_names (cpp_reader *pfile, char **saved)
{
  (void) restore_registered_pragmas (pfile, pfile->pragmas, saved);
  free (saved);
}

static void
do_pragma (cpp_reader *pfile)
{
  const struct pragma_entry *p = NULL;
  const cpp_token *token, *pragma_token;
  location_t pragma_token_virt_loc = 0;
  cpp_token ns_token;
  unsigned int count = 1;

  pfile->state.prevent_expansion++;

  pragma_token = token = cpp_get_token_with_location (pfile, &pragma_token_virt_loc);
  ns_token = *token;
  if (token->type == CPP_NAME)
    {
      p = lookup_pragma_entry (pfile->pragmas, token->val.node.node);
      if (p && p->is_nspace)
        {
          bool allow_name_expansion = p->allow_expansion;
          if (allow_name_expansion)
            pfile->state.prevent_expansion--;

          token = cpp_get_token (pfile);
          if (token->type == CPP_NAME)
            p = lookup_pragma_entry (p->u.space, token->val.node.node);
          else
            p = NULL;
          if (allow_name_expansion)
            pfile->state.prevent_expansion++;
          count = 2;
        }
    }

  if (p)
    {
      if (p->is_deferred)
        {
          pfile->directive_result.src_loc = pragma_token_virt_loc;
          pfile->directive_result.type = CPP_PRAGMA;
          pfile->directive_result.flags = pragma_token->flags;
          pfile->directive_result.val.pragma = p->u.ident;
          pfile->state.in_deferred_pragma = true;
          pfile->state.pragma_allow_expansion = p->allow_expansion;
          if (!p->allow_expansion)
            pfile->state.prevent_expansion++;
        }
      else
        {
          pfile->state.prevent_expansion--;
          if (pfile->cb.line_change)
            (*pfile->cb.line_change) (pfile, pragma_token, false);
          if (!p->allow_expansion)
            pfile->state.prevent_expansion++;
          (*p->u.handler) (pfile);
          if (!p->allow_expansion)
            pfile->state.prevent_expansion--;
          pfile->state.prevent_expansion++;
        }
    }
  else if (pfile->cb.def_pragma)
    {
      if (count == 1 || pfile->context->prev == NULL)
        _cpp_backup_tokens (pfile, count);
      else
        {
          /* Two tokens of a macro expansion cannot be backed up: hand
             them back as a context of their own.  */
          _cpp_buff *buff = _cpp_get_buff (pfile, 2 * sizeof (cpp_token));
          cpp_token *toks = (cpp_token *) buff->base;
          toks[0] = ns_token;
          toks[0].flags |= TKF_NO_EXPAND;
          toks[1] = *token;
          toks[1].flags |= TKF_NO_EXPAND;
          _cpp_push_token_context (pfile, NULL, toks, 2);
          /* The context owns the tokens.  */
          pfile->context->buff = buff;
        }
      pfile->cb.def_pragma (pfile, pfile->directive_line);
    }

  pfile->state.prevent_expansion--;
}

static void
do_pragma_once (cpp_reader *pfile)
{
  if (pfile->line_table->depth == 1)
    cpp_error (pfile, CPP_DL_WARNING, "#pragma once in main file");

  check_eol (pfile, false);
  if (pfile->buffer->file)
    _cpp_mark_file_once_only (pfile, pfile->buffer->file);
}

/* The next token that is not padding.  */
static const cpp_token *
get_token_no_padding (cpp_reader *pfile)
{
  for (;;)
    {
      const cpp_token *result = cpp_get_token (pfile);
      if (result->type != CPP_PADDING)
        return result;
    }
}

/* Reads "(", a string literal and ")": the operand of _Pragma,
   push_macro and pop_macro.  The string token, or null.  */
static const cpp_token *
get__Pragma_string (cpp_reader *pfile)
{
  const cpp_token *string;
  const cpp_token *paren;

  paren = get_token_no_padding (pfile);
  if (paren->type == CPP_EOF)
    _cpp_backup_tokens (pfile, 1);
  if (paren->type != CPP_OPEN_PAREN)
    return NULL;

  string = get_token_no_padding (pfile);
  if (string->type == CPP_EOF)
    _cpp_backup_tokens (pfile, 1);
  if (string->type != CPP_STRING && string->type != CPP_WSTRING
      && string->type != CPP_STRING32 && string->type != CPP_STRING16
      && string->type != CPP_UTF8STRING)
    return NULL;

  paren = get_token_no_padding (pfile);
  if (paren->type == CPP_EOF)
    _cpp_backup_tokens (pfile, 1);
  if (paren->type != CPP_CLOSE_PAREN)
    return NULL;

  return string;
}

/* The contents of a string literal's spelling, without its encoding
   prefix and quotes, with the backslash before a backslash or a double
   quote removed; a raw string's contents as they stand.  A new
   allocation of *LEN bytes plus a terminating zero.  */
static char *
destringize (const cpp_string *in, size_t *len)
{
  const unsigned char *src = in->text;
  const unsigned char *limit = in->text + in->len;

  /* The encoding prefix: L, u8, u or U.  */
  if (src < limit && *src == 'L')
    src++;
  else if (src < limit && *src == 'u')
    {
      src++;
      if (src < limit && *src == '8')
        src++;
    }
  else if (src < limit && *src == 'U')
    src++;

  if (src < limit && *src == 'R')
    {
      /* R"delim( ... )delim": the text between the parentheses.  */
      src++;
      if (src < limit && *src == '"')
        src++;
      const unsigned char *open = src;
      while (open < limit && *open != '(')
        open++;
      size_t delim_len = open - src;
      /* The closing quote, the delimiter and ')' end the literal.  */
      const unsigned char *close = limit;
      if (close > open && close[-1] == '"')
        close--;
      if ((size_t) (close - open) >= delim_len + 2)
        close -= delim_len + 1;
      else
        close = open + 1;
      const unsigned char *start = open < limit ? open + 1 : limit;
      if (close < start)
        close = start;
      *len = close - start;
      char *result = XNEWVEC (char, *len + 1);
      memcpy (result, start, *len);
      result[*len] = '\0';
      return result;
    }

  /* The opening and closing quotes.  */
  if (src < limit && *src == '"')
    src++;
  if (limit > src && limit[-1] == '"')
    limit--;

  char *result = XNEWVEC (char, (limit - src) + 1);
  char *dest = result;
  for (; src < limit; src++)
    {
      if (*src == '\\' && src + 1 < limit && (src[1] == '\\' || src[1] == '"'))
        src++;
      *dest++ = *src;
    }
  *dest = '\0';
  *len = dest - result;
  return result;
}

static void
do_pragma_push_macro (cpp_reader *pfile)
{
  cpp_hashnode *node;
  size_t defnlen;
  const unsigned char *defn = NULL;
  char *macroname;
  size_t len;
  const cpp_token *txt;
  struct def_pragma_macro *c;

  txt = get__Pragma_string (pfile);
  if (!txt)
    {
      location_t src_loc = pfile->cur_token[-1].src_loc;
      cpp_error_with_line (pfile, CPP_DL_ERROR, src_loc, 0,
                           "invalid #pragma push_macro directive");
      check_eol (pfile, false);
      skip_rest_of_line (pfile);
      return;
    }
  macroname = destringize (&txt->val.str, &len);
  check_eol (pfile, false);
  skip_rest_of_line (pfile);
  c = XNEW (struct def_pragma_macro);
  memset (c, 0, sizeof (struct def_pragma_macro));
  c->name = macroname;
  c->next = pfile->pushed_macros;
  node = _cpp_lex_identifier (pfile, c->name);
  if (node->type == NT_VOID)
    c->is_undef = 1;
  else if (node->type == NT_BUILTIN_MACRO)
    c->is_builtin = 1;
  else
    {
      defn = cpp_macro_definition (pfile, node);
      defnlen = strlen ((const char *) defn);
      c->definition = XNEWVEC (unsigned char, defnlen + 2);
      c->definition[defnlen] = '\n';
      c->definition[defnlen + 1] = 0;
      c->line = node->value.macro->line;
      c->syshdr = node->value.macro->syshdr;
      c->used = node->value.macro->used;
      memcpy (c->definition, defn, defnlen);
    }

  pfile->pushed_macros = c;
}

static void
do_pragma_pop_macro (cpp_reader *pfile)
{
  char *macroname;
  size_t len;
  struct def_pragma_macro *l = NULL, *c = pfile->pushed_macros;
  const cpp_token *txt;

  txt = get__Pragma_string (pfile);
  if (!txt)
    {
      location_t src_loc = pfile->cur_token[-1].src_loc;
      cpp_error_with_line (pfile, CPP_DL_ERROR, src_loc, 0,
                           "invalid #pragma pop_macro directive");
      check_eol (pfile, false);
      skip_rest_of_line (pfile);
      return;
    }
  macroname = destringize (&txt->val.str, &len);
  check_eol (pfile, false);
  skip_rest_of_line (pfile);

  while (c != NULL)
    {
      if (!strcmp (c->name, macroname))
        {
          if (!l)
            pfile->pushed_macros = c->next;
          else
            l->next = c->next;
          cpp_pop_definition (pfile, c);
          free (c->definition);
          free (c->name);
          free (c);
          break;
        }
      l = c;
      c = c->next;
    }
  free (macroname);
}

/* Restores the definition that C saved.  */
static void
cpp_pop_definition (cpp_reader *pfile, struct def_pragma_macro *c)
{
  cpp_hashnode *node = _cpp_lex_identifier (pfile, c->name);
  if (node == NULL)
    return;

  if (pfile->cb.before_define)
    pfile->cb.before_define (pfile);

  if (node->type & NT_MACRO_MASK)
    {
      if (pfile->cb.undef)
        pfile->cb.undef (pfile, pfile->directive_line, node);
      if (pfile->opts.warn_unused_macros && node->type == NT_USER_MACRO)
        _cpp_warn_if_unused_macro (pfile, node, NULL);
      _cpp_free_definition (node);
    }

  if (c->is_undef)
    return;
  if (c->is_builtin)
    {
      _cpp_restore_special_builtin (pfile, c);
      return;
    }

  {
    size_t namelen;
    const unsigned char *dn;
    cpp_hashnode *h = NULL;
    cpp_buffer *nbuf;

    namelen = ustrcspn (c->definition, "( \n");
    h = cpp_lookup (pfile, c->definition, namelen);
    dn = c->definition + namelen;

    /* The text ends with the newline that push_macro added; a kept
       block comment inside it may hold newlines of its own.  */
    size_t len = ustrlen (dn);
    if (len && dn[len - 1] == '\n')
      len--;
    nbuf = cpp_push_buffer (pfile, dn, len, true);
    _cpp_clean_line (pfile);
    nbuf->sysp = 1;
    /* Comments are kept in the definition as #define keeps them.  */
    unsigned char saved_comments = pfile->state.save_comments;
    pfile->state.save_comments = !pfile->opts.discard_comments_in_macro_exp;
    bool ok = _cpp_create_definition (pfile, h);
    pfile->state.save_comments = saved_comments;
    _cpp_pop_buffer (pfile);
    if (!ok || h->type != NT_USER_MACRO || !h->value.macro)
      {
        /* A saved definition always parses again; should it not, the
           broken invariant is reported and the name stays undefined.  */
        cpp_error (pfile, CPP_DL_ICE,
                   "#pragma pop_macro cannot restore the definition of \"%s\"",
                   c->name);
        return;
      }
    h->value.macro->line = c->line;
    h->value.macro->syshdr = c->syshdr;
    h->value.macro->used = c->used;
  }
}

static void
do_pragma_poison (cpp_reader *pfile)
{
  const cpp_token *tok;
  cpp_hashnode *hp;

  pfile->state.poisoned_ok = 1;
  for (;;)
    {
      tok = _cpp_lex_token (pfile);
      if (tok->type == CPP_EOF)
        break;
      if (tok->type != CPP_NAME)
        {
          cpp_error (pfile, CPP_DL_ERROR, "invalid #pragma QEL poison directive");
          break;
        }

      hp = tok->val.node.node;
      if (hp->flags & HNF_POISONED)
        continue;

      if (hp->type & NT_MACRO_MASK)
        cpp_error (pfile, CPP_DL_WARNING, "poisoning existing macro \"%s\"",
                   NODE_NAME (hp));
      _cpp_free_definition (hp);
      hp->flags |= HNF_POISONED | HNF_DIAGNOSE;
    }
  pfile->state.poisoned_ok = 0;
}

static void
do_pragma_system_header (cpp_reader *pfile)
{
  if (pfile->line_table->depth == 1)
    cpp_error (pfile, CPP_DL_WARNING,
               "#pragma system_header ignored outside include file");
  else
    {
      check_eol (pfile, false);
      skip_rest_of_line (pfile);
      cpp_make_system_header (pfile, 1, 0);
    }
}

static void
do_pragma_dependency (cpp_reader *pfile)
{
  const char *fname;
  int angle_brackets, ordering;
  location_t location;

  fname = parse_include (pfile, &angle_brackets, NULL, &location);
  if (!fname)
    return;

  ordering = _cpp_compare_file_date (pfile, fname, angle_brackets);
  if (ordering < 0)
    cpp_error (pfile, CPP_DL_WARNING, "cannot find source file %s", fname);
  else if (ordering > 0)
    {
      cpp_error (pfile, CPP_DL_WARNING, "current file is older than %s", fname);
      const cpp_token *next = cpp_get_token (pfile);
      if (next->type != CPP_EOF)
        {
          location_t first = next->src_loc;
          _cpp_backup_tokens (pfile, 1);
          pfile->state.prevent_expansion++;
          unsigned char *rest = cpp_output_line_to_string (pfile, NULL);
          pfile->state.prevent_expansion--;
          cpp_error_with_line (pfile, CPP_DL_WARNING, first, 0, "%s", rest);
          free (rest);
        }
    }

  free ((void *) fname);
}

/* #pragma QEL warning "text" and #pragma QEL error "text".  */
static void
do_pragma_warning_or_error (cpp_reader *pfile, bool error)
{
  const cpp_token *tok = _cpp_lex_token (pfile);
  cpp_string str;
  if (tok->type != CPP_STRING
      || !cpp_interpret_string_notranslate (pfile, &tok->val.str, 1, &str,
                                            CPP_STRING)
      || str.len == 0)
    {
      cpp_error (pfile, CPP_DL_ERROR, "invalid \"#pragma QEL %s\" directive",
                 error ? "error" : "warning");
      return;
    }
  cpp_error (pfile, error ? CPP_DL_ERROR : CPP_DL_WARNING, "%s", str.text);
  free ((void *) str.text);
}

static void
do_pragma_warning (cpp_reader *pfile)
{
  do_pragma_warning_or_error (pfile, false);
}

static void
do_pragma_error (cpp_reader *pfile)
{
  do_pragma_warning_or_error (pfile, true);
}

/* Runs the pragma in IN, the string of a _Pragma, and pushes what it
   yields for the reader to read next.  */
static void
destringize_and_run (cpp_reader *pfile, const cpp_string *in,
                     location_t expansion_loc)
{
  size_t len;
  char *text = destringize (in, &len);
  text = XRESIZEVEC (char, text, len + 2);
  text[len] = '\n';
  text[len + 1] = '\0';

  /* The pragma is lexed from a buffer of its own, with a fresh base
     context so that nothing of the expansion under way is read; the
     token position is put back afterwards.  Tokens that a peek read
     ahead wait from cur_token on: the pragma's tokens go into the slots
     after them, which are kept until the pragma is done, and the
     pragma reads none of them.  */
  cpp_token *saved_cur_token = pfile->cur_token;
  tokenrun *saved_cur_run = pfile->cur_run;
  unsigned int saved_lookaheads = pfile->lookaheads;
  for (unsigned int i = 0; i < saved_lookaheads; i++)
    {
      if (pfile->cur_token == pfile->cur_run->limit)
        {
          pfile->cur_run = _cpp_next_tokenrun (pfile->cur_run);
          pfile->cur_token = pfile->cur_run->base;
        }
      pfile->cur_token++;
    }
  if (pfile->cur_token == pfile->cur_run->limit)
    {
      pfile->cur_run = _cpp_next_tokenrun (pfile->cur_run);
      pfile->cur_token = pfile->cur_run->base;
    }
  /* The token that the client's line numbering goes on from when the
     pragma runs at once: the first token of the current line where the
     runs start again with each line, as they do when nothing keeps
     tokens; otherwise the pragma's own first token, lexed into the slot
     reached here (its location is on the _Pragma's line).  Once the
     pragma has run, cur_token is no guide: with tokens kept it points
     at a slot that no token of this line was lexed into.  */
  const cpp_token *line_token
    = pfile->keep_tokens ? pfile->cur_token : pfile->base_run.base;
  pfile->lookaheads = 0;
  pfile->keep_tokens++;
  cpp_context *saved_context = pfile->context;
  cpp_context *temporary_base = XCNEW (cpp_context);
  pfile->context = temporary_base;

  cpp_push_buffer (pfile, (const unsigned char *) text, len, true);
  /* Line numbers and file names come from the file below.  */
  if (pfile->buffer->prev)
    pfile->buffer->file = pfile->buffer->prev->file;

  start_directive (pfile);
  _cpp_clean_line (pfile);
  const struct directive *saved_directive = pfile->directive;
  pfile->directive = &dtable[T_PRAGMA];
  do_pragma (pfile);
  end_directive (pfile, 1);
  pfile->directive = saved_directive;

  /* What is pushed is read through pointers that may outlive the
     context: a pre-expanded macro argument keeps them until the
     argument's expansion is copied, and collect_args keeps pointers to a
     deferred pragma's tokens until the invocation is complete.  The
     tokens must therefore not live in a pool buffer that the context
     hands back when it pops.  */
  const cpp_token *toks;
  unsigned int count = 1;
  if (pfile->directive_result.type == CPP_PRAGMA)
    {
      /* A deferred pragma: its tokens are read now, while its buffer is
         still there, up to and including the end of the pragma.  They
         all carry the location of the _Pragma and are never expanded
         again.  They are kept in the reader's aligned pool, which lives
         as long as the reader.  */
      unsigned int room = 50;
      cpp_token *collected = XNEWVEC (cpp_token, room);
      collected[0] = pfile->directive_result;
      do
        {
          if (count == room)
            {
              room = room * 3 / 2;
              collected = XRESIZEVEC (cpp_token, collected, room);
            }
          collected[count] = *cpp_get_token (pfile);
          collected[count].src_loc = expansion_loc;
          collected[count++].flags |= TKF_NO_EXPAND;
        }
      while (collected[count - 1].type != CPP_PRAGMA_EOL);
      cpp_token *kept
        = (cpp_token *) _cpp_aligned_alloc (pfile, count * sizeof (cpp_token));
      memcpy (kept, collected, count * sizeof (cpp_token));
      free (collected);
      toks = kept;
    }
  else
    {
      /* The pragma ran at once: the reader's own padding token, which
         lives as long as the reader, stands for it, and the client's line
         numbering goes on from here.  */
      toks = &pfile->avoid_paste;
      if (pfile->cb.line_change)
        pfile->cb.line_change (pfile, line_token, false);
    }

  pfile->buffer->file = NULL;
  _cpp_pop_buffer (pfile);

  /* Also the records of the contexts that macros expanded in a deferred
     pragma pushed on the temporary base.  */
  _cpp_drop_temporary_base (pfile, temporary_base);
  pfile->context = saved_context;
  pfile->cur_token = saved_cur_token;
  pfile->cur_run = saved_cur_run;
  pfile->lookaheads = saved_lookaheads;
  pfile->keep_tokens--;

  _cpp_push_token_context (pfile, NULL, toks, count);
  free (text);
}

int
_cpp_do__Pragma (cpp_reader *pfile, location_t expansion_loc)
{
  /* The string token must stay valid when the closing parenthesis is on
     a later line.  */
  ++pfile->keep_tokens;
  const cpp_token *string = get__Pragma_string (pfile);
  --pfile->keep_tokens;
  pfile->directive_result.type = CPP_PADDING;

  if (string)
    {
      destringize_and_run (pfile, &string->val.str, expansion_loc);
      return 1;
    }
  cpp_error (pfile, CPP_DL_ERROR, "_Pragma takes a parenthesized string literal");
  return 0;
}

char *
_cpp_bracket_include (cpp_reader *pfile)
{
  return glue_header_name (pfile);
}
