/* The C and C++ preprocessor library: the public interface.

   A client (a compiler front end, or a test driver) creates a reader,
   sets its options and call-backs, hands it the include chains, settles
   the options, defines the built-in macros, opens the main file and then
   reads tokens until end of file.  Every diagnostic of the library goes
   through the client's `diagnostic' call-back.  Operations whose names
   begin with _cpp_ are internal to the library (see internal.h).  */

#ifndef DROM_DROMLIB_H
#define DROM_DROMLIB_H

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <sys/types.h>
#include <time.h>

#include "line-map.h"
#include "symtab.h"

struct cpp_reader;
struct cpp_buffer;
struct _cpp_file;
struct cpp_dir;
struct cpp_macro;
struct cpp_callbacks;
struct cpp_options;
struct deps;

typedef struct cpp_reader cpp_reader;
typedef struct cpp_buffer cpp_buffer;
typedef struct cpp_options cpp_options;
typedef struct cpp_token cpp_token;
typedef struct cpp_string cpp_string;
typedef struct cpp_hashnode cpp_hashnode;
typedef struct cpp_macro cpp_macro;
typedef struct cpp_callbacks cpp_callbacks;
typedef struct cpp_dir cpp_dir;

/* ---- Token kinds ---- */

/* The 84 kinds of preprocessing token, in value order.  The operators
   come first; CPP_EOF sits among them at 22.  */
enum cpp_ttype
{
  CPP_EQ = 0,		/* = */
  CPP_NOT,		/* ! */
  CPP_GREATER,		/* > */
  CPP_LESS,		/* < */
  CPP_PLUS,		/* + */
  CPP_MINUS,		/* - */
  CPP_MULT,		/* * */
  CPP_DIV,		/* / */
  CPP_MOD,		/* % */
  CPP_AND,		/* & */
  CPP_OR,		/* | */
  CPP_XOR,		/* ^ */
  CPP_RSHIFT,		/* >> */
  CPP_LSHIFT,		/* << */
  CPP_COMPL,		/* ~ */
  CPP_AND_AND,		/* && */
  CPP_OR_OR,		/* || */
  CPP_QUERY,		/* ? */
  CPP_COLON,		/* : */
  CPP_COMMA,		/* , */
  CPP_OPEN_PAREN,	/* ( */
  CPP_CLOSE_PAREN,	/* ) */
  CPP_EOF,		/* end of file or of a directive */
  CPP_EQ_EQ,		/* == */
  CPP_NOT_EQ,		/* != */
  CPP_GREATER_EQ,	/* >= */
  CPP_LESS_EQ,		/* <= */
  CPP_PLUS_EQ,		/* += */
  CPP_MINUS_EQ,		/* -= */
  CPP_MULT_EQ,		/* *= */
  CPP_DIV_EQ,		/* /= */
  CPP_MOD_EQ,		/* %= */
  CPP_AND_EQ,		/* &= */
  CPP_OR_EQ,		/* |= */
  CPP_XOR_EQ,		/* ^= */
  CPP_RSHIFT_EQ,	/* >>= */
  CPP_LSHIFT_EQ,	/* <<= */
  CPP_HASH,		/* # */
  CPP_PASTE,		/* ## */
  CPP_OPEN_SQUARE,	/* [ */
  CPP_CLOSE_SQUARE,	/* ] */
  CPP_OPEN_BRACE,	/* { */
  CPP_CLOSE_BRACE,	/* } */
  CPP_SEMICOLON,	/* ; */
  CPP_ELLIPSIS,		/* ... */
  CPP_PLUS_PLUS,	/* ++ */
  CPP_MINUS_MINUS,	/* -- */
  CPP_DEREF,		/* -> */
  CPP_DOT,		/* . */
  CPP_SCOPE,		/* :: */
  CPP_DEREF_STAR,	/* ->* */
  CPP_DOT_STAR,		/* .* */
  CPP_ATSIGN,		/* @ */
  CPP_NAME,
  CPP_AT_NAME,
  CPP_NUMBER,
  CPP_CHAR,
  CPP_WCHAR,
  CPP_CHAR16,
  CPP_CHAR32,
  CPP_UTF8CHAR,
  CPP_OTHER,
  CPP_STRING,
  CPP_WSTRING,
  CPP_STRING16,
  CPP_STRING32,
  CPP_UTF8STRING,
  CPP_OBJC_STRING,
  CPP_HEADER_NAME,
  CPP_CHAR_USERDEF,
  CPP_WCHAR_USERDEF,
  CPP_CHAR16_USERDEF,
  CPP_CHAR32_USERDEF,
  CPP_UTF8CHAR_USERDEF,
  CPP_STRING_USERDEF,
  CPP_WSTRING_USERDEF,
  CPP_STRING16_USERDEF,
  CPP_STRING32_USERDEF,
  CPP_UTF8STRING_USERDEF,
  CPP_COMMENT,
  CPP_MACRO_ARG,
  CPP_PRAGMA,
  CPP_PRAGMA_EOL,
  CPP_PADDING,
  N_TTYPES,
  /* A value beyond the kinds, for clients; never produced.  */
  CPP_KEYWORD = 85,

  CPP_LAST_EQ = CPP_LSHIFT,
  CPP_FIRST_DIGRAPH = CPP_HASH,
  CPP_LAST_PUNCTUATOR = CPP_ATSIGN,
  CPP_LAST_CPP_OP = CPP_LESS_EQ
};

/* ---- Dialects ---- */

enum c_lang
{
  CLK_YOTC89 = 0,
  CLK_YOTC99,
  CLK_YOTC11,
  CLK_YOTC17,
  CLK_YOTC2X,
  CLK_STDC89,
  CLK_STDC94,
  CLK_STDC99,
  CLK_STDC11,
  CLK_STDC17,
  CLK_STDC2X,
  CLK_YOTCXX,
  CLK_CXX98,
  CLK_YOTCXX11,
  CLK_CXX11,
  CLK_YOTCXX14,
  CLK_CXX14,
  CLK_YOTCXX17,
  CLK_CXX17,
  CLK_YOTCXX2A,
  CLK_CXX2A,
  CLK_ASM
};

/* ---- Strings and tokens ---- */

/* A counted string; the text of a spelling or an interpreted literal.  */
struct cpp_string
{
  unsigned int len;
  const unsigned char *text;
};

/* Token flags.  */
#define TKF_WHITE_BEFORE	(1 << 0) /* White space before this token.  */
#define TKF_DIGRAPH		(1 << 1) /* Written as a digraph.  */
#define TKF_STRINGIFY		(1 << 2) /* Macro argument to be stringified.  */
#define TKF_PASTE_LEFT		(1 << 3) /* Left operand of ##.  */
#define TKF_NAMED_OP		(1 << 4) /* C++ named operator.  */
#define TKF_AFTER_FALLTHROUGH	(1 << 5) /* After a fall-through comment.  */
#define TKF_LINE_START		(1 << 6) /* First token of a logical line.  */
#define TKF_HASH_DIGRAPH	(1 << 8) /* The attached # or ## was a digraph.  */
#define TKF_HASH_WHITE		(1 << 9) /* White space before that # or ##.  */
#define TKF_NO_EXPAND		(1 << 10) /* Must not be macro-expanded.  */

/* How a token kind is spelled.  */
enum spell_type
{
  SPELL_OPERATOR = 0,
  SPELL_IDENT,
  SPELL_LITERAL,
  SPELL_NONE
};

/* One row of token_spellings.  */
struct token_spelling
{
  enum spell_type category;
  const unsigned char *name;
};

/* An identifier as the lexer delivers it: the node after universal
   character names were interpreted, and the node of the spelling as
   written.  */
struct cpp_identifier
{
  cpp_hashnode *node;
  cpp_hashnode *spelling;
};

/* A macro parameter inside a macro body.  */
struct cpp_macro_arg
{
  unsigned int arg_no;
  cpp_hashnode *spelling;
};

/* Which member of cpp_token's value is live.  */
enum cpp_token_fld_kind
{
  CPP_TOKEN_FLD_NODE,
  CPP_TOKEN_FLD_SOURCE,
  CPP_TOKEN_FLD_STR,
  CPP_TOKEN_FLD_ARG_NO,
  CPP_TOKEN_FLD_TOKEN_NO,
  CPP_TOKEN_FLD_PRAGMA,
  CPP_TOKEN_FLD_NONE
};

union cpp_token_u
{
  struct cpp_identifier node;
  cpp_token *source;
  struct cpp_string str;
  struct cpp_macro_arg macro_arg;
  unsigned int token_no;
  unsigned int pragma;
};

/* One preprocessing token.  */
struct cpp_token
{
  /* Where the token starts; usually an ad-hoc location that also
     carries the range up to its end.  */
  location_t src_loc;
  enum cpp_ttype type : 8;
  unsigned short flags;
  union cpp_token_u val;
};

extern enum cpp_token_fld_kind cpp_token_val_index (const cpp_token *tok);

/* ---- Identifier nodes ---- */

/* The kind of an identifier node (2 bits).  */
enum node_type
{
  NT_VOID = 0,		/* A plain identifier.  */
  NT_MACRO_ARG,		/* A macro parameter while a definition is parsed.  */
  NT_USER_MACRO,	/* A user macro.  */
  NT_BUILTIN_MACRO,	/* A built-in macro.  */
  NT_MACRO_MASK = NT_USER_MACRO	/* A node is a macro when this bit is set.  */
};

/* Node flags.  */
#define HNF_NAMED_OP	(1 << 0) /* C++ named operator.  */
#define HNF_POISONED	(1 << 1) /* Poisoned identifier.  */
#define HNF_DIAGNOSE	(1 << 2) /* The lexer looks at it before use.  */
#define HNF_WARN_REDEF	(1 << 3) /* Warn when (re)defined or undefined.  */
#define HNF_DISABLED	(1 << 4) /* Being expanded.  */
#define HNF_USED	(1 << 5) /* Macro has been used.  */
#define HNF_CONDITIONAL	(1 << 6) /* Conditional macro: the client decides.  */
#define HNF_WARN_CXX_OP	(1 << 7) /* In C, warn: a C++ operator name.  */

/* The kinds of special built-in macro.  */
enum cpp_builtin_type
{
  BT_SPECLINE = 0,	/* __LINE__ */
  BT_DATE,		/* __DATE__ */
  BT_FILE,		/* __FILE__ */
  BT_BASE_FILE,		/* __BASE_FILE__ */
  BT_INCLUDE_LEVEL,	/* __INCLUDE_LEVEL__ */
  BT_TIME,		/* __TIME__ */
  BT_STDC,		/* __STDC__ */
  BT_PRAGMA,		/* _Pragma */
  BT_TIMESTAMP,		/* __TIMESTAMP__ */
  BT_COUNTER,		/* __COUNTER__ */
  BT_HAS_ATTRIBUTE	/* __has_attribute and __has_cpp_attribute */
};

union _cpp_hashnode_value
{
  /* The definition of a user macro.  */
  cpp_macro *macro;
  /* The answers of an assertion predicate.  */
  cpp_macro *answers;
  /* The kind of a built-in macro.  */
  enum cpp_builtin_type builtin;
  /* The position of a macro parameter.  */
  unsigned short arg_index;
};

/* The preprocessor's identifier node; its head is the table's
   ht_identifier, so both pointers are the same address.  */
struct cpp_hashnode
{
  struct ht_identifier ident;
  unsigned int is_directive : 1;
  /* A directive's row, or a named operator's token kind.  */
  unsigned int directive_index : 7;
  /* Kept for the client.  */
  unsigned char rid_code;
  enum node_type type : 2;
  unsigned int flags : 8;
  union _cpp_hashnode_value value;
};

#define HT_NODE(NODE)		(&(NODE)->ident)
#define CPP_HASHNODE(HNODE)	((cpp_hashnode *) (HNODE))
#define HT_IDENT_TO_CPP_HASHNODE(IDENT) ((cpp_hashnode *) (IDENT))
#define NODE_LEN(NODE)		HT_LEN (HT_NODE (NODE))
#define NODE_NAME(NODE)		HT_STR (HT_NODE (NODE))

/* Whether NODE is a macro (user or built-in).  */
inline bool
cpp_macro_p (const cpp_hashnode *node)
{
  return (node->type & NT_MACRO_MASK) != 0;
}

/* Whether NODE is a user macro.  */
inline bool
cpp_user_macro_p (const cpp_hashnode *node)
{
  return node->type == NT_USER_MACRO;
}

/* Whether NODE is a built-in macro.  */
inline bool
cpp_builtin_macro_p (const cpp_hashnode *node)
{
  return node->type == NT_BUILTIN_MACRO;
}

/* ---- Macros ---- */

/* The kind of a macro record.  */
enum cpp_macro_kind
{
  cmk_macro = 0,	/* An ISO macro.  */
  cmk_assert,		/* An assertion answer.  */
  cmk_traditional	/* A traditional macro (text).  */
};

/* One macro definition (or assertion answer).  */
struct cpp_macro
{
  union cpp_parm_u
  {
    /* The parameter spelling nodes of a function-like macro.  */
    cpp_hashnode **params;
    /* The next answer of an assertion.  */
    cpp_macro *next;
  } parm;

  /* Where the definition stands.  */
  location_t line;

  /* Replacement tokens (or, for a traditional macro, the text's
     length).  */
  unsigned int count;

  /* Parameters, counting the variadic one.  */
  unsigned short paramc;

  /* 0, or 1 + the number given to cpp_define_lazily.  */
  unsigned char lazy;

  enum cpp_macro_kind kind : 2;
  unsigned int fun_like : 1;
  unsigned int variadic : 1;
  unsigned int syshdr : 1;
  unsigned int used : 1;
  unsigned int extra_tokens : 1;

  union cpp_exp_u
  {
    /* The replacement list, COUNT tokens stored in place.  */
    cpp_token tokens[1];
    /* Traditional replacement text.  */
    const unsigned char *text;
  } exp;
};

/* Whether NODE is a function-like user macro.  */
inline bool
cpp_fun_like_macro_p (const cpp_hashnode *node)
{
  return node->type == NT_USER_MACRO && node->value.macro
	 && node->value.macro->fun_like;
}

/* ---- Options ---- */

/* How normalised identifiers must be.  */
enum cpp_normalize_level
{
  normalized_KC = 0,
  normalized_C,
  normalized_identifier_C,
  normalized_none
};

/* Dependency output styles.  */
enum cpp_deps_style
{
  DEPS_NONE = 0,
  DEPS_USER,
  DEPS_SYSTEM
};

struct cpp_options
{
  unsigned int tabstop;
  enum c_lang lang;
  unsigned char cplusplus;
  unsigned char cplusplus_comments;
  unsigned char objc;
  unsigned char discard_comments;
  unsigned char discard_comments_in_macro_exp;
  unsigned char trigraphs;
  unsigned char digraphs;
  unsigned char extended_numbers;
  unsigned char uliterals;
  unsigned char utf8_char_literals;
  unsigned char rliterals;
  unsigned char print_include_names;
  unsigned char cpp_warn_deprecated;
  unsigned char warn_comments;
  unsigned char warn_date_time;
  unsigned char warn_missing_include_dirs;
  unsigned char warn_trigraphs;
  unsigned char warn_multichar;
  unsigned char cpp_warn_traditional;
  unsigned char cpp_warn_long_long;
  unsigned char warn_endif_labels;
  unsigned char warn_num_sign_change;
  unsigned char warn_variadic_macros;
  unsigned char warn_builtin_macro_redefined;
  unsigned char cpp_warn_implicit_fallthrough;
  unsigned char remap;
  unsigned char dollars_in_ident;
  unsigned char extended_identifiers;
  unsigned char warn_dollars;
  unsigned char warn_undef;
  unsigned char warn_expansion_to_defined;
  unsigned char warn_unused_macros;
  unsigned char c99;
  unsigned char std;
  unsigned char cpp_pedantic;
  unsigned char preprocessed;
  unsigned char debug;
  unsigned char track_macro_expansion;
  unsigned char operator_names;
  unsigned char warn_cxx_operator_names;
  unsigned char traditional;
  unsigned char user_literals;
  unsigned char warn_literal_suffix;
  unsigned char ext_numeric_literals;
  unsigned char c11_identifiers;
  unsigned char binary_constants;
  unsigned char digit_separators;
  unsigned char va_opt;
  const char *narrow_charset;
  const char *wide_charset;
  const char *input_charset;
  enum cpp_normalize_level warn_normalize;
  bool warn_invalid_pch;
  bool restore_pch_deps;
  signed char cpp_warn_c90_c99_compat;
  bool cpp_warn_cxx11_compat;

  struct
  {
    enum cpp_deps_style style;
    bool missing_files;
    bool phony_targets;
    bool ignore_main_file;
    bool need_preprocessor_output;
  } deps;

  size_t precision;
  size_t char_precision;
  size_t int_precision;
  size_t wchar_precision;
  bool unsigned_char;
  bool unsigned_wchar;
  bool bytes_big_endian;
  unsigned char stdc_0_in_system_headers;
  bool directives_only;
  bool canonical_system_headers;
};

/* ---- Diagnostics ---- */

enum cpp_diagnostic_level
{
  CPP_DL_WARNING = 0,
  CPP_DL_WARNING_SYSHDR,
  CPP_DL_PEDWARN,
  CPP_DL_ERROR,
  CPP_DL_ICE,
  CPP_DL_NOTE,
  CPP_DL_FATAL
};

enum cpp_warning_reason
{
  CPP_W_NONE = 0,
  CPP_W_DEPRECATED,
  CPP_W_COMMENTS,
  CPP_W_MISSING_INCLUDE_DIRS,
  CPP_W_TRIGRAPHS,
  CPP_W_MULTICHAR,
  CPP_W_TRADITIONAL,
  CPP_W_LONG_LONG,
  CPP_W_ENDIF_LABELS,
  CPP_W_NUM_SIGN_CHANGE,
  CPP_W_VARIADIC_MACROS,
  CPP_W_BUILTIN_MACRO_REDEFINED,
  CPP_W_DOLLARS,
  CPP_W_UNDEF,
  CPP_W_UNUSED_MACROS,
  CPP_W_CXX_OPERATOR_NAMES,
  CPP_W_NORMALIZE,
  CPP_W_INVALID_PCH,
  CPP_W_WARNING_DIRECTIVE,
  CPP_W_LITERAL_SUFFIX,
  CPP_W_DATE_TIME,
  CPP_W_PEDANTIC,
  CPP_W_C90_C99_COMPAT,
  CPP_W_CXX11_COMPAT,
  CPP_W_EXPANSION_TO_DEFINED
};

/* ---- Call-backs ---- */

/* The client's call-backs; every slot but `diagnostic' may be null.  */
struct cpp_callbacks
{
  void (*line_change) (cpp_reader *, const cpp_token *, int parsing_args);
  void (*file_change) (cpp_reader *, const line_map_ordinary *);
  void (*dir_change) (cpp_reader *, const char *);
  void (*include) (cpp_reader *, location_t, const unsigned char *dir,
		   const char *header, int angle_brackets,
		   const cpp_token **comments);
  void (*define) (cpp_reader *, location_t, cpp_hashnode *);
  void (*undef) (cpp_reader *, location_t, cpp_hashnode *);
  void (*ident) (cpp_reader *, location_t, const cpp_string *);
  void (*def_pragma) (cpp_reader *, location_t);
  int (*valid_pch) (cpp_reader *, const char *, int);
  void (*read_pch) (cpp_reader *, const char *, int, const char *);
  const char *(*missing_header) (cpp_reader *, const char *header,
				 cpp_dir **);
  cpp_hashnode *(*macro_to_expand) (cpp_reader *, const cpp_token *);
  bool (*diagnostic) (cpp_reader *, enum cpp_diagnostic_level,
		      enum cpp_warning_reason, rich_location *,
		      const char *msgid, va_list *ap)
    __attribute__ ((format (printf, 5, 0)));
  void (*used_define) (cpp_reader *, location_t, cpp_hashnode *);
  void (*used_undef) (cpp_reader *, location_t, cpp_hashnode *);
  void (*before_define) (cpp_reader *);
  void (*used) (cpp_reader *, location_t, cpp_hashnode *);
  int (*has_attribute) (cpp_reader *);
  void (*user_lazy_macro) (cpp_reader *, cpp_macro *, unsigned int);
  time_t (*get_source_date_epoch) (cpp_reader *);
  const char *(*get_suggestion) (cpp_reader *, const char *,
				 const char *const *);
  void (*comment) (cpp_reader *, location_t, const unsigned char *,
		   size_t);
  const char *(*remap_filename) (const char *);
};

/* ---- Include directories ---- */

/* One include directory; the client builds the chains.  */
struct cpp_dir
{
  struct cpp_dir *next;

  /* The name, with or without a trailing '/'.  */
  char *name;
  unsigned int len;

  /* 0 ordinary, 1 system header directory, 2 system header directory
     whose headers are wrapped as C.  */
  unsigned char sysp;

  /* Kept for the client.  */
  bool user_supplied_p;
  char *canonical_name;
  ino_t ino;
  dev_t dev;

  /* The file-name map of the directory (from-name and to-path pairs,
     null-terminated), read on first use.  */
  const char **name_map;

  /* Makes the path to try for a file name in this directory, or null
     when the name cannot exist there; when absent the path is the
     directory name, a '/' and the file name.  */
  char *(*construct) (const char *, cpp_dir *);
};

/* ---- Comments ---- */

/* One saved comment.  */
struct cpp_comment
{
  char *comment;
  location_t sloc;
};

/* The saved comments of a reader.  */
struct cpp_comment_table
{
  cpp_comment *entries;
  int count;
  int allocated;
};

/* ---- #if arithmetic and numbers ---- */

typedef unsigned long long cpp_num_part;

/* The preprocessor's integer: an unsigned 128-bit value of which the low
   `precision' bits count.  */
struct cpp_num
{
  cpp_num_part high;
  cpp_num_part low;
  bool unsignedp;
  bool overflow;
};
typedef struct cpp_num cpp_num;

/* Classification bits of a number.  */
#define NUMC_CATEGORY	0x000F
#define NUMC_INVALID	0x0000
#define NUMC_INTEGER	0x0001
#define NUMC_FLOATING	0x0002

#define NUMC_WIDTH	0x00F0
#define NUMC_SMALL	0x0010
#define NUMC_MEDIUM	0x0020
#define NUMC_LARGE	0x0040

#define NUMC_RADIX	0x0F00
#define NUMC_DECIMAL	0x0100
#define NUMC_HEX	0x0200
#define NUMC_OCTAL	0x0400
#define NUMC_BINARY	0x0800

#define NUMC_UNSIGNED	0x1000
#define NUMC_IMAGINARY	0x2000
#define NUMC_DFLOAT	0x4000
#define NUMC_DEFAULT	0x8000
#define NUMC_MD_W	0x10000
#define NUMC_MD_Q	0x20000
#define NUMC_FRACT	0x100000
#define NUMC_ACCUM	0x200000
#define NUMC_FLOATN	0x400000
#define NUMC_FLOATNX	0x800000
#define NUMC_USERDEF	0x1000000

#define NUMC_FLOATN_SHIFT 24
#define NUMC_FLOATN_MAX 240

/* Character values.  */
typedef unsigned int cppchar_t;
typedef int cppchar_signed_t;

/* ---- String locations ---- */

/* A cursor over the columns of one literal token, for mapping the bytes
   of an interpreted literal back to source ranges.  */
class cpp_string_location_reader
{
public:
  cpp_string_location_reader (location_t src_loc, line_maps *line_table);

  /* The range of the next source character; then moves on.  */
  source_range get_next ();

private:
  location_t m_loc;
  int m_offset_per_column;
  line_maps *m_line_table __attribute__ ((unused));
};

/* A growable array of source ranges, one per byte of an interpreted
   literal.  */
class cpp_substring_ranges
{
public:
  cpp_substring_ranges ();
  ~cpp_substring_ranges ();
  cpp_substring_ranges (const cpp_substring_ranges &) = delete;
  cpp_substring_ranges &operator= (const cpp_substring_ranges &) = delete;

  int get_num_ranges () const { return m_num_ranges; }
  source_range get_range (int idx) const
  {
    return m_ranges[idx];
  }

  void add_range (source_range range);
  void add_n_ranges (int num, cpp_string_location_reader &loc_reader);

private:
  source_range *m_ranges;
  int m_num_ranges;
  int m_alloc_ranges;
};

/* ---- Reader life cycle (init) ---- */

extern cpp_reader *cpp_create_reader (enum c_lang, cpp_hash_table *,
				      line_maps *);
extern void cpp_set_lang (cpp_reader *, enum c_lang);
extern void cpp_set_line_map (cpp_reader *, line_maps *);
extern cpp_options *cpp_get_options (cpp_reader *);
extern cpp_callbacks *cpp_get_callbacks (cpp_reader *);
extern void cpp_set_callbacks (cpp_reader *, cpp_callbacks *);
extern struct deps *cpp_get_deps (cpp_reader *);
extern void cpp_post_options (cpp_reader *);
extern void cpp_init_builtins (cpp_reader *, int hosted);
extern void cpp_init_special_builtins (cpp_reader *);
extern const char *cpp_named_operator2name (enum cpp_ttype type);
extern const char *cpp_read_main_file (cpp_reader *, const char *);
extern void cpp_finish (cpp_reader *, FILE *deps_stream);
extern void cpp_destroy (cpp_reader *);

/* ---- Identifiers (identifiers) ---- */

extern cpp_hashnode *cpp_lookup (cpp_reader *, const unsigned char *,
				 unsigned int);
extern int cpp_defined (cpp_reader *, const unsigned char *, int);
typedef int (*cpp_cb) (cpp_reader *, cpp_hashnode *, void *);
extern void cpp_forall_identifiers (cpp_reader *, cpp_cb, void *);

/* ---- Diagnostics (errors) ---- */

extern bool cpp_error (cpp_reader *, enum cpp_diagnostic_level,
		       const char *msgid, ...)
  __attribute__ ((format (printf, 3, 4)));
extern bool cpp_warning (cpp_reader *, enum cpp_warning_reason,
			 const char *msgid, ...)
  __attribute__ ((format (printf, 3, 4)));
extern bool cpp_pedwarning (cpp_reader *, enum cpp_warning_reason,
			    const char *msgid, ...)
  __attribute__ ((format (printf, 3, 4)));
extern bool cpp_warning_syshdr (cpp_reader *, enum cpp_warning_reason,
				const char *msgid, ...)
  __attribute__ ((format (printf, 3, 4)));
extern bool cpp_error_with_line (cpp_reader *, enum cpp_diagnostic_level,
				 location_t, unsigned int column,
				 const char *msgid, ...)
  __attribute__ ((format (printf, 5, 6)));
extern bool cpp_warning_with_line (cpp_reader *, enum cpp_warning_reason,
				   location_t, unsigned int column,
				   const char *msgid, ...)
  __attribute__ ((format (printf, 5, 6)));
extern bool cpp_pedwarning_with_line (cpp_reader *, enum cpp_warning_reason,
				      location_t, unsigned int column,
				      const char *msgid, ...)
  __attribute__ ((format (printf, 5, 6)));
extern bool cpp_warning_with_line_syshdr (cpp_reader *,
					  enum cpp_warning_reason,
					  location_t, unsigned int column,
					  const char *msgid, ...)
  __attribute__ ((format (printf, 5, 6)));
extern bool cpp_error_at (cpp_reader *, enum cpp_diagnostic_level,
			  location_t, const char *msgid, ...)
  __attribute__ ((format (printf, 4, 5)));
extern bool cpp_error_at (cpp_reader *, enum cpp_diagnostic_level,
			  rich_location *, const char *msgid, ...)
  __attribute__ ((format (printf, 4, 5)));
extern bool cpp_errno (cpp_reader *, enum cpp_diagnostic_level,
		       const char *msgid);
extern bool cpp_errno_filename (cpp_reader *, enum cpp_diagnostic_level,
				const char *filename, location_t);

/* ---- Character sets ---- */

extern void cpp_init_iconv (cpp_reader *);
extern cppchar_t cpp_host_to_exec_charset (cpp_reader *, cppchar_t);

/* ---- Literals ---- */

extern bool cpp_interpret_string (cpp_reader *, const cpp_string *from,
				  size_t count, cpp_string *to,
				  enum cpp_ttype);
extern bool cpp_interpret_string_notranslate (cpp_reader *,
					      const cpp_string *from,
					      size_t count, cpp_string *to,
					      enum cpp_ttype);
extern const char *cpp_interpret_string_ranges
  (cpp_reader *, const cpp_string *from,
   cpp_string_location_reader *loc_readers, size_t count,
   cpp_substring_ranges *out, enum cpp_ttype type);
extern cppchar_t cpp_interpret_charconst (cpp_reader *, const cpp_token *,
					  unsigned int *pchars_seen,
					  int *unsignedp);

/* ---- Comments ---- */

extern cpp_comment_table *cpp_get_comments (cpp_reader *);

/* ---- Tokens (lex) ---- */

extern const cpp_token *cpp_peek_token (cpp_reader *, int);
extern void cpp_force_token_locations (cpp_reader *, location_t);
extern void cpp_stop_forcing_token_locations (cpp_reader *);

extern unsigned int cpp_token_len (const cpp_token *);
extern unsigned char *cpp_token_as_text (cpp_reader *, const cpp_token *);
extern unsigned char *cpp_spell_token (cpp_reader *, const cpp_token *,
				       unsigned char *, bool forstring);
extern void cpp_output_token (const cpp_token *, FILE *);
extern const char *cpp_type2name (enum cpp_ttype, unsigned char flags);
extern bool cpp_ideq (const cpp_token *, const char *);
extern int cpp_avoid_paste (cpp_reader *, const cpp_token *,
			    const cpp_token *);
extern void cpp_output_line (cpp_reader *, FILE *);
extern unsigned char *cpp_output_line_to_string (cpp_reader *,
						 const unsigned char *);

/* ---- Directives and buffers ---- */

extern cpp_buffer *cpp_push_buffer (cpp_reader *, const unsigned char *,
				    size_t, int from_stage3);
extern void cpp_define (cpp_reader *, const char *);
extern void cpp_define_formatted (cpp_reader *, const char *fmt, ...)
  __attribute__ ((format (printf, 2, 3)));
extern void cpp_undef (cpp_reader *, const char *);
extern void cpp_assert (cpp_reader *, const char *);
extern void cpp_unassert (cpp_reader *, const char *);
extern void cpp_undef_all (cpp_reader *);

/* ---- Pragmas ---- */

typedef void (*pragma_cb) (cpp_reader *);
extern void cpp_register_pragma (cpp_reader *, const char *space,
				 const char *name, pragma_cb handler,
				 bool allow_expansion);
extern void cpp_register_deferred_pragma (cpp_reader *, const char *space,
					  const char *name, unsigned int ident,
					  bool allow_expansion,
					  bool allow_name_expansion);

/* ---- Numbers and #if ---- */

extern unsigned int cpp_classify_number (cpp_reader *, const cpp_token *,
					 const char **ud_suffix,
					 location_t virtual_location);
extern cpp_num cpp_interpret_integer (cpp_reader *, const cpp_token *,
				      unsigned int type);
extern unsigned int cpp_interpret_float_suffix (cpp_reader *,
						const char *, size_t);
extern unsigned int cpp_interpret_int_suffix (cpp_reader *, const char *,
					      size_t);
extern cpp_num cpp_num_sign_extend (cpp_num, size_t);
extern enum cpp_ttype cpp_userdef_string_add_type (enum cpp_ttype);
extern enum cpp_ttype cpp_userdef_string_remove_type (enum cpp_ttype);
extern enum cpp_ttype cpp_userdef_char_add_type (enum cpp_ttype);
extern enum cpp_ttype cpp_userdef_char_remove_type (enum cpp_ttype);
extern bool cpp_userdef_string_p (enum cpp_ttype);
extern bool cpp_userdef_char_p (enum cpp_ttype);
extern const char *cpp_get_userdef_suffix (const cpp_token *);

/* ---- Include search and files ---- */

extern void cpp_set_include_chains (cpp_reader *, cpp_dir *quote,
				    cpp_dir *bracket,
				    int quote_ignores_source_dir);
extern bool cpp_push_include (cpp_reader *, const char *);
extern bool cpp_push_default_include (cpp_reader *, const char *);
extern bool cpp_included (cpp_reader *, const char *);
extern bool cpp_included_before (cpp_reader *, const char *, location_t);
extern void cpp_make_system_header (cpp_reader *, int syshdr, int externc);
extern void cpp_change_file (cpp_reader *, enum lc_reason, const char *);
extern void cpp_clear_file_cache (cpp_reader *);
extern const char *cpp_get_path (struct _cpp_file *);
extern cpp_dir *cpp_get_dir (struct _cpp_file *);
extern cpp_buffer *cpp_get_buffer (cpp_reader *);
extern struct _cpp_file *cpp_get_file (cpp_buffer *);
extern cpp_buffer *cpp_get_prev (cpp_buffer *);

/* ---- Macro definition ---- */

extern void cpp_define_lazily (cpp_reader *, cpp_hashnode *, unsigned int);
extern const unsigned char *cpp_macro_definition (cpp_reader *,
						  cpp_hashnode *);

/* ---- Macro expansion ---- */

extern const cpp_token *cpp_get_token (cpp_reader *);
extern const cpp_token *cpp_get_token_with_location (cpp_reader *,
						     location_t *);
extern void cpp_scan_nooutput (cpp_reader *);
extern bool cpp_sys_macro_p (cpp_reader *);
extern unsigned char *cpp_quote_string (unsigned char *,
					const unsigned char *, unsigned int);

/* Macro contexts popped and tokens pushed by expansions; read by the
   line-map statistics.  */
extern unsigned num_expanded_macros_counter;
extern unsigned num_macro_tokens_counter;

/* ---- Dependency output ---- */

extern struct deps *deps_init (void);
extern void deps_free (struct deps *);
extern void deps_add_target (struct deps *, const char *, int quote);
extern void deps_add_default_target (struct deps *, const char *);
extern void deps_add_dep (struct deps *, const char *);
extern void deps_add_vpath (struct deps *, const char *);
extern void deps_write (const struct deps *, FILE *, unsigned int colmax);
extern void deps_phony_targets (const struct deps *, FILE *);
extern int deps_save (struct deps *, FILE *);
extern int deps_restore (struct deps *, FILE *, const char *self);

#endif /* DROM_DROMLIB_H */
