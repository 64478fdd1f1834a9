/* The reader's life cycle: creation with the dialect's defaults, settling
   of the options, the built-in macros, the main file, finish and
   destruction.  */

#include <string.h>

#include "internal.h"

/* The dialect table, one row per c_lang value.  Columns: c99 cplusplus
   extended_numbers extended_identifiers c11_identifiers std digraphs
   uliterals rliterals user_literals binary_constants digit_separators
   trigraphs utf8_char_literals va_opt.  */
const struct lang_flags lang_defaults[] = {
  /* YOTC89   */ { 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 },
  /* YOTC99   */ { 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 },
  /* YOTC11   */ { 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 },
  /* YOTC17   */ { 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 },
  /* YOTC2X   */ { 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 1 },
  /* STDC89   */ { 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0 },
  /* STDC94   */ { 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0 },
  /* STDC99   */ { 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0 },
  /* STDC11   */ { 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0 },
  /* STDC17   */ { 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0 },
  /* STDC2X   */ { 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 1, 0, 0 },
  /* YOTCXX   */ { 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1 },
  /* CXX98    */ { 0, 1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0 },
  /* YOTCXX11 */ { 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1 },
  /* CXX11    */ { 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0 },
  /* YOTCXX14 */ { 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 0, 1 },
  /* CXX14    */ { 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0 },
  /* YOTCXX17 */ { 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1 },
  /* CXX17    */ { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0 },
  /* YOTCXX2A */ { 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 0, 1, 1 },
  /* CXX2A    */ { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1 },
  /* ASM      */ { 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }
};

// The length comes from sizeof less the terminating NUL, so n must be a string literal, not a
// pointer: "__TIME__" occupies 9 bytes and gets length 8. The last argument becomes
// always_warn_if_redefined.
#define B(n, t, f) { (const unsigned char *) n, sizeof n - 1, t, f }
/* The special built-in macros.  The order matters: traditional mode
   takes the first 10 rows, and __STDC__ is taken only when it depends on
   the header.  */
const struct builtin_macro builtin_array[] = {
  B ("__TIMESTAMP__", BT_TIMESTAMP, false),
  B ("__TIME__", BT_TIME, false),
  B ("__DATE__", BT_DATE, false),
  B ("__FILE__", BT_FILE, false),
  B ("__BASE_FILE__", BT_BASE_FILE, false),
  B ("__LINE__", BT_SPECLINE, true),
  B ("__INCLUDE_LEVEL__", BT_INCLUDE_LEVEL, true),
  B ("__COUNTER__", BT_COUNTER, true),
  B ("__has_attribute", BT_HAS_ATTRIBUTE, true),
  B ("__has_cpp_attribute", BT_HAS_ATTRIBUTE, true),
  B ("_Pragma", BT_PRAGMA, true),
  B ("__STDC__", BT_STDC, true),
};
#undef B
// Taken from the array itself, now 12. cpp_init_special_builtins subtracts from this count to
// leave out rows at the end, so a new row that all modes need belongs before "_Pragma".
const size_t builtin_array_size
  = sizeof builtin_array / sizeof builtin_array[0];

#define OP(n, t) { (const unsigned char *) n, sizeof n - 1, t }
/* The C++ named operators.  */
const struct builtin_operator operator_array[] = {
  OP ("and", CPP_AND_AND),
  OP ("and_eq", CPP_AND_EQ),
  OP ("bitand", CPP_AND),
  OP ("bitor", CPP_OR),
  OP ("compl", CPP_COMPL),
  OP ("not", CPP_NOT),
  OP ("not_eq", CPP_NOT_EQ),
  OP ("or", CPP_OR_OR),
  OP ("or_eq", CPP_OR_EQ),
  OP ("xor", CPP_XOR),
  OP ("xor_eq", CPP_XOR_EQ),
};
#undef OP
const size_t operator_array_size
  = sizeof operator_array / sizeof operator_array[0];

// Indexed by the third character of a trigraph and yielding its replacement. Only nine entries are
// filled in; the other 247 keep the zero of static storage, which marks characters that end no
// trigraph.
unsigned char _cpp_trigraph_map[256];

/* Process-wide tables, made before the first reader.  */
static void
init_library (void)
{
  static bool initialized;

  // The tables are shared by all readers in the process, so only the first cpp_create_reader call
  // fills them.
  if (initialized)
    return;
  initialized = true;

  _cpp_init_lexer ();

  _cpp_trigraph_map[(unsigned char) '='] = '#';
  _cpp_trigraph_map[(unsigned char) ')'] = ']';
  _cpp_trigraph_map[(unsigned char) '!'] = '|';
  _cpp_trigraph_map[(unsigned char) '('] = '[';
  _cpp_trigraph_map[(unsigned char) '\''] = '^';
  _cpp_trigraph_map[(unsigned char) '>'] = '}';
  _cpp_trigraph_map[(unsigned char) '/'] = '\\';
  _cpp_trigraph_map[(unsigned char) '<'] = '{';
  _cpp_trigraph_map[(unsigned char) '-'] = '~';
}

// Overwrites the language and all fifteen options that come from the dialect table, and leaves the
// others alone. A client that wants to adjust one of these options must do so after this call, or
// its choice is lost.
void
cpp_set_lang (cpp_reader *pfile, enum c_lang lang)
{
  // The enum value is the row index and isn't range-checked, so the rows of lang_defaults must
  // stay in the numeric order of c_lang.
  const struct lang_flags *l = &lang_defaults[(int) lang];

  CPP_OPTION (pfile, lang) = lang;

  CPP_OPTION (pfile, c99) = l->c99;
  CPP_OPTION (pfile, cplusplus) = l->cplusplus;
  CPP_OPTION (pfile, extended_numbers) = l->extended_numbers;
  CPP_OPTION (pfile, extended_identifiers) = l->extended_identifiers;
  CPP_OPTION (pfile, c11_identifiers) = l->c11_identifiers;
  CPP_OPTION (pfile, std) = l->std;
  CPP_OPTION (pfile, digraphs) = l->digraphs;
  CPP_OPTION (pfile, uliterals) = l->uliterals;
  CPP_OPTION (pfile, rliterals) = l->rliterals;
  CPP_OPTION (pfile, user_literals) = l->user_literals;
  CPP_OPTION (pfile, binary_constants) = l->binary_constants;
  CPP_OPTION (pfile, digit_separators) = l->digit_separators;
  CPP_OPTION (pfile, trigraphs) = l->trigraphs;
  CPP_OPTION (pfile, utf8_char_literals) = l->utf8_char_literals;
  CPP_OPTION (pfile, va_opt) = l->va_opt;
}

// Pass a NULL table to have the reader create its own and free it in cpp_destroy; a table passed
// in remains the caller's. The line table is only pointed to, and cpp_destroy doesn't free it.
cpp_reader *
cpp_create_reader (enum c_lang lang, cpp_hash_table *table,
		   line_maps *line_table)
{
  cpp_reader *pfile;

  init_library ();

  // Zeroed memory matters here: deps, macro_buffer, comments.entries and other members not set
  // below must start as null, because later code tests them to see whether they exist. xcalloc
  // doesn't return on failure, hence no check.
  pfile = (cpp_reader *) xcalloc (1, sizeof (cpp_reader));
  memset (&pfile->base_context, 0, sizeof (pfile->base_context));

  cpp_set_lang (pfile, lang);
  CPP_OPTION (pfile, tabstop) = 8;
  CPP_OPTION (pfile, cpp_warn_c90_c99_compat) = -1;
  CPP_OPTION (pfile, cpp_warn_deprecated) = 1;
  CPP_OPTION (pfile, precision) = 64;
  CPP_OPTION (pfile, char_precision) = 8;
  CPP_OPTION (pfile, int_precision) = 32;
  CPP_OPTION (pfile, wchar_precision) = 32;
  // The value 2 means undecided. cpp_post_options replaces it with the opposite of the trigraphs
  // option, while a 0 or 1 set by the client before then is kept.
  CPP_OPTION (pfile, warn_trigraphs) = 2;
  CPP_OPTION (pfile, warn_multichar) = 1;
  CPP_OPTION (pfile, track_macro_expansion) = 2;
  CPP_OPTION (pfile, operator_names) = 1;
  CPP_OPTION (pfile, discard_comments) = 1;
  CPP_OPTION (pfile, discard_comments_in_macro_exp) = 1;
  CPP_OPTION (pfile, warn_variadic_macros) = 1;
  CPP_OPTION (pfile, warn_builtin_macro_redefined) = 1;
  CPP_OPTION (pfile, warn_literal_suffix) = 1;
  CPP_OPTION (pfile, ext_numeric_literals) = 1;
  CPP_OPTION (pfile, warn_endif_labels) = 1;
  CPP_OPTION (pfile, dollars_in_ident) = 1;
  CPP_OPTION (pfile, warn_dollars) = 1;
  CPP_OPTION (pfile, canonical_system_headers) = true;
  CPP_OPTION (pfile, bytes_big_endian) = true;
  CPP_OPTION (pfile, unsigned_wchar) = true;
  CPP_OPTION (pfile, warn_normalize) = normalized_C;
  CPP_OPTION (pfile, narrow_charset) = _cpp_default_encoding ();
  CPP_OPTION (pfile, input_charset) = _cpp_default_encoding ();
  CPP_OPTION (pfile, wide_charset) = NULL;

  /* The fixed tokens.  */
  pfile->avoid_paste.type = CPP_PADDING;
  pfile->avoid_paste.val.source = NULL;
  pfile->avoid_paste.src_loc = 0;
  pfile->eof.type = CPP_EOF;
  pfile->eof.flags = 0;
  pfile->eof.src_loc = 0;

  pfile->line_table = line_table;
  // Directory under which cpp_read_main_file looks up the main file. The name is a string literal
  // behind a cast, so it must not be written to or freed.
  pfile->no_search_path.name = (char *) "";
  pfile->state.save_comments = !CPP_OPTION (pfile, discard_comments);

  /* Converters that cpp_init_iconv would make from these defaults, so a
     client that never calls it still converts wide literals.  */
  _cpp_init_default_converters (pfile);

  // The first token run is embedded in the reader, and only its token array is allocated
  // separately. cpp_destroy depends on this distinction when it walks the runs.
  _cpp_init_tokenrun (&pfile->base_run, TOKENRUN_SIZE);
  pfile->cur_run = &pfile->base_run;
  pfile->cur_token = pfile->base_run.base;
  pfile->context = &pfile->base_context;
  pfile->base_context.c.macro = 0;
  pfile->base_context.prev = pfile->base_context.next = 0;

  pfile->a_buff = _cpp_get_buff (pfile, 0);
  pfile->u_buff = _cpp_get_buff (pfile, 0);
  pfile->pushed_macros = 0;
  pfile->forced_token_location = 0;
  pfile->source_date_epoch = (time_t) -2;

  _cpp_expand_op_stack (pfile);
  obstack_start (&pfile->buffer_ob, xmalloc, free);
  _cpp_init_files (pfile);

  _cpp_init_hashtable (pfile, table);

  return pfile;
}

// Swaps the pointer only. The former line table is not freed, and the new one must outlive its use
// by the reader.
void
cpp_set_line_map (cpp_reader *pfile, line_maps *line_table)
{
  pfile->line_table = line_table;
}

// Releases the reader and what it owns. Output that depends on its state, such as the dependencies
// written by cpp_finish, has to be produced earlier, and pointers from cpp_get_options,
// cpp_get_callbacks and cpp_get_deps are dead afterwards.
void
cpp_destroy (cpp_reader *pfile)
{
  cpp_context *context, *contextn;
  struct def_pragma_macro *pmacro;
  tokenrun *run, *runn;

  free (pfile->op_stack);

  // Buffers are popped first, while the obstack, the file tables and the identifier table still
  // exist.
  while (CPP_BUFFER (pfile) != NULL)
    _cpp_pop_buffer (pfile);

  free (pfile->out.base);

  if (pfile->macro_buffer)
    {
      free (pfile->macro_buffer);
      pfile->macro_buffer = NULL;
      pfile->macro_buffer_len = 0;
    }

  if (pfile->deps)
    deps_free (pfile->deps);
  // A null object tells the obstack to release all its chunks, so nothing can be allocated from it
  // again without a new obstack_start.
  _obstack_free (&pfile->buffer_ob, 0);

  // Does nothing to a table that the caller supplied, since our_hashtable is then unset.
  _cpp_destroy_hashtable (pfile);
  _cpp_cleanup_files (pfile);
  _cpp_destroy_iconv (pfile);

  _cpp_free_buff (pfile->a_buff);
  _cpp_free_buff (pfile->u_buff);
  _cpp_free_buff (pfile->free_buffs);

  // The link is read before its run is freed. The first run lies inside the reader, so only its
  // token array is freed here and the struct goes with pfile.
  for (run = &pfile->base_run; run; run = runn)
    {
      runn = run->next;
      free (run->base);
      if (run != &pfile->base_run)
	free (run);
    }

  // Starts at the second context because base_context is part of the reader and must not be passed
  // to free.
  for (context = pfile->base_context.next; context; context = contextn)
    {
      contextn = context->next;
      free (context);
    }

  if (pfile->comments.entries)
    {
      for (int i = 0; i < pfile->comments.count; i++)
	free (pfile->comments.entries[i].comment);
      free (pfile->comments.entries);
    }

  // Macros still on the push list at this point were never popped. Each entry owns its name and
  // definition strings as well as itself.
  pmacro = pfile->pushed_macros;
  while (pmacro)
    {
      struct def_pragma_macro *next = pmacro->next;
      free (pmacro->name);
      free (pmacro->definition);
      free (pmacro);
      pmacro = next;
    }

  free (pfile);
}

// Finds the spelling by a linear search, for example "xor" for CPP_XOR. The result is a static
// string that the caller must not free, or NULL if the type has no named form.
const char *
cpp_named_operator2name (enum cpp_ttype type)
{
  for (size_t i = 0; i < operator_array_size; i++)
    if (operator_array[i].value == type)
      return (const char *) operator_array[i].name;
  return NULL;
}

/* Marks the C++ named operators with FLAGS.  */
static void
mark_named_operators (cpp_reader *pfile, int flags)
{
  for (size_t i = 0; i < operator_array_size; i++)
    {
      const struct builtin_operator *b = &operator_array[i];
      // The lookup inserts a missing name, so there is a node to mark even if the input never
      // mentions the operator.
      cpp_hashnode *hp = cpp_lookup (pfile, b->name, b->len);
      // Added with |= so that flags already on the node survive.
      hp->flags |= flags;
      hp->is_directive = 0;
      // directive_index holds the operator's token type here, not a directive number: "compl"
      // stores CPP_COMPL. Clearing is_directive just before is what keeps the two meanings apart.
      hp->directive_index = b->value;
    }
}

void
cpp_init_special_builtins (cpp_reader *pfile)
{
  // From 12 rows, traditional mode keeps 10, without _Pragma and __STDC__. Otherwise 11 are kept
  // when __STDC__ is a plain constant, which cpp_init_builtins then defines as 1, and all 12 when
  // its value depends on the header. The condition here and the one there must stay in step.
  size_t n = builtin_array_size;

  if (CPP_OPTION (pfile, traditional))
    n -= 2;
  else if (!CPP_OPTION (pfile, stdc_0_in_system_headers)
	   || CPP_OPTION (pfile, std))
    n--;

  for (size_t i = 0; i < n; i++)
    {
      const struct builtin_macro *b = &builtin_array[i];
      // The attribute tests need the client's has_attribute callback, so callbacks must be
      // installed before this runs; without one, or in assembler, both names stay ordinary
      // identifiers.
      if (b->value == BT_HAS_ATTRIBUTE
	  && (CPP_OPTION (pfile, lang) == CLK_ASM
	      || pfile->cb.has_attribute == NULL))
	continue;
      cpp_hashnode *hp = cpp_lookup (pfile, b->name, b->len);
      hp->type = NT_BUILTIN_MACRO;
      if (b->always_warn_if_redefined)
	hp->flags |= HNF_WARN_REDEF;
      hp->value.builtin = (enum cpp_builtin_type) b->value;
    }
}

// Turns the named identifier back into a special built-in, setting the same fields as
// cpp_init_special_builtins. A name that is not in the table is left untouched.
void
_cpp_restore_special_builtin (cpp_reader *pfile, struct def_pragma_macro *c)
{
  size_t len = strlen (c->name);

  for (size_t i = 0; i < builtin_array_size; i++)
    {
      const struct builtin_macro *b = &builtin_array[i];
      // Comparing lengths first keeps memcmp within both strings. Length alone can't decide:
      // __TIME__, __DATE__, __FILE__ and __LINE__ all have 8 characters.
      if (b->len == len && memcmp (c->name, b->name, len) == 0)
	{
	  cpp_hashnode *hp = cpp_lookup (pfile, b->name, b->len);
	  hp->type = NT_BUILTIN_MACRO;
	  if (b->always_warn_if_redefined)
	    hp->flags |= HNF_WARN_REDEF;
	  hp->value.builtin = (enum cpp_builtin_type) b->value;
	  return;
	}
    }
}

// Reads the language options and callbacks as they are now, so the client must have settled them
// before calling.
void
cpp_init_builtins (cpp_reader *pfile, int hosted)
{
  cpp_init_special_builtins (pfile);

  if (!CPP_OPTION (pfile, traditional)
      && (!CPP_OPTION (pfile, stdc_0_in_system_headers)
	  || CPP_OPTION (pfile, std)))
    _cpp_define_builtin (pfile, "__STDC__ 1");

  enum c_lang lang = CPP_OPTION (pfile, lang);
  // Later C dialects also have c99 set, so the exact language tests precede the general c99 one;
  // otherwise STDC11 would report 199901L. The C89 dialects match no branch and get no
  // __STDC_VERSION__. In C++, the final else serves YOTCXX and CXX98.
  if (CPP_OPTION (pfile, cplusplus))
    {
      if (lang == CLK_YOTCXX2A || lang == CLK_CXX2A)
	_cpp_define_builtin (pfile, "__cplusplus 201709L");
      else if (lang == CLK_YOTCXX17 || lang == CLK_CXX17)
	_cpp_define_builtin (pfile, "__cplusplus 201703L");
      else if (lang == CLK_YOTCXX14 || lang == CLK_CXX14)
	_cpp_define_builtin (pfile, "__cplusplus 201402L");
      else if (lang == CLK_YOTCXX11 || lang == CLK_CXX11)
	_cpp_define_builtin (pfile, "__cplusplus 201103L");
      else
	_cpp_define_builtin (pfile, "__cplusplus 199711L");
    }
  else if (lang == CLK_ASM)
    _cpp_define_builtin (pfile, "__ASSEMBLER__ 1");
  else if (lang == CLK_STDC94)
    _cpp_define_builtin (pfile, "__STDC_VERSION__ 199409L");
  else if (lang == CLK_YOTC2X || lang == CLK_STDC2X)
    _cpp_define_builtin (pfile, "__STDC_VERSION__ 202000L");
  else if (lang == CLK_YOTC17 || lang == CLK_STDC17)
    _cpp_define_builtin (pfile, "__STDC_VERSION__ 201710L");
  else if (lang == CLK_YOTC11 || lang == CLK_STDC11)
    _cpp_define_builtin (pfile, "__STDC_VERSION__ 201112L");
  else if (CPP_OPTION (pfile, c99))
    _cpp_define_builtin (pfile, "__STDC_VERSION__ 199901L");

  // The dialect table already has uliterals off for YOTCXX and CXX98, so the language test counts
  // only if the client switched the option on itself.
  if (CPP_OPTION (pfile, uliterals)
      && !(CPP_OPTION (pfile, cplusplus)
	   && (lang == CLK_YOTCXX || lang == CLK_CXX98)))
    {
      _cpp_define_builtin (pfile, "__STDC_UTF_16__ 1");
      _cpp_define_builtin (pfile, "__STDC_UTF_32__ 1");
    }

  if (hosted)
    _cpp_define_builtin (pfile, "__STDC_HOSTED__ 1");
  else
    _cpp_define_builtin (pfile, "__STDC_HOSTED__ 0");

  if (CPP_OPTION (pfile, objc))
    _cpp_define_builtin (pfile, "__OBJC__ 1");
}

// Settles options that depend on each other. Call it once the client has finished changing them
// and before cpp_read_main_file, which already lexes tokens when the input is preprocessed.
void
cpp_post_options (cpp_reader *pfile)
{
  int flags;

  if (CPP_OPTION (pfile, cplusplus))
    CPP_OPTION (pfile, cpp_warn_traditional) = 0;

  /* Whether comments become tokens follows the option as the client left
     it (otherwise a change after creation would only count after the
     first directive).  */
  pfile->state.save_comments = !CPP_OPTION (pfile, discard_comments);

  if (CPP_OPTION (pfile, preprocessed))
    {
      // Macros in preprocessed input have already been expanded and must not be expanded twice.
      // With directives_only the expansion is still to come, so it stays enabled.
      if (!CPP_OPTION (pfile, directives_only))
	pfile->state.prevent_expansion = 1;
      CPP_OPTION (pfile, traditional) = 0;
    }

  // With STDC89, trigraphs is 1 and the warning becomes 0; with YOTC99, trigraphs is 0 and it
  // becomes 1.
  if (CPP_OPTION (pfile, warn_trigraphs) == 2)
    CPP_OPTION (pfile, warn_trigraphs) = !CPP_OPTION (pfile, trigraphs);

  // Placed after the two steps above on purpose: preprocessed input has just cleared traditional
  // and so skips this, and the 0 set here overrides the warning value derived before.
  if (CPP_OPTION (pfile, traditional))
    {
      CPP_OPTION (pfile, trigraphs) = 0;
      CPP_OPTION (pfile, warn_trigraphs) = 0;
    }

  // In C with only warn_cxx_operator_names set, the names are flagged for diagnosis but not as
  // operators. If neither condition holds, the nodes are not touched and "and" remains a normal
  // identifier.
  flags = 0;
  if (CPP_OPTION (pfile, cplusplus) && CPP_OPTION (pfile, operator_names))
    flags |= HNF_NAMED_OP;
  if (CPP_OPTION (pfile, warn_cxx_operator_names))
    flags |= HNF_DIAGNOSE | HNF_WARN_CXX_OP;
  if (flags != 0)
    mark_named_operators (pfile, flags);
}

/* Reads the original directory from a second linemarker of preprocessed
   input: # NUMBER "DIR//".

   The '#' starts a fresh line; the number and the string must stand on
   that same line, so they are read as inside a directive: the lexer then
   stops at the line's end (a CPP_EOF without flags) instead of reading
   on into the next line, which would recycle the token store under the
   tokens that are about to be backed up, or pop the main file's buffer
   at its end.  That end-of-line token is not backed up with the others:
   it is stepped over so that the slot is lexed again, and the line's end
   is seen afresh by whoever reads the line next.  */
static void
read_original_directory (cpp_reader *pfile)
{
  const cpp_token *hash, *token;

  hash = _cpp_lex_direct (pfile);
  if (hash->type != CPP_HASH)
    {
      _cpp_backup_tokens (pfile, 1);
      return;
    }

  // Counts the tokens to give back if this turns out not to be a directory line. The '#' is the
  // first; the token last read is not included until the end.
  unsigned int read = 1;
  bool was_in_directive = pfile->state.in_directive;
  pfile->state.in_directive = 1;
  token = _cpp_lex_direct (pfile);
  if (token->type == CPP_NUMBER)
    {
      read++;
      token = _cpp_lex_direct (pfile);
    }
  pfile->state.in_directive = was_in_directive;

  // The string's length and text include its quotes. Five is the least that leaves one character
  // of directory before the two slashes, as in "x//".
  if (read == 2 && token->type == CPP_STRING
      && token->val.str.len >= 5
      && token->val.str.text[token->val.str.len - 2] == '/'
      && token->val.str.text[token->val.str.len - 3] == '/')
    {
      if (pfile->cb.dir_change)
	{
	  // Drops two quotes and two slashes: for "/tmp//" the length is 8, so 4 characters are copied
	  // from offset 1, giving /tmp. The copy is freed right after the callback, which must
	  // duplicate the name to keep it.
	  size_t len = token->val.str.len - 4;
	  char *debugdir = (char *) xmalloc (len + 1);
	  memcpy (debugdir, (const char *) token->val.str.text + 1, len);
	  debugdir[len] = '\0';
	  pfile->cb.dir_change (pfile, debugdir);
	  free (debugdir);
	}
      // The line counts as consumed even when no dir_change callback is installed.
      return;
    }

  /* Not a directory line: give back what was read.  */
  if (token->type == CPP_EOF)
    pfile->cur_token--;
  else
    read++;
  // For # 1 foo, three tokens go back. For # 1 alone, the end-of-line token has been stepped over
  // and two go back.
  _cpp_backup_tokens (pfile, read);
}

// Opens and stacks the main file, and returns NULL if it can't be found. For preprocessed input
// the result may be the original file's name taken from the linemarker, not fname.
const char *
cpp_read_main_file (cpp_reader *pfile, const char *fname)
{
  // The target is added before the file is looked up, so the dependencies have it even if the
  // lookup fails.
  if (CPP_OPTION (pfile, deps.style) != DEPS_NONE)
    {
      if (!pfile->deps)
	pfile->deps = deps_init ();
      deps_add_default_target (pfile->deps, fname);
    }

  pfile->main_file = _cpp_find_file (pfile, fname, &pfile->no_search_path,
				     /*fake=*/false, /*angle=*/0,
				     /*preinclude=*/false, 0);
  if (_cpp_find_failed (pfile->main_file))
    return NULL;

  _cpp_stack_file (pfile, pfile->main_file, false, 0);

  if (!CPP_OPTION (pfile, preprocessed))
    return fname;

  /* Preprocessed input: the first line may be a linemarker naming the
     original file, and the second the original directory.  */
  const cpp_token *token = _cpp_lex_direct (pfile);
  if (token->type == CPP_HASH)
    {
      // As inside a directive, the look-ahead past '#' stops at the end of the line. The token is
      // then given back, because _cpp_handle_directive reads the line itself.
      pfile->state.in_directive = 1;
      const cpp_token *token1 = _cpp_lex_direct (pfile);
      _cpp_backup_tokens (pfile, 1);
      pfile->state.in_directive = 0;

      if (token1->type == CPP_NUMBER
	  && _cpp_handle_directive (pfile, token->flags & TKF_WHITE_BEFORE))
	{
	  read_original_directory (pfile);
	  goto done;
	}
    }
  // Reached when the first token is not '#' or its line was not handled as a directive; that token
  // is returned to the stream. The goto skips this, since a handled directive has used up its '#'.
  _cpp_backup_tokens (pfile, 1);

done:
  const line_map_ordinary *map = NULL;
  // The newest ordinary map reflects a linemarker just processed. Testing used first avoids
  // indexing entry -1 of an empty table.
  if (pfile->line_table && pfile->line_table->info_ordinary.used)
    map = &pfile->line_table->info_ordinary
	     .maps[pfile->line_table->info_ordinary.used - 1];
  return map ? LINEMAP_FILE (map) : fname;
}

// Ends preprocessing but leaves the reader allocated; cpp_destroy comes after it. The caller keeps
// ownership of deps_stream, and passing NULL suppresses the dependency output.
void
cpp_finish (cpp_reader *pfile, FILE *deps_stream)
{
  if (CPP_OPTION (pfile, warn_unused_macros))
    cpp_forall_identifiers (pfile, _cpp_warn_if_unused_macro, NULL);

  while (pfile->buffer)
    _cpp_pop_buffer (pfile);

  if (CPP_OPTION (pfile, deps.style) != DEPS_NONE && deps_stream)
    {
      // Dependencies may have been requested without anything having created the object yet.
      if (!pfile->deps)
	pfile->deps = deps_init ();
      deps_write (pfile->deps, deps_stream, 72);
      if (CPP_OPTION (pfile, deps.phony_targets))
	deps_phony_targets (pfile->deps, deps_stream);
    }

  if (CPP_OPTION (pfile, print_include_names))
    _cpp_report_missing_guards (pfile);
}

// Gives direct access to the reader's own options, so changes apply at once. Those that
// cpp_post_options derives from others are not recalculated until it runs.
cpp_options *
cpp_get_options (cpp_reader *pfile)
{
  return &pfile->opts;
}

cpp_callbacks *
cpp_get_callbacks (cpp_reader *pfile)
{
  return &pfile->cb;
}

// Copies the whole struct, so the caller's may be discarded, but callbacks set earlier and absent
// from the new one are lost. To change a single callback, go through cpp_get_callbacks.
void
cpp_set_callbacks (cpp_reader *pfile, cpp_callbacks *cb)
{
  pfile->cb = *cb;
}

// Creates the object on first request. It belongs to the reader and is freed by cpp_destroy, so
// callers must not free it.
struct deps *
cpp_get_deps (cpp_reader *pfile)
{
  if (!pfile->deps)
    pfile->deps = deps_init ();
  return pfile->deps;
}
