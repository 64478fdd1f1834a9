/* The preprocessor library's own records and operations, shared by its
   modules: the reader, its buffers, files and directories, the lexer's
   pools and token runs, character-set converters, macro contexts, the
   directive and pragma tables, the #if stack and the dependency
   collector.  Nothing here is for clients.  */

#ifndef DROM_INTERNAL_H
#define DROM_INTERNAL_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <iconv.h>

#include "dromlib.h"
#include "diagnostic-core.h"
#include "hashtab.h"
#include "libquarn.h"
#include "obstack.h"
#include "safe-ctype.h"

/* A broken invariant of the library: the internal-error path.  */
#define drom_assert(EXPR)						\
  ((void) ((EXPR) ? 0 : (fancy_abort (__FILE__, __LINE__, __func__), 0)))
#define drom_unreachable() (fancy_abort (__FILE__, __LINE__, __func__))

/* ---- Character-set conversion ---- */

/* A growing output buffer of a converter.  */
struct _cpp_strbuf
{
  unsigned char *text;
  size_t asize;
  size_t len;
};

struct cset_converter;

/* A conversion function: appends the conversion of the FROM bytes to TO;
   false with errno set on failure.  */
typedef bool (*convert_f) (iconv_t, const unsigned char *from, size_t flen,
			   struct _cpp_strbuf *to);

/* One converter: the function, the descriptor (a real iconv descriptor,
   the byte-order selector of a built-in converter, or all ones when
   unused) and the width in bits of one execution character.  */
struct cset_converter
{
  convert_f func;
  iconv_t cd;
  int width;
};

/* Appends the conversion of LEN bytes at FROM through CONVERTER to TO.  */
#define APPLY_CONVERSION(CONVERTER, FROM, FLEN, TO) \
  ((CONVERTER).func ((CONVERTER).cd, (FROM), (FLEN), (TO)))

/* All ones over the low WIDTH bits (at most the width of size_t).  */
inline size_t
width_to_mask (size_t width)
{
  width = width < 32 ? width : 32;
  if (width >= sizeof (size_t) * 8)
    return ~(size_t) 0;
  return ((size_t) 1 << width) - 1;
}

/* One row of the built-in conversion table.  */
struct cpp_conversion
{
  const char *pair;
  convert_f func;
  iconv_t fake_cd;
};

/* State carried through the characters of one identifier or number for
   the normalisation checks.  */
struct normalize_state
{
  /* The last character of combining class 0.  */
  cppchar_t previous;
  /* The combining class of the last character.  */
  unsigned char prev_class;
  /* The worst form seen so far.  */
  enum cpp_normalize_level level;
};
#define INITIAL_NORMALIZE_STATE { 0, 0, normalized_KC }
#define NORMALIZE_STATE_RESULT(st) ((st)->level)
/* Record a character that is always in every normalised form.  */
#define NORMALIZE_STATE_UPDATE_IDNUM(st, c) \
  ((st)->previous = (c), (st)->prev_class = 0)

/* ---- Pools and token runs ---- */

/* Memory that the library hands back to its own pools is normally kept
   for reuse, so that the address sanitizer cannot see a use after the
   release.  In builds with the address sanitizer the pools check such
   uses instead (DROM_POOL_CHECK): a released pool buffer's data is
   really freed, and gets fresh memory when the buffer is taken again,
   and records released to the reader's buffer obstack are poisoned until
   they are taken again.  */
#if defined(__SANITIZE_ADDRESS__)
#define DROM_POOL_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DROM_POOL_CHECK 1
#endif
#endif

#ifdef DROM_POOL_CHECK
#include <sanitizer/asan_interface.h>
#define DROM_POISON(ADDR, SIZE) ASAN_POISON_MEMORY_REGION ((ADDR), (SIZE))
#define DROM_UNPOISON(ADDR, SIZE) ASAN_UNPOISON_MEMORY_REGION ((ADDR), (SIZE))
#else
#define DROM_POISON(ADDR, SIZE) ((void) (ADDR), (void) (SIZE))
#define DROM_UNPOISON(ADDR, SIZE) ((void) (ADDR), (void) (SIZE))
#endif

/* One pool buffer; the record sits in the same allocation right after
   the data, and LIMIT points at it.  (With DROM_POOL_CHECK the record is
   an allocation of its own, so that the data can be freed while the
   record waits on the free list; SIZE then keeps the data's size.)  */
struct _cpp_buff
{
  struct _cpp_buff *next;
  unsigned char *base;
  unsigned char *cur;
  unsigned char *limit;
#ifdef DROM_POOL_CHECK
  size_t size;
#endif
};

#define BUFF_ROOM(BUFF) (size_t) ((BUFF)->limit - (BUFF)->cur)
#define BUFF_FRONT(BUFF) ((BUFF)->cur)
#define BUFF_LIMIT(BUFF) ((BUFF)->limit)

/* One run of token slots.  */
struct tokenrun
{
  struct tokenrun *next;
  struct tokenrun *prev;
  cpp_token *base;
  cpp_token *limit;
};

/* Slots of every token run.  */
#define TOKENRUN_SIZE 250

/* Token flags of the library's own, above those of a client.  A '#'
   that began a directive line which a peek (cpp_peek_token) has already
   run: it stays among the tokens read ahead, where the lexer passes over
   it, except while a function-like macro's '(' is looked for, where it
   ends the search as that line's '#' would.  */
#define TKF_DIRECTIVE_RUN	(1 << 11)
/* A CPP_PRAGMA or CPP_PRAGMA_EOL token of a deferred pragma that a peek
   read ahead: reading it again enters or leaves the pragma as lexing it
   did, with TKF_PRAGMA_UNEXPANDED when the pragma keeps its operands
   unexpanded.  */
#define TKF_PEEKED_PRAGMA	(1 << 12)
#define TKF_PRAGMA_UNEXPANDED	(1 << 13)

/* ---- Macro contexts ---- */

/* What a macro context's token array holds.  */
enum context_tokens_kind
{
  TOKENS_KIND_INDIRECT = 0,	/* Token pointers.  */
  TOKENS_KIND_DIRECT,		/* Tokens.  */
  TOKENS_KIND_EXTENDED		/* Token pointers and virtual locations.  */
};

/* A pointer into a context's tokens: a token array or a pointer array.  */
union utoken
{
  const cpp_token *token;
  const cpp_token **ptoken;
};

/* The extra data of an extended context.  */
struct macro_context
{
  cpp_hashnode *macro_node;
  location_t *virt_locs;
  location_t *cur_virt_loc;
};

/* One level of the token-source stack; base_context is the lexer.  */
struct cpp_context
{
  struct cpp_context *next, *prev;

  union
  {
    struct
    {
      union utoken first;
      union utoken last;
    } iso;

    struct
    {
      const unsigned char *cur;
      const unsigned char *rlimit;
    } trad;
  } u;

  /* A pool buffer freed when the context is popped, or null.  */
  struct _cpp_buff *buff;

  union
  {
    struct macro_context *mc;
    cpp_hashnode *macro;
  } c;

  enum context_tokens_kind tokens_kind;

  /* The record that c.mc points to in an extended context: contexts are
     kept for reuse once popped, so each carries its own record instead of
     allocating one per expansion.  */
  struct macro_context mc_store;
};

#define FIRST(c) ((c)->u.iso.first)
#define LAST(c) ((c)->u.iso.last)

/* One collected macro argument.  */
struct macro_arg
{
  const cpp_token **first;
  const cpp_token **expanded;
  const cpp_token *stringified;
  unsigned int count;
  unsigned int expanded_count;
  location_t *virt_locs;
  location_t *expanded_virt_locs;
};

enum macro_arg_token_kind
{
  MACRO_ARG_TOKEN_NORMAL = 0,
  MACRO_ARG_TOKEN_STRINGIFIED,
  MACRO_ARG_TOKEN_EXPANDED
};

/* Walks one of an argument's token lists.  */
struct macro_arg_token_iter
{
  bool track_macro_exp_p;
  enum macro_arg_token_kind kind;
  const cpp_token **token_ptr;
  const location_t *location_ptr;
};

/* Saved state of a parameter node while a definition is parsed.  */
struct macro_arg_saved_data
{
  cpp_hashnode *canonical_node;
  union _cpp_hashnode_value value;
  enum node_type type;
};

/* ---- Traditional mode ---- */

/* One part of a traditional function-like macro's replacement text.  */
struct block
{
  unsigned int text_len;
  unsigned short arg_index;
  unsigned char text[1];
};

#define BLOCK_HEADER_LEN offsetof (struct block, text)
#define BLOCK_LEN(TEXT_LEN) ((BLOCK_HEADER_LEN + (TEXT_LEN) + 7) & ~(size_t) 7)

/* A function-like macro invocation being collected in traditional
   mode.  */
struct fun_macro
{
  struct _cpp_buff *buff;
  size_t *args;
  cpp_hashnode *node;
  size_t offset;
  location_t line;
  unsigned int paramc;
  unsigned int argc;
};

/* Scanner state of traditional mode.  */
enum ls
{
  ls_none = 0,
  ls_fun_open,
  ls_fun_close,
  ls_defined,
  ls_defined_close,
  ls_hash,
  ls_predicate,
  ls_answer,
  ls_has_include,
  ls_has_include_close
};

/* ---- Directives ---- */

/* Directive table indices.  */
enum
{
  T_DEFINE = 0,
  T_INCLUDE,
  T_ENDIF,
  T_IFDEF,
  T_IF,
  T_ELSE,
  T_IFNDEF,
  T_UNDEF,
  T_LINE,
  T_ELIF,
  T_ERROR,
  T_PRAGMA,
  T_WARNING,
  T_INCLUDE_NEXT,
  T_IDENT,
  T_IMPORT,
  T_ASSERT,
  T_UNASSERT,
  T_SCCS,
  N_DIRECTIVES
};

/* Directive origins.  */
#define DORIGIN_KR 0
#define DORIGIN_C89 1
#define DORIGIN_EXTENSION 2

/* Directive flags.  */
#define DIRF_RUN_SKIPPING 0x01
#define DIRF_OPENS_COND 0x02
#define DIRF_HEADER 0x04
#define DIRF_PREPROCESSED 0x08
#define DIRF_EXPANDS 0x10
#define DIRF_DEPRECATED 0x20

typedef void (*directive_handler) (cpp_reader *);

/* One row of the directive table.  */
struct directive
{
  directive_handler handler;
  const unsigned char *name;
  unsigned short length;
  unsigned char origin;
  unsigned char flags;
};

/* One open conditional of a buffer.  */
struct if_stack
{
  struct if_stack *next;
  location_t line;
  const cpp_hashnode *mi_cmacro;
  bool skip_elses;
  bool was_skipping;
  int type;
};

/* Kinds of include request.  */
enum include_type
{
  IT_INCLUDE = 0,
  IT_INCLUDE_NEXT,
  IT_IMPORT,
  IT_CMDLINE,
  IT_DEFAULT
};

/* ---- Pragmas ---- */

/* One entry of the pragma registry.  */
struct pragma_entry
{
  struct pragma_entry *next;
  const cpp_hashnode *pragma;
  bool is_nspace;
  bool is_internal;
  bool is_deferred;
  bool allow_expansion;
  union
  {
    pragma_cb handler;
    struct pragma_entry *space;
    unsigned int ident;
  } u;
};

/* One macro saved by #pragma push_macro.  */
struct def_pragma_macro
{
  struct def_pragma_macro *next;
  char *name;
  unsigned char *definition;
  location_t line;
  unsigned int syshdr : 1;
  unsigned int used : 1;
  unsigned int is_undef : 1;
  unsigned int is_builtin : 1;
};

/* ---- #if evaluation ---- */

/* The evaluator's own operator kinds, after CPP_LESS_EQ.  */
#define OP_UNARY_PLUS ((enum cpp_ttype) (CPP_LAST_CPP_OP + 1))
#define OP_UNARY_MINUS ((enum cpp_ttype) (CPP_LAST_CPP_OP + 2))

/* One element of the evaluator's stack.  */
struct op
{
  const cpp_token *token;
  cpp_num value;
  location_t loc;
  enum cpp_ttype op;
};

/* ---- Line notes, buffers, files and directories ---- */

/* A change made to a logical line while it was cleaned.  */
struct _cpp_line_note
{
  const unsigned char *pos;
  /* '\\', ' ', a trigraph's third character, '\n' (end) or 0 (done).  */
  unsigned int type;
};

/* One entry of the reader's buffer stack.  */
struct cpp_buffer
{
  const unsigned char *cur;
  const unsigned char *line_base;
  const unsigned char *next_line;

  const unsigned char *buf;
  const unsigned char *rlimit;
  const unsigned char *to_free;
  /* Length of the mapping TO_FREE lies in, or 0 when it came from malloc.  */
  size_t to_free_map_len;

  struct _cpp_line_note *notes;
  unsigned int cur_note;
  unsigned int notes_used;
  unsigned int notes_cap;

  struct cpp_buffer *prev;

  /* The file of this text; null for a buffer made from a string.  */
  struct _cpp_file *file;

  /* Cached text of __TIMESTAMP__.  */
  const unsigned char *timestamp;

  /* Open conditionals of this buffer.  */
  struct if_stack *if_stack;

  bool need_line;
  unsigned int warned_cplusplus_comments : 1;
  unsigned int from_stage3 : 1;
  unsigned int return_at_eof : 1;

  /* 0 ordinary, 1 system header, 2 system header wrapped as C.  */
  unsigned char sysp;

  /* The directory of the buffer's file, for quote includes.  */
  struct cpp_dir dir;

  /* The converter of the buffer's input character set.  */
  struct cset_converter input_cset_desc;
};

/* One file known to the reader.  */
struct _cpp_file
{
  const char *name;
  const char *path;
  const char *pchname;
  const char *dir_name;
  struct _cpp_file *next_file;
  const unsigned char *buffer;
  const unsigned char *buffer_start;
  /* Length of the mapping BUFFER_START lies in, or 0 for a malloc block.  */
  size_t buffer_map_len;
  const cpp_hashnode *cmacro;
  cpp_dir *dir;
  struct stat st;
  int fd;
  int err_no;
  unsigned short stack_count;
  bool once_only;
  bool dont_read;
  bool main_file;
  bool buffer_valid;
  bool implicit_preinclude;
};

/* One entry of the file and directory caches.  */
struct cpp_file_hash_entry
{
  struct cpp_file_hash_entry *next;
  /* Where the search began; null for a directory cache entry.  */
  cpp_dir *start_dir;
  location_t location;
  union
  {
    struct _cpp_file *file;
    cpp_dir *dir;
  } u;
};

/* A block of cache entries.  */
struct file_hash_entry_pool
{
  unsigned int file_hash_entries_used;
  struct file_hash_entry_pool *next;
  struct cpp_file_hash_entry pool[127];
};

/* ---- Dependencies ---- */

/* The dependency collector (record and operations) is public.  */
#include "mkdeps.h"

/* ---- The reader ---- */

/* Lexer and directive state.  */
struct lexer_state
{
  /* A directive line is being read: its end reads as end of file.  */
  unsigned char in_directive;
  /* The directive takes a header name and wants padding tokens.  */
  unsigned char directive_wants_padding;
  /* Inside a skipped conditional block.  */
  unsigned char skipping;
  /* A '<' starts a header name.  */
  unsigned char angled_headers;
  /* An #if expression is being read.  */
  unsigned char in_expression;
  /* Comments become tokens.  */
  unsigned char save_comments;
  /* __VA_ARGS__ may appear.  */
  unsigned char va_args_ok;
  /* Poisoned identifiers draw no error.  */
  unsigned char poisoned_ok;
  /* Macros are not expanded while non-zero.  */
  unsigned char prevent_expansion;
  /* 1 looking for a macro's '(', 2 collecting its arguments.  */
  unsigned char parsing_args;
  /* A __has_include__ operand is being read.  */
  unsigned char in__has_include__;
  /* prevent_expansion is raised only because output is discarded.  */
  unsigned char discarding_output;
  /* Operands that are not evaluated.  */
  unsigned int skip_eval;
  /* A deferred pragma is being read.  */
  unsigned char in_deferred_pragma;
  /* Macros in the deferred pragma are expanded.  */
  unsigned char pragma_allow_expansion;
};

/* Nodes looked up once at start.  */
struct spec_nodes
{
  cpp_hashnode *n_defined;
  cpp_hashnode *n_true;
  cpp_hashnode *n_false;
  cpp_hashnode *n__VA_ARGS__;
  cpp_hashnode *n__VA_OPT__;
  cpp_hashnode *n__has_include__;
  cpp_hashnode *n__has_include_next__;
};

/* All state of one preprocessing run.  */
struct cpp_reader
{
  /* Top of the buffer stack.  */
  struct cpp_buffer *buffer;
  /* Buffer whose text traditional mode has replaced for a directive.  */
  struct cpp_buffer *overlaid_buffer;

  struct lexer_state state;

  /* The client's line table.  */
  line_maps *line_table;

  /* Location of the directive being processed.  */
  location_t directive_line;

  /* Pools: aligned, unaligned and the free list.  */
  struct _cpp_buff *a_buff;
  struct _cpp_buff *u_buff;
  struct _cpp_buff *free_buffs;

  /* The lexer's context and the current token source.  */
  struct cpp_context base_context;
  struct cpp_context *context;

  /* Directive being processed, or null.  */
  const struct directive *directive;

  /* A token that a directive hands to the client.  */
  cpp_token directive_result;

  /* The outermost macro expansion under way.  */
  location_t invocation_location;
  cpp_hashnode *top_most_macro_node;
  bool about_to_expand_macro_p;

  /* Include chains and the pseudo-directory of names opened as given.  */
  struct cpp_dir *quote_include;
  struct cpp_dir *bracket_include;
  struct cpp_dir no_search_path;

  /* Every file record, and the main file's.  */
  struct _cpp_file *all_files;
  struct _cpp_file *main_file;

  /* File and directory caches.  */
  struct htab *file_hash;
  struct htab *dir_hash;
  struct file_hash_entry_pool *file_hash_entries;
  struct htab *nonexistent_file_hash;
  struct obstack nonexistent_file_ob;
  /* Open directories that headers are opened relative to (files.cc).  */
  struct dir_descriptors *dir_fds;

  bool quote_ignores_source_dir;
  bool seen_once_only;

  /* Multiple-include optimisation.  */
  const cpp_hashnode *mi_cmacro;
  const cpp_hashnode *mi_ind_cmacro;
  bool mi_valid;

  /* Token storage.  */
  cpp_token *cur_token;
  struct tokenrun base_run, *cur_run;
  unsigned int lookaheads;
  unsigned int keep_tokens;

  /* Text of a macro definition handed to the client.  */
  unsigned char *macro_buffer;
  unsigned int macro_buffer_len;

  /* Converters into the execution character sets.  */
  struct cset_converter narrow_cset_desc;
  struct cset_converter utf8_cset_desc;
  struct cset_converter char16_cset_desc;
  struct cset_converter char32_cset_desc;
  struct cset_converter wide_cset_desc;

  /* Cached texts of __DATE__ and __TIME__.  */
  const unsigned char *date;
  const unsigned char *time;

  /* Time from get_source_date_epoch; -2 until asked.  */
  time_t source_date_epoch;

  /* The padding token that keeps tokens apart, and the end-of-file
     token.  */
  cpp_token avoid_paste;
  cpp_token eof;

  /* Dependency collector, made on demand.  */
  struct deps *deps;

  /* Identifier nodes when the reader made its own table.  */
  struct obstack hash_ob;

  /* cpp_buffer and if_stack records.  */
  struct obstack buffer_ob;

  /* The pragma registry.  */
  struct pragma_entry *pragmas;

  /* The client's call-backs.  */
  struct cpp_callbacks cb;

  /* The identifier table.  */
  struct ht *hash_table;

  /* Operator stack of the #if evaluator and its end.  */
  struct op *op_stack, *op_limit;

  struct cpp_options opts;

  struct spec_nodes spec_nodes;

  /* The reader created hash_table and destroys it.  */
  bool our_hashtable;

  /* Output buffer of traditional mode.  */
  struct
  {
    unsigned char *base;
    unsigned char *limit;
    unsigned char *cur;
    location_t first_line;
  } out;

  /* The overlaid buffer's cursors.  */
  const unsigned char *saved_cur, *saved_rlimit, *saved_line_base;

  /* Next value of __COUNTER__.  */
  unsigned int counter;

  /* Saved comments.  */
  cpp_comment_table comments;

  /* Stack of #pragma push_macro.  */
  struct def_pragma_macro *pushed_macros;

  /* When non-zero, the location of every lexed token.  */
  location_t forced_token_location;
};

/* ---- Tables of init ---- */

/* One row of the dialect table: the 15 flags copied into the options.  */
struct lang_flags
{
  unsigned char c99;
  unsigned char cplusplus;
  unsigned char extended_numbers;
  unsigned char extended_identifiers;
  unsigned char c11_identifiers;
  unsigned char std;
  unsigned char digraphs;
  unsigned char uliterals;
  unsigned char rliterals;
  unsigned char user_literals;
  unsigned char binary_constants;
  unsigned char digit_separators;
  unsigned char trigraphs;
  unsigned char utf8_char_literals;
  unsigned char va_opt;
};

extern const struct lang_flags lang_defaults[];

/* One special built-in macro.  */
struct builtin_macro
{
  const unsigned char *name;
  unsigned short len;
  unsigned short value;
  bool always_warn_if_redefined;
};

extern const struct builtin_macro builtin_array[];
extern const size_t builtin_array_size;

/* One C++ named operator.  */
struct builtin_operator
{
  const unsigned char *name;
  unsigned short len;
  unsigned short value;
};

extern const struct builtin_operator operator_array[];
extern const size_t operator_array_size;

/* ---- Convenience macros ---- */

#define CPP_OPTION(PFILE, OPTION) ((PFILE)->opts.OPTION)
#define CPP_BUFFER(PFILE) ((PFILE)->buffer)
#define CPP_BUF_COLUMN(BUF, CUR) ((CUR) - (BUF)->line_base)
#define CPP_BUF_COL(BUF) CPP_BUF_COLUMN (BUF, (BUF)->cur)
#define CPP_PEDANTIC(PF) CPP_OPTION (PF, cpp_pedantic)
#define CPP_WTRADITIONAL(PF) CPP_OPTION (PF, cpp_warn_traditional)
#define CPP_IN_SYSTEM_HEADER(PFILE) (cpp_in_system_header (PFILE))

inline int
cpp_in_system_header (cpp_reader *pfile)
{
  return pfile->buffer ? pfile->buffer->sysp : 0;
}

inline int
cpp_in_primary_file (cpp_reader *pfile)
{
  return pfile->line_table->depth == 1;
}

/* Whether an extended character may appear in an identifier.  */
#define is_idchar(x) (ISIDNUM (x) || ((x) == '$'))
#define is_numchar(x) ISIDNUM (x)
#define is_idstart(x) (ISIDST (x) || ((x) == '$'))
#define is_numstart(x) ISDIGIT (x)
#define is_hspace(x) ISBLANK (x)
#define is_vspace(x) IS_VSPACE (x)
#define is_nvspace(x) IS_NVSPACE (x)
#define is_space(x) IS_SPACE_OR_NUL (x)

/* The trigraph replacements, filled once per process.  */
extern unsigned char _cpp_trigraph_map[256];

/* The directive names in table order, null-terminated.  */
extern const char *const directive_names[];

/* ---- Locations (the library's calls into the line maps) ---- */

/* Adds an ordinary map; null when the main file is left.  */
extern const line_map_ordinary *_cpp_linemap_add (cpp_reader *,
						  enum lc_reason,
						  unsigned int sysp,
						  const char *to_file,
						  linenum_type to_line);
/* Starts LINE of the current map; the location of its column 0.  */
extern location_t _cpp_linemap_line_start (cpp_reader *, linenum_type,
					   unsigned int max_column_hint);
/* The location of COLUMN on the current line.  */
extern location_t _cpp_linemap_position_for_column (cpp_reader *,
						    unsigned int column);
/* START carrying the range up to FINISH.  */
extern location_t _cpp_location_with_range (cpp_reader *, location_t start,
					    location_t finish);
/* The line number of the current line.  */
extern linenum_type _cpp_current_line (cpp_reader *);
/* Where a literal token at SRC_LOC starts, resolved to its spelling, and
   the step of one column there (*OFFSET_PER_COLUMN).  */
extern location_t _cpp_string_location_start (line_maps *, location_t src_loc,
					      int *offset_per_column);

/* ---- init ---- */

extern void _cpp_restore_special_builtin (cpp_reader *,
					  struct def_pragma_macro *);

/* ---- identifiers ---- */

extern void _cpp_init_hashtable (cpp_reader *, cpp_hash_table *);
extern void _cpp_destroy_hashtable (cpp_reader *);

/* ---- errors ---- */

extern bool cpp_diagnostic_at (cpp_reader *, enum cpp_diagnostic_level,
			       enum cpp_warning_reason, rich_location *,
			       const char *, va_list *)
  __attribute__ ((format (printf, 5, 0)));
extern bool cpp_diagnostic_with_line (cpp_reader *, enum cpp_diagnostic_level,
				      enum cpp_warning_reason, location_t,
				      unsigned int, const char *, va_list *)
  __attribute__ ((format (printf, 6, 0)));

/* ---- lex: pools and token runs ---- */

extern struct _cpp_buff *_cpp_get_buff (cpp_reader *, size_t);
extern void _cpp_release_buff (cpp_reader *, struct _cpp_buff *);
extern void _cpp_extend_buff (cpp_reader *, struct _cpp_buff **, size_t);
extern struct _cpp_buff *_cpp_append_extend_buff (cpp_reader *,
						  struct _cpp_buff *, size_t);
extern void _cpp_free_buff (struct _cpp_buff *);
extern unsigned char *_cpp_aligned_alloc (cpp_reader *, size_t);
extern unsigned char *_cpp_unaligned_alloc (cpp_reader *, size_t);
extern void *_cpp_commit_buff (cpp_reader *, size_t);
extern void _cpp_init_tokenrun (struct tokenrun *, unsigned int);
extern struct tokenrun *_cpp_next_tokenrun (struct tokenrun *);

/* ---- lex: line cleaning and comments ---- */

extern void _cpp_init_lexer (void);
extern void _cpp_clean_line (cpp_reader *);
extern bool _cpp_get_fresh_line (cpp_reader *);
extern void _cpp_process_line_notes (cpp_reader *, int in_comment);
extern bool _cpp_skip_block_comment (cpp_reader *);
extern void _cpp_add_line_note (cpp_buffer *, const unsigned char *,
				unsigned int);

/* ---- lex: tokens ---- */

extern const cpp_token *_cpp_lex_token (cpp_reader *);
extern const cpp_token *_cpp_lex_token_from (cpp_reader *,
					     const cpp_token *);
extern cpp_token *_cpp_lex_direct (cpp_reader *);
extern cpp_token *_cpp_temp_token (cpp_reader *);
extern cpp_hashnode *_cpp_lex_identifier (cpp_reader *, const char *);
extern int _cpp_remaining_tokens_num_in_context (cpp_context *);
extern bool _cpp_equiv_tokens (const cpp_token *, const cpp_token *);
extern unsigned char *_cpp_spell_ident_ucns (unsigned char *,
					     cpp_hashnode *);
extern int _cpp_utf8_to_ucn (unsigned char *, const unsigned char *);
extern const struct token_spelling token_spellings[N_TTYPES];
extern const unsigned char *const digraph_spellings[];

/* ---- charset ---- */

extern struct cset_converter _cpp_init_iconv_desc (cpp_reader *,
						   const char *to,
						   const char *from);
extern void _cpp_destroy_iconv (cpp_reader *);
extern void _cpp_init_default_converters (cpp_reader *);
extern const char *_cpp_default_encoding (void);
extern unsigned char *_cpp_convert_input (cpp_reader *, const char *,
					  unsigned char *, size_t, size_t,
					  const unsigned char **, off_t *,
					  size_t * = nullptr);
extern struct cset_converter _cpp_converter_for_type (cpp_reader *,
						      enum cpp_ttype);
extern bool _cpp_valid_ucn (cpp_reader *, const unsigned char **,
			    const unsigned char *, int,
			    struct normalize_state *, cppchar_t *,
			    source_range *char_range,
			    cpp_string_location_reader *loc_reader);
extern cpp_hashnode *_cpp_interpret_identifier (cpp_reader *,
						const unsigned char *, size_t);
extern bool _cpp_interpret_string_1 (cpp_reader *, const cpp_string *,
				     size_t, cpp_string *, enum cpp_ttype,
				     cpp_string_location_reader *,
				     cpp_substring_ranges *);
extern int _cpp_ucn_valid_in_identifier (cpp_reader *, cppchar_t,
					 struct normalize_state *);

/* ---- directives ---- */

extern int _cpp_handle_directive (cpp_reader *, bool indented);
extern void _cpp_init_directives (cpp_reader *);
extern void _cpp_init_internal_pragmas (cpp_reader *);
extern void _cpp_do_file_change (cpp_reader *, enum lc_reason, const char *,
				 linenum_type, unsigned int);
extern void _cpp_pop_buffer (cpp_reader *);
extern void _cpp_define_builtin (cpp_reader *, const char *);
extern char **_cpp_save_pragma_names (cpp_reader *);
extern void _cpp_restore_pragma_names (cpp_reader *, char **);
extern int _cpp_do__Pragma (cpp_reader *, location_t);
extern int _cpp_test_assertion (cpp_reader *, unsigned int *);
extern char *_cpp_bracket_include (cpp_reader *);

/* ---- files ---- */

extern void _cpp_init_files (cpp_reader *);
extern void _cpp_cleanup_files (cpp_reader *);
extern struct _cpp_file *_cpp_find_file (cpp_reader *, const char *,
					 cpp_dir *start_dir, bool fake,
					 int angle_brackets,
					 bool implicit_preinclude,
					 location_t);
extern bool _cpp_find_failed (struct _cpp_file *);
extern bool _cpp_stack_file (cpp_reader *, struct _cpp_file *, bool import,
			     location_t);
extern bool _cpp_stack_include (cpp_reader *, const char *, int,
				enum include_type, location_t);
extern void _cpp_mark_file_once_only (cpp_reader *, struct _cpp_file *);
extern void _cpp_fake_include (cpp_reader *, const char *);
extern int _cpp_compare_file_date (cpp_reader *, const char *, int);
extern bool _cpp_has_header (cpp_reader *, const char *, int,
			     enum include_type);
extern void _cpp_pop_file_buffer (cpp_reader *, struct _cpp_file *,
				  const unsigned char *, size_t);
extern void _cpp_release_file_buffer (const unsigned char *, size_t);
extern void _cpp_report_missing_guards (cpp_reader *);
extern bool _cpp_save_file_entries (cpp_reader *, FILE *);
extern bool _cpp_read_file_entries (cpp_reader *, FILE *);
extern const char *_cpp_get_file_name (struct _cpp_file *);
extern struct stat *_cpp_get_file_stat (struct _cpp_file *);

/* ---- expr ---- */

extern bool _cpp_parse_expr (cpp_reader *, bool);
extern struct op *_cpp_expand_op_stack (cpp_reader *);

/* ---- macro definition ---- */

extern bool _cpp_create_definition (cpp_reader *, cpp_hashnode *);
extern cpp_macro *_cpp_new_macro (cpp_reader *, enum cpp_macro_kind, void *);
extern bool _cpp_save_parameter (cpp_reader *, unsigned, cpp_hashnode *,
				 cpp_hashnode *);
extern void _cpp_unsave_parameters (cpp_reader *, unsigned);
extern void _cpp_free_definition (cpp_hashnode *);
extern int _cpp_warn_if_unused_macro (cpp_reader *, cpp_hashnode *, void *);

/* ---- macro expansion ---- */

extern void _cpp_push_token_context (cpp_reader *, cpp_hashnode *,
				     const cpp_token *, unsigned int);
extern void _cpp_push_text_context (cpp_reader *, cpp_hashnode *,
				    const unsigned char *, size_t);
extern void _cpp_pop_context (cpp_reader *);
extern void _cpp_drop_temporary_base (cpp_reader *, cpp_context *);
extern void _cpp_backup_tokens (cpp_reader *, unsigned int);
extern void _cpp_backup_tokens_direct (cpp_reader *, unsigned int);
extern bool _cpp_arguments_ok (cpp_reader *, cpp_macro *,
			       const cpp_hashnode *, unsigned int);
extern const unsigned char *_cpp_builtin_macro_text (cpp_reader *,
						     cpp_hashnode *,
						     location_t);
extern void _cpp_notify_macro_use (cpp_reader *, cpp_hashnode *);

/* ---- traditional ---- */

extern bool _cpp_read_logical_line_trad (cpp_reader *);
extern bool _cpp_scan_out_logical_line (cpp_reader *, cpp_macro *, bool);
extern cpp_macro *_cpp_create_trad_definition (cpp_reader *);
extern bool _cpp_expansions_different_trad (const cpp_macro *,
					    const cpp_macro *);
extern size_t _cpp_replacement_text_len (const cpp_macro *);
extern unsigned char *_cpp_copy_replacement_text (const cpp_macro *,
						  unsigned char *);
extern void _cpp_overlay_buffer (cpp_reader *, const unsigned char *,
				 size_t);
extern void _cpp_remove_overlay (cpp_reader *);

/* ---- Small helpers ---- */

/* The current logical line's location, for tokens made by directives.  */
inline bool
_cpp_in_main_source_file (cpp_reader *pfile)
{
  return pfile->buffer && pfile->buffer->file
	 && pfile->buffer->file == pfile->main_file;
}

/* Whether identifier spellings A and B, of the given lengths, match.  */
inline bool
ustrneq (const unsigned char *a, const unsigned char *b, size_t n)
{
  return __builtin_memcmp (a, b, n) == 0;
}

#define ustrcmp(s1, s2) strcmp ((const char *) (s1), (const char *) (s2))
#define ustrncmp(s1, s2, n) strncmp ((const char *) (s1), (const char *) (s2), (n))
#define ustrcspn(s1, s2) strcspn ((const char *) (s1), (const char *) (s2))
#define ustrlen(s1) strlen ((const char *) (s1))
#define uxstrdup(s1) ((unsigned char *) xstrdup ((const char *) (s1)))
#define ustrchr(s1, c) ((const unsigned char *) strchr ((const char *) (s1), (c)))

#endif /* DROM_INTERNAL_H */
