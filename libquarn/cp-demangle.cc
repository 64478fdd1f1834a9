/* The C++ demangler: turns a symbol name mangled by the Itanium C++ ABI's
   scheme into the C++ text of the entity that it names.

   A recursive-descent parser builds a tree of demangle_component nodes,
   all taken from one array sized from the input, and records the
   substitution candidates in a second array; a printer then walks the
   tree and hands the text to a call-back in chunks of at most 255
   characters.  Neither phase allocates per node: the work arrays are
   sized once per call (on the stack for short inputs, from malloc for
   long ones), and only the string that collects the result of the
   block-returning entry points grows on the heap.

   Every recursive path is bounded (DEMANGLE_MAX_PARSE_DEPTH in the
   parser, DEMANGLE_MAX_REREAD_FACTOR for what the parser reads again
   after giving up a reading, 1024 levels in the printer,
   DEMANGLE_MAX_PRINT_STEPS steps for each walk, DEMANGLE_MAX_OUTPUT_LENGTH
   characters of output), so hostile names and hostile trees fail cleanly
   instead of exhausting the stack or running without end.  */

#include "cp-demangle.h"

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* ASCII-only character classes; the demangler never consults the
   locale.  */
static inline bool d_is_digit (char c) { return c >= '0' && c <= '9'; }
static inline bool d_is_lower (char c) { return c >= 'a' && c <= 'z'; }
static inline bool d_is_upper (char c) { return c >= 'A' && c <= 'Z'; }

/* ---------------------------------------------------------------- */
/* Tables.                                                          */

#define NL(s) s, (int) (sizeof (s) - 1)

// Rows must stay sorted by code in ASCII order, because d_operator_name finds them by binary
// search; capitals come before small letters, so "aN" and "aS" precede "aa". The last number is
// the operand count that d_expression_1_inner uses to choose what to read after the operator.
// Names such as "sizeof " end with a blank for use in expressions; the OPERATOR case of the
// printer cuts that blank off again.
const struct demangle_operator_info cplus_demangle_operators[] = {
  { "aN", NL ("&="), 2 },
  { "aS", NL ("="), 2 },
  { "aa", NL ("&&"), 2 },
  { "ad", NL ("&"), 1 },
  { "an", NL ("&"), 2 },
  { "at", NL ("alignof "), 1 },
  { "az", NL ("alignof "), 1 },
  { "cc", NL ("const_cast"), 2 },
  { "cl", NL ("()"), 2 },
  { "cm", NL (","), 2 },
  { "co", NL ("~"), 1 },
  { "dV", NL ("/="), 2 },
  { "da", NL ("delete[] "), 1 },
  { "dc", NL ("dynamic_cast"), 2 },
  { "de", NL ("*"), 1 },
  { "dl", NL ("delete "), 1 },
  { "ds", NL (".*"), 2 },
  { "dt", NL ("."), 2 },
  { "dv", NL ("/"), 2 },
  { "eO", NL ("^="), 2 },
  { "eo", NL ("^"), 2 },
  { "eq", NL ("=="), 2 },
  { "fL", NL ("..."), 3 },
  { "fR", NL ("..."), 3 },
  { "fl", NL ("..."), 2 },
  { "fr", NL ("..."), 2 },
  { "ge", NL (">="), 2 },
  { "gs", NL ("::"), 1 },
  { "gt", NL (">"), 2 },
  { "ix", NL ("[]"), 2 },
  { "lS", NL ("<<="), 2 },
  { "le", NL ("<="), 2 },
  { "li", NL ("operator\"\" "), 1 },
  { "ls", NL ("<<"), 2 },
  { "lt", NL ("<"), 2 },
  { "mI", NL ("-="), 2 },
  { "mL", NL ("*="), 2 },
  { "mi", NL ("-"), 2 },
  { "ml", NL ("*"), 2 },
  { "mm", NL ("--"), 1 },
  { "na", NL ("new[]"), 3 },
  { "ne", NL ("!="), 2 },
  { "ng", NL ("-"), 1 },
  { "nt", NL ("!"), 1 },
  { "nw", NL ("new"), 3 },
  { "oR", NL ("|="), 2 },
  { "oo", NL ("||"), 2 },
  { "or", NL ("|"), 2 },
  { "pL", NL ("+="), 2 },
  { "pl", NL ("+"), 2 },
  { "pm", NL ("->*"), 2 },
  { "pp", NL ("++"), 1 },
  { "ps", NL ("+"), 1 },
  { "pt", NL ("->"), 2 },
  { "qu", NL ("?"), 3 },
  { "rM", NL ("%="), 2 },
  { "rS", NL (">>="), 2 },
  { "rc", NL ("reinterpret_cast"), 2 },
  { "rm", NL ("%"), 2 },
  { "rs", NL (">>"), 2 },
  { "sP", NL ("sizeof..."), 1 },
  { "sZ", NL ("sizeof..."), 1 },
  { "sc", NL ("static_cast"), 2 },
  { "st", NL ("sizeof "), 1 },
  { "sz", NL ("sizeof "), 1 },
  { "tr", NL ("throw"), 0 },
  { "tw", NL ("throw "), 1 },
  { NULL, NULL, 0, 0 }
};

// Takes two texts and a print class; NL turns each text into the pair "pointer, length", so the
// length cannot drift from the string.
#define BT(n, jn, p) { NL (n), NL (jn), p }
// Fills the place of a letter that names no builtin type, which keeps the rows after it at the
// right index.
#define BT_NONE { NULL, 0, NULL, 0, D_PRINT_DEFAULT }

// The first 26 rows are indexed by letter minus 'a' ('i' gives row 8, "int"), so their order is
// fixed; rows 26 to 33 belong to two-letter codes starting with 'D' and are reached by constant
// index in cplus_demangle_type_1. The last field decides how d_print_literal writes a constant of
// the type.
const struct demangle_builtin_type_info
  cplus_demangle_builtin_types[D_BUILTIN_TYPE_COUNT] = {
  /* a */ BT ("signed char", "signed char", D_PRINT_DEFAULT),
  /* b */ BT ("bool", "boolean", D_PRINT_BOOL),
  /* c */ BT ("char", "byte", D_PRINT_DEFAULT),
  /* d */ BT ("double", "double", D_PRINT_FLOAT),
  /* e */ BT ("long double", "long double", D_PRINT_FLOAT),
  /* f */ BT ("float", "float", D_PRINT_FLOAT),
  /* g */ BT ("__float128", "__float128", D_PRINT_FLOAT),
  /* h */ BT ("unsigned char", "unsigned char", D_PRINT_DEFAULT),
  /* i */ BT ("int", "int", D_PRINT_INT),
  /* j */ BT ("unsigned int", "unsigned", D_PRINT_UNSIGNED),
  /* k */ BT_NONE,
  /* l */ BT ("long", "long", D_PRINT_LONG),
  /* m */ BT ("unsigned long", "unsigned long", D_PRINT_UNSIGNED_LONG),
  /* n */ BT ("__int128", "__int128", D_PRINT_DEFAULT),
  /* o */ BT ("unsigned __int128", "unsigned __int128", D_PRINT_DEFAULT),
  /* p */ BT_NONE,
  /* q */ BT_NONE,
  /* r */ BT_NONE,
  /* s */ BT ("short", "short", D_PRINT_DEFAULT),
  /* t */ BT ("unsigned short", "unsigned short", D_PRINT_DEFAULT),
  /* u */ BT_NONE,
  /* v */ BT ("void", "void", D_PRINT_VOID),
  /* w */ BT ("wchar_t", "char", D_PRINT_DEFAULT),
  /* x */ BT ("long long", "long", D_PRINT_LONG_LONG),
  /* y */ BT ("unsigned long long", "unsigned long long",
	      D_PRINT_UNSIGNED_LONG_LONG),
  /* z */ BT ("...", "...", D_PRINT_DEFAULT),
  /* 26 Df */ BT ("decimal32", "decimal32", D_PRINT_DEFAULT),
  /* 27 Dd */ BT ("decimal64", "decimal64", D_PRINT_DEFAULT),
  /* 28 De */ BT ("decimal128", "decimal128", D_PRINT_DEFAULT),
  /* 29 Dh */ BT ("half", "half", D_PRINT_FLOAT),
  /* 30 Du */ BT ("char8_t", "char8_t", D_PRINT_DEFAULT),
  /* 31 Ds */ BT ("char16_t", "char16_t", D_PRINT_DEFAULT),
  /* 32 Di */ BT ("char32_t", "char32_t", D_PRINT_DEFAULT),
  /* 33 Dn */ BT ("decltype(nullptr)", "decltype(nullptr)", D_PRINT_DEFAULT),
};

/* The standard substitutions "S<code>".  */
struct d_standard_sub_info
{
  // The letter after "S"; d_substitution compares it with the character it has read.
  char code;
  // The short text, used unless the full one is asked for or a constructor or destructor follows.
  const char *simple_expansion;
  int simple_len;
  // The text with the template arguments spelled out, used for DEMANGLE_OPT_FULL_STD_NAMES and in
  // front of a constructor or destructor.
  const char *full_expansion;
  int full_len;
  // The name that a constructor or destructor right after this abbreviation prints. Null leaves
  // last_name as it was.
  const char *set_last_name;
  int set_last_name_len;
};

// d_substitution searches this table linearly after it has ruled out the numbered form, whose
// first character is a digit, a capital or '_'. The codes here are small letters, so the two forms
// cannot be confused.
static const struct d_standard_sub_info standard_subs[] = {
  { 't', NL ("std"), NL ("std"), NULL, 0 },
  { 'a', NL ("std::allocator"), NL ("std::allocator"), NL ("allocator") },
  { 'b', NL ("std::basic_string"), NL ("std::basic_string"),
    NL ("basic_string") },
  { 's', NL ("std::string"),
    NL ("std::basic_string<char, std::char_traits<char>, std::allocator<char> >"),
    NL ("basic_string") },
  { 'i', NL ("std::istream"),
    NL ("std::basic_istream<char, std::char_traits<char> >"),
    NL ("basic_istream") },
  { 'o', NL ("std::ostream"),
    NL ("std::basic_ostream<char, std::char_traits<char> >"),
    NL ("basic_ostream") },
  { 'd', NL ("std::iostream"),
    NL ("std::basic_iostream<char, std::char_traits<char> >"),
    NL ("basic_iostream") },
};

/* ---------------------------------------------------------------- */
/* Reading the input.  Every read is bounded by send, and by the NUL
   that ends the entry points' strings.  */

static inline char
d_peek_char (const struct d_info *di)
{
  // The end of the input reads as NUL, so the parser needs no separate end test: a NUL matches
  // none of the letters it looks for and the production fails or stops.
  return di->n < di->send ? *di->n : '\0';
}

static inline char
d_peek_next_char (const struct d_info *di)
{
  // The test of the current character keeps a NUL inside the bound from being looked past.
  return di->n + 1 < di->send && *di->n != '\0' ? di->n[1] : '\0';
}

static inline char
d_next_char (struct d_info *di)
{
  char c = d_peek_char (di);
  // NUL is not consumed. The position therefore stays put at the end, and further reads there keep
  // returning NUL instead of running past send.
  if (c != '\0')
    di->n++;
  return c;
}

static inline int
d_check_char (struct d_info *di, char c)
{
  // C has to be a real letter. A NUL would match the end of the input and step beyond it.
  if (d_peek_char (di) == c)
    {
      di->n++;
      return 1;
    }
  return 0;
}

/* Skip I characters already seen by peeking.  */
static inline void
d_advance (struct d_info *di, int i)
{
  di->n += i;
}

/* ---------------------------------------------------------------- */
/* Node constructors.                                               */

struct d_info_checkpoint
{
  // What d_backtrack puts back: the position, the fill levels of the two arrays and the size
  // estimate. last_name is not among them, which is why the code that gives up a reading has to
  // deal with it separately.
  const char *n;
  int next_comp;
  int next_sub;
  int expansion;
};

// Nodes made after the checkpoint are not erased on the way back; lowering next_comp merely lets
// later nodes overwrite them. Pointers to them must not be used after that.
static void
d_checkpoint (struct d_info *di, struct d_info_checkpoint *checkpoint)
{
  checkpoint->n = di->n;
  checkpoint->next_comp = di->next_comp;
  checkpoint->next_sub = di->next_sub;
  checkpoint->expansion = di->expansion;
}

/* Go back to CHECKPOINT.  The characters read since then will be read
   again, and are taken from the budget of such reading.  */
static void
d_backtrack (struct d_info *di, struct d_info_checkpoint *checkpoint)
{
  // The distance is charged before the position is reset, since it would be zero afterwards. Going
  // back over 40 characters lowers the budget by 40; once it is negative, d_enter refuses further
  // nesting and the parse fails.
  di->reread_budget -= di->n - checkpoint->n;
  di->n = checkpoint->n;
  di->next_comp = checkpoint->next_comp;
  di->next_sub = checkpoint->next_sub;
  di->expansion = checkpoint->expansion;
}

// Returns 0 for a null node as well as for an empty name, so d_make_name can pass on the result of
// d_make_empty untested. The node keeps the pointer S and makes no copy, so the text has to live
// as long as the tree.
int
cplus_demangle_fill_name (struct demangle_component *p, const char *s, int len)
{
  if (p == NULL || s == NULL || len <= 0)
    return 0;
  // d_print_comp counts nested visits in this field and refuses a node whose count is above 1, so
  // a new node must start at 0.
  p->d_printing = 0;
  p->type = DEMANGLE_COMPONENT_NAME;
  p->u.s_name.s = s;
  p->u.s_name.len = len;
  return 1;
}

int
cplus_demangle_fill_extended_operator (struct demangle_component *p, int args,
				       struct demangle_component *name)
{
  if (p == NULL || args < 0 || name == NULL)
    return 0;
  p->d_printing = 0;
  p->type = DEMANGLE_COMPONENT_EXTENDED_OPERATOR;
  p->u.s_extended_operator.args = args;
  p->u.s_extended_operator.name = name;
  return 1;
}

int
cplus_demangle_fill_ctor (struct demangle_component *p,
			  enum yot_v3_ctor_kinds kind,
			  struct demangle_component *name)
{
  // The kind is compared as an int, so values that are no enumerator are refused too. A null name
  // is refused here, which makes a constructor without a class name before it fail to parse.
  if (p == NULL || name == NULL || (int) kind < yot_v3_complete_object_ctor
      || (int) kind > yot_v3_object_ctor_group)
    return 0;
  p->d_printing = 0;
  p->type = DEMANGLE_COMPONENT_CTOR;
  p->u.s_ctor.kind = kind;
  p->u.s_ctor.name = name;
  return 1;
}

int
cplus_demangle_fill_dtor (struct demangle_component *p,
			  enum yot_v3_dtor_kinds kind,
			  struct demangle_component *name)
{
  if (p == NULL || name == NULL || (int) kind < yot_v3_deleting_dtor
      || (int) kind > yot_v3_object_dtor_group)
    return 0;
  p->d_printing = 0;
  p->type = DEMANGLE_COMPONENT_DTOR;
  p->u.s_dtor.kind = kind;
  p->u.s_dtor.name = name;
  return 1;
}

// Hands out the next slot of the node array. Nodes are not released one by one: the array goes as
// a whole, or d_backtrack lowers next_comp. The type is left unset, so the caller has to fill it
// in before the node is used.
static struct demangle_component *
d_make_empty (struct d_info *di)
{
  if (di->next_comp >= di->num_comps)
    {
      // Running out of room depends on how full the array was, not just on the characters read.
      // Counting it keeps d_give_up_reading from remembering a reading that failed for this
      // reason.
      di->outside_reads++;
      return NULL;
    }
  struct demangle_component *p = &di->comps[di->next_comp++];
  // The highest fill level shows how many nodes a reading needs, even if some are dropped again
  // before it ends.
  if (di->next_comp > di->peak_comp)
    di->peak_comp = di->next_comp;
  p->d_printing = 0;
  return p;
}

// Makes a node with two operands, or returns null when an operand that the kind requires is null.
// That lets callers nest parsing calls in the argument list without testing each one: a failure
// deep inside travels up as null. Where a kind permits a null operand, the caller has to tell
// failure from absence itself.
static struct demangle_component *
d_make_comp (struct d_info *di, enum demangle_component_type type,
	     struct demangle_component *left, struct demangle_component *right)
{
  switch (type)
    {
    // Both operands are required for these kinds.
    case DEMANGLE_COMPONENT_QUAL_NAME:
    case DEMANGLE_COMPONENT_LOCAL_NAME:
    case DEMANGLE_COMPONENT_TYPED_NAME:
    case DEMANGLE_COMPONENT_TEMPLATE:
    case DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE:
    case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
    case DEMANGLE_COMPONENT_PTRMEM_TYPE:
    case DEMANGLE_COMPONENT_VECTOR_TYPE:
    case DEMANGLE_COMPONENT_UNARY:
    case DEMANGLE_COMPONENT_BINARY:
    case DEMANGLE_COMPONENT_BINARY_ARGS:
    case DEMANGLE_COMPONENT_TRINARY:
    case DEMANGLE_COMPONENT_TRINARY_ARG1:
    case DEMANGLE_COMPONENT_LITERAL:
    case DEMANGLE_COMPONENT_LITERAL_NEG:
    case DEMANGLE_COMPONENT_COMPOUND_NAME:
    case DEMANGLE_COMPONENT_TAGGED_NAME:
    case DEMANGLE_COMPONENT_CLONE:
      if (left == NULL || right == NULL)
	return NULL;
      break;

    // The left operand may be absent: an array without a stated size, or a braced list without a
    // type in front of it.
    case DEMANGLE_COMPONENT_ARRAY_TYPE:
    case DEMANGLE_COMPONENT_INITIALIZER_LIST:
      if (right == NULL)
	return NULL;
      break;

    // Kinds that wrap a single operand, plus a few whose right operand may be absent. TRINARY_ARG2
    // belongs to the latter: its right side is null for a new-expression without initializer.
    case DEMANGLE_COMPONENT_VTABLE:
    case DEMANGLE_COMPONENT_VTT:
    case DEMANGLE_COMPONENT_TYPEINFO:
    case DEMANGLE_COMPONENT_TYPEINFO_NAME:
    case DEMANGLE_COMPONENT_TYPEINFO_FN:
    case DEMANGLE_COMPONENT_THUNK:
    case DEMANGLE_COMPONENT_VIRTUAL_THUNK:
    case DEMANGLE_COMPONENT_COVARIANT_THUNK:
    case DEMANGLE_COMPONENT_JAVA_CLASS:
    case DEMANGLE_COMPONENT_GUARD:
    case DEMANGLE_COMPONENT_TLS_INIT:
    case DEMANGLE_COMPONENT_TLS_WRAPPER:
    case DEMANGLE_COMPONENT_REFTEMP:
    case DEMANGLE_COMPONENT_HIDDEN_ALIAS:
    case DEMANGLE_COMPONENT_POINTER:
    case DEMANGLE_COMPONENT_REFERENCE:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
    case DEMANGLE_COMPONENT_COMPLEX:
    case DEMANGLE_COMPONENT_IMAGINARY:
    case DEMANGLE_COMPONENT_VENDOR_TYPE:
    case DEMANGLE_COMPONENT_TPARM_OBJ:
    case DEMANGLE_COMPONENT_CAST:
    case DEMANGLE_COMPONENT_CONVERSION:
    case DEMANGLE_COMPONENT_NULLARY:
    case DEMANGLE_COMPONENT_TRINARY_ARG2:
    case DEMANGLE_COMPONENT_JAVA_RESOURCE:
    case DEMANGLE_COMPONENT_DECLTYPE:
    case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS:
    case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS:
    case DEMANGLE_COMPONENT_TRANSACTION_CLONE:
    case DEMANGLE_COMPONENT_NONTRANSACTION_CLONE:
    case DEMANGLE_COMPONENT_PACK_EXPANSION:
      if (left == NULL)
	return NULL;
      break;

    // Both operands may be null. d_cv_qualifiers makes a qualifier first and fills in what it
    // qualifies later, and an argument list with null operands stands for an empty list.
    case DEMANGLE_COMPONENT_RESTRICT:
    case DEMANGLE_COMPONENT_VOLATILE:
    case DEMANGLE_COMPONENT_CONST:
    case DEMANGLE_COMPONENT_RESTRICT_THIS:
    case DEMANGLE_COMPONENT_VOLATILE_THIS:
    case DEMANGLE_COMPONENT_CONST_THIS:
    case DEMANGLE_COMPONENT_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_FUNCTION_TYPE:
    case DEMANGLE_COMPONENT_ARGLIST:
    case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST:
    case DEMANGLE_COMPONENT_TRANSACTION_SAFE:
    case DEMANGLE_COMPONENT_NOEXCEPT:
    case DEMANGLE_COMPONENT_THROW_SPEC:
      break;

    default:
      /* Kinds made only by their own constructors, and values out of
	 range.  */
      return NULL;
    }

  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = type;
      p->u.s_binary.left = left;
      p->u.s_binary.right = right;
    }
  return p;
}

// A length of zero or less gives null, so callers that compute the length from two positions need
// no test of their own for an empty name.
static struct demangle_component *
d_make_name (struct d_info *di, const char *s, int len)
{
  struct demangle_component *p = d_make_empty (di);
  if (!cplus_demangle_fill_name (p, s, len))
    return NULL;
  return p;
}

static struct demangle_component *
d_make_sub (struct d_info *di, const char *name, int len)
{
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_SUB_STD;
      p->u.s_string.string = name;
      p->u.s_string.len = len;
    }
  return p;
}

static struct demangle_component *
d_make_builtin_type (struct d_info *di,
		     const struct demangle_builtin_type_info *type)
{
  if (type == NULL)
    return NULL;
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_BUILTIN_TYPE;
      p->u.s_builtin.type = type;
    }
  return p;
}

// The node refers to the row of the operator table, from which the parser takes the operand count
// and the printer the text.
static struct demangle_component *
d_make_operator (struct d_info *di, const struct demangle_operator_info *op)
{
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_OPERATOR;
      p->u.s_operator.op = op;
    }
  return p;
}

static struct demangle_component *
d_make_extended_operator (struct d_info *di, int args,
			  struct demangle_component *name)
{
  struct demangle_component *p = d_make_empty (di);
  if (!cplus_demangle_fill_extended_operator (p, args, name))
    return NULL;
  return p;
}

static struct demangle_component *
d_make_ctor (struct d_info *di, enum yot_v3_ctor_kinds kind,
	     struct demangle_component *name)
{
  struct demangle_component *p = d_make_empty (di);
  if (!cplus_demangle_fill_ctor (p, kind, name))
    return NULL;
  return p;
}

static struct demangle_component *
d_make_dtor (struct d_info *di, enum yot_v3_dtor_kinds kind,
	     struct demangle_component *name)
{
  struct demangle_component *p = d_make_empty (di);
  if (!cplus_demangle_fill_dtor (p, kind, name))
    return NULL;
  return p;
}

// Shared by template parameters, function parameters and unnamed types, which carry nothing but a
// number.
static struct demangle_component *
d_make_number_node (struct d_info *di, enum demangle_component_type type,
		    long number)
{
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = type;
      p->u.s_number.number = number;
    }
  return p;
}

static struct demangle_component *
d_make_template_param (struct d_info *di, int i)
{
  return d_make_number_node (di, DEMANGLE_COMPONENT_TEMPLATE_PARAM, i);
}

static struct demangle_component *
d_make_function_param (struct d_info *di, int i)
{
  return d_make_number_node (di, DEMANGLE_COMPONENT_FUNCTION_PARAM, i);
}

static struct demangle_component *
d_make_default_arg (struct d_info *di, int num, struct demangle_component *sub)
{
  if (sub == NULL)
    return NULL;
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_DEFAULT_ARG;
      p->u.s_unary_num.num = num;
      p->u.s_unary_num.sub = sub;
    }
  return p;
}

static struct demangle_component *
d_make_character (struct d_info *di, int c)
{
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_CHARACTER;
      p->u.s_character.character = c;
    }
  return p;
}

// The order of these calls defines the numbering: the first candidate is "S_", the second "S0_",
// the third "S1_". One call too many or too few shifts the meaning of later references in the same
// name. A null DC gives 0, so the call also serves as the test whether the preceding production
// succeeded.
static int
d_add_substitution (struct d_info *di, struct demangle_component *dc)
{
  if (dc == NULL)
    return 0;
  if (di->next_sub >= di->num_subs)
    {
      // As with nodes, a full table is a condition from outside the characters, and a reading that
      // met it must not be remembered.
      di->outside_reads++;
      return 0;
    }
  di->subs[di->next_sub++] = dc;
  if (di->next_sub > di->peak_sub)
    di->peak_sub = di->next_sub;
  return 1;
}

/* ---------------------------------------------------------------- */
/* The parser.                                                      */

static struct demangle_component *d_encoding (struct d_info *, int);
static struct demangle_component *d_name (struct d_info *);
static struct demangle_component *d_unqualified_name (struct d_info *);
static struct demangle_component *d_source_name (struct d_info *);
static struct demangle_component *d_substitution (struct d_info *, int);
static struct demangle_component *d_template_param (struct d_info *);
static struct demangle_component *d_template_args (struct d_info *);
static struct demangle_component *d_template_args_1 (struct d_info *);
static struct demangle_component *d_template_arg (struct d_info *);
static struct demangle_component *d_expression (struct d_info *);
static struct demangle_component *d_expression_1 (struct d_info *);
static struct demangle_component *d_expr_primary (struct d_info *);
static struct demangle_component *d_exprlist (struct d_info *, char);
static struct demangle_component *d_parmlist (struct d_info *);
static struct demangle_component *d_function_type (struct d_info *);
static struct demangle_component *d_bare_function_type (struct d_info *, int);
static struct demangle_component *d_operator_name (struct d_info *);
static struct demangle_component *d_prefix (struct d_info *);
static int d_discriminator (struct d_info *);
static struct demangle_component **d_cv_qualifiers (struct d_info *,
						    struct demangle_component **,
						    int);

/* Enter one of the recursive productions; 0 when the nesting bound is
   reached.  Each enter is matched by d_leave.  */
static inline int
d_enter (struct d_info *di)
{
  // The negative budget is tested here because the recursive productions pass through this
  // function, so a parse that has reread too much ends soon after. On refusal the depth is not
  // raised, and the caller must return without calling d_leave.
  if (di->parse_depth >= DEMANGLE_MAX_PARSE_DEPTH || di->reread_budget < 0)
    {
      di->outside_reads++;
      return 0;
    }
  di->parse_depth++;
  if (di->parse_depth > di->peak_depth)
    di->peak_depth = di->parse_depth;
  return 1;
}

static inline void
d_leave (struct d_info *di)
{
  di->parse_depth--;
}

// These kinds qualify a function rather than a type and hold what they qualify on the left, so
// loops in the parser and printer peel them off by following left. The printer puts them after the
// parameter list.
static int
is_fnqual_component_type (enum demangle_component_type type)
{
  switch (type)
    {
    case DEMANGLE_COMPONENT_RESTRICT_THIS:
    case DEMANGLE_COMPONENT_VOLATILE_THIS:
    case DEMANGLE_COMPONENT_CONST_THIS:
    case DEMANGLE_COMPONENT_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_TRANSACTION_SAFE:
    case DEMANGLE_COMPONENT_NOEXCEPT:
    case DEMANGLE_COMPONENT_THROW_SPEC:
      return 1;
    default:
      return 0;
    }
}

/* Whether a name of this shape is a constructor, destructor or
   conversion operator.  */
static int
is_ctor_dtor_or_conversion (struct demangle_component *dc)
{
  // The last part of a qualified or local name decides, so the walk goes to the right: for A::A()
  // it passes the QUAL_NAME and ends at the CTOR.
  while (dc != NULL)
    switch (dc->type)
      {
      case DEMANGLE_COMPONENT_QUAL_NAME:
      case DEMANGLE_COMPONENT_LOCAL_NAME:
	dc = dc->u.s_binary.right;
	break;
      case DEMANGLE_COMPONENT_CTOR:
      case DEMANGLE_COMPONENT_DTOR:
      case DEMANGLE_COMPONENT_CONVERSION:
	return 1;
      default:
	return 0;
      }
  return 0;
}

/* Whether the function type that follows the name DC starts with its
   return type: only function templates other than constructors,
   destructors and conversion operators carry it.  */
static int
has_return_type (struct demangle_component *dc)
{
  // For "_Z1fIiEvT_" the name is a TEMPLATE around "f", so the "v" that follows is the return
  // type. For "_ZN1AC1IiEET_" the template wraps a constructor and the type that follows is
  // already the first parameter. A name without template arguments gives 0.
  while (dc != NULL)
    {
      if (dc->type == DEMANGLE_COMPONENT_LOCAL_NAME)
	dc = dc->u.s_binary.right;
      else if (dc->type == DEMANGLE_COMPONENT_TEMPLATE)
	return !is_ctor_dtor_or_conversion (dc->u.s_binary.left);
      else if (is_fnqual_component_type (dc->type))
	dc = dc->u.s_binary.left;
      else
	return 0;
    }
  return 0;
}

/* An optional "n" and decimal digits; -1 when the value does not fit.  */
static int
d_number (struct d_info *di)
{
  // Without digits the result is 0, and the text "n1" gives -1 just as an overflow does, so
  // callers that test for a negative value refuse both.
  int negative = d_check_char (di, 'n');
  int ret = 0;
  char c = d_peek_char (di);
  while (d_is_digit (c))
    {
      int digit = c - '0';
      // Checks ret * 10 + digit <= INT_MAX without computing it. With a 32-bit int, 214748364
      // followed by 7 passes and followed by 8 fails. The offending digit stays unread, so a
      // caller that ignores the result and expects "_" next still fails.
      if (ret > (INT_MAX - digit) / 10)
	return -1;
      ret = ret * 10 + digit;
      d_advance (di, 1);
      c = d_peek_char (di);
    }
  return negative ? -ret : ret;
}

static struct demangle_component *
d_number_component (struct d_info *di)
{
  struct demangle_component *p = d_make_empty (di);
  if (p != NULL)
    {
      p->type = DEMANGLE_COMPONENT_NUMBER;
      p->u.s_number.number = d_number (di);
    }
  return p;
}

/* "_" is 0, "<number>_" is number + 1; -1 on failure.  A number whose
   successor does not fit is refused.  */
static int
d_compact_number (struct d_info *di)
{
  int num;
  if (d_peek_char (di) == '_')
    num = 0;
  else if (d_peek_char (di) == 'n')
    return -1;
  else
    {
      // A leading 'n' has been ruled out above, so a negative result here can mean nothing but
      // overflow. "0_" gives 1 and "5_" gives 6.
      num = d_number (di);
      if (num < 0 || num == INT_MAX)
	return -1;
      num++;
    }
  if (!d_check_char (di, '_'))
    return -1;
  return num;
}

/* Clone suffixes such as ".constprop.0" or ".isra.1".  */
static struct demangle_component *
d_clone_suffix (struct d_info *di, struct demangle_component *encoding)
{
  // Takes one suffix: an optional word after a dot, then as many ".digits" groups as follow.
  // ".isra.1.constprop.0" therefore takes two calls, and the loop in cplus_demangle_mangled_name
  // wraps the first CLONE node in a second one.
  const char *suffix = di->n;
  const char *pend = suffix;
  const char *end = di->send;
  if (pend < end && *pend == '.' && pend + 1 < end
      && (d_is_lower (pend[1]) || pend[1] == '_'))
    {
      // The dot and the first letter were checked by the condition above, so both are skipped at
      // once.
      pend += 2;
      while (pend < end && (d_is_lower (*pend) || *pend == '_'))
	pend++;
    }
  while (pend + 1 < end && *pend == '.' && d_is_digit (pend[1]))
    {
      pend += 2;
      while (pend < end && d_is_digit (*pend))
	pend++;
    }
  // Nothing matched, for example a dot followed by an unsuitable character. Null makes the whole
  // parse fail.
  if (pend == suffix)
    return NULL;
  d_advance (di, (int) (pend - suffix));
  struct demangle_component *n = d_make_name (di, suffix, (int) (pend - suffix));
  return d_make_comp (di, DEMANGLE_COMPONENT_CLONE, encoding, n);
}

struct demangle_component *
cplus_demangle_mangled_name (struct d_info *di, int top_level)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *p = NULL;
  // A symbol has to begin with "_Z". Inside a literal the underscore is optional, so "Z" alone is
  // accepted there; if an underscore is present it is still consumed by the first test.
  if ((d_check_char (di, '_') || !top_level) && d_check_char (di, 'Z'))
    {
      p = d_encoding (di, top_level);
      // Suffixes are read only when signatures are wanted. Without that option d_demangle_callback
      // does not insist that the whole text was read, so the suffix may simply be left over.
      if (top_level && (di->options & DEMANGLE_OPT_SIGNATURES) != 0)
	while (p != NULL && d_peek_char (di) == '.'
	       && (d_is_lower (d_peek_next_char (di))
		   || d_peek_next_char (di) == '_'
		   || d_is_digit (d_peek_next_char (di))))
	  p = d_clone_suffix (di, p);
    }
  d_leave (di);
  return p;
}

static struct demangle_component *d_special_name (struct d_info *);

static struct demangle_component *
d_encoding_1 (struct d_info *di, int top_level)
{
  // 'G' and 'T' start the special names such as virtual tables and guards, which d_special_name
  // reads in full, including what they refer to.
  char peek = d_peek_char (di);
  if (peek == 'G' || peek == 'T')
    return d_special_name (di);

  struct demangle_component *dc = d_name (di);
  if (dc == NULL)
    return NULL;

  // The parameter types stay unread in this case. d_demangle_callback checks for leftover
  // characters just when signatures are requested, so the two tests have to agree.
  if (top_level && (di->options & DEMANGLE_OPT_SIGNATURES) == 0)
    {
      /* Only the name: drop the qualifiers of a member function.  */
      while (dc != NULL && is_fnqual_component_type (dc->type))
	dc = dc->u.s_binary.left;
      // A local name keeps the inner function's qualifiers on its right side, where the loop above
      // does not reach them.
      if (dc != NULL && dc->type == DEMANGLE_COMPONENT_LOCAL_NAME)
	{
	  struct demangle_component *dcr = dc->u.s_binary.right;
	  while (dcr != NULL && is_fnqual_component_type (dcr->type))
	    dcr = dcr->u.s_binary.left;
	  dc->u.s_binary.right = dcr;
	}
      return dc;
    }

  peek = d_peek_char (di);
  // No types follow: the name is that of a variable, or the encoding is nested and its 'E' comes
  // next, which the caller consumes.
  if (peek == '\0' || peek == 'E')
    return dc;

  struct demangle_component *ftype
    = d_bare_function_type (di, has_return_type (dc));
  if (ftype == NULL)
    return NULL;
  // In a nested encoding the return type of a function named by a local name is dropped from the
  // tree, so it is not printed in the middle of the outer name. The type has still been parsed,
  // because its substitutions count.
  if (!top_level && dc->type == DEMANGLE_COMPONENT_LOCAL_NAME
      && ftype->type == DEMANGLE_COMPONENT_FUNCTION_TYPE)
    ftype->u.s_binary.left = NULL;
  return d_make_comp (di, DEMANGLE_COMPONENT_TYPED_NAME, dc, ftype);
}

static struct demangle_component *
d_encoding (struct d_info *di, int top_level)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *ret = d_encoding_1 (di, top_level);
  d_leave (di);
  return ret;
}

/* A call offset: "h" number "_" or "v" number "_" number "_".  */
static int
d_call_offset (struct d_info *di, int c)
{
  // NUL asks for the letter to be read here, as the covariant thunk needs for its two offsets.
  // Other callers have consumed the letter already and pass it in.
  if (c == '\0')
    c = d_next_char (di);
  // The numbers are read just to get past them; the printed form of a thunk does not show them.
  // Their results may be ignored because an overflowing number leaves a digit where the closing
  // "_" is expected.
  if (c == 'h')
    d_number (di);
  else if (c == 'v')
    {
      d_number (di);
      if (!d_check_char (di, '_'))
	return 0;
      d_number (di);
    }
  else
    return 0;
  return d_check_char (di, '_');
}

static struct demangle_component *
d_java_resource (struct d_info *di)
{
  int len = d_number (di);
  // The count includes the "_" that follows it, so a value of 1 would leave no text.
  if (len <= 1)
    return NULL;
  if (!d_check_char (di, '_'))
    return NULL;
  len--;
  // After this comparison with the end of the input, the loop below can index STR up to LEN
  // without further checks.
  if (di->send - di->n < len)
    return NULL;
  const char *str = di->n;
  d_advance (di, len);

  struct demangle_component *p = NULL;
  // Cuts the text into plain runs and escapes and joins the pieces from the left with
  // COMPOUND_NAME. The text "a$Sb" becomes the name "a", the character '/' and the name "b",
  // printed as "a/b".
  while (len > 0)
    {
      struct demangle_component *next;
      if (str[0] == '$')
	{
	  // An escape takes two characters; a '$' at the very end is refused before str[1] is read.
	  if (len < 2)
	    return NULL;
	  char c;
	  switch (str[1])
	    {
	    case 'S': c = '/'; break;
	    case '_': c = '.'; break;
	    case '$': c = '$'; break;
	    default: return NULL;
	    }
	  next = d_make_character (di, c);
	  str += 2;
	  len -= 2;
	}
      else
	{
	  // The first character is not '$' here, so the run has at least one character: d_make_name
	  // gets a positive length and the loop makes progress.
	  int i;
	  for (i = 0; i < len && str[i] != '$'; i++)
	    if (str[i] == '\0')
	      return NULL;
	  next = d_make_name (di, str, i);
	  str += i;
	  len -= i;
	}
      if (next == NULL)
	return NULL;
      if (p == NULL)
	p = next;
      else
	{
	  p = d_make_comp (di, DEMANGLE_COMPONENT_COMPOUND_NAME, p, next);
	  if (p == NULL)
	    return NULL;
	}
    }
  return d_make_comp (di, DEMANGLE_COMPONENT_JAVA_RESOURCE, p, NULL);
}

static struct demangle_component *
d_special_name (struct d_info *di)
{
  // Each case passes the result of a parsing call straight to d_make_comp, which turns a null
  // operand into a null result. Therefore no case tests for failure unless it reads something more
  // in between.
  if (d_check_char (di, 'T'))
    {
      switch (d_next_char (di))
	{
	case 'V':
	  return d_make_comp (di, DEMANGLE_COMPONENT_VTABLE,
			      cplus_demangle_type (di), NULL);
	case 'T':
	  return d_make_comp (di, DEMANGLE_COMPONENT_VTT,
			      cplus_demangle_type (di), NULL);
	case 'I':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TYPEINFO,
			      cplus_demangle_type (di), NULL);
	case 'S':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TYPEINFO_NAME,
			      cplus_demangle_type (di), NULL);
	case 'h':
	  if (!d_call_offset (di, 'h'))
	    return NULL;
	  return d_make_comp (di, DEMANGLE_COMPONENT_THUNK,
			      d_encoding (di, 0), NULL);
	case 'v':
	  if (!d_call_offset (di, 'v'))
	    return NULL;
	  return d_make_comp (di, DEMANGLE_COMPONENT_VIRTUAL_THUNK,
			      d_encoding (di, 0), NULL);
	case 'c':
	  // This thunk carries two call offsets, each with its own leading letter, which is why both
	  // calls pass NUL.
	  if (!d_call_offset (di, '\0') || !d_call_offset (di, '\0'))
	    return NULL;
	  return d_make_comp (di, DEMANGLE_COMPONENT_COVARIANT_THUNK,
			      d_encoding (di, 0), NULL);
	case 'C':
	  {
	    // The input gives the derived type first and the base last, but the node holds the base on
	    // the left: the printer writes "construction vtable for BASE-in-DERIVED". A failed first
	    // type is noticed by d_make_comp at the end.
	    struct demangle_component *derived = cplus_demangle_type (di);
	    if (d_number (di) < 0)
	      return NULL;
	    if (!d_check_char (di, '_'))
	      return NULL;
	    struct demangle_component *base = cplus_demangle_type (di);
	    return d_make_comp (di, DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE,
				base, derived);
	  }
	case 'F':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TYPEINFO_FN,
			      cplus_demangle_type (di), NULL);
	case 'J':
	  return d_make_comp (di, DEMANGLE_COMPONENT_JAVA_CLASS,
			      cplus_demangle_type (di), NULL);
	case 'H':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TLS_INIT,
			      d_name (di), NULL);
	case 'W':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TLS_WRAPPER,
			      d_name (di), NULL);
	case 'A':
	  return d_make_comp (di, DEMANGLE_COMPONENT_TPARM_OBJ,
			      d_template_arg (di), NULL);
	default:
	  return NULL;
	}
    }
  else if (d_check_char (di, 'G'))
    {
      switch (d_next_char (di))
	{
	case 'V':
	  return d_make_comp (di, DEMANGLE_COMPONENT_GUARD, d_name (di), NULL);
	case 'R':
	  {
	    // The name is read in a statement of its own because C++ does not fix the order in which
	    // the arguments of a call are evaluated, and the number must be read after the name.
	    struct demangle_component *name = d_name (di);
	    return d_make_comp (di, DEMANGLE_COMPONENT_REFTEMP, name,
				d_number_component (di));
	  }
	case 'A':
	  return d_make_comp (di, DEMANGLE_COMPONENT_HIDDEN_ALIAS,
			      d_encoding (di, 0), NULL);
	case 'T':
	  // The letter after "GT" is consumed in either case; 'n' selects the non-transaction clone
	  // and other letters the transaction clone.
	  if (d_next_char (di) == 'n')
	    return d_make_comp (di, DEMANGLE_COMPONENT_NONTRANSACTION_CLONE,
				d_encoding (di, 0), NULL);
	  return d_make_comp (di, DEMANGLE_COMPONENT_TRANSACTION_CLONE,
			      d_encoding (di, 0), NULL);
	case 'r':
	  return d_java_resource (di);
	default:
	  return NULL;
	}
    }
  return NULL;
}

static struct demangle_component *
d_name_1 (struct d_info *di)
{
  char peek = d_peek_char (di);
  struct demangle_component *dc;

  switch (peek)
    {
    case 'N':
      {
	/* Nested name: qualifiers, an optional ref-qualifier, the prefix,
	   "E".  */
	d_advance (di, 1);
	struct demangle_component *ret;
	// The qualifiers form a chain linked through their left operands, and pret is the empty slot
	// at its end. The prefix read below goes into that slot; without qualifiers pret is simply the
	// address of ret.
	struct demangle_component **pret = d_cv_qualifiers (di, &ret, 1);
	if (pret == NULL)
	  return NULL;
	struct demangle_component *rqual = NULL;
	char c = d_peek_char (di);
	if (c == 'R' || c == 'O')
	  {
	    d_advance (di, 1);
	    // The ref-qualifier is read before the name but has to end up outermost, so its node is
	    // made now with an empty operand and linked around ret once the prefix is known.
	    rqual = d_make_comp (di, c == 'R'
				 ? DEMANGLE_COMPONENT_REFERENCE_THIS
				 : DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS,
				 NULL, NULL);
	    if (rqual == NULL)
	      return NULL;
	  }
	*pret = d_prefix (di);
	if (*pret == NULL)
	  return NULL;
	if (rqual != NULL)
	  {
	    rqual->u.s_binary.left = ret;
	    ret = rqual;
	  }
	// d_prefix stops in front of the "E" and leaves it to be consumed here.
	if (!d_check_char (di, 'E'))
	  return NULL;
	return ret;
      }

    case 'Z':
      {
	/* Local name.  */
	d_advance (di, 1);
	struct demangle_component *function = d_encoding (di, 0);
	if (function == NULL || !d_check_char (di, 'E'))
	  return NULL;
	struct demangle_component *name;
	// An entity inside a function may be a string literal, which has no name of its own; a fixed
	// text is shown in its place.
	if (d_peek_char (di) == 's')
	  {
	    d_advance (di, 1);
	    if (!d_discriminator (di))
	      return NULL;
	    name = d_make_name (di, NL ("string literal"));
	  }
	else
	  {
	    // Stays -1 when there is no default-argument part. "d_" gives 0 and "d0_" gives 1; the
	    // printer adds one, so the first is shown as "{default arg#1}".
	    int num = -1;
	    if (d_check_char (di, 'd'))
	      {
		num = d_compact_number (di);
		if (num < 0)
		  return NULL;
	      }
	    name = d_name (di);
	    // Closure types and unnamed types carry their own number, so no discriminator is read
	    // after them.
	    if (name != NULL && name->type != DEMANGLE_COMPONENT_LAMBDA
		&& name->type != DEMANGLE_COMPONENT_UNNAMED_TYPE)
	      {
		if (!d_discriminator (di))
		  return NULL;
	      }
	    if (num >= 0)
	      name = d_make_default_arg (di, num, name);
	  }
	// The enclosing function is shown without its return type, which would otherwise appear at the
	// start of the local name. This changes the node in place, so a later substitution that refers
	// to the same node sees the change as well.
	if (function->type == DEMANGLE_COMPONENT_TYPED_NAME
	    && function->u.s_binary.right != NULL
	    && function->u.s_binary.right->type
	       == DEMANGLE_COMPONENT_FUNCTION_TYPE)
	  function->u.s_binary.right->u.s_binary.left = NULL;
	return d_make_comp (di, DEMANGLE_COMPONENT_LOCAL_NAME, function, name);
      }

    case 'U':
      return d_unqualified_name (di);

    case 'S':
      if (d_peek_next_char (di) == 't')
	{
	  d_advance (di, 2);
	  dc = d_make_comp (di, DEMANGLE_COMPONENT_QUAL_NAME,
			    d_make_name (di, NL ("std")),
			    d_unqualified_name (di));
	  // Counts the three letters of "std", which do not occur in the input in that form, in the
	  // size estimate.
	  di->expansion += 3;
	  // The name in front of template arguments is a candidate of its own. Without arguments
	  // nothing is added here, because a caller that reads the name as a type adds the finished
	  // result. "St6vectorIiE" read as a type thus adds std::vector first and std::vector<int>
	  // second.
	  if (d_peek_char (di) == 'I')
	    {
	      if (!d_add_substitution (di, dc))
		return NULL;
	      dc = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, dc,
				d_template_args (di));
	    }
	  return dc;
	}
      // What a substitution yields is not entered again, even when arguments follow; the
      // combination with its arguments is left to the caller.
      dc = d_substitution (di, 0);
      if (d_peek_char (di) == 'I')
	dc = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, dc,
			  d_template_args (di));
      return dc;

    default:
      dc = d_unqualified_name (di);
      // The same rule as for "St": the template's name becomes a candidate before its arguments
      // are read, since candidates inside the arguments are numbered after it.
      if (d_peek_char (di) == 'I')
	{
	  if (!d_add_substitution (di, dc))
	    return NULL;
	  dc = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, dc,
			    d_template_args (di));
	}
      return dc;
    }
}

static struct demangle_component *
d_name (struct d_info *di)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *ret = d_name_1 (di);
  d_leave (di);
  return ret;
}

/* The parts of a nested name up to its "E".  Every proper prefix becomes
   a substitution candidate, except after a part that came from a
   substitution.  */
static struct demangle_component *
d_prefix (struct d_info *di)
{
  struct demangle_component *ret = NULL;
  while (1)
    {
      // The first letter of each part says what it is. It is kept in PEEK until the end of the
      // round, where it decides about the substitution.
      char peek = d_peek_char (di);
      if (peek == '\0')
	return NULL;
      // For an empty nested name RET is still null here, and the caller treats that as a failure.
      if (peek == 'E')
	return ret;

      enum demangle_component_type comb_type = DEMANGLE_COMPONENT_QUAL_NAME;
      struct demangle_component *dc;
      if (peek == 'D')
	{
	  // "DT" and "Dt" start a decltype used as a scope; other names with 'D' are destructors.
	  char peek2 = d_peek_next_char (di);
	  if (peek2 == 'T' || peek2 == 't')
	    dc = cplus_demangle_type (di);
	  else
	    dc = d_unqualified_name (di);
	}
      else if (d_is_digit (peek) || d_is_lower (peek) || peek == 'C'
	       || peek == 'U' || peek == 'L')
	dc = d_unqualified_name (di);
      else if (peek == 'S')
	dc = d_substitution (di, 1);
      else if (peek == 'I')
	{
	  // Template arguments need a name before them to apply to.
	  if (ret == NULL)
	    return NULL;
	  comb_type = DEMANGLE_COMPONENT_TEMPLATE;
	  dc = d_template_args (di);
	}
      else if (peek == 'T')
	dc = d_template_param (di);
      else if (peek == 'M')
	{
	  /* The scope of a lambda or of a variable template's
	     initializer: nothing to add.  */
	  if (ret == NULL)
	    return NULL;
	  d_advance (di, 1);
	  continue;
	}
      else
	return NULL;

      if (dc == NULL)
	return NULL;
      // The parts join from the left, so "N1A1B1fE" becomes (A::B)::f and the last part is the
      // right operand of the outermost node. is_ctor_dtor_or_conversion relies on that shape.
      if (ret == NULL)
	ret = dc;
      else
	ret = d_make_comp (di, comb_type, ret, dc);

      // The complete name, recognised by the "E" that follows, is not added here because a caller
      // that uses it as a type does so. For "N1A1B1fE" the candidates are A and A::B.
      if (peek != 'S' && d_peek_char (di) != 'E')
	{
	  if (!d_add_substitution (di, ret))
	    return NULL;
	}
    }
}

/* An optional discriminator: "_" number, or "__" number "_" for numbers
   of 10 and more.  The value is not kept.  */
static int
d_discriminator (struct d_info *di)
{
  // "_5" and "__12_" are accepted; having no discriminator at all is fine too and counts as
  // success.
  if (d_peek_char (di) != '_')
    return 1;
  d_advance (di, 1);
  int underscores = 1;
  if (d_peek_char (di) == '_')
    {
      underscores = 2;
      d_advance (di, 1);
    }
  int num = d_number (di);
  if (num < 0)
    return 0;
  // The closing underscore is demanded only for two underscores and a number of at least 10, so
  // "__5" ends after its digit.
  if (underscores > 1 && num >= 10)
    {
      if (d_peek_char (di) == '_')
	d_advance (di, 1);
      else
	return 0;
    }
  return 1;
}

static struct demangle_component *
d_identifier (struct d_info *di, int len)
{
  const char *name = di->n;
  // The length comes from the input itself, so it is checked against what is left before the
  // position moves.
  if (di->send - name < len)
    return NULL;
  d_advance (di, len);

  /* Java adds a "$" after some identifiers.  */
  if ((di->options & DEMANGLE_OPT_JAVA) != 0 && d_peek_char (di) == '$')
    d_advance (di, 1);

  /* The names that the compiler gives anonymous namespaces.  */
  if (len >= 10 && memcmp (name, "_GLOBAL_", 8) == 0
      && (name[8] == '.' || name[8] == '_' || name[8] == '$')
      && name[9] == 'N')
    {
      // The node points at a constant text instead of the input, and the size estimate is
      // corrected for the difference in length.
      di->expansion -= len - (int) sizeof "(anonymous namespace)";
      return d_make_name (di, NL ("(anonymous namespace)"));
    }
  return d_make_name (di, name, len);
}

static struct demangle_component *
d_source_name (struct d_info *di)
{
  // The digits give the length of the identifier that follows: "3foo" is "foo". Lengths that are
  // zero, negative or do not fit an int are refused.
  int len = d_number (di);
  if (len <= 0)
    return NULL;
  struct demangle_component *ret = d_identifier (di, len);
  // Remembered for a constructor or destructor, which is mangled without a name: in "N1AC1E" the
  // "C1" takes the name "A" from here. A failed identifier sets it to null.
  di->last_name = ret;
  return ret;
}

static struct demangle_component *
d_abi_tags (struct d_info *di, struct demangle_component *dc)
{
  // A tag is read as a source name and would otherwise replace last_name, so a following
  // constructor would print the tag instead of the class.
  struct demangle_component *hold_last_name = di->last_name;
  // Several tags nest from the left and are printed one after the other, as in "f[abi:x][abi:y]".
  while (dc != NULL && d_peek_char (di) == 'B')
    {
      d_advance (di, 1);
      struct demangle_component *tag = d_source_name (di);
      dc = d_make_comp (di, DEMANGLE_COMPONENT_TAGGED_NAME, dc, tag);
    }
  di->last_name = hold_last_name;
  return dc;
}

static struct demangle_component *
d_operator_name (struct d_info *di)
{
  char c1 = d_next_char (di);
  char c2 = d_next_char (di);
  // A vendor operator: the digit is its number of operands and its name follows as a source name.
  if (c1 == 'v' && d_is_digit (c2))
    return d_make_extended_operator (di, c2 - '0', d_source_name (di));
  if (c1 == 'c' && c2 == 'v')
    {
      // The target type may itself contain conversions, for example in its template arguments, so
      // the flag is saved and put back around the type.
      int was_conversion = di->is_conversion;
      // The same "cv" is a cast inside an expression and the name of a conversion operator
      // elsewhere. The flag also changes how cplus_demangle_type_1 treats template arguments after
      // a template parameter, so it must be set before the type is read.
      di->is_conversion = !di->is_expression;
      struct demangle_component *type = cplus_demangle_type (di);
      struct demangle_component *res
	= d_make_comp (di, di->is_conversion ? DEMANGLE_COMPONENT_CONVERSION
					     : DEMANGLE_COMPONENT_CAST,
		       type, NULL);
      di->is_conversion = was_conversion;
      return res;
    }

  // Binary search in the half-open range from low to high; a row is matched by both letters of its
  // code. No match gives null, which the callers treat as a syntax error.
  int low = 0;
  int high = D_OPERATOR_COUNT;
  while (low < high)
    {
      int i = low + (high - low) / 2;
      const struct demangle_operator_info *p = &cplus_demangle_operators[i];
      if (c1 == p->code[0] && c2 == p->code[1])
	return d_make_operator (di, p);
      if (c1 < p->code[0] || (c1 == p->code[0] && c2 < p->code[1]))
	high = i;
      else
	low = i + 1;
    }
  return NULL;
}

static struct demangle_component *
d_ctor_dtor_name (struct d_info *di)
{
  /* The name comes from before, not from the characters read.  */
  di->outside_reads++;
  // The name is printed once more for the constructor or destructor, so its length is added to the
  // estimate.
  if (di->last_name != NULL)
    {
      if (di->last_name->type == DEMANGLE_COMPONENT_NAME)
	di->expansion += di->last_name->u.s_name.len;
      else if (di->last_name->type == DEMANGLE_COMPONENT_SUB_STD)
	di->expansion += di->last_name->u.s_string.len;
    }
  if (d_check_char (di, 'C'))
    {
      // An inheriting constructor names the base class it comes from after the digit. The type has
      // to be read to get past it and to number its substitutions, but the node does not keep it.
      int inheriting = d_check_char (di, 'I');
      enum yot_v3_ctor_kinds kind;
      switch (d_next_char (di))
	{
	case '1': kind = yot_v3_complete_object_ctor; break;
	case '2': kind = yot_v3_base_object_ctor; break;
	case '3': kind = yot_v3_complete_object_allocating_ctor; break;
	case '4': kind = yot_v3_unified_ctor; break;
	case '5': kind = yot_v3_object_ctor_group; break;
	default: return NULL;
	}
      if (inheriting && cplus_demangle_type (di) == NULL)
	return NULL;
      // Fails when no name has been seen before, since cplus_demangle_fill_ctor refuses a null
      // name.
      return d_make_ctor (di, kind, di->last_name);
    }
  if (d_check_char (di, 'D'))
    {
      enum yot_v3_dtor_kinds kind;
      switch (d_next_char (di))
	{
	case '0': kind = yot_v3_deleting_dtor; break;
	case '1': kind = yot_v3_complete_object_dtor; break;
	case '2': kind = yot_v3_base_object_dtor; break;
	case '4': kind = yot_v3_unified_dtor; break;
	case '5': kind = yot_v3_object_dtor_group; break;
	default: return NULL;
	}
      return d_make_dtor (di, kind, di->last_name);
    }
  return NULL;
}

/* A closure type ("Ul") and an unnamed type ("Ut") are no substitution
   candidates of their own: they enter the table only through the name or
   type that holds them (a nested-name prefix, a local name read as a
   type), as compilers number them.  */

static struct demangle_component *
d_lambda (struct d_info *di)
{
  d_advance (di, 2);	/* "Ul" */
  // The parameter list must hold at least one type; a lambda without parameters writes "v".
  // "UlvE_" thus gives number 0 and prints as "{lambda()#1}".
  struct demangle_component *tl = d_parmlist (di);
  if (tl == NULL || !d_check_char (di, 'E'))
    return NULL;
  int num = d_compact_number (di);
  if (num < 0)
    return NULL;
  struct demangle_component *ret = d_make_empty (di);
  if (ret != NULL)
    {
      ret->type = DEMANGLE_COMPONENT_LAMBDA;
      ret->u.s_unary_num.sub = tl;
      ret->u.s_unary_num.num = num;
    }
  return ret;
}

static struct demangle_component *
d_unnamed_type (struct d_info *di)
{
  d_advance (di, 2);	/* "Ut" */
  // "Ut_" gives 0 and is printed as "{unnamed type#1}".
  int num = d_compact_number (di);
  if (num < 0)
    return NULL;
  return d_make_number_node (di, DEMANGLE_COMPONENT_UNNAMED_TYPE, num);
}

static struct demangle_component *
d_unqualified_name (struct d_info *di)
{
  struct demangle_component *ret;
  char peek = d_peek_char (di);
  if (d_is_digit (peek))
    ret = d_source_name (di);
  else if (d_is_lower (peek))
    {
      // "on" may stand in front of an operator name and has no effect on the result.
      if (peek == 'o' && d_peek_next_char (di) == 'n')
	d_advance (di, 2);
      ret = d_operator_name (di);
      if (ret != NULL && ret->type == DEMANGLE_COMPONENT_OPERATOR)
	{
	  // The two letters of the code grow into the word "operator" and the operator's text.
	  // Conversions and vendor operators are left out because their node has another type and no
	  // table row.
	  di->expansion += sizeof "operator" + ret->u.s_operator.op->len - 2;
	  // A literal operator is followed by its suffix. It is stored as a UNARY node, so the printer
	  // writes the operator's text and then the suffix as operand.
	  if (strcmp (ret->u.s_operator.op->code, "li") == 0)
	    ret = d_make_comp (di, DEMANGLE_COMPONENT_UNARY, ret,
			       d_source_name (di));
	}
    }
  else if (peek == 'C' || peek == 'D')
    ret = d_ctor_dtor_name (di);
  else if (peek == 'L')
    {
      // The 'L' in front of a name is dropped without trace, and a discriminator may follow the
      // name.
      d_advance (di, 1);
      ret = d_source_name (di);
      if (ret == NULL || !d_discriminator (di))
	return NULL;
    }
  else if (peek == 'U')
    {
      char peek2 = d_peek_next_char (di);
      if (peek2 == 'l')
	ret = d_lambda (di);
      else if (peek2 == 't')
	ret = d_unnamed_type (di);
      else
	return NULL;
    }
  else
    return NULL;

  if (d_peek_char (di) == 'B')
    ret = d_abi_tags (di, ret);
  return ret;
}

static struct demangle_component *
d_substitution (struct d_info *di, int prefix)
{
  if (!d_check_char (di, 'S'))
    return NULL;

  char c = d_next_char (di);
  if (c == '_' || d_is_digit (c) || d_is_upper (c))
    {
      /* What the entry is depends on what was read before.  */
      di->outside_reads++;
      // The digits count in base 36 and the value is one higher than they say, because "_" alone
      // is entry 0: "S_" is 0, "S0_" is 1, "SA_" is 11 and "S10_" is 37.
      unsigned int id = 0;
      if (c != '_')
	{
	  do
	    {
	      unsigned int digit;
	      if (d_is_digit (c))
		digit = (unsigned int) (c - '0');
	      else if (d_is_upper (c))
		digit = (unsigned int) (c - 'A') + 10;
	      else
		return NULL;
	      // The same test as in d_number, for base 36. The one value that could not take the final
	      // increment is refused after the loop.
	      if (id > (UINT_MAX - digit) / 36)
		return NULL;
	      id = id * 36 + digit;
	      c = d_next_char (di);
	    }
	  while (c != '_');
	  if (id == UINT_MAX)
	    return NULL;
	  id++;
	}
      // An entry that has not been made yet is refused, so a reference can go back but not
      // forward. The node returned is then shared between several parents: the result is a graph
      // rather than a tree, and the printer has to bound its steps for that reason.
      if (id >= (unsigned int) di->next_sub)
	return NULL;
      return di->subs[id];
    }

  int verbose = (di->options & DEMANGLE_OPT_FULL_STD_NAMES) != 0;
  // Before a constructor or destructor the full spelling is used, so that the class shown matches
  // the name printed after "::", which is basic_string and not string.
  if (!verbose && prefix)
    {
      char peek = d_peek_char (di);
      if (peek == 'C' || peek == 'D')
	verbose = 1;
    }
  for (const struct d_standard_sub_info *p = standard_subs;
       p < standard_subs + sizeof standard_subs / sizeof standard_subs[0]; p++)
    if (c == p->code)
      {
	if (p->set_last_name != NULL)
	  di->last_name = d_make_sub (di, p->set_last_name,
				      p->set_last_name_len);
	struct demangle_component *dc;
	if (verbose)
	  {
	    dc = d_make_sub (di, p->full_expansion, p->full_len);
	    di->expansion += p->full_len;
	  }
	else
	  {
	    dc = d_make_sub (di, p->simple_expansion, p->simple_len);
	    di->expansion += p->simple_len;
	  }
	// An abbreviation with tags is a new entity and becomes a candidate; a plain one does not,
	// because writing it again is as short as a reference.
	if (d_peek_char (di) == 'B')
	  {
	    dc = d_abi_tags (di, dc);
	    if (!d_add_substitution (di, dc))
	      return NULL;
	  }
	return dc;
      }
  return NULL;
}

/* Whether the next characters start a qualifier.  */
static int
next_is_type_qual (struct d_info *di)
{
  char peek = d_peek_char (di);
  if (peek == 'r' || peek == 'V' || peek == 'K')
    return 1;
  // 'D' also begins ordinary types, so the second letter decides. Both letters are consumed later,
  // in d_cv_qualifiers.
  if (peek == 'D')
    {
      peek = d_peek_next_char (di);
      if (peek == 'x' || peek == 'o' || peek == 'O' || peek == 'w')
	return 1;
    }
  return 0;
}

// Builds a chain of qualifiers from PRET and returns the address of the empty slot at its end, or
// null on failure. For "KV" the chain is CONST holding VOLATILE holding the slot. Without
// qualifiers PRET itself comes back and nothing has been stored there, so the caller must fill the
// slot.
static struct demangle_component **
d_cv_qualifiers (struct d_info *di, struct demangle_component **pret,
		 int member_fn)
{
  struct demangle_component **pstart = pret;
  while (next_is_type_qual (di))
    {
      enum demangle_component_type t;
      struct demangle_component *right = NULL;
      char peek = d_next_char (di);
      // MEMBER_FN chooses between qualifiers of a type and those of a member function. They have
      // different kinds because they are printed in different places.
      if (peek == 'r')
	t = member_fn ? DEMANGLE_COMPONENT_RESTRICT_THIS
		      : DEMANGLE_COMPONENT_RESTRICT;
      else if (peek == 'V')
	t = member_fn ? DEMANGLE_COMPONENT_VOLATILE_THIS
		      : DEMANGLE_COMPONENT_VOLATILE;
      else if (peek == 'K')
	t = member_fn ? DEMANGLE_COMPONENT_CONST_THIS
		      : DEMANGLE_COMPONENT_CONST;
      else
	{
	  peek = d_next_char (di);
	  if (peek == 'x')
	    t = DEMANGLE_COMPONENT_TRANSACTION_SAFE;
	  else if (peek == 'o' || peek == 'O')
	    {
	      t = DEMANGLE_COMPONENT_NOEXCEPT;
	      // The capital letter carries a condition, an expression closed by "E". The small letter
	      // stands alone and leaves the right operand null.
	      if (peek == 'O')
		{
		  right = d_expression (di);
		  if (right == NULL || !d_check_char (di, 'E'))
		    return NULL;
		}
	    }
	  else
	    {
	      t = DEMANGLE_COMPONENT_THROW_SPEC;
	      right = d_parmlist (di);
	      if (right == NULL || !d_check_char (di, 'E'))
		return NULL;
	    }
	}
      *pret = d_make_comp (di, t, NULL, right);
      if (*pret == NULL)
	return NULL;
      pret = &(*pret)->u.s_binary.left;
    }

  // Qualifiers in front of a function type belong to the member function, so they are relabelled
  // once the 'F' is seen: "KFvvE" prints as "void () const". The loop stops at pret, whose slot is
  // still empty. Exception specifications already have the right kind and stay as they are.
  if (!member_fn && d_peek_char (di) == 'F')
    while (pstart != pret)
      {
	switch ((*pstart)->type)
	  {
	  case DEMANGLE_COMPONENT_RESTRICT:
	    (*pstart)->type = DEMANGLE_COMPONENT_RESTRICT_THIS;
	    break;
	  case DEMANGLE_COMPONENT_VOLATILE:
	    (*pstart)->type = DEMANGLE_COMPONENT_VOLATILE_THIS;
	    break;
	  case DEMANGLE_COMPONENT_CONST:
	    (*pstart)->type = DEMANGLE_COMPONENT_CONST_THIS;
	    break;
	  default:
	    break;
	  }
	pstart = &(*pstart)->u.s_binary.left;
      }
  return pret;
}

/* An optional ref-qualifier around SUB.  */
static struct demangle_component *
d_ref_qualifier (struct d_info *di, struct demangle_component *sub)
{
  char peek = d_peek_char (di);
  if (peek == 'R' || peek == 'O')
    {
      d_advance (di, 1);
      sub = d_make_comp (di, peek == 'R'
			 ? DEMANGLE_COMPONENT_REFERENCE_THIS
			 : DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS,
			 sub, NULL);
    }
  return sub;
}

static struct demangle_component *
d_function_type (struct d_info *di)
{
  int counted = 0;
  if ((di->options & DEMANGLE_OPT_UNLIMITED) == 0)
    {
      // The test comes before the increment, so the level can reach 2049. d_given_up_before uses
      // that number for its own test, and the two must be changed together. Nothing is counted
      // with DEMANGLE_OPT_UNLIMITED.
      if (di->recursion_level > 2048)
	{
	  di->outside_reads++;
	  return NULL;
	}
      di->recursion_level++;
      if (di->recursion_level > di->peak_recursion)
	di->peak_recursion = di->recursion_level;
      counted = 1;
    }
  struct demangle_component *ret = NULL;
  if (d_check_char (di, 'F'))
    {
      // The 'Y' is optional and leaves no trace in the tree.
      d_check_char (di, 'Y');
      // Function types state their return type, hence the 1; for the names of functions
      // d_encoding_1 has to work it out with has_return_type.
      ret = d_bare_function_type (di, 1);
      if (ret != NULL)
	ret = d_ref_qualifier (di, ret);
      if (!d_check_char (di, 'E'))
	ret = NULL;
    }
  // The level is put back on failure too, because the parser may go on after giving up this
  // reading.
  if (counted)
    di->recursion_level--;
  return ret;
}

static struct demangle_component *
d_parmlist (struct d_info *di)
{
  struct demangle_component *tl = NULL;
  // ptl points at the slot for the next list node, so elements are appended in order without a
  // special case for the first.
  struct demangle_component **ptl = &tl;
  while (1)
    {
      char peek = d_peek_char (di);
      // The list has no length of its own. It ends at the end of the input, at the "E" of what
      // encloses it, or at the dot of a clone suffix.
      if (peek == '\0' || peek == 'E' || peek == '.')
	break;
      // 'R' or 'O' directly before "E" is the ref-qualifier of the function type around the list;
      // in other places it starts a reference type.
      if ((peek == 'R' || peek == 'O') && d_peek_next_char (di) == 'E')
	break;
      struct demangle_component *type = cplus_demangle_type (di);
      if (type == NULL)
	return NULL;
      *ptl = d_make_comp (di, DEMANGLE_COMPONENT_ARGLIST, type, NULL);
      if (*ptl == NULL)
	return NULL;
      ptl = &(*ptl)->u.s_binary.right;
    }
  // A function without parameters is written with a single "v", so an empty list is an error and
  // not "()".
  if (tl == NULL)
    return NULL;
  /* "(void)" is "()".  */
  if (tl->u.s_binary.right == NULL
      && tl->u.s_binary.left->type == DEMANGLE_COMPONENT_BUILTIN_TYPE
      && tl->u.s_binary.left->u.s_builtin.type->print == D_PRINT_VOID)
    {
      // The node stays in the list with a null element, which the printer shows as nothing between
      // the parentheses. The estimate loses the length of "void" again.
      di->expansion -= tl->u.s_binary.left->u.s_builtin.type->len;
      tl->u.s_binary.left = NULL;
    }
  return tl;
}

static struct demangle_component *
d_bare_function_type (struct d_info *di, int has_return_type)
{
  // The 'J' says that a return type is present, whatever the caller worked out from the name.
  if (d_check_char (di, 'J'))
    has_return_type = 1;
  struct demangle_component *return_type = NULL;
  if (has_return_type)
    {
      return_type = cplus_demangle_type (di);
      if (return_type == NULL)
	return NULL;
    }
  struct demangle_component *tl = d_parmlist (di);
  if (tl == NULL)
    return NULL;
  return d_make_comp (di, DEMANGLE_COMPONENT_FUNCTION_TYPE, return_type, tl);
}

static struct demangle_component *
d_array_type (struct d_info *di)
{
  if (!d_check_char (di, 'A'))
    return NULL;
  struct demangle_component *dim;
  char peek = d_peek_char (di);
  // Three forms: "A_i" has no stated size, "A10_i" has a number, and other characters start an
  // expression.
  if (peek == '_')
    dim = NULL;
  else if (d_is_digit (peek))
    {
      // The digits are kept as text, so a size of any length is printed as written and cannot
      // overflow.
      const char *s = di->n;
      do
	d_advance (di, 1);
      while (d_is_digit (d_peek_char (di)));
      dim = d_make_name (di, s, (int) (di->n - s));
      if (dim == NULL)
	return NULL;
    }
  else
    {
      dim = d_expression (di);
      if (dim == NULL)
	return NULL;
    }
  if (!d_check_char (di, '_'))
    return NULL;
  return d_make_comp (di, DEMANGLE_COMPONENT_ARRAY_TYPE, dim,
		      cplus_demangle_type (di));
}

static struct demangle_component *
d_vector_type (struct d_info *di)
{
  struct demangle_component *dim;
  // "Dv4_f" states the number of elements directly; a "_" in front announces an expression
  // instead.
  if (d_check_char (di, '_'))
    dim = d_expression (di);
  else
    dim = d_number_component (di);
  if (dim == NULL || !d_check_char (di, '_'))
    return NULL;
  return d_make_comp (di, DEMANGLE_COMPONENT_VECTOR_TYPE, dim,
		      cplus_demangle_type (di));
}

static struct demangle_component *
d_pointer_to_member_type (struct d_info *di)
{
  if (!d_check_char (di, 'M'))
    return NULL;
  // The class comes first in the input and is the left operand. The printer begins with the member
  // type on the right and puts the class into its middle, as in "void (A::*)()".
  struct demangle_component *cl = cplus_demangle_type (di);
  if (cl == NULL)
    return NULL;
  struct demangle_component *mem = cplus_demangle_type (di);
  if (mem == NULL)
    return NULL;
  return d_make_comp (di, DEMANGLE_COMPONENT_PTRMEM_TYPE, cl, mem);
}

static struct demangle_component *
d_template_param (struct d_info *di)
{
  if (!d_check_char (di, 'T'))
    return NULL;
  // "T_" is parameter 0, "T0_" is 1 and "T1_" is 2. The node holds just this index; the printer
  // looks up the argument in the template that is current when it gets there.
  int param = d_compact_number (di);
  if (param < 0)
    return NULL;
  return d_make_template_param (di, param);
}

/* Readings that may be given up: the template arguments after a template
   parameter in a conversion operator's type.  Given up, such a reading
   is read again by the production around it; nested in each other, the
   innermost would be read twice per level.  A reading given up that
   depended on nothing outside its own characters is remembered, and when
   the same reading comes again with at least the same room it is not
   repeated: reading it and giving it up would change nothing.  */

struct d_reading
{
  // Where to go back to, and the base from which the needs in nodes and substitutions are
  // measured.
  struct d_info_checkpoint checkpoint;
  unsigned int depth, recursion;	/* where it began */
  /* The enclosing reading's peaks and count, put back at the end.  */
  unsigned int peak_depth, peak_recursion;
  int peak_comp, peak_sub;
  // The count at the start. If it is unchanged at the end, nothing apart from the reading's own
  // characters influenced the result.
  unsigned long outside_reads;
};

static void
d_begin_reading (struct d_info *di, struct d_reading *r)
{
  d_checkpoint (di, &r->checkpoint);
  r->depth = di->parse_depth;
  r->recursion = di->recursion_level;
  r->peak_depth = di->peak_depth;
  r->peak_recursion = di->peak_recursion;
  r->peak_comp = di->peak_comp;
  r->peak_sub = di->peak_sub;
  r->outside_reads = di->outside_reads;
  // The peaks restart at the present levels, so at the end they show how far this reading alone
  // went. Those of the enclosing reading wait in R until d_end_reading merges them.
  di->peak_depth = di->parse_depth;
  di->peak_recursion = di->recursion_level;
  di->peak_comp = di->next_comp;
  di->peak_sub = di->next_sub;
}

/* The reading is over: the enclosing reading has reached the higher of
   its own peaks and this reading's.  */
static void
d_end_reading (struct d_info *di, struct d_reading *r)
{
  if (r->peak_depth > di->peak_depth)
    di->peak_depth = r->peak_depth;
  if (r->peak_recursion > di->peak_recursion)
    di->peak_recursion = r->peak_recursion;
  if (r->peak_comp > di->peak_comp)
    di->peak_comp = r->peak_comp;
  if (r->peak_sub > di->peak_sub)
    di->peak_sub = r->peak_sub;
}

/* The entry for a reading that begins at AT, or null when the parse
   keeps none.  */
static struct d_given_up *
d_given_up_entry (const struct d_info *di, const char *at)
{
  // The table has one entry per character of the input, indexed by where the reading started.
  size_t pos = (size_t) (at - di->s);
  if (di->given_up == NULL || pos >= (size_t) di->num_given_up)
    return NULL;
  return &di->given_up[pos];
}

/* Give up the reading and go back to where it began.  COMPLETE when the
   arguments were read in full (so last_name is as it was): then, if
   nothing outside its characters played a part, remember it.  */
static void
d_give_up_reading (struct d_info *di, struct d_reading *r, int complete)
{
  struct d_given_up *g = d_given_up_entry (di, r->checkpoint.n);
  // All three must hold: the arguments were read to the end, so last_name is restored; nothing
  // outside was consulted; and there is a table to write to.
  if (complete && di->outside_reads == r->outside_reads && g != NULL)
    {
      // The table is cleared when the first entry is made, so a parse that gives nothing up does
      // not pay for clearing it. Until then its contents are undefined, and d_given_up_before
      // checks the same flag before it looks.
      if (!di->given_up_kept)
	{
	  memset (di->given_up, 0,
		  (size_t) di->num_given_up * sizeof *di->given_up);
	  di->given_up_kept = 1;
	}
      g->kept = 1;
      g->is_expression = di->is_expression != 0;
      // Needs are stored as differences from the start, so they can be compared with the room left
      // when the same text comes up at another depth. They have to be taken before d_end_reading,
      // which mixes the outer peaks in.
      g->depth = di->peak_depth - r->depth;
      g->recursion = di->peak_recursion - r->recursion;
      g->comps = di->peak_comp - r->checkpoint.next_comp;
      g->subs = di->peak_sub - r->checkpoint.next_sub;
    }
  d_backtrack (di, &r->checkpoint);
  d_end_reading (di, r);
}

/* Whether the reading at the current position was given up before and
   would now go exactly as then: in the same kind of context, with room
   for the depth, nesting, nodes and substitutions that it took, and
   with last_name not pointing at a node above next_comp (a node of an
   earlier failed reading, which this reading would write over).  The
   enclosing reading then counts the peaks that this one would reach.  */
static int
d_given_up_before (struct d_info *di)
{
  // Without an entry so far the table has not been cleared and must not be read.
  if (!di->given_up_kept)
    return 0;
  const struct d_given_up *g = d_given_up_entry (di, di->n);
  // The context matters because "cv" inside the text means a cast in an expression and a
  // conversion operator otherwise.
  if (g == NULL || !g->kept || g->is_expression != (di->is_expression != 0))
    return 0;
  // The addresses are compared as integers, since last_name may be null or may not point into the
  // array at all.
  uintptr_t last = (uintptr_t) di->last_name;
  if (last >= (uintptr_t) (di->comps + di->next_comp)
      && last < (uintptr_t) (di->comps + di->num_comps))
    return 0;
  // The recorded needs are added to the present levels. If one of them would pass its limit, the
  // answer is 0 and the text is read again, so that the failure comes about where it normally
  // would.
  if (di->parse_depth + g->depth > DEMANGLE_MAX_PARSE_DEPTH
      || di->next_comp > di->num_comps - g->comps
      || di->next_sub > di->num_subs - g->subs)
    return 0;
  /* Function types count their nesting only with the limit.  */
  if ((di->options & DEMANGLE_OPT_UNLIMITED) == 0
      && di->recursion_level + g->recursion > 2049)
    return 0;
  // The skipped reading would have raised these peaks. If they were left alone, an enclosing
  // reading would later be recorded with too small a need.
  if (di->parse_depth + g->depth > di->peak_depth)
    di->peak_depth = di->parse_depth + g->depth;
  if (di->recursion_level + g->recursion > di->peak_recursion)
    di->peak_recursion = di->recursion_level + g->recursion;
  if (di->next_comp + g->comps > di->peak_comp)
    di->peak_comp = di->next_comp + g->comps;
  if (di->next_sub + g->subs > di->peak_sub)
    di->peak_sub = di->next_sub + g->subs;
  return 1;
}

static struct demangle_component *
cplus_demangle_type_1 (struct d_info *di)
{
  struct demangle_component *ret;

  // Qualifiers are handled before everything else and as a group: "KVi" makes a single candidate
  // for the fully qualified type, not one per qualifier.
  if (next_is_type_qual (di))
    {
      struct demangle_component **pret = d_cv_qualifiers (di, &ret, 0);
      if (pret == NULL)
	return NULL;
      // The function type is read directly instead of through cplus_demangle_type, which would
      // enter it as a candidate of its own before the qualified version.
      if (d_peek_char (di) == 'F')
	*pret = d_function_type (di);
      else
	*pret = cplus_demangle_type (di);
      if (*pret == NULL)
	return NULL;
      // With a const function type that has "&", the chain is CONST_THIS, REFERENCE_THIS, function
      // before this step and REFERENCE_THIS, CONST_THIS, function after it, so that it prints as
      // "() const &".
      if ((*pret)->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS
	  || (*pret)->type == DEMANGLE_COMPONENT_REFERENCE_THIS)
	{
	  /* The ref-qualifier of a function type goes outside the other
	     qualifiers.  */
	  struct demangle_component *fn = (*pret)->u.s_binary.left;
	  (*pret)->u.s_binary.left = ret;
	  ret = *pret;
	  *pret = fn;
	}
      if (!d_add_substitution (di, ret))
	return NULL;
      return ret;
    }

  // Cleared for types that are no candidates: the builtin ones, plain references to an earlier
  // entry, plain standard abbreviations and most of the 'D' codes.
  int can_subst = 1;
  char peek = d_peek_char (di);
  switch (peek)
    {
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g':
    case 'h': case 'i': case 'j': case 'l': case 'm': case 'n': case 'o':
    case 's': case 't': case 'v': case 'w': case 'x': case 'y': case 'z':
      // The letters of the case list are those with a real row in the table; the letters with an
      // empty row are handled elsewhere or refused.
      ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[peek - 'a']);
      if (ret != NULL)
	di->expansion += ret->u.s_builtin.type->len;
      can_subst = 0;
      d_advance (di, 1);
      break;

    case 'u':
      d_advance (di, 1);
      ret = d_make_comp (di, DEMANGLE_COMPONENT_VENDOR_TYPE,
			 d_source_name (di), NULL);
      break;

    case 'F':
      ret = d_function_type (di);
      break;

    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
    case 'N':
    case 'Z':
      ret = d_name (di);
      break;

    case 'A':
      ret = d_array_type (di);
      break;

    case 'M':
      ret = d_pointer_to_member_type (di);
      break;

    case 'T':
      ret = d_template_param (di);
      if (d_peek_char (di) == 'I')
	{
	  // The parameter is entered first and the combination with its arguments at the end of this
	  // function, so a template template parameter makes two candidates.
	  if (!di->is_conversion)
	    {
	      if (!d_add_substitution (di, ret))
		return NULL;
	      ret = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, ret,
				 d_template_args (di));
	    }
	  else if (!d_given_up_before (di))
	    {
	      /* In a conversion operator's type the arguments may belong
		 to the operator instead; keep them only when a second
		 argument list follows.  The parameter is a candidate before
		 its arguments, as everywhere else; going back drops it with
		 them.  */
	      struct d_reading reading;
	      d_begin_reading (di, &reading);
	      if (!d_add_substitution (di, ret))
		{
		  d_give_up_reading (di, &reading, 0);
		  return NULL;
		}
	      // In "cvT_IiE" followed by "E", no second list comes, so the arguments are those of the
	      // operator: the reading is dropped, the type is just T_, and d_prefix reads "IiE" again.
	      // In "cvT_IiEIfE" the first list belongs to the type and is kept.
	      struct demangle_component *args = d_template_args (di);
	      if (args != NULL && d_peek_char (di) == 'I')
		{
		  // The reading is kept, so its peaks pass to the enclosing one before the TEMPLATE node
		  // is made; that node is then counted by the enclosing reading.
		  d_end_reading (di, &reading);
		  ret = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, ret, args);
		}
	      else
		{
		  d_give_up_reading (di, &reading, args != NULL);
		  /* Such readings nested in each other would each read
		     their text twice; past the budget the parse fails.  */
		  if (di->reread_budget < 0)
		    return NULL;
		}
	    }
	}
      break;

    case 'S':
      {
	char peek_next = d_peek_next_char (di);
	if (d_is_digit (peek_next) || peek_next == '_'
	    || d_is_upper (peek_next))
	  {
	    ret = d_substitution (di, 0);
	    // A reference combined with arguments is a new type and becomes a candidate; the reference
	    // alone is in the table already.
	    if (d_peek_char (di) == 'I')
	      ret = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, ret,
				 d_template_args (di));
	    else
	      can_subst = 0;
	  }
	else
	  {
	    // d_name handles both "St" followed by a name and the one-letter abbreviations, with their
	    // template arguments.
	    ret = d_name (di);
	    if (ret != NULL && ret->type == DEMANGLE_COMPONENT_SUB_STD)
	      can_subst = 0;
	  }
      }
      break;

    case 'O':
    case 'P':
    case 'R':
    case 'C':
    case 'G':
      {
	/* A one-letter modifier applied to the type that follows.  */
	enum demangle_component_type kind
	  = (peek == 'O' ? DEMANGLE_COMPONENT_RVALUE_REFERENCE
	     : peek == 'P' ? DEMANGLE_COMPONENT_POINTER
	     : peek == 'R' ? DEMANGLE_COMPONENT_REFERENCE
	     : peek == 'C' ? DEMANGLE_COMPONENT_COMPLEX
	     : DEMANGLE_COMPONENT_IMAGINARY);
	d_advance (di, 1);
	// The inner type enters the table during the recursive call and the modified one afterwards,
	// so "PPi" adds int* and then int**.
	ret = d_make_comp (di, kind, cplus_demangle_type (di), NULL);
      }
      break;

    case 'U':
      {
	d_advance (di, 1);
	// The qualifier comes first in the input but is the right operand, because it is printed after
	// the type. It is read in a statement of its own, which keeps the order of reading fixed.
	struct demangle_component *qual = d_source_name (di);
	if (d_peek_char (di) == 'I')
	  qual = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, qual,
			      d_template_args (di));
	ret = d_make_comp (di, DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL,
			   cplus_demangle_type (di), qual);
      }
      break;

    case 'D':
      // Most two-letter codes name builtin types, so the default is no candidate. The cases for
      // decltype, pack expansions and vectors set it back to 1.
      can_subst = 0;
      d_advance (di, 1);
      peek = d_next_char (di);
      switch (peek)
	{
	case 'T':
	case 't':
	  ret = d_make_comp (di, DEMANGLE_COMPONENT_DECLTYPE,
			     d_expression (di), NULL);
	  if (ret != NULL && !d_check_char (di, 'E'))
	    ret = NULL;
	  can_subst = 1;
	  break;

	case 'p':
	  ret = d_make_comp (di, DEMANGLE_COMPONENT_PACK_EXPANSION,
			     cplus_demangle_type (di), NULL);
	  can_subst = 1;
	  break;

	case 'a':
	  ret = d_make_name (di, NL ("auto"));
	  break;

	case 'c':
	  ret = d_make_name (di, NL ("decltype(auto)"));
	  break;

	case 'f':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[26]);
	  break;
	case 'd':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[27]);
	  break;
	case 'e':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[28]);
	  break;
	case 'h':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[29]);
	  break;
	case 'u':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[30]);
	  break;
	case 's':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[31]);
	  break;
	case 'i':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[32]);
	  break;
	case 'n':
	  ret = d_make_builtin_type (di, &cplus_demangle_builtin_types[33]);
	  break;

	case 'F':
	  {
	    /* Fixed-point type.  */
	    ret = d_make_empty (di);
	    if (ret == NULL)
	      return NULL;
	    ret->type = DEMANGLE_COMPONENT_FIXED_TYPE;
	    // A digit in front of the underlying type tells the two fixed-point families apart; its
	    // value is skipped. After the type come another number, also skipped, and a letter of
	    // which just 's' is distinguished, as saturating.
	    ret->u.s_fixed.accum = d_is_digit (d_peek_char (di));
	    if (ret->u.s_fixed.accum)
	      d_number (di);
	    ret->u.s_fixed.length = cplus_demangle_type (di);
	    if (ret->u.s_fixed.length == NULL)
	      return NULL;
	    d_number (di);
	    peek = d_next_char (di);
	    ret->u.s_fixed.sat = (peek == 's');
	  }
	  break;

	case 'v':
	  ret = d_vector_type (di);
	  can_subst = 1;
	  break;

	default:
	  return NULL;
	}
      break;

    default:
      return NULL;
    }

  // A null result is turned away here by d_add_substitution, so the cases above need not test for
  // it. It is also where a template parameter whose arguments were given up enters the table
  // again, after going back had removed it.
  if (can_subst && !d_add_substitution (di, ret))
    return NULL;
  return ret;
}

struct demangle_component *
cplus_demangle_type (struct d_info *di)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *ret = cplus_demangle_type_1 (di);
  d_leave (di);
  return ret;
}

/* ---------------------------------------------------------------- */
/* Template arguments and expressions.                              */

static struct demangle_component *
d_template_args (struct d_info *di)
{
  char peek = d_peek_char (di);
  // 'J' introduces an argument pack in the same form as an ordinary list.
  if (peek != 'I' && peek != 'J')
    return NULL;
  d_advance (di, 1);
  return d_template_args_1 (di);
}

static struct demangle_component *
d_template_args_1 (struct d_info *di)
{
  /* The arguments' own names are not what a following constructor or
     destructor refers to.  */
  struct demangle_component *hold_last_name = di->last_name;

  // An empty list is a node with null operands. That keeps it apart from a failure, which is a
  // null pointer, and lets the printer write "<>".
  if (d_check_char (di, 'E'))
    return d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, NULL, NULL);

  struct demangle_component *al = NULL;
  struct demangle_component **pal = &al;
  while (1)
    {
      struct demangle_component *a = d_template_arg (di);
      // On this way out last_name keeps what the arguments left in it. That is why
      // d_give_up_reading has to be told whether the arguments were read in full.
      if (a == NULL)
	return NULL;
      *pal = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE_ARGLIST, a, NULL);
      if (*pal == NULL)
	return NULL;
      pal = &(*pal)->u.s_binary.right;
      if (d_check_char (di, 'E'))
	break;
    }
  di->last_name = hold_last_name;
  return al;
}

static struct demangle_component *
d_template_arg_1 (struct d_info *di)
{
  struct demangle_component *ret;
  switch (d_peek_char (di))
    {
    // An expression is wrapped in "X" and "E". A literal brings its own "E", which d_expr_primary
    // consumes.
    case 'X':
      d_advance (di, 1);
      ret = d_expression (di);
      if (!d_check_char (di, 'E'))
	return NULL;
      return ret;
    case 'L':
      return d_expr_primary (di);
    // A list inside a list is an argument pack; d_find_pack and the printer recognise it by its
    // TEMPLATE_ARGLIST type.
    case 'I':
    case 'J':
      return d_template_args (di);
    default:
      return cplus_demangle_type (di);
    }
}

static struct demangle_component *
d_template_arg (struct d_info *di)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *ret = d_template_arg_1 (di);
  d_leave (di);
  return ret;
}

static struct demangle_component *
d_exprlist (struct d_info *di, char terminator)
{
  // An immediate terminator gives an empty list node, so callers can tell "no arguments" from a
  // failed reading.
  if (d_check_char (di, terminator))
    return d_make_comp (di, DEMANGLE_COMPONENT_ARGLIST, NULL, NULL);

  struct demangle_component *list = NULL;
  struct demangle_component **p = &list;
  while (1)
    {
      struct demangle_component *arg = d_expression (di);
      if (arg == NULL)
	return NULL;
      *p = d_make_comp (di, DEMANGLE_COMPONENT_ARGLIST, arg, NULL);
      if (*p == NULL)
	return NULL;
      p = &(*p)->u.s_binary.right;
      if (d_check_char (di, terminator))
	break;
    }
  return list;
}

static int
op_is_new_cast (struct demangle_component *op)
{
  if (op == NULL || op->type != DEMANGLE_COMPONENT_OPERATOR)
    return 0;
  const char *code = op->u.s_operator.op->code;
  // The four named casts are the rows whose code ends in 'c': "cc", "dc", "rc" and "sc". Their
  // first operand is a type, and they print with angle brackets.
  return (code[1] == 'c'
	  && (code[0] == 's' || code[0] == 'd' || code[0] == 'c'
	      || code[0] == 'r'));
}

static int
op_code_is (struct demangle_component *op, const char *code)
{
  // The type is tested before the operator field is read, because that field is valid in OPERATOR
  // nodes alone. A null OP gives 0.
  return (op != NULL && op->type == DEMANGLE_COMPONENT_OPERATOR
	  && op->u.s_operator.op->code[0] == code[0]
	  && op->u.s_operator.op->code[1] == code[1]);
}

static struct demangle_component *
d_expression_1_inner (struct d_info *di)
{
  char peek = d_peek_char (di);
  char peek2 = d_peek_next_char (di);

  // The special forms tested from here on have no row in the operator table, so they must be
  // recognised before d_operator_name is called, which would fail on them.
  if (peek == 'L')
    return d_expr_primary (di);
  if (peek == 'T')
    return d_template_param (di);
  if (peek == 's' && peek2 == 'r')
    {
      d_advance (di, 2);
      // Type and name are read one after the other in their own statements, since the order
      // matters and argument lists do not guarantee one.
      struct demangle_component *type = cplus_demangle_type (di);
      struct demangle_component *name = d_unqualified_name (di);
      if (d_peek_char (di) == 'I')
	name = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, name,
			    d_template_args (di));
      return d_make_comp (di, DEMANGLE_COMPONENT_QUAL_NAME, type, name);
    }
  if (peek == 's' && peek2 == 'p')
    {
      d_advance (di, 2);
      return d_make_comp (di, DEMANGLE_COMPONENT_PACK_EXPANSION,
			  d_expression_1 (di), NULL);
    }
  if (peek == 'f' && peek2 == 'p')
    {
      d_advance (di, 2);
      int index;
      // Index 0 is "this". "fp_" gives 1 and prints as "{parm#1}", "fp0_" gives 2.
      if (d_check_char (di, 'T'))
	index = 0;
      else
	{
	  index = d_compact_number (di);
	  // The largest int is refused because of the increment that follows.
	  if (index == -1 || index == INT_MAX)
	    return NULL;
	  index++;
	}
      return d_make_function_param (di, index);
    }
  if (d_is_digit (peek) || (peek == 'o' && peek2 == 'n'))
    {
      if (peek == 'o')
	d_advance (di, 2);
      struct demangle_component *name = d_unqualified_name (di);
      if (name == NULL)
	return NULL;
      if (d_peek_char (di) == 'I')
	return d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, name,
			    d_template_args (di));
      return name;
    }
  if ((peek == 'i' || peek == 't') && peek2 == 'l')
    {
      d_advance (di, 2);
      struct demangle_component *type = NULL;
      if (peek == 't')
	{
	  type = cplus_demangle_type (di);
	  if (type == NULL)
	    return NULL;
	}
      // At least two more characters are wanted before the list is read; otherwise it could not be
      // completed.
      if (d_peek_char (di) == '\0' || d_peek_next_char (di) == '\0')
	return NULL;
      return d_make_comp (di, DEMANGLE_COMPONENT_INITIALIZER_LIST, type,
			  d_exprlist (di, 'E'));
    }

  /* An operator with its operands.  */
  struct demangle_component *op = d_operator_name (di);
  if (op == NULL)
    return NULL;
  if (op->type == DEMANGLE_COMPONENT_OPERATOR)
    di->expansion += op->u.s_operator.op->len - 2;
  // This form of sizeof takes a type; the form "sz" takes an expression and goes through the
  // general path below.
  if (op_code_is (op, "st"))
    return d_make_comp (di, DEMANGLE_COMPONENT_UNARY, op,
			cplus_demangle_type (di));

  int args;
  // A CONVERSION node would end in the default case. Inside d_expression the is_expression flag
  // makes d_operator_name return CAST instead.
  switch (op->type)
    {
    case DEMANGLE_COMPONENT_OPERATOR:
      args = op->u.s_operator.op->args;
      break;
    case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
      args = op->u.s_extended_operator.args;
      break;
    case DEMANGLE_COMPONENT_CAST:
      args = 1;
      break;
    default:
      return NULL;
    }

  switch (args)
    {
    case 0:
      return d_make_comp (di, DEMANGLE_COMPONENT_NULLARY, op, NULL);

    case 1:
      {
	int suffix = 0;
	// The prefix form has a "_" after the code: "pp_" is ++x and "pp" alone is x++. The postfix
	// form is passed to the printer as a BINARY_ARGS node that holds the operand twice.
	if (op_code_is (op, "pp") || op_code_is (op, "mm"))
	  suffix = !d_check_char (di, '_');
	struct demangle_component *operand;
	// A conversion with a list of values in parentheses is introduced by "_" and ends with "E";
	// without the "_" a single expression follows.
	if (op->type == DEMANGLE_COMPONENT_CAST && d_check_char (di, '_'))
	  operand = d_exprlist (di, 'E');
	else if (op_code_is (op, "sP"))
	  operand = d_template_args_1 (di);
	else
	  operand = d_expression_1 (di);
	if (suffix)
	  operand = d_make_comp (di, DEMANGLE_COMPONENT_BINARY_ARGS, operand,
				 operand);
	return d_make_comp (di, DEMANGLE_COMPONENT_UNARY, op, operand);
      }

    case 2:
      {
	// A vendor operator with two operands has no table row to look at and is refused; with one
	// operand it is accepted above.
	if (op->type != DEMANGLE_COMPONENT_OPERATOR)
	  return NULL;
	const char *code = op->u.s_operator.op->code;
	struct demangle_component *left;
	if (op_is_new_cast (op))
	  left = cplus_demangle_type (di);
	else if (code[0] == 'f')
	  left = d_operator_name (di);
	else
	  left = d_expression_1 (di);
	struct demangle_component *right;
	// A call holds the called expression on the left and the list of its arguments, up to "E", on
	// the right.
	if (op_code_is (op, "cl"))
	  right = d_exprlist (di, 'E');
	else if (op_code_is (op, "dt") || op_code_is (op, "pt"))
	  {
	    right = d_unqualified_name (di);
	    if (d_peek_char (di) == 'I')
	      right = d_make_comp (di, DEMANGLE_COMPONENT_TEMPLATE, right,
				   d_template_args (di));
	  }
	else
	  right = d_expression_1 (di);
	// The operands hang below a second node because each node has two slots. If one of them
	// failed, BINARY_ARGS is null and so is the result.
	return d_make_comp (di, DEMANGLE_COMPONENT_BINARY, op,
			    d_make_comp (di, DEMANGLE_COMPONENT_BINARY_ARGS,
					 left, right));
      }

    case 3:
      {
	if (op->type != DEMANGLE_COMPONENT_OPERATOR)
	  return NULL;
	const char *code = op->u.s_operator.op->code;
	struct demangle_component *first, *second, *third;
	if (op_code_is (op, "qu"))
	  {
	    first = d_expression_1 (di);
	    second = d_expression_1 (di);
	    third = d_expression_1 (di);
	    // Tested by hand because TRINARY_ARG2 permits a null right operand; d_make_comp would take
	    // a failed third operand for an absent one. The first two are covered by the node
	    // constructors.
	    if (third == NULL)
	      return NULL;
	  }
	else if (code[0] == 'f')
	  {
	    first = d_operator_name (di);
	    second = d_expression_1 (di);
	    third = d_expression_1 (di);
	    if (third == NULL)
	      return NULL;
	  }
	else if (code[0] == 'n')
	  {
	    if (code[1] != 'w' && code[1] != 'a')
	      return NULL;
	    // The placement arguments end with "_" and may be an empty list, which is not null.
	    first = d_exprlist (di, '_');
	    second = cplus_demangle_type (di);
	    // No initializer is a valid form and leaves the third operand null. "pi" introduces one in
	    // parentheses and "il" one in braces.
	    if (d_check_char (di, 'E'))
	      third = NULL;
	    else if (d_peek_char (di) == 'p' && d_peek_next_char (di) == 'i')
	      {
		d_advance (di, 2);
		third = d_exprlist (di, 'E');
		if (third == NULL)
		  return NULL;
	      }
	    else if (d_peek_char (di) == 'i' && d_peek_next_char (di) == 'l')
	      {
		// The two letters are not consumed here, because d_expression_1 recognises them itself.
		third = d_expression_1 (di);
		if (third == NULL)
		  return NULL;
	      }
	    else
	      return NULL;
	  }
	else
	  return NULL;
	return d_make_comp (di, DEMANGLE_COMPONENT_TRINARY, op,
			    d_make_comp (di, DEMANGLE_COMPONENT_TRINARY_ARG1,
					 first,
					 d_make_comp (di,
						      DEMANGLE_COMPONENT_TRINARY_ARG2,
						      second, third)));
      }

    default:
      return NULL;
    }
}

static struct demangle_component *
d_expression_1 (struct d_info *di)
{
  if (!d_enter (di))
    return NULL;
  struct demangle_component *ret = d_expression_1_inner (di);
  d_leave (di);
  return ret;
}

static struct demangle_component *
d_expression (struct d_info *di)
{
  // Saved and restored instead of simply cleared, since expressions nest through template
  // arguments and decltype.
  int was_expression = di->is_expression;
  di->is_expression = 1;
  struct demangle_component *ret = d_expression_1 (di);
  di->is_expression = was_expression;
  return ret;
}

static struct demangle_component *
d_expr_primary (struct d_info *di)
{
  if (!d_check_char (di, 'L'))
    return NULL;
  struct demangle_component *ret;
  char peek = d_peek_char (di);
  // A literal may name another entity, in which case a complete mangled name stands before the
  // closing "E".
  if (peek == '_' || peek == 'Z')
    ret = cplus_demangle_mangled_name (di, 0);
  else
    {
      struct demangle_component *type = cplus_demangle_type (di);
      if (type == NULL)
	return NULL;
      enum demangle_component_type t = DEMANGLE_COMPONENT_LITERAL;
      // The minus sign becomes part of the node's type, so the value text holds no sign: "Lin5E"
      // is LITERAL_NEG of int and "5", and prints as "-5".
      if (d_check_char (di, 'n'))
	t = DEMANGLE_COMPONENT_LITERAL_NEG;
      const char *s = di->n;
      // The value is taken as text up to "E" and not interpreted; d_print_literal decides by the
      // type how to present it. An empty value is refused after the loop.
      while (d_peek_char (di) != 'E')
	{
	  if (d_peek_char (di) == '\0')
	    return NULL;
	  d_advance (di, 1);
	}
      if (di->n == s)
	return NULL;
      ret = d_make_comp (di, t, type, d_make_name (di, s, (int) (di->n - s)));
    }
  if (!d_check_char (di, 'E'))
    return NULL;
  return ret;
}

/* ---------------------------------------------------------------- */
/* The printer.                                                     */

#define D_PRINT_BUFFER_LENGTH 256

/* Deepest nesting of printing, and of the counting walk.  */
#define D_PRINT_MAX_RECURSION 1024
// The counting and pack-searching walks may go deeper than the printing, since their frames are
// smaller in what they do per level and they print nothing.
#define D_COUNT_MAX_RECURSION 2048

// The templates whose arguments are in scope, innermost first. Entries usually live in the stack
// frame that pushed them, so they must be unlinked before that frame returns; d_save_scope copies
// the list where it has to last longer.
struct d_print_template
{
  struct d_print_template *next;
  const struct demangle_component *template_decl;
};

// Modifiers waiting to be printed. In C++ a pointer or a name may belong in the middle of the type
// it applies to, as in "void (*)(int)". An outer node therefore pushes an entry and prints the
// inner type first; a function or array type inside prints the entry at the right place and marks
// it, and otherwise the outer node prints it afterwards.
struct d_print_mod
{
  struct d_print_mod *next;
  struct demangle_component *mod;
  // Set by whoever prints the entry, so the node that pushed it knows that nothing is left to do.
  int printed;
  // The template scope where the modifier was met. It is switched in while the modifier prints,
  // because by then other templates may be on the list.
  struct d_print_template *templates;
};

// The path from the root to the node being printed, linked through the frames of d_print_comp. The
// reference case searches it to see whether it is inside its own expansion.
struct d_component_stack
{
  const struct demangle_component *dc;
  const struct d_component_stack *parent;
};

// Ties a template parameter under a reference to the template list that was in force when it was
// first printed. Since nodes are shared, the same node can be reached later from a place with
// another list.
struct d_saved_scope
{
  const struct demangle_component *container;
  struct d_print_template *templates;
};

struct d_print_info
{
  char buf[D_PRINT_BUFFER_LENGTH];
  size_t len;
  // Kept apart from the buffer, so the tests that avoid ">>" and double blanks also work right
  // after a flush.
  char last_char;
  demangle_callbackref callback;
  void *opaque;
  struct d_print_template *templates;
  struct d_print_mod *modifiers;
  // Once set it stays set: appending continues, but d_print_comp returns at once, and the entry
  // points report failure.
  int demangle_failure;
  int recursion;
  // A counter and not a flag, since lambdas can nest. Above 0, template parameters print as
  // "auto:N" instead of being looked up.
  int is_lambda_arg;
  // Which element a parameter bound to a pack stands for at the moment; -1 selects the whole pack.
  int pack_index;
  // Together with len it tells whether something was printed between two moments. Comparing len
  // alone would be fooled by a flush.
  unsigned long flush_count;
  const struct d_component_stack *component_stack;
  struct d_saved_scope *saved_scopes;
  int next_saved_scope;
  int num_saved_scopes;
  struct d_print_template *copy_templates;
  int next_copy_template;
  int num_copy_templates;
  // The template whose name or arguments are being printed; a conversion operator inside that name
  // needs it to resolve its parameters.
  const struct demangle_component *current_template;
  /* Steps taken by the current walk, and characters handed to the
     call-back so far; both are bounded (demangle.h).  */
  long steps;
  unsigned long output;
};

static void d_print_comp (struct d_print_info *, int,
			  struct demangle_component *);

static inline void
d_print_error (struct d_print_info *dpi)
{
  dpi->demangle_failure = 1;
}

static inline int
d_print_saw_error (const struct d_print_info *dpi)
{
  return dpi->demangle_failure != 0;
}

/* Count one step of a walk; 0 (and the printing fails) past the
   bound.  */
static inline int
d_print_step (struct d_print_info *dpi)
{
  // Shared nodes can make the printed form far larger than the tree, so the depth limit is not
  // enough and the steps are bounded as well.
  if (++dpi->steps > DEMANGLE_MAX_PRINT_STEPS)
    {
      d_print_error (dpi);
      return 0;
    }
  return 1;
}

static void
d_print_flush (struct d_print_info *dpi)
{
  /* Past the output bound the printing has failed; text that calls
     already under way still append is dropped.  */
  if (dpi->output > (unsigned long) DEMANGLE_MAX_OUTPUT_LENGTH)
    dpi->len = 0;
  else
    {
      // The appending functions flush at 255 characters, so there is room for the NUL.
      dpi->buf[dpi->len] = '\0';
      dpi->callback (dpi->buf, dpi->len, dpi->opaque);
      dpi->output += dpi->len;
      if (dpi->output > (unsigned long) DEMANGLE_MAX_OUTPUT_LENGTH)
	d_print_error (dpi);
    }
  dpi->len = 0;
  // Raised even when the text was dropped, because the position in the buffer has changed either
  // way.
  dpi->flush_count++;
}

/* The last flush of a printing: the call-back always receives it, empty
   when the output bound has been passed.  */
static void
d_print_final_flush (struct d_print_info *dpi)
{
  if (dpi->output > (unsigned long) DEMANGLE_MAX_OUTPUT_LENGTH)
    {
      dpi->buf[0] = '\0';
      dpi->callback (dpi->buf, 0, dpi->opaque);
      dpi->len = 0;
      return;
    }
  d_print_flush (dpi);
}

static inline void
d_append_char (struct d_print_info *dpi, char c)
{
  // The flush happens before the new character is stored and leaves the last byte of the buffer
  // free for the terminating NUL.
  if (dpi->len == D_PRINT_BUFFER_LENGTH - 1)
    d_print_flush (dpi);
  dpi->buf[dpi->len++] = c;
  dpi->last_char = c;
}

static void
d_append_buffer (struct d_print_info *dpi, const char *s, size_t l)
{
  // Long text is cut into pieces that fit; each round copies at least one character because a full
  // buffer has just been flushed. With length 0 nothing happens and last_char keeps its value.
  while (l > 0)
    {
      if (dpi->len == D_PRINT_BUFFER_LENGTH - 1)
	d_print_flush (dpi);
      size_t room = D_PRINT_BUFFER_LENGTH - 1 - dpi->len;
      size_t n = l < room ? l : room;
      memcpy (dpi->buf + dpi->len, s, n);
      dpi->len += n;
      dpi->last_char = s[n - 1];
      s += n;
      l -= n;
    }
}

static inline void
d_append_string (struct d_print_info *dpi, const char *s)
{
  d_append_buffer (dpi, s, strlen (s));
}

/* The decimal form of a number (the printer's "+1" counters are formed
   in long, so they never overflow).  */
static void
d_append_num (struct d_print_info *dpi, long l)
{
  // Enough for a 64-bit long, whose longest form has 20 characters with the sign. Digits are
  // written from the end backwards.
  char buf[24];
  char *p = buf + sizeof buf;
  // The negation is done in unsigned arithmetic, where it is defined for the smallest long as
  // well.
  unsigned long u = l < 0 ? 0UL - (unsigned long) l : (unsigned long) l;
  do
    {
      *--p = (char) ('0' + u % 10);
      u /= 10;
    }
  while (u != 0);
  if (l < 0)
    *--p = '-';
  d_append_buffer (dpi, p, (size_t) (buf + sizeof buf - p));
}

static inline char
d_last_char (const struct d_print_info *dpi)
{
  return dpi->last_char;
}

/* Sizes the saved-scope and template-copy arrays: a walk from the root
   that counts shared nodes once per path, bounded in depth and in
   steps.  */
static void
d_count_templates_scopes (struct d_print_info *dpi,
			  struct demangle_component *dc)
{
  while (dc != NULL)
    {
      // The walk shares the step counter with the printing; d_print_init sets it back to 0
      // afterwards.
      if (d_print_saw_error (dpi) || !d_print_step (dpi))
	return;
      if (dpi->recursion > D_COUNT_MAX_RECURSION)
	return;
      struct demangle_component *next = NULL;
      switch (dc->type)
	{
	case DEMANGLE_COMPONENT_NAME:
	case DEMANGLE_COMPONENT_TEMPLATE_PARAM:
	case DEMANGLE_COMPONENT_FUNCTION_PARAM:
	case DEMANGLE_COMPONENT_SUB_STD:
	case DEMANGLE_COMPONENT_BUILTIN_TYPE:
	case DEMANGLE_COMPONENT_OPERATOR:
	case DEMANGLE_COMPONENT_CHARACTER:
	case DEMANGLE_COMPONENT_NUMBER:
	case DEMANGLE_COMPONENT_UNNAMED_TYPE:
	  return;

	case DEMANGLE_COMPONENT_CTOR:
	  next = dc->u.s_ctor.name;
	  break;
	case DEMANGLE_COMPONENT_DTOR:
	  next = dc->u.s_dtor.name;
	  break;
	case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
	  next = dc->u.s_extended_operator.name;
	  break;
	case DEMANGLE_COMPONENT_FIXED_TYPE:
	  next = dc->u.s_fixed.length;
	  break;
	case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS:
	case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS:
	  next = dc->u.s_binary.left;
	  break;
	case DEMANGLE_COMPONENT_LAMBDA:
	case DEMANGLE_COMPONENT_DEFAULT_ARG:
	  next = dc->u.s_unary_num.sub;
	  break;

	default:
	  // The cast also catches negative values, so a node with an invalid type is not followed.
	  if ((unsigned int) dc->type > DEMANGLE_COMPONENT_THROW_SPEC)
	    return;
	  // Templates give the number of list entries that one saved scope may copy, and references to
	  // a template parameter give the number of scopes. Both are capped, which also keeps their
	  // product within bounds.
	  if (dc->type == DEMANGLE_COMPONENT_TEMPLATE)
	    dpi->num_copy_templates++;
	  else if ((dc->type == DEMANGLE_COMPONENT_REFERENCE
		    || dc->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE)
		   && dc->u.s_binary.left != NULL
		   && dc->u.s_binary.left->type
		      == DEMANGLE_COMPONENT_TEMPLATE_PARAM)
	    dpi->num_saved_scopes++;
	  if (dpi->num_copy_templates > DEMANGLE_MAX_SCOPE_ENTRIES)
	    dpi->num_copy_templates = DEMANGLE_MAX_SCOPE_ENTRIES;
	  if (dpi->num_saved_scopes > DEMANGLE_MAX_SCOPE_ENTRIES)
	    dpi->num_saved_scopes = DEMANGLE_MAX_SCOPE_ENTRIES;
	  dpi->recursion++;
	  d_count_templates_scopes (dpi, dc->u.s_binary.left);
	  d_count_templates_scopes (dpi, dc->u.s_binary.right);
	  dpi->recursion--;
	  return;
	}
      /* A single operand: go on with it, one level deeper.  */
      dpi->recursion++;
      d_count_templates_scopes (dpi, next);
      dpi->recursion--;
      return;
    }
}

static void
d_print_init (struct d_print_info *dpi, demangle_callbackref callback,
	      void *opaque, struct demangle_component *dc, int count_scopes)
{
  dpi->len = 0;
  dpi->last_char = '\0';
  dpi->templates = NULL;
  dpi->modifiers = NULL;
  dpi->pack_index = 0;
  dpi->flush_count = 0;
  dpi->callback = callback;
  dpi->opaque = opaque;
  dpi->demangle_failure = 0;
  dpi->recursion = 0;
  dpi->is_lambda_arg = 0;
  dpi->component_stack = NULL;
  dpi->saved_scopes = NULL;
  dpi->next_saved_scope = 0;
  dpi->num_saved_scopes = 0;
  dpi->copy_templates = NULL;
  dpi->next_copy_template = 0;
  dpi->num_copy_templates = 0;
  dpi->current_template = NULL;
  dpi->steps = 0;
  dpi->output = 0;

  if (count_scopes)
    d_count_templates_scopes (dpi, dc);
  /* Each saved scope may copy every template list entry.  */
  long product = (long) dpi->num_copy_templates * dpi->num_saved_scopes;
  // With 3 templates and 2 such references the copy array gets 6 entries. Without references the
  // product is 0, and d_print_callback raises it to 1.
  dpi->num_copy_templates
    = (int) (product > DEMANGLE_MAX_SCOPE_ENTRIES
	     ? DEMANGLE_MAX_SCOPE_ENTRIES : product);
  // The printing proper starts with fresh limits. A failure noted during the count is kept, and
  // d_print_callback checks for it.
  dpi->recursion = 0;
  dpi->steps = 0;
}

/* Element I of a template argument list; the whole list for a negative
   I.  */
static struct demangle_component *
d_index_template_argument (struct d_print_info *dpi,
			   struct demangle_component *args, int i)
{
  if (i < 0)
    return args;
  struct demangle_component *a;
  for (a = args; a != NULL; a = a->u.s_binary.right)
    {
      // The list is checked element by element, since a tree handed in by a caller may hold
      // something else here. Running off the end gives null too.
      if (a->type != DEMANGLE_COMPONENT_TEMPLATE_ARGLIST
	  || !d_print_step (dpi))
	return NULL;
      if (i <= 0)
	break;
      --i;
    }
  if (a == NULL)
    return NULL;
  return a->u.s_binary.left;
}

static struct demangle_component *
d_lookup_template_argument (struct d_print_info *dpi,
			    const struct demangle_component *dc)
{
  // A template parameter outside every template cannot be resolved, and that makes the printing
  // fail. An index without an argument gives null and leaves the decision to the caller.
  if (dpi->templates == NULL)
    {
      d_print_error (dpi);
      return NULL;
    }
  long number = dc->u.s_number.number;
  if (number < 0 || number > INT_MAX)
    return NULL;
  // The innermost template supplies the argument. Its right operand is the argument list and its
  // left operand the name.
  return d_index_template_argument
    (dpi, dpi->templates->template_decl->u.s_binary.right, (int) number);
}

/* The argument pack that the pattern DC expands, or null.  */
static struct demangle_component *
d_find_pack (struct d_print_info *dpi, const struct demangle_component *dc,
	     int depth)
{
  while (dc != NULL)
    {
      if (d_print_saw_error (dpi) || !d_print_step (dpi))
	return NULL;
      if (depth > D_COUNT_MAX_RECURSION)
	{
	  d_print_error (dpi);
	  return NULL;
	}
      switch (dc->type)
	{
	case DEMANGLE_COMPONENT_TEMPLATE_PARAM:
	  {
	    struct demangle_component *a = d_lookup_template_argument (dpi, dc);
	    // A parameter bound to a nested argument list is a pack. One bound to an ordinary argument
	    // ends this branch of the search with null.
	    if (a != NULL && a->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST)
	      return a;
	    return NULL;
	  }
	// These are not searched: an inner expansion has its own pack, and the others hold no
	// parameter that could matter here.
	case DEMANGLE_COMPONENT_PACK_EXPANSION:
	case DEMANGLE_COMPONENT_LAMBDA:
	case DEMANGLE_COMPONENT_NAME:
	case DEMANGLE_COMPONENT_TAGGED_NAME:
	case DEMANGLE_COMPONENT_OPERATOR:
	case DEMANGLE_COMPONENT_BUILTIN_TYPE:
	case DEMANGLE_COMPONENT_SUB_STD:
	case DEMANGLE_COMPONENT_CHARACTER:
	case DEMANGLE_COMPONENT_FUNCTION_PARAM:
	case DEMANGLE_COMPONENT_UNNAMED_TYPE:
	case DEMANGLE_COMPONENT_FIXED_TYPE:
	case DEMANGLE_COMPONENT_DEFAULT_ARG:
	case DEMANGLE_COMPONENT_NUMBER:
	  return NULL;
	case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
	  dc = dc->u.s_extended_operator.name;
	  depth++;
	  break;
	case DEMANGLE_COMPONENT_CTOR:
	  dc = dc->u.s_ctor.name;
	  depth++;
	  break;
	case DEMANGLE_COMPONENT_DTOR:
	  dc = dc->u.s_dtor.name;
	  depth++;
	  break;
	default:
	  {
	    if ((unsigned int) dc->type > DEMANGLE_COMPONENT_THROW_SPEC)
	      return NULL;
	    // The left side is searched by recursion and the right side by the loop, which keeps the
	    // recursion shallow for long lists. The first pack found decides how often the pattern is
	    // repeated.
	    struct demangle_component *a
	      = d_find_pack (dpi, dc->u.s_binary.left, depth + 1);
	    if (a != NULL)
	      return a;
	    dc = dc->u.s_binary.right;
	    depth++;
	  }
	  break;
	}
    }
  return NULL;
}

/* The number of elements of a pack.  */
static int
d_pack_length (struct d_print_info *dpi, const struct demangle_component *dc)
{
  int count = 0;
  // A list node with a null element is the empty pack, so it counts as 0.
  while (dc != NULL && dc->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST
	 && dc->u.s_binary.left != NULL && count < INT_MAX
	 && d_print_step (dpi))
    {
      ++count;
      dc = dc->u.s_binary.right;
    }
  return count;
}

/* The number of arguments of a template argument list, packs
   expanded.  */
static int
d_args_length (struct d_print_info *dpi, const struct demangle_component *dc)
{
  long count = 0;
  for (; dc != NULL && dc->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST;
       dc = dc->u.s_binary.right)
    {
      struct demangle_component *elt = dc->u.s_binary.left;
      if (elt == NULL || !d_print_step (dpi))
	break;
      // For the arguments int and an expansion of a pack with 3 elements the result is 4. The
      // expansion itself is not counted, just what it stands for.
      if (elt->type == DEMANGLE_COMPONENT_PACK_EXPANSION)
	{
	  struct demangle_component *a
	    = d_find_pack (dpi, elt->u.s_binary.left, 0);
	  count += d_pack_length (dpi, a);
	}
      else
	++count;
      if (count > INT_MAX)
	return INT_MAX;
    }
  return (int) count;
}

static struct d_saved_scope *
d_get_saved_scope (struct d_print_info *dpi,
		   const struct demangle_component *container)
{
  // The parameter is found by the address of its node, not by its number: the same number under
  // another node has its own scope.
  for (int i = 0; i < dpi->next_saved_scope; i++)
    if (dpi->saved_scopes[i].container == container)
      return &dpi->saved_scopes[i];
  return NULL;
}

static void
d_save_scope (struct d_print_info *dpi,
	      const struct demangle_component *container)
{
  // The array was sized by the counting walk. If it is full nevertheless, the printing fails
  // instead of writing past it.
  if (dpi->next_saved_scope >= dpi->num_saved_scopes)
    {
      d_print_error (dpi);
      return;
    }
  struct d_saved_scope *scope = &dpi->saved_scopes[dpi->next_saved_scope++];
  scope->container = container;
  // link points at the slot for the next copy, so the copied list keeps the order of the original.
  // The entries are copied because the originals sit in stack frames that will be gone when the
  // scope is used again.
  struct d_print_template **link = &scope->templates;
  for (struct d_print_template *src = dpi->templates; src != NULL;
       src = src->next)
    {
      if (dpi->next_copy_template >= dpi->num_copy_templates)
	{
	  d_print_error (dpi);
	  *link = NULL;
	  return;
	}
      struct d_print_template *dst
	= &dpi->copy_templates[dpi->next_copy_template++];
      dst->template_decl = src->template_decl;
      *link = dst;
      link = &dst->next;
    }
  *link = NULL;
}

/* Java identifiers: "__U" + hexadecimal digits + "_" stands for one
   character below 256 (not 0).  */
static void
d_print_java_identifier (struct d_print_info *dpi, const char *name, int len)
{
  const char *end = name + len;
  for (const char *p = name; p < end; ++p)
    {
      // Example: "__U24_" is hexadecimal 24, that is 36, and prints as "$". At least one character
      // must follow the "__U".
      if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U')
	{
	  unsigned int c = 0;
	  const char *q;
	  for (q = p + 3; q < end; ++q)
	    {
	      unsigned int dig;
	      if (*q >= '0' && *q <= '9')
		dig = (unsigned int) (*q - '0');
	      else if (*q >= 'A' && *q <= 'F')
		dig = (unsigned int) (*q - 'A' + 10);
	      else if (*q >= 'a' && *q <= 'f')
		dig = (unsigned int) (*q - 'a' + 10);
	      else
		break;
	      /* Saturate: anything past 255 is no escape anyway.  */
	      if (c < 256)
		c = c * 16 + dig;
	    }
	  if (q < end && *q == '_' && c > 0 && c < 256)
	    {
	      d_append_char (dpi, (char) c);
	      // Moves to the closing "_"; the loop's own increment then steps past it. If the text is
	      // no valid escape, the first underscore is printed as it stands and the rest is examined
	      // anew.
	      p = q;
	      continue;
	    }
	}
      d_append_char (dpi, *p);
    }
}

static void d_print_mod (struct d_print_info *, int,
			 struct demangle_component *);
static void d_print_function_type (struct d_print_info *, int,
				   struct demangle_component *,
				   struct d_print_mod *);
static void d_print_array_type (struct d_print_info *, int,
				struct demangle_component *,
				struct d_print_mod *);

/* Print the pending modifiers of MODS; the member-function qualifiers
   only in the suffix pass.  */
static void
d_print_mod_list (struct d_print_info *dpi, int options,
		  struct d_print_mod *mods, int suffix)
{
  for (; mods != NULL; mods = mods->next)
    {
      if (d_print_saw_error (dpi))
	return;
      // A qualifier of a member function is passed over in the first pass without being marked, so
      // the suffix pass finds it again after the parameter list.
      if (mods->printed
	  || (!suffix && is_fnqual_component_type (mods->mod->type)))
	continue;

      // Marked before it is printed, since printing can come back to the same list through a
      // nested type.
      mods->printed = 1;
      struct d_print_template *hold_dpt = dpi->templates;
      dpi->templates = mods->templates;

      // A function or array type takes over the rest of the list and prints it inside its own
      // text, so this loop ends there.
      if (mods->mod->type == DEMANGLE_COMPONENT_FUNCTION_TYPE)
	{
	  d_print_function_type (dpi, options, mods->mod, mods->next);
	  dpi->templates = hold_dpt;
	  return;
	}
      if (mods->mod->type == DEMANGLE_COMPONENT_ARRAY_TYPE)
	{
	  d_print_array_type (dpi, options, mods->mod, mods->next);
	  dpi->templates = hold_dpt;
	  return;
	}
      if (mods->mod->type == DEMANGLE_COMPONENT_LOCAL_NAME)
	{
	  // The enclosing function is printed as a complete unit of its own; pending modifiers of the
	  // local entity must not end up inside it.
	  struct d_print_mod *hold_modifiers = dpi->modifiers;
	  dpi->modifiers = NULL;
	  d_print_comp (dpi, options, mods->mod->u.s_binary.left);
	  dpi->modifiers = hold_modifiers;
	  if ((options & DEMANGLE_OPT_JAVA) == 0)
	    d_append_string (dpi, "::");
	  else
	    d_append_char (dpi, '.');
	  struct demangle_component *dc = mods->mod->u.s_binary.right;
	  if (dc != NULL && dc->type == DEMANGLE_COMPONENT_DEFAULT_ARG)
	    {
	      d_append_string (dpi, "{default arg#");
	      d_append_num (dpi, (long) dc->u.s_unary_num.num + 1);
	      d_append_string (dpi, "}::");
	      dc = dc->u.s_unary_num.sub;
	    }
	  // The TYPED_NAME case has pushed these qualifiers as separate entries, so they are stripped
	  // here and printed once, after the parameters.
	  while (dc != NULL && is_fnqual_component_type (dc->type))
	    dc = dc->u.s_binary.left;
	  d_print_comp (dpi, options, dc);
	  dpi->templates = hold_dpt;
	  return;
	}

      d_print_mod (dpi, options, mods->mod);
      dpi->templates = hold_dpt;
    }
}

static void
d_print_mod (struct d_print_info *dpi, int options,
	     struct demangle_component *mod)
{
  switch (mod->type)
    {
    case DEMANGLE_COMPONENT_RESTRICT:
    case DEMANGLE_COMPONENT_RESTRICT_THIS:
      d_append_string (dpi, " restrict");
      return;
    case DEMANGLE_COMPONENT_VOLATILE:
    case DEMANGLE_COMPONENT_VOLATILE_THIS:
      d_append_string (dpi, " volatile");
      return;
    case DEMANGLE_COMPONENT_CONST:
    case DEMANGLE_COMPONENT_CONST_THIS:
      d_append_string (dpi, " const");
      return;
    case DEMANGLE_COMPONENT_TRANSACTION_SAFE:
      d_append_string (dpi, " transaction_safe");
      return;
    case DEMANGLE_COMPONENT_NOEXCEPT:
      d_append_string (dpi, " noexcept");
      if (mod->u.s_binary.right != NULL)
	{
	  d_append_char (dpi, '(');
	  d_print_comp (dpi, options, mod->u.s_binary.right);
	  d_append_char (dpi, ')');
	}
      return;
    case DEMANGLE_COMPONENT_THROW_SPEC:
      d_append_string (dpi, " throw");
      if (mod->u.s_binary.right != NULL)
	{
	  d_append_char (dpi, '(');
	  d_print_comp (dpi, options, mod->u.s_binary.right);
	  d_append_char (dpi, ')');
	}
      return;
    case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
      d_append_char (dpi, ' ');
      d_print_comp (dpi, options, mod->u.s_binary.right);
      return;
    case DEMANGLE_COMPONENT_POINTER:
      // Java has references but no pointer notation, so the star is left out.
      if ((options & DEMANGLE_OPT_JAVA) == 0)
	d_append_char (dpi, '*');
      return;
    case DEMANGLE_COMPONENT_REFERENCE_THIS:
      d_append_string (dpi, " &");
      return;
    case DEMANGLE_COMPONENT_REFERENCE:
      d_append_char (dpi, '&');
      return;
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS:
      d_append_string (dpi, " &&");
      return;
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
      d_append_string (dpi, "&&");
      return;
    case DEMANGLE_COMPONENT_COMPLEX:
      d_append_string (dpi, " complex");
      return;
    case DEMANGLE_COMPONENT_IMAGINARY:
      d_append_string (dpi, " imaginary");
      return;
    case DEMANGLE_COMPONENT_PTRMEM_TYPE:
      // After an opening parenthesis no blank is wanted: "(A::*)" but "int A::*".
      if (d_last_char (dpi) != '(')
	d_append_char (dpi, ' ');
      d_print_comp (dpi, options, mod->u.s_binary.left);
      d_append_string (dpi, "::*");
      return;
    case DEMANGLE_COMPONENT_TYPED_NAME:
      // The function type of such a node is printed elsewhere; as a modifier it contributes just
      // the name.
      d_print_comp (dpi, options, mod->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_VECTOR_TYPE:
      d_append_string (dpi, " __vector(");
      d_print_comp (dpi, options, mod->u.s_binary.left);
      d_append_char (dpi, ')');
      return;
    default:
      // Names and other nodes that were pushed as modifiers print in their usual way.
      d_print_comp (dpi, options, mod);
      return;
    }
}

static void
d_print_function_type (struct d_print_info *dpi, int options,
		       struct demangle_component *dc,
		       struct d_print_mod *mods)
{
  int need_paren = 0;
  int need_space = 0;
  // Looks for the first pending modifier that decides about parentheses. Names and member-function
  // qualifiers do not decide and are passed over; an entry already printed ends the search.
  for (struct d_print_mod *p = mods; p != NULL; p = p->next)
    {
      if (p->printed)
	break;
      int stop = 1;
      switch (p->mod->type)
	{
	case DEMANGLE_COMPONENT_POINTER:
	case DEMANGLE_COMPONENT_REFERENCE:
	case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
	  need_paren = 1;
	  break;
	case DEMANGLE_COMPONENT_RESTRICT:
	case DEMANGLE_COMPONENT_VOLATILE:
	case DEMANGLE_COMPONENT_CONST:
	case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
	case DEMANGLE_COMPONENT_COMPLEX:
	case DEMANGLE_COMPONENT_IMAGINARY:
	case DEMANGLE_COMPONENT_PTRMEM_TYPE:
	  need_space = 1;
	  need_paren = 1;
	  break;
	default:
	  stop = 0;
	  break;
	}
      if (stop)
	break;
    }

  if (need_paren)
    {
      // A pointer directly after '(' or '*' needs no blank. For a pointer to a function returning
      // void the text so far is "void ", and the result is "void (*)()".
      if (!need_space && d_last_char (dpi) != '(' && d_last_char (dpi) != '*')
	need_space = 1;
      if (need_space && d_last_char (dpi) != ' ')
	d_append_char (dpi, ' ');
      d_append_char (dpi, '(');
    }

  // The list is taken off while the parts print; otherwise a parameter type would pick up the
  // modifiers that belong to the whole function.
  struct d_print_mod *hold_modifiers = dpi->modifiers;
  dpi->modifiers = NULL;
  // First pass: pointers, references and the function's name, which stand before the parameters.
  // The second pass after them adds const and the like, as in "void (A::*)() const".
  d_print_mod_list (dpi, options, mods, 0);
  if (need_paren)
    d_append_char (dpi, ')');
  d_append_char (dpi, '(');
  if (dc->u.s_binary.right != NULL)
    d_print_comp (dpi, options, dc->u.s_binary.right);
  d_append_char (dpi, ')');
  d_print_mod_list (dpi, options, mods, 1);
  dpi->modifiers = hold_modifiers;
}

static void
d_print_array_type (struct d_print_info *dpi, int options,
		    struct demangle_component *dc, struct d_print_mod *mods)
{
  int need_space = 1;
  if (mods != NULL)
    {
      int need_paren = 0;
      for (struct d_print_mod *p = mods; p != NULL; p = p->next)
	if (!p->printed)
	  {
	    // Dimensions of nested arrays follow each other directly, as in "int [2][3]". Another
	    // pending modifier has to be enclosed: a pointer to an array prints as "int (*) [3]".
	    if (p->mod->type == DEMANGLE_COMPONENT_ARRAY_TYPE)
	      need_space = 0;
	    else
	      {
		need_paren = 1;
		need_space = 1;
	      }
	    break;
	  }
      if (need_paren)
	d_append_string (dpi, " (");
      d_print_mod_list (dpi, options, mods, 0);
      if (need_paren)
	d_append_char (dpi, ')');
    }
  if (need_space)
    d_append_char (dpi, ' ');
  d_append_char (dpi, '[');
  if (dc->u.s_binary.left != NULL)
    d_print_comp (dpi, options, dc->u.s_binary.left);
  d_append_char (dpi, ']');
}

/* The "<...>" of a template's arguments, never producing ">>".  */
static void
d_print_template_args (struct d_print_info *dpi, int options,
		       struct demangle_component *args)
{
  // Keeps "operator<" and the opening bracket apart, so that "<<" does not appear by accident.
  if (d_last_char (dpi) == '<')
    d_append_char (dpi, ' ');
  d_append_char (dpi, '<');
  d_print_comp (dpi, options, args);
  if (d_last_char (dpi) == '>')
    d_append_char (dpi, ' ');
  d_append_char (dpi, '>');
}

static void
d_print_conversion (struct d_print_info *dpi, int options,
		    struct demangle_component *dc)
{
  struct d_print_template dpt;
  // Parameters in the target type refer to the template that is just being printed. Its entry is
  // pushed here because the TYPED_NAME case has not necessarily put it in scope at this point.
  int pushed = dpi->current_template != NULL;
  if (pushed)
    {
      dpt.next = dpi->templates;
      dpi->templates = &dpt;
      dpt.template_decl = dpi->current_template;
    }
  /* The operator's template stays the context while the target type's
     own arguments print too: their parameters refer to it.  */
  struct demangle_component *type = dc->u.s_binary.left;
  if (type == NULL || type->type != DEMANGLE_COMPONENT_TEMPLATE)
    d_print_comp (dpi, options, type);
  else
    {
      d_print_comp (dpi, options, type->u.s_binary.left);
      d_print_template_args (dpi, options, type->u.s_binary.right);
    }
  if (pushed)
    dpi->templates = dpt.next;
}

static void
d_print_cast (struct d_print_info *dpi, int options,
	      struct demangle_component *dc)
{
  d_print_comp (dpi, options, dc->u.s_binary.left);
}

static void
d_print_expr_op (struct d_print_info *dpi, int options,
		 struct demangle_component *dc)
{
  // Inside an expression just the symbol is wanted, not the word "operator" that d_print_comp
  // would put in front.
  if (dc != NULL && dc->type == DEMANGLE_COMPONENT_OPERATOR)
    d_append_buffer (dpi, dc->u.s_operator.op->name,
		     (size_t) dc->u.s_operator.op->len);
  else
    d_print_comp (dpi, options, dc);
}

static void
d_print_subexpr (struct d_print_info *dpi, int options,
		 struct demangle_component *dc)
{
  // Operands that cannot be misread print without parentheses; everything else is enclosed,
  // whatever the precedence of the operators.
  int simple = (dc != NULL
		&& (dc->type == DEMANGLE_COMPONENT_NAME
		    || dc->type == DEMANGLE_COMPONENT_QUAL_NAME
		    || dc->type == DEMANGLE_COMPONENT_INITIALIZER_LIST
		    || dc->type == DEMANGLE_COMPONENT_FUNCTION_PARAM));
  if (!simple)
    d_append_char (dpi, '(');
  d_print_comp (dpi, options, dc);
  if (!simple)
    d_append_char (dpi, ')');
}

/* A fold expression; 0 when DC is none.  */
static int
d_maybe_print_fold_expression (struct d_print_info *dpi, int options,
			       struct demangle_component *dc)
{
  // Folds are the operators whose code begins with 'f'. The callers have checked that the right
  // operand exists and has the expected type before they come here.
  struct demangle_component *op = dc->u.s_binary.left;
  if (op == NULL || op->type != DEMANGLE_COMPONENT_OPERATOR
      || op->u.s_operator.op->code[0] != 'f')
    return 0;

  struct demangle_component *ops = dc->u.s_binary.right;
  // The first operand slot holds the operator being folded, the one after it the pack expression.
  // With an initial value there are two expressions, held by a TRINARY_ARG2 node.
  struct demangle_component *operator_ = ops->u.s_binary.left;
  struct demangle_component *op1 = ops->u.s_binary.right;
  struct demangle_component *op2 = NULL;
  if (op1 != NULL && op1->type == DEMANGLE_COMPONENT_TRINARY_ARG2)
    {
      op2 = op1->u.s_binary.right;
      op1 = op1->u.s_binary.left;
    }

  int save_idx = dpi->pack_index;
  // The pack is shown as a whole in a fold, not one element of it; the index of an enclosing
  // expansion is put back at the end.
  dpi->pack_index = -1;
  switch (op->u.s_operator.op->code[1])
    {
    // With "+" the four forms read "(...+x)", "(x+...)" and, for both binary ones, "(x+...+y)",
    // where the operands bring their own parentheses unless they are simple.
    case 'l':
      d_append_string (dpi, "(...");
      d_print_expr_op (dpi, options, operator_);
      d_print_subexpr (dpi, options, op1);
      d_append_char (dpi, ')');
      break;
    case 'r':
      d_append_char (dpi, '(');
      d_print_subexpr (dpi, options, op1);
      d_print_expr_op (dpi, options, operator_);
      d_append_string (dpi, "...)");
      break;
    case 'L':
    case 'R':
      d_append_char (dpi, '(');
      d_print_subexpr (dpi, options, op1);
      d_print_expr_op (dpi, options, operator_);
      d_append_string (dpi, "...");
      d_print_expr_op (dpi, options, operator_);
      d_print_subexpr (dpi, options, op2);
      d_append_char (dpi, ')');
      break;
    default:
      break;
    }
  dpi->pack_index = save_idx;
  return 1;
}

static void
d_print_literal (struct d_print_info *dpi, int options,
		 struct demangle_component *dc)
{
  struct demangle_component *type = dc->u.s_binary.left;
  struct demangle_component *value = dc->u.s_binary.right;
  int neg = dc->type == DEMANGLE_COMPONENT_LITERAL_NEG;
  enum d_builtin_type_print tp = D_PRINT_DEFAULT;
  int builtin = type != NULL && type->type == DEMANGLE_COMPONENT_BUILTIN_TYPE;
  if (builtin)
    {
      tp = type->u.s_builtin.type->print;
      const char *suffix = NULL;
      switch (tp)
	{
	// Types with a suffix print as C++ would write the constant: "Lj5E" gives "5u" and "Lin5E"
	// gives "-5". int has an empty suffix, which is not the same as null: null sends the value on
	// to the general form with the type in parentheses.
	case D_PRINT_INT: suffix = ""; break;
	case D_PRINT_UNSIGNED: suffix = "u"; break;
	case D_PRINT_LONG: suffix = "l"; break;
	case D_PRINT_UNSIGNED_LONG: suffix = "ul"; break;
	case D_PRINT_LONG_LONG: suffix = "ll"; break;
	case D_PRINT_UNSIGNED_LONG_LONG: suffix = "ull"; break;
	case D_PRINT_BOOL:
	  // Just the one-character values 0 and 1 become words; another value of type bool prints in
	  // the general form.
	  if (value != NULL && value->type == DEMANGLE_COMPONENT_NAME
	      && value->u.s_name.len == 1 && !neg)
	    {
	      if (value->u.s_name.s[0] == '0')
		{
		  d_append_string (dpi, "false");
		  return;
		}
	      if (value->u.s_name.s[0] == '1')
		{
		  d_append_string (dpi, "true");
		  return;
		}
	    }
	  break;
	default:
	  break;
	}
      if (suffix != NULL && value != NULL
	  && value->type == DEMANGLE_COMPONENT_NAME)
	{
	  if (neg)
	    d_append_char (dpi, '-');
	  d_print_comp (dpi, options, value);
	  d_append_string (dpi, suffix);
	  return;
	}
    }

  d_append_char (dpi, '(');
  d_print_comp (dpi, options, type);
  d_append_char (dpi, ')');
  if (neg)
    d_append_char (dpi, '-');
  // The value of a floating constant is its encoded text and not a decimal number, so brackets
  // mark it.
  if (tp == D_PRINT_FLOAT)
    d_append_char (dpi, '[');
  d_print_comp (dpi, options, value);
  if (tp == D_PRINT_FLOAT)
    d_append_char (dpi, ']');
}

/* Print DC as a modifier around INNER.  */
static void
d_print_as_modifier (struct d_print_info *dpi, int options,
		     struct demangle_component *dc,
		     struct demangle_component *inner)
{
  struct d_print_mod dpm;
  // The entry lives in this frame, so it has to be unlinked again before returning. "PKc" shows
  // the order: the pointer and then const are pushed, "char" prints, const finds itself unprinted
  // and follows, and the pointer last: "char const*".
  dpm.next = dpi->modifiers;
  dpi->modifiers = &dpm;
  dpm.mod = dc;
  dpm.printed = 0;
  dpm.templates = dpi->templates;
  d_print_comp (dpi, options, inner);
  if (!dpm.printed)
    d_print_mod (dpi, options, dc);
  dpi->modifiers = dpm.next;
}

static void
d_print_comp_inner (struct d_print_info *dpi, int options,
		    struct demangle_component *dc)
{
  if (d_print_saw_error (dpi))
    return;

  const int java = (options & DEMANGLE_OPT_JAVA) != 0;

  switch (dc->type)
    {
    case DEMANGLE_COMPONENT_NAME:
      if (!java)
	d_append_buffer (dpi, dc->u.s_name.s, (size_t) dc->u.s_name.len);
      else
	d_print_java_identifier (dpi, dc->u.s_name.s, dc->u.s_name.len);
      return;

    case DEMANGLE_COMPONENT_TAGGED_NAME:
      d_print_comp (dpi, options, dc->u.s_binary.left);
      d_append_string (dpi, "[abi:");
      d_print_comp (dpi, options, dc->u.s_binary.right);
      d_append_char (dpi, ']');
      return;

    case DEMANGLE_COMPONENT_QUAL_NAME:
    case DEMANGLE_COMPONENT_LOCAL_NAME:
      {
	d_print_comp (dpi, options, dc->u.s_binary.left);
	if (!java)
	  d_append_string (dpi, "::");
	else
	  d_append_char (dpi, '.');
	struct demangle_component *local = dc->u.s_binary.right;
	if (local != NULL && local->type == DEMANGLE_COMPONENT_DEFAULT_ARG)
	  {
	    d_append_string (dpi, "{default arg#");
	    d_append_num (dpi, (long) local->u.s_unary_num.num + 1);
	    d_append_string (dpi, "}::");
	    local = local->u.s_unary_num.sub;
	  }
	d_print_comp (dpi, options, local);
	return;
      }

    case DEMANGLE_COMPONENT_TYPED_NAME:
      {
	// The name starts with an empty list, so modifiers from outside do not get between the name
	// and its parameters.
	struct d_print_mod *hold_modifiers = dpi->modifiers;
	dpi->modifiers = NULL;
	// Room for the name and three qualifiers; a longer chain makes the printing fail.
	struct d_print_mod adpm[4];
	unsigned int i = 0;
	struct demangle_component *typed_name = dc->u.s_binary.left;
	// Pushes the qualifiers and, last, the name itself, so the name is at the front of the list.
	// The function type on the right then prints "RETURN NAME(PARAMETERS) QUALIFIERS" from this
	// list.
	while (typed_name != NULL)
	  {
	    if (i >= sizeof adpm / sizeof adpm[0])
	      {
		d_print_error (dpi);
		dpi->modifiers = hold_modifiers;
		return;
	      }
	    adpm[i].next = dpi->modifiers;
	    dpi->modifiers = &adpm[i];
	    adpm[i].mod = typed_name;
	    adpm[i].printed = 0;
	    adpm[i].templates = dpi->templates;
	    ++i;
	    if (!is_fnqual_component_type (typed_name->type))
	      break;
	    typed_name = typed_name->u.s_binary.left;
	  }
	if (typed_name == NULL)
	  {
	    d_print_error (dpi);
	    dpi->modifiers = hold_modifiers;
	    return;
	  }

	/* The qualifiers of a local function's own name go below the
	   local name's entry.  */
	if (typed_name->type == DEMANGLE_COMPONENT_LOCAL_NAME)
	  {
	    struct demangle_component *local_name
	      = typed_name->u.s_binary.right;
	    if (local_name != NULL
		&& local_name->type == DEMANGLE_COMPONENT_DEFAULT_ARG)
	      local_name = local_name->u.s_unary_num.sub;
	    if (local_name == NULL)
	      {
		d_print_error (dpi);
		dpi->modifiers = hold_modifiers;
		return;
	      }
	    // Each qualifier is slipped in behind the local name: the name's entry moves up one slot
	    // and stays at the front, and the slot it leaves takes the qualifier.
	    while (is_fnqual_component_type (local_name->type))
	      {
		if (i >= sizeof adpm / sizeof adpm[0])
		  {
		    d_print_error (dpi);
		    dpi->modifiers = hold_modifiers;
		    return;
		  }
		adpm[i] = adpm[i - 1];
		adpm[i].next = &adpm[i - 1];
		dpi->modifiers = &adpm[i];
		adpm[i - 1].mod = local_name;
		adpm[i - 1].printed = 0;
		adpm[i - 1].templates = dpi->templates;
		++i;
		local_name = local_name->u.s_binary.left;
		if (local_name == NULL)
		  {
		    d_print_error (dpi);
		    dpi->modifiers = hold_modifiers;
		    return;
		  }
	      }
	    typed_name = local_name;
	  }

	struct d_print_template dpt;
	// Parameters in the function type refer to the arguments of this name. In "_Z1fIiEvT_" the T_
	// resolves to int through this entry, giving "void f<int>(int)".
	if (typed_name->type == DEMANGLE_COMPONENT_TEMPLATE)
	  {
	    dpt.next = dpi->templates;
	    dpi->templates = &dpt;
	    dpt.template_decl = typed_name;
	  }

	d_print_comp (dpi, options, dc->u.s_binary.right);

	if (typed_name->type == DEMANGLE_COMPONENT_TEMPLATE)
	  dpi->templates = dpt.next;

	// Entries that the right side did not use, for instance because it is no function type, are
	// printed after it.
	while (i > 0)
	  {
	    --i;
	    if (!adpm[i].printed)
	      {
		d_append_char (dpi, ' ');
		d_print_mod (dpi, options, adpm[i].mod);
	      }
	  }
	dpi->modifiers = hold_modifiers;
	return;
      }

    case DEMANGLE_COMPONENT_TEMPLATE:
      {
	// Modifiers around the whole template must not be applied to its name or arguments, so the
	// list is empty meanwhile.
	struct d_print_mod *hold_dpm = dpi->modifiers;
	const struct demangle_component *hold_current = dpi->current_template;
	dpi->current_template = dc;
	dpi->modifiers = NULL;
	struct demangle_component *dcl = dc->u.s_binary.left;
	// A Java array is mangled as the template JArray with the element type as argument and prints
	// as "T[]".
	if (java && dcl != NULL && dcl->type == DEMANGLE_COMPONENT_NAME
	    && dcl->u.s_name.len == 6
	    && strncmp (dcl->u.s_name.s, "JArray", 6) == 0)
	  {
	    d_print_comp (dpi, options, dc->u.s_binary.right);
	    d_append_string (dpi, "[]");
	  }
	else
	  {
	    d_print_comp (dpi, options, dcl);
	    d_print_template_args (dpi, options, dc->u.s_binary.right);
	  }
	dpi->modifiers = hold_dpm;
	dpi->current_template = hold_current;
	return;
      }

    case DEMANGLE_COMPONENT_TEMPLATE_PARAM:
      // Parameters of a generic lambda have no argument to look up; they are shown by number,
      // starting at 1.
      if (dpi->is_lambda_arg)
	{
	  d_append_string (dpi, "auto:");
	  d_append_num (dpi, dc->u.s_number.number + 1);
	}
      else
	{
	  struct demangle_component *a = d_lookup_template_argument (dpi, dc);
	  // A parameter bound to a pack stands for the element that the surrounding expansion is at.
	  if (a != NULL && a->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST)
	    a = d_index_template_argument (dpi, a, dpi->pack_index);
	  if (a == NULL)
	    {
	      d_print_error (dpi);
	      return;
	    }
	  /* The argument may refer to an outer template's parameters.  */
	  struct d_print_template *hold = dpi->templates;
	  dpi->templates = hold->next;
	  d_print_comp (dpi, options, a);
	  dpi->templates = hold;
	}
      return;

    case DEMANGLE_COMPONENT_TPARM_OBJ:
      d_append_string (dpi, "template parameter object for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;

    case DEMANGLE_COMPONENT_CTOR:
      d_print_comp (dpi, options, dc->u.s_ctor.name);
      return;

    case DEMANGLE_COMPONENT_DTOR:
      d_append_char (dpi, '~');
      d_print_comp (dpi, options, dc->u.s_dtor.name);
      return;

    case DEMANGLE_COMPONENT_VTABLE:
      d_append_string (dpi, "vtable for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_VTT:
      d_append_string (dpi, "VTT for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE:
      d_append_string (dpi, "construction vtable for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      d_append_string (dpi, "-in-");
      d_print_comp (dpi, options, dc->u.s_binary.right);
      return;
    case DEMANGLE_COMPONENT_TYPEINFO:
      d_append_string (dpi, "typeinfo for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_TYPEINFO_NAME:
      d_append_string (dpi, "typeinfo name for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_TYPEINFO_FN:
      d_append_string (dpi, "typeinfo fn for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_THUNK:
      d_append_string (dpi, "non-virtual thunk to ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_VIRTUAL_THUNK:
      d_append_string (dpi, "virtual thunk to ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_COVARIANT_THUNK:
      d_append_string (dpi, "covariant return thunk to ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_JAVA_CLASS:
      d_append_string (dpi, "java Class for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_GUARD:
      d_append_string (dpi, "guard variable for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_TLS_INIT:
      d_append_string (dpi, "TLS init function for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_TLS_WRAPPER:
      d_append_string (dpi, "TLS wrapper function for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_REFTEMP:
      d_append_string (dpi, "reference temporary #");
      d_print_comp (dpi, options, dc->u.s_binary.right);
      d_append_string (dpi, " for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_HIDDEN_ALIAS:
      d_append_string (dpi, "hidden alias for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_TRANSACTION_CLONE:
      d_append_string (dpi, "transaction clone for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_NONTRANSACTION_CLONE:
      d_append_string (dpi, "non-transaction clone for ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS:
      d_append_string (dpi, "global constructors keyed to ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS:
      d_append_string (dpi, "global destructors keyed to ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_JAVA_RESOURCE:
      d_append_string (dpi, "java resource ");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;
    case DEMANGLE_COMPONENT_COMPOUND_NAME:
      d_print_comp (dpi, options, dc->u.s_binary.left);
      d_print_comp (dpi, options, dc->u.s_binary.right);
      return;
    case DEMANGLE_COMPONENT_CHARACTER:
      d_append_char (dpi, (char) dc->u.s_character.character);
      return;
    case DEMANGLE_COMPONENT_NUMBER:
      d_append_num (dpi, (int) dc->u.s_number.number);
      return;
    case DEMANGLE_COMPONENT_SUB_STD:
      d_append_buffer (dpi, dc->u.s_string.string,
		       (size_t) dc->u.s_string.len);
      return;
    case DEMANGLE_COMPONENT_BUILTIN_TYPE:
      if (!java)
	d_append_buffer (dpi, dc->u.s_builtin.type->name,
			 (size_t) dc->u.s_builtin.type->len);
      else
	d_append_buffer (dpi, dc->u.s_builtin.type->java_name,
			 (size_t) dc->u.s_builtin.type->java_len);
      return;
    case DEMANGLE_COMPONENT_VENDOR_TYPE:
      d_print_comp (dpi, options, dc->u.s_binary.left);
      return;

    case DEMANGLE_COMPONENT_RESTRICT:
    case DEMANGLE_COMPONENT_VOLATILE:
    case DEMANGLE_COMPONENT_CONST:
      /* A qualifier that an enclosing modifier repeats prints once.  */
      for (struct d_print_mod *pdpm = dpi->modifiers; pdpm != NULL;
	   pdpm = pdpm->next)
	{
	  // Looks outward through the run of pending cv-qualifiers. If a const parameter is bound to a
	  // const type, the outer const is still pending, so the inner one prints its operand alone
	  // and the word appears once. A different kind of pending modifier ends the run.
	  if (pdpm->printed)
	    continue;
	  if (pdpm->mod->type != DEMANGLE_COMPONENT_RESTRICT
	      && pdpm->mod->type != DEMANGLE_COMPONENT_VOLATILE
	      && pdpm->mod->type != DEMANGLE_COMPONENT_CONST)
	    break;
	  if (pdpm->mod->type == dc->type)
	    {
	      d_print_comp (dpi, options, dc->u.s_binary.left);
	      return;
	    }
	}
      d_print_as_modifier (dpi, options, dc, dc->u.s_binary.left);
      return;

    case DEMANGLE_COMPONENT_REFERENCE:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE:
      {
	/* Collapse references to references, seen through template
	   parameters.  */
	struct demangle_component *sub = dc->u.s_binary.left;
	struct d_print_template *saved_templates = NULL;
	int switched = 0;
	if (!dpi->is_lambda_arg && sub != NULL
	    && sub->type == DEMANGLE_COMPONENT_TEMPLATE_PARAM)
	  {
	    // The first visit records the present template list for this parameter node. A later
	    // visit, reached through a substitution, resolves the parameter with that recorded list,
	    // because the present one may belong to another template.
	    struct d_saved_scope *scope = d_get_saved_scope (dpi, sub);
	    if (scope == NULL)
	      {
		d_save_scope (dpi, sub);
		if (d_print_saw_error (dpi))
		  return;
	      }
	    else
	      {
		// If the parameter or this reference is already being printed further out, the present
		// list is the right one and no switch is made.
		int found = 0;
		const struct d_component_stack *dcse;
		for (dcse = dpi->component_stack; dcse != NULL;
		     dcse = dcse->parent)
		  if (dcse->dc == sub
		      || (dcse->dc == dc && dcse != dpi->component_stack))
		    {
		      found = 1;
		      break;
		    }
		if (!found)
		  {
		    saved_templates = dpi->templates;
		    dpi->templates = scope->templates;
		    switched = 1;
		  }
	      }
	    struct demangle_component *a = d_lookup_template_argument (dpi, sub);
	    if (a != NULL && a->type == DEMANGLE_COMPONENT_TEMPLATE_ARGLIST)
	      a = d_index_template_argument (dpi, a, dpi->pack_index);
	    if (a == NULL)
	      {
		if (switched)
		  dpi->templates = saved_templates;
		d_print_error (dpi);
		return;
	      }
	    sub = a;
	  }

	struct demangle_component *inner = dc->u.s_binary.left;
	// The rules of reference collapsing: "&" wins. With T bound to int&, "T&&" prints as int&;
	// with T bound to int&&, "T&" prints as int& as well, and "T&&" stays int&&. When nothing
	// collapses, the original operand is printed as usual.
	if (sub != NULL
	    && (sub->type == DEMANGLE_COMPONENT_REFERENCE
		|| sub->type == dc->type))
	  {
	    dc = sub;
	    inner = sub->u.s_binary.left;
	  }
	else if (sub != NULL
		 && sub->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE)
	  inner = sub->u.s_binary.left;
	d_print_as_modifier (dpi, options, dc, inner);
	if (switched)
	  dpi->templates = saved_templates;
	return;
      }

    case DEMANGLE_COMPONENT_RESTRICT_THIS:
    case DEMANGLE_COMPONENT_VOLATILE_THIS:
    case DEMANGLE_COMPONENT_CONST_THIS:
    case DEMANGLE_COMPONENT_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS:
    case DEMANGLE_COMPONENT_TRANSACTION_SAFE:
    case DEMANGLE_COMPONENT_NOEXCEPT:
    case DEMANGLE_COMPONENT_THROW_SPEC:
    case DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL:
    case DEMANGLE_COMPONENT_POINTER:
    case DEMANGLE_COMPONENT_COMPLEX:
    case DEMANGLE_COMPONENT_IMAGINARY:
      d_print_as_modifier (dpi, options, dc, dc->u.s_binary.left);
      return;

    case DEMANGLE_COMPONENT_FUNCTION_TYPE:
      {
	// Both options apply to the outermost function type alone, so they are cleared for the types
	// inside it.
	int fn_options
	  = options & ~(DEMANGLE_OPT_RETURN_AFTER | DEMANGLE_OPT_NO_RETURN);
	if ((options & DEMANGLE_OPT_RETURN_AFTER) != 0)
	  {
	    // The Java entry points ask for the return type after the parameter list, without a blank
	    // in between.
	    d_print_function_type (dpi, fn_options, dc, dpi->modifiers);
	    if (dc->u.s_binary.left != NULL)
	      d_print_comp (dpi, fn_options, dc->u.s_binary.left);
	    return;
	  }
	// The function is pushed as a modifier while its return type prints. If that is itself a
	// pointer to a function, the declarator has to go into its middle and is printed from there;
	// then nothing is left to do. An ordinary return type leaves the entry unprinted, and a blank
	// and the function follow.
	if (dc->u.s_binary.left != NULL
	    && (options & DEMANGLE_OPT_NO_RETURN) == 0)
	  {
	    struct d_print_mod dpm;
	    dpm.next = dpi->modifiers;
	    dpi->modifiers = &dpm;
	    dpm.mod = dc;
	    dpm.printed = 0;
	    dpm.templates = dpi->templates;
	    d_print_comp (dpi, fn_options, dc->u.s_binary.left);
	    dpi->modifiers = dpm.next;
	    if (dpm.printed)
	      return;
	    d_append_char (dpi, ' ');
	  }
	d_print_function_type (dpi, fn_options, dc, dpi->modifiers);
	return;
      }

    case DEMANGLE_COMPONENT_ARRAY_TYPE:
      {
	struct d_print_mod *hold_modifiers = dpi->modifiers;
	struct d_print_mod adpm[4];
	adpm[0].next = hold_modifiers;
	dpi->modifiers = &adpm[0];
	adpm[0].mod = dc;
	adpm[0].printed = 0;
	adpm[0].templates = dpi->templates;

	/* Qualifiers of the whole array belong to the element type.  */
	unsigned int i = 1;
	for (struct d_print_mod *pdpm = hold_modifiers; pdpm != NULL;
	     pdpm = pdpm->next)
	  {
	    if (pdpm->mod->type != DEMANGLE_COMPONENT_RESTRICT
		&& pdpm->mod->type != DEMANGLE_COMPONENT_VOLATILE
		&& pdpm->mod->type != DEMANGLE_COMPONENT_CONST)
	      break;
	    if (!pdpm->printed)
	      {
		if (i >= sizeof adpm / sizeof adpm[0])
		  {
		    d_print_error (dpi);
		    dpi->modifiers = hold_modifiers;
		    return;
		  }
		// The qualifier is copied in front of the array's entry and the original is marked, so it
		// prints once and next to the element type: a const array of 3 int becomes "int const
		// [3]".
		adpm[i] = *pdpm;
		adpm[i].next = dpi->modifiers;
		dpi->modifiers = &adpm[i];
		pdpm->printed = 1;
		++i;
	      }
	  }

	d_print_comp (dpi, options, dc->u.s_binary.right);
	dpi->modifiers = hold_modifiers;
	// The element type was a function or array type that printed this array, with the copied
	// qualifiers, inside its own text.
	if (adpm[0].printed)
	  return;
	while (i > 1)
	  {
	    --i;
	    d_print_mod (dpi, options, adpm[i].mod);
	  }
	d_print_array_type (dpi, options, dc, dpi->modifiers);
	return;
      }

    case DEMANGLE_COMPONENT_PTRMEM_TYPE:
    case DEMANGLE_COMPONENT_VECTOR_TYPE:
      {
	struct d_print_mod dpm;
	dpm.next = dpi->modifiers;
	dpi->modifiers = &dpm;
	dpm.mod = dc;
	dpm.printed = 0;
	dpm.templates = dpi->templates;
	// The member or element type comes first; the class or the vector size follows as a modifier,
	// or goes into the middle if the member is a function.
	d_print_comp (dpi, options, dc->u.s_binary.right);
	if (!dpm.printed)
	  d_print_mod (dpi, options, dc);
	dpi->modifiers = dpm.next;
	return;
      }

    case DEMANGLE_COMPONENT_FIXED_TYPE:
      if (dc->u.s_fixed.sat)
	d_append_string (dpi, "_Sat ");
      // An underlying type of int is the default and is left out, so the plain form is just
      // "_Accum" or "_Fract".
      if (dc->u.s_fixed.length != NULL
	  && !(dc->u.s_fixed.length->type == DEMANGLE_COMPONENT_BUILTIN_TYPE
	       && dc->u.s_fixed.length->u.s_builtin.type
		  == &cplus_demangle_builtin_types['i' - 'a']))
	{
	  d_print_comp (dpi, options, dc->u.s_fixed.length);
	  d_append_char (dpi, ' ');
	}
      d_append_string (dpi, dc->u.s_fixed.accum ? "_Accum" : "_Fract");
      return;

    case DEMANGLE_COMPONENT_ARGLIST:
    case DEMANGLE_COMPONENT_TEMPLATE_ARGLIST:
      {
	/* A separator goes only between elements that print something:
	   an empty pack leaves no ", " before or after it.  */
	size_t len = dpi->len;
	unsigned long flush_count = dpi->flush_count;
	if (dc->u.s_binary.left != NULL)
	  d_print_comp (dpi, options, dc->u.s_binary.left);
	if (dc->u.s_binary.right == NULL)
	  return;
	// The first element left no trace, so the rest prints as if it were the start of the list.
	if (dpi->flush_count == flush_count && dpi->len == len)
	  {
	    d_print_comp (dpi, options, dc->u.s_binary.right);
	    return;
	  }

	/* The separator never straddles a flush, so it can be taken back
	   when the rest printed nothing.  */
	if (dpi->len >= D_PRINT_BUFFER_LENGTH - 2)
	  d_print_flush (dpi);
	char before = dpi->last_char;
	d_append_string (dpi, ", ");
	len = dpi->len;
	flush_count = dpi->flush_count;
	d_print_comp (dpi, options, dc->u.s_binary.right);
	// Nothing came after the separator, so its two characters are removed, together with their
	// effect on last_char. The flush above made sure that they are still in the buffer.
	if (dpi->flush_count == flush_count && dpi->len == len)
	  {
	    dpi->len -= 2;
	    dpi->last_char = before;
	  }
      }
      return;

    case DEMANGLE_COMPONENT_OPERATOR:
      {
	const struct demangle_operator_info *op = dc->u.s_operator.op;
	int len = op->len;
	d_append_string (dpi, "operator");
	// Operators spelled as words need a blank after "operator", as in "operator new"; symbols
	// follow directly.
	if (d_is_lower (op->name[0]))
	  d_append_char (dpi, ' ');
	// The blank that ends names such as "delete " serves expressions and would be a stray one
	// here.
	if (len > 0 && op->name[len - 1] == ' ')
	  --len;
	d_append_buffer (dpi, op->name, (size_t) len);
	return;
      }

    case DEMANGLE_COMPONENT_EXTENDED_OPERATOR:
      d_append_string (dpi, "operator ");
      d_print_comp (dpi, options, dc->u.s_extended_operator.name);
      return;

    case DEMANGLE_COMPONENT_CONVERSION:
      d_append_string (dpi, "operator ");
      d_print_conversion (dpi, options, dc);
      return;

    case DEMANGLE_COMPONENT_LAMBDA:
      d_append_string (dpi, "{lambda(");
      // Raised just around the parameter list, so that "auto:N" is used nowhere else.
      dpi->is_lambda_arg++;
      d_print_comp (dpi, options, dc->u.s_unary_num.sub);
      dpi->is_lambda_arg--;
      d_append_string (dpi, ")#");
      d_append_num (dpi, (long) dc->u.s_unary_num.num + 1);
      d_append_char (dpi, '}');
      return;

    case DEMANGLE_COMPONENT_UNNAMED_TYPE:
      d_append_string (dpi, "{unnamed type#");
      d_append_num (dpi, dc->u.s_number.number + 1);
      d_append_char (dpi, '}');
      return;

    case DEMANGLE_COMPONENT_CLONE:
      d_print_comp (dpi, options, dc->u.s_binary.left);
      d_append_string (dpi, " [clone ");
      d_print_comp (dpi, options, dc->u.s_binary.right);
      d_append_char (dpi, ']');
      return;

    /* Expressions and literals.  */

    case DEMANGLE_COMPONENT_FUNCTION_PARAM:
      if (dc->u.s_number.number == 0)
	d_append_string (dpi, "this");
      else
	{
	  d_append_string (dpi, "{parm#");
	  d_append_num (dpi, dc->u.s_number.number);
	  d_append_char (dpi, '}');
	}
      return;

    case DEMANGLE_COMPONENT_INITIALIZER_LIST:
      if (dc->u.s_binary.left != NULL)
	d_print_comp (dpi, options, dc->u.s_binary.left);
      d_append_char (dpi, '{');
      d_print_comp (dpi, options, dc->u.s_binary.right);
      d_append_char (dpi, '}');
      return;

    case DEMANGLE_COMPONENT_NULLARY:
      d_print_expr_op (dpi, options, dc->u.s_binary.left);
      return;

    case DEMANGLE_COMPONENT_DECLTYPE:
      d_append_string (dpi, "decltype (");
      d_print_comp (dpi, options, dc->u.s_binary.left);
      d_append_char (dpi, ')');
      return;

    case DEMANGLE_COMPONENT_UNARY:
      {
	struct demangle_component *op = dc->u.s_binary.left;
	struct demangle_component *operand = dc->u.s_binary.right;
	if (op == NULL)
	  {
	    d_print_error (dpi);
	    return;
	  }
	if (op->type == DEMANGLE_COMPONENT_OPERATOR)
	  {
	    /* "&A::g" shows no parameter list.  */
	    if (op_code_is (op, "ad") && operand != NULL
		&& operand->type == DEMANGLE_COMPONENT_TYPED_NAME
		&& operand->u.s_binary.left != NULL
		&& operand->u.s_binary.left->type
		   == DEMANGLE_COMPONENT_QUAL_NAME
		&& operand->u.s_binary.right != NULL
		&& operand->u.s_binary.right->type
		   == DEMANGLE_COMPONENT_FUNCTION_TYPE)
	      operand = operand->u.s_binary.left;
	    // The parser marks x++ and x-- by a doubled operand; one copy is printed, then the
	    // operator.
	    if (operand != NULL
		&& operand->type == DEMANGLE_COMPONENT_BINARY_ARGS)
	      {
		/* Postfix increment or decrement.  */
		d_print_subexpr (dpi, options, operand->u.s_binary.left);
		d_print_expr_op (dpi, options, op);
		return;
	      }
	  }
	// The number of elements is printed instead of the expression, for example 3 for a pack of
	// three. A pack that cannot be found counts as 0.
	if (op_code_is (op, "sZ"))
	  {
	    struct demangle_component *a = d_find_pack (dpi, operand, 0);
	    d_append_num (dpi, d_pack_length (dpi, a));
	    return;
	  }
	if (op_code_is (op, "sP"))
	  {
	    d_append_num (dpi, d_args_length (dpi, operand));
	    return;
	  }
	if (op->type == DEMANGLE_COMPONENT_CAST)
	  {
	    d_append_char (dpi, '(');
	    d_print_cast (dpi, options, op);
	    d_append_char (dpi, ')');
	  }
	else
	  d_print_expr_op (dpi, options, op);
	// The global scope operator is followed directly by the name; parentheses would be wrong
	// there.
	if (op_code_is (op, "gs"))
	  d_print_comp (dpi, options, operand);
	else if (op_code_is (op, "st"))
	  {
	    d_append_char (dpi, '(');
	    d_print_comp (dpi, options, operand);
	    d_append_char (dpi, ')');
	  }
	else
	  d_print_subexpr (dpi, options, operand);
	return;
      }

    case DEMANGLE_COMPONENT_BINARY:
      {
	struct demangle_component *op = dc->u.s_binary.left;
	struct demangle_component *args = dc->u.s_binary.right;
	if (args == NULL || args->type != DEMANGLE_COMPONENT_BINARY_ARGS)
	  {
	    d_print_error (dpi);
	    return;
	  }
	if (op_is_new_cast (op))
	  {
	    d_print_expr_op (dpi, options, op);
	    d_append_char (dpi, '<');
	    d_print_comp (dpi, options, args->u.s_binary.left);
	    d_append_string (dpi, ">(");
	    d_print_comp (dpi, options, args->u.s_binary.right);
	    d_append_char (dpi, ')');
	    return;
	  }
	if (d_maybe_print_fold_expression (dpi, options, dc))
	  return;

	/* A ">" would end a template argument list.  */
	int paren = (op != NULL && op->type == DEMANGLE_COMPONENT_OPERATOR
		     && op->u.s_operator.op->len == 1
		     && op->u.s_operator.op->name[0] == '>');
	if (paren)
	  d_append_char (dpi, '(');
	struct demangle_component *first = args->u.s_binary.left;
	// The called function is shown by name alone, without its parameter types, since the arguments
	// of the call follow.
	if (op_code_is (op, "cl") && first != NULL
	    && first->type == DEMANGLE_COMPONENT_TYPED_NAME)
	  {
	    if (first->u.s_binary.right == NULL
		|| first->u.s_binary.right->type
		   != DEMANGLE_COMPONENT_FUNCTION_TYPE)
	      d_print_error (dpi);
	    d_print_subexpr (dpi, options, first->u.s_binary.left);
	  }
	else
	  d_print_subexpr (dpi, options, first);
	if (op_code_is (op, "ix"))
	  {
	    d_append_char (dpi, '[');
	    d_print_comp (dpi, options, args->u.s_binary.right);
	    d_append_char (dpi, ']');
	  }
	else
	  {
	    // A call prints no operator text. The parentheses around its arguments come from
	    // d_print_subexpr, for which an argument list is not a simple operand.
	    if (!op_code_is (op, "cl"))
	      d_print_expr_op (dpi, options, op);
	    d_print_subexpr (dpi, options, args->u.s_binary.right);
	  }
	if (paren)
	  d_append_char (dpi, ')');
	return;
      }

    case DEMANGLE_COMPONENT_TRINARY:
      {
	struct demangle_component *op = dc->u.s_binary.left;
	struct demangle_component *arg1 = dc->u.s_binary.right;
	if (arg1 == NULL || arg1->type != DEMANGLE_COMPONENT_TRINARY_ARG1
	    || arg1->u.s_binary.right == NULL
	    || arg1->u.s_binary.right->type != DEMANGLE_COMPONENT_TRINARY_ARG2)
	  {
	    d_print_error (dpi);
	    return;
	  }
	// A fold with an initial value has the same three-part shape, so it is sorted out before the
	// parts are taken as ordinary operands.
	if (d_maybe_print_fold_expression (dpi, options, dc))
	  return;
	struct demangle_component *first = arg1->u.s_binary.left;
	struct demangle_component *second = arg1->u.s_binary.right->u.s_binary.left;
	struct demangle_component *third = arg1->u.s_binary.right->u.s_binary.right;
	if (op_code_is (op, "qu"))
	  {
	    d_print_subexpr (dpi, options, first);
	    d_print_expr_op (dpi, options, op);
	    d_print_subexpr (dpi, options, second);
	    d_append_string (dpi, " : ");
	    d_print_subexpr (dpi, options, third);
	  }
	else
	  {
	    d_append_string (dpi, "new ");
	    // An empty placement list is a node with a null element and is left out together with its
	    // parentheses.
	    if (first != NULL && first->u.s_binary.left != NULL)
	      {
		d_print_subexpr (dpi, options, first);
		d_append_char (dpi, ' ');
	      }
	    d_print_comp (dpi, options, second);
	    if (third != NULL)
	      d_print_subexpr (dpi, options, third);
	  }
	return;
      }

    case DEMANGLE_COMPONENT_LITERAL:
    case DEMANGLE_COMPONENT_LITERAL_NEG:
      d_print_literal (dpi, options, dc);
      return;

    case DEMANGLE_COMPONENT_PACK_EXPANSION:
      {
	struct demangle_component *a
	  = d_find_pack (dpi, dc->u.s_binary.left, 0);
	if (a == NULL)
	  {
	    /* No pack known here: show the pattern as written.  */
	    d_print_subexpr (dpi, options, dc->u.s_binary.left);
	    d_append_string (dpi, "...");
	    return;
	  }
	int len = d_pack_length (dpi, a);
	for (int i = 0; i < len && !d_print_saw_error (dpi); ++i)
	  {
	    // The pattern is printed once per element, and parameters bound to the pack pick the
	    // element by this index: the pattern T& over int and char gives "int&, char&". An empty
	    // pack prints nothing, and the list around it then omits the separator.
	    dpi->pack_index = i;
	    d_print_comp (dpi, options, dc->u.s_binary.left);
	    if (i < len - 1)
	      d_append_string (dpi, ", ");
	  }
	return;
      }

    default:
      /* CAST, BINARY_ARGS, TRINARY_ARG1, TRINARY_ARG2, DEFAULT_ARG and
	 values out of range print only inside the nodes that hold
	 them.  */
      d_print_error (dpi);
      return;
    }
}

static void
d_print_comp (struct d_print_info *dpi, int options,
	      struct demangle_component *dc)
{
  // The gate for every node. A node may be entered again once while it is being printed, as shared
  // nodes can require, but a third nested entry is taken for a cycle. The remaining tests bound
  // the depth and the total work.
  if (dc == NULL || dc->d_printing > 1
      || dpi->recursion > D_PRINT_MAX_RECURSION || d_print_saw_error (dpi)
      || !d_print_step (dpi))
    {
      d_print_error (dpi);
      return;
    }
  // This link lives in the frame of the call and is removed below, so the list matches the active
  // calls exactly.
  struct d_component_stack self;
  self.dc = dc;
  self.parent = dpi->component_stack;
  dpi->component_stack = &self;
  dc->d_printing++;
  dpi->recursion++;
  d_print_comp_inner (dpi, options, dc);
  dpi->recursion--;
  dc->d_printing--;
  dpi->component_stack = self.parent;
}

/* Small arrays of the printer live on the stack; larger ones come from
   malloc.  */
#define D_PRINT_SMALL_SCOPES 16

/* Print DC.  COUNT_SCOPES 0 says that no reference to a template
   parameter occurs in the tree, so the counting walk would find no saved
   scope and the arrays need one entry each.  */
static int
d_print_callback (int options, struct demangle_component *dc,
		  demangle_callbackref callback, void *opaque,
		  int count_scopes)
{
  struct d_print_info dpi;
  d_print_init (&dpi, callback, opaque, dc, count_scopes);
  if (d_print_saw_error (&dpi))
    {
      /* The tree is too large to count.  */
      d_print_flush (&dpi);
      return 0;
    }

  struct d_saved_scope small_scopes[D_PRINT_SMALL_SCOPES];
  struct d_print_template small_temps[D_PRINT_SMALL_SCOPES];
  struct d_saved_scope *scopes = small_scopes;
  struct d_print_template *temps = small_temps;
  if (dpi.num_saved_scopes > D_PRINT_SMALL_SCOPES)
    scopes = (struct d_saved_scope *)
      malloc ((size_t) dpi.num_saved_scopes * sizeof *scopes);
  if (dpi.num_copy_templates > D_PRINT_SMALL_SCOPES)
    temps = (struct d_print_template *)
      malloc ((size_t) dpi.num_copy_templates * sizeof *temps);
  if (scopes == NULL || temps == NULL)
    d_print_error (&dpi);
  else
    {
      // One entry is present in the small arrays in any case, so the capacity can be raised to 1
      // without allocating.
      if (dpi.num_saved_scopes < 1)
	dpi.num_saved_scopes = 1;
      if (dpi.num_copy_templates < 1)
	dpi.num_copy_templates = 1;
      dpi.saved_scopes = scopes;
      dpi.copy_templates = temps;
      d_print_comp (&dpi, options, dc);
    }
  // Runs after failures too, so the call-back may have received part of the text; the caller has
  // to go by the return value.
  d_print_final_flush (&dpi);

  if (scopes != small_scopes)
    free (scopes);
  if (temps != small_temps)
    free (temps);
  return !d_print_saw_error (&dpi);
}

int
cplus_demangle_print_callback (int options, struct demangle_component *dc,
			       demangle_callbackref callback, void *opaque)
{
  return d_print_callback (options, dc, callback, opaque, 1);
}

/* ---------------------------------------------------------------- */
/* The growable result string.                                      */

struct d_growable_string
{
  // Null until something is appended or a size estimate is given. After an append it ends with a
  // NUL that len does not count.
  char *buf;
  size_t len;
  size_t alc;
  // Once set, further text is ignored, so a string with a gap in the middle cannot come about.
  int allocation_failure;
};

static void
d_growable_string_resize (struct d_growable_string *dgs, size_t need)
{
  if (dgs->allocation_failure)
    return;
  size_t newalc = dgs->alc > 0 ? dgs->alc : 2;
  // Doubles until the request fits: from 2, a need of 300 ends at 512. If doubling would overflow,
  // 0 marks the failure and takes the same path as a refused allocation.
  while (newalc < need)
    {
      if (newalc > ((size_t) -1) / 2)
	{
	  newalc = 0;
	  break;
	}
      newalc <<= 1;
    }
  char *newbuf = newalc != 0 ? (char *) realloc (dgs->buf, newalc) : NULL;
  if (newbuf == NULL)
    {
      // realloc leaves the old block alone when it fails, so it is released here; the text
      // collected so far is lost on purpose with the failure flag set.
      free (dgs->buf);
      dgs->buf = NULL;
      dgs->len = 0;
      dgs->alc = 0;
      dgs->allocation_failure = 1;
      return;
    }
  dgs->buf = newbuf;
  dgs->alc = newalc;
}

static void
d_growable_string_init (struct d_growable_string *dgs, size_t estimate)
{
  dgs->buf = NULL;
  dgs->len = 0;
  dgs->alc = 0;
  dgs->allocation_failure = 0;
  if (estimate > 0)
    d_growable_string_resize (dgs, estimate);
}

static void
d_growable_string_append_buffer (struct d_growable_string *dgs,
				 const char *s, size_t l)
{
  // One more than the text for the NUL. Because of it even an empty piece allocates, so an empty
  // result is an empty string and not null.
  size_t need = dgs->len + l + 1;
  if (need > dgs->alc)
    d_growable_string_resize (dgs, need);
  if (dgs->allocation_failure)
    return;
  memcpy (dgs->buf + dgs->len, s, l);
  dgs->buf[dgs->len + l] = '\0';
  dgs->len += l;
}

static void
d_growable_string_callback_adapter (const char *s, size_t l, void *opaque)
{
  d_growable_string_append_buffer ((struct d_growable_string *) opaque, s, l);
}

/* ---------------------------------------------------------------- */
/* Entry points.                                                    */

void
cplus_demangle_init_info (const char *mangled, int options, size_t len,
			  struct d_info *di)
{
  di->s = mangled;
  di->send = mangled + len;
  di->options = options;
  di->n = mangled;
  /* Capacities that do not fit an int are clamped; the entry points
     refuse such inputs before they get here.  */
  size_t comps = len > (size_t) INT_MAX / 2 ? (size_t) INT_MAX : 2 * len;
  // Two nodes and one substitution per character of input. A name that needs more fails cleanly in
  // d_make_empty or d_add_substitution.
  di->num_comps = (int) comps;
  di->num_subs = (int) (len > (size_t) INT_MAX ? (size_t) INT_MAX : len);
  di->comps = NULL;
  di->next_comp = 0;
  di->subs = NULL;
  di->next_sub = 0;
  di->last_name = NULL;
  di->expansion = 0;
  di->is_expression = 0;
  di->is_conversion = 0;
  di->recursion_level = 0;
  di->parse_depth = 0;
  /* DEMANGLE_MAX_REREAD_FACTOR more readings of every character (and of
     one more), but at least DEMANGLE_MIN_REREAD characters, which short
     names with several nested readings need.  */
  size_t budget = (size_t) DEMANGLE_MIN_REREAD;
  // The bound keeps the multiplication below from overflowing; longer inputs get the largest
  // budget that a long can hold.
  if (len < ((size_t) LONG_MAX / DEMANGLE_MAX_REREAD_FACTOR) - 1)
    {
      if ((len + 1) * DEMANGLE_MAX_REREAD_FACTOR > budget)
	budget = (len + 1) * DEMANGLE_MAX_REREAD_FACTOR;
    }
  else
    budget = (size_t) LONG_MAX;
  di->reread_budget = (long) budget;
  // The caller sets the array pointers after this function. A caller that provides no table for
  // given-up readings still parses correctly, because d_given_up_entry then returns null and
  // nothing is remembered.
  di->given_up = NULL;
  di->num_given_up = di->num_subs;
  di->given_up_kept = 0;
  di->peak_depth = 0;
  di->peak_recursion = 0;
  di->peak_comp = 0;
  di->peak_sub = 0;
  di->outside_reads = 0;
}

/* The per-call work arrays: on the stack for short inputs, else from
   malloc.  */
#define D_SMALL_INPUT 512

struct d_work_arrays
{
  // Matches the two nodes per character of cplus_demangle_init_info: inputs of up to 512
  // characters need no heap memory.
  struct demangle_component small_comps[2 * D_SMALL_INPUT];
  struct demangle_component *small_subs[D_SMALL_INPUT];
  struct d_given_up small_given_up[D_SMALL_INPUT];
  // The heap pointers are null for arrays that use the small storage, so that they can be freed
  // without a test.
  struct demangle_component *heap_comps;
  struct demangle_component **heap_subs;
  struct d_given_up *heap_given_up;
};

/* Point DI's arrays at storage for its capacities; 0 when the heap
   refuses.  */
static int
d_provide_arrays (struct d_info *di, struct d_work_arrays *w)
{
  // Set before the first allocation, so d_release_arrays may be called whatever happens below,
  // including after a partial failure.
  w->heap_comps = NULL;
  w->heap_subs = NULL;
  w->heap_given_up = NULL;
  if (di->num_comps <= 2 * D_SMALL_INPUT)
    di->comps = w->small_comps;
  else
    {
      w->heap_comps = (struct demangle_component *)
	malloc ((size_t) di->num_comps * sizeof *w->heap_comps);
      di->comps = w->heap_comps;
    }
  if (di->num_subs <= D_SMALL_INPUT)
    di->subs = w->small_subs;
  else
    {
      w->heap_subs = (struct demangle_component **)
	malloc ((size_t) di->num_subs * sizeof *w->heap_subs);
      di->subs = w->heap_subs;
    }
  if (di->num_given_up <= D_SMALL_INPUT)
    di->given_up = w->small_given_up;
  else
    {
      w->heap_given_up = (struct d_given_up *)
	malloc ((size_t) di->num_given_up * sizeof *w->heap_given_up);
      di->given_up = w->heap_given_up;
    }
  return di->comps != NULL && di->subs != NULL && di->given_up != NULL;
}

static void
d_release_arrays (struct d_work_arrays *w)
{
  free (w->heap_comps);
  free (w->heap_subs);
  free (w->heap_given_up);
}

enum d_demangle_kind
{
  DCT_TYPE,
  DCT_MANGLED,
  DCT_GLOBAL_CTORS,
  DCT_GLOBAL_DTORS
};

static int
d_demangle_callback (const char *mangled, int options,
		     demangle_callbackref callback, void *opaque)
{
  if (mangled == NULL || callback == NULL)
    return 0;

  enum d_demangle_kind type;
  // The kind is decided by the first characters. The comparisons run from left to right and stop
  // at the first mismatch, so a short string is not read past its NUL.
  if (mangled[0] == '_' && mangled[1] == 'Z')
    type = DCT_MANGLED;
  else if (strncmp (mangled, "_GLOBAL_", 8) == 0
	   && (mangled[8] == '.' || mangled[8] == '_' || mangled[8] == '$')
	   && (mangled[9] == 'D' || mangled[9] == 'I') && mangled[10] == '_')
    type = mangled[9] == 'I' ? DCT_GLOBAL_CTORS : DCT_GLOBAL_DTORS;
  else if ((options & DEMANGLE_OPT_BARE_TYPES) != 0)
    type = DCT_TYPE;
  else
    return 0;

  size_t len = strlen (mangled);
  if ((options & DEMANGLE_OPT_UNLIMITED) == 0
      && len > DEMANGLE_MAX_INPUT_LENGTH)
    return 0;
  /* Lengths whose arrays could not be counted in an int.  */
  if (len > (size_t) INT_MAX / 2)
    return 0;

  struct d_info di;
  cplus_demangle_init_info (mangled, options, len, &di);

  struct d_work_arrays w;
  int status = 0;
  if (d_provide_arrays (&di, &w))
    {
      struct demangle_component *dc;
      switch (type)
	{
	case DCT_TYPE:
	  dc = cplus_demangle_type (&di);
	  break;
	case DCT_MANGLED:
	  dc = cplus_demangle_mangled_name (&di, 1);
	  break;
	default:
	  // Skips the 11 characters of the prefix checked above: "_GLOBAL_", a separator, the letter
	  // and "_".
	  d_advance (&di, 11);
	  {
	    /* The keyed name: an encoding, or the rest taken as is.  */
	    struct demangle_component *keyed;
	    // The keyed symbol may be a mangled name itself, and then it is demangled as a nested
	    // encoding. An empty rest fails in d_make_name.
	    if (d_peek_char (&di) == '_' && d_peek_next_char (&di) == 'Z')
	      {
		d_advance (&di, 2);
		keyed = d_encoding (&di, 0);
	      }
	    else
	      keyed = d_make_name (&di, di.n, (int) strlen (di.n));
	    dc = d_make_comp (&di, (type == DCT_GLOBAL_CTORS
				    ? DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS
				    : DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS),
			      keyed, NULL);
	  }
	  // Whatever the keyed encoding left over is ignored, so the check for leftover characters
	  // below passes for this kind.
	  di.n = di.send;
	  break;
	}

      // A name with text after its end is no mangled name, and the caller gets a failure instead
      // of a partial result. Without the signatures option leftover text is expected, since the
      // parameter types are not read.
      if ((options & DEMANGLE_OPT_SIGNATURES) != 0 && d_peek_char (&di) != '\0')
	dc = NULL;

      if (dc != NULL)
	{
	  /* Every node of the tree is in the array: a linear scan tells
	     whether the printer can need a saved scope at all.  */
	  int refs = 0;
	  for (int i = 0; i < di.next_comp && !refs; i++)
	    {
	      const struct demangle_component *p = &di.comps[i];
	      // The type is tested before the operand is read, because other kinds of node use the
	      // same storage differently. Finding nothing saves the printer its counting walk.
	      refs = ((p->type == DEMANGLE_COMPONENT_REFERENCE
		       || p->type == DEMANGLE_COMPONENT_RVALUE_REFERENCE)
		      && p->u.s_binary.left != NULL
		      && p->u.s_binary.left->type
			 == DEMANGLE_COMPONENT_TEMPLATE_PARAM);
	    }
	  status = d_print_callback (options, dc, callback, opaque, refs);
	}
    }
  // Reached on failure as well. The tree lives in these arrays, so the printing has to be finished
  // by now.
  d_release_arrays (&w);
  return status;
}

static char *
d_demangle (const char *mangled, int options, size_t *palc)
{
  // The result is a malloc string that the caller has to free. A null result has two meanings,
  // told apart by the size: 0 when the name could not be demangled and 1 when memory ran out. On
  // failure the text collected so far is discarded.
  struct d_growable_string dgs;
  d_growable_string_init (&dgs, 0);
  int status = d_demangle_callback (mangled, options,
				    d_growable_string_callback_adapter, &dgs);
  if (status == 0)
    {
      free (dgs.buf);
      *palc = 0;
      return NULL;
    }
  *palc = dgs.allocation_failure ? 1 : dgs.alc;
  return dgs.buf;
}

char *
cplus_demangle_v3 (const char *mangled, int options)
{
  // The size is dropped, so callers of this function cannot tell a name that is not mangled from a
  // lack of memory.
  size_t alc;
  return d_demangle (mangled, options, &alc);
}

int
cplus_demangle_v3_callback (const char *mangled, int options,
			    demangle_callbackref callback, void *opaque)
{
  return d_demangle_callback (mangled, options, callback, opaque);
}

// Both Java entry points must use the same set: Java spelling, full signatures, and the return
// type after the parameters.
#define D_JAVA_OPTIONS \
  (DEMANGLE_OPT_JAVA | DEMANGLE_OPT_SIGNATURES | DEMANGLE_OPT_RETURN_AFTER)

char *
java_demangle_v3 (const char *mangled)
{
  size_t alc;
  return d_demangle (mangled, D_JAVA_OPTIONS, &alc);
}

int
java_demangle_v3_callback (const char *mangled,
			   demangle_callbackref callback, void *opaque)
{
  return d_demangle_callback (mangled, D_JAVA_OPTIONS, callback, opaque);
}

char *
cplus_demangle_print (int options, struct demangle_component *dc,
		      int estimate, size_t *palc)
{
  struct d_growable_string dgs;
  // A good estimate avoids regrowing the string; zero or a negative value starts without a buffer.
  d_growable_string_init (&dgs, estimate > 0 ? (size_t) estimate : 0);
  int status = cplus_demangle_print_callback
    (options, dc, d_growable_string_callback_adapter, &dgs);
  size_t alc;
  if (status == 0)
    {
      free (dgs.buf);
      alc = 0;
      dgs.buf = NULL;
    }
  else
    alc = dgs.allocation_failure ? 1 : dgs.alc;
  // PALC may be null here, and the size is then not reported. Its values mean the same as in
  // d_demangle.
  if (palc != NULL)
    *palc = alc;
  return dgs.buf;
}

/* Whether MANGLED names a constructor or destructor, and which kind.  */
static int
is_ctor_or_dtor (const char *mangled, enum yot_v3_ctor_kinds *ctor_kind,
		 enum yot_v3_dtor_kinds *dtor_kind)
{
  *ctor_kind = (enum yot_v3_ctor_kinds) 0;
  *dtor_kind = (enum yot_v3_dtor_kinds) 0;
  // Both results have been set to 0 before this test, so the caller finds defined values on every
  // way out.
  if (mangled == NULL)
    return 0;
  size_t len = strlen (mangled);
  if (len > (size_t) INT_MAX / 2)
    return 0;

  struct d_info di;
  cplus_demangle_init_info (mangled, DEMANGLE_OPT_STYLE_V3, len, &di);
  struct d_work_arrays w;
  int ret = 0;
  if (d_provide_arrays (&di, &w))
    {
      struct demangle_component *dc = cplus_demangle_mangled_name (&di, 1);
      // Walks to the last part of the name: left through the function type and template arguments,
      // right through the qualification. For "_ZN1AC1Ev" the path is TYPED_NAME, QUAL_NAME, CTOR.
      // "continue" follows the next node, while leaving the switch also ends the loop.
      while (dc != NULL)
	{
	  switch (dc->type)
	    {
	    case DEMANGLE_COMPONENT_TYPED_NAME:
	    case DEMANGLE_COMPONENT_TEMPLATE:
	      dc = dc->u.s_binary.left;
	      continue;
	    case DEMANGLE_COMPONENT_QUAL_NAME:
	    case DEMANGLE_COMPONENT_LOCAL_NAME:
	      dc = dc->u.s_binary.right;
	      continue;
	    case DEMANGLE_COMPONENT_CTOR:
	      *ctor_kind = dc->u.s_ctor.kind;
	      ret = 1;
	      break;
	    case DEMANGLE_COMPONENT_DTOR:
	      *dtor_kind = dc->u.s_dtor.kind;
	      ret = 1;
	      break;
	    default:
	      break;
	    }
	  break;
	}
    }
  d_release_arrays (&w);
  return ret;
}

enum yot_v3_ctor_kinds
is_yot_v3_mangled_ctor (const char *name)
{
  enum yot_v3_ctor_kinds ctor_kind;
  enum yot_v3_dtor_kinds dtor_kind;
  // 0 means "no constructor". For a destructor the test passes, but ctor_kind is still the 0 set
  // at the start, so the answer is right in that case too.
  if (!is_ctor_or_dtor (name, &ctor_kind, &dtor_kind))
    return (enum yot_v3_ctor_kinds) 0;
  return ctor_kind;
}

enum yot_v3_dtor_kinds
is_yot_v3_mangled_dtor (const char *name)
{
  enum yot_v3_ctor_kinds ctor_kind;
  enum yot_v3_dtor_kinds dtor_kind;
  // The mirror image of is_yot_v3_mangled_ctor: a constructor leaves dtor_kind at 0.
  if (!is_ctor_or_dtor (name, &ctor_kind, &dtor_kind))
    return (enum yot_v3_dtor_kinds) 0;
  return dtor_kind;
}
