/* Demangling of C++ symbol names mangled by the Itanium C++ ABI's scheme.

   Every entry point reports failure by a null result (0 for the call-back
   forms); nothing is printed and no state is kept between calls.  */

#ifndef QEL_DEMANGLE_H
#define QEL_DEMANGLE_H

#include <stddef.h>

/* Option bits.  */
#define DEMANGLE_OPT_SIGNATURES 0x1	  /* parameter lists, clone suffixes */
#define DEMANGLE_OPT_RESERVED 0x2	  /* no effect */
#define DEMANGLE_OPT_JAVA 0x4		  /* Java-style output */
#define DEMANGLE_OPT_FULL_STD_NAMES 0x8	  /* full expansion of std:: abbreviations */
#define DEMANGLE_OPT_BARE_TYPES 0x10	  /* accept a bare type encoding */
#define DEMANGLE_OPT_RETURN_AFTER 0x20	  /* return type after the parameters */
#define DEMANGLE_OPT_NO_RETURN 0x40	  /* no return type */
#define DEMANGLE_OPT_STYLE_V3 0x4000	  /* no effect; the Itanium style */
#define DEMANGLE_OPT_UNLIMITED 0x40000	  /* no length or nesting refusal */

/* Inputs longer than this are refused unless DEMANGLE_OPT_UNLIMITED.  */
#define DEMANGLE_MAX_INPUT_LENGTH 1024

/* Fixed bounds that hold under every option and for every tree handed to
   the printer, so that no input can exhaust the stack, run for long or
   print without end:
   - the parser's recursive productions nest at most this deep;  */
#define DEMANGLE_MAX_PARSE_DEPTH 2048
/* - after the parser gives up a reading (the template arguments that
     follow a template parameter in a conversion operator's type, when
     they turn out to belong to the operator), it reads those characters
     again; in all it reads again at most this many times one more than
     the input's length, and never less than DEMANGLE_MIN_REREAD
     characters, so its time stays linear in the input however deeply
     such readings nest;  */
#define DEMANGLE_MAX_REREAD_FACTOR 32
#define DEMANGLE_MIN_REREAD (1L << 18)
/* - the counting walk that sizes the printer's arrays, and the printer
     itself (nodes printed, pack and template-argument walks), each take
     at most this many steps;  */
#define DEMANGLE_MAX_PRINT_STEPS (1L << 22)
/* - the printed text is at most this many characters long (the call-back
     may receive up to one buffer more before the failure shows);  */
#define DEMANGLE_MAX_OUTPUT_LENGTH (1L << 21)
/* - the printer's saved template scopes and their copied template lists
     hold at most this many entries each.  */
#define DEMANGLE_MAX_SCOPE_ENTRIES 65536

/* The style enumeration; only the Itanium scheme exists.  */
enum demangling_styles
{
  yot_v3_demangling = DEMANGLE_OPT_STYLE_V3
};

/* Receives the demangled text in chunks; TEXT[LEN] is a NUL.  */
typedef void (*demangle_callbackref) (const char *text, size_t len,
				      void *opaque);

enum yot_v3_ctor_kinds
{
  yot_v3_complete_object_ctor = 1,
  yot_v3_base_object_ctor,
  yot_v3_complete_object_allocating_ctor,
  yot_v3_unified_ctor,
  yot_v3_object_ctor_group
};

enum yot_v3_dtor_kinds
{
  yot_v3_deleting_dtor = 1,
  yot_v3_complete_object_dtor,
  yot_v3_base_object_dtor,
  yot_v3_unified_dtor,
  yot_v3_object_dtor_group
};

/* The kinds of tree nodes, in their public order (0 to 80).  */
enum demangle_component_type
{
  DEMANGLE_COMPONENT_NAME,
  DEMANGLE_COMPONENT_QUAL_NAME,
  DEMANGLE_COMPONENT_LOCAL_NAME,
  DEMANGLE_COMPONENT_TYPED_NAME,
  DEMANGLE_COMPONENT_TEMPLATE,
  DEMANGLE_COMPONENT_TEMPLATE_PARAM,
  DEMANGLE_COMPONENT_FUNCTION_PARAM,
  DEMANGLE_COMPONENT_CTOR,
  DEMANGLE_COMPONENT_DTOR,
  DEMANGLE_COMPONENT_VTABLE,
  DEMANGLE_COMPONENT_VTT,
  DEMANGLE_COMPONENT_CONSTRUCTION_VTABLE,
  DEMANGLE_COMPONENT_TYPEINFO,
  DEMANGLE_COMPONENT_TYPEINFO_NAME,
  DEMANGLE_COMPONENT_TYPEINFO_FN,
  DEMANGLE_COMPONENT_THUNK,
  DEMANGLE_COMPONENT_VIRTUAL_THUNK,
  DEMANGLE_COMPONENT_COVARIANT_THUNK,
  DEMANGLE_COMPONENT_JAVA_CLASS,
  DEMANGLE_COMPONENT_GUARD,
  DEMANGLE_COMPONENT_TLS_INIT,
  DEMANGLE_COMPONENT_TLS_WRAPPER,
  DEMANGLE_COMPONENT_REFTEMP,
  DEMANGLE_COMPONENT_HIDDEN_ALIAS,
  DEMANGLE_COMPONENT_SUB_STD,
  DEMANGLE_COMPONENT_RESTRICT,
  DEMANGLE_COMPONENT_VOLATILE,
  DEMANGLE_COMPONENT_CONST,
  DEMANGLE_COMPONENT_RESTRICT_THIS,
  DEMANGLE_COMPONENT_VOLATILE_THIS,
  DEMANGLE_COMPONENT_CONST_THIS,
  DEMANGLE_COMPONENT_REFERENCE_THIS,
  DEMANGLE_COMPONENT_RVALUE_REFERENCE_THIS,
  DEMANGLE_COMPONENT_VENDOR_TYPE_QUAL,
  DEMANGLE_COMPONENT_POINTER,
  DEMANGLE_COMPONENT_REFERENCE,
  DEMANGLE_COMPONENT_RVALUE_REFERENCE,
  DEMANGLE_COMPONENT_COMPLEX,
  DEMANGLE_COMPONENT_IMAGINARY,
  DEMANGLE_COMPONENT_BUILTIN_TYPE,
  DEMANGLE_COMPONENT_VENDOR_TYPE,
  DEMANGLE_COMPONENT_FUNCTION_TYPE,
  DEMANGLE_COMPONENT_ARRAY_TYPE,
  DEMANGLE_COMPONENT_PTRMEM_TYPE,
  DEMANGLE_COMPONENT_FIXED_TYPE,
  DEMANGLE_COMPONENT_VECTOR_TYPE,
  DEMANGLE_COMPONENT_ARGLIST,
  DEMANGLE_COMPONENT_TEMPLATE_ARGLIST,
  DEMANGLE_COMPONENT_TPARM_OBJ,
  DEMANGLE_COMPONENT_INITIALIZER_LIST,
  DEMANGLE_COMPONENT_OPERATOR,
  DEMANGLE_COMPONENT_EXTENDED_OPERATOR,
  DEMANGLE_COMPONENT_CAST,
  DEMANGLE_COMPONENT_CONVERSION,
  DEMANGLE_COMPONENT_NULLARY,
  DEMANGLE_COMPONENT_UNARY,
  DEMANGLE_COMPONENT_BINARY,
  DEMANGLE_COMPONENT_BINARY_ARGS,
  DEMANGLE_COMPONENT_TRINARY,
  DEMANGLE_COMPONENT_TRINARY_ARG1,
  DEMANGLE_COMPONENT_TRINARY_ARG2,
  DEMANGLE_COMPONENT_LITERAL,
  DEMANGLE_COMPONENT_LITERAL_NEG,
  DEMANGLE_COMPONENT_JAVA_RESOURCE,
  DEMANGLE_COMPONENT_COMPOUND_NAME,
  DEMANGLE_COMPONENT_CHARACTER,
  DEMANGLE_COMPONENT_NUMBER,
  DEMANGLE_COMPONENT_DECLTYPE,
  DEMANGLE_COMPONENT_GLOBAL_CONSTRUCTORS,
  DEMANGLE_COMPONENT_GLOBAL_DESTRUCTORS,
  DEMANGLE_COMPONENT_LAMBDA,
  DEMANGLE_COMPONENT_DEFAULT_ARG,
  DEMANGLE_COMPONENT_UNNAMED_TYPE,
  DEMANGLE_COMPONENT_TRANSACTION_CLONE,
  DEMANGLE_COMPONENT_NONTRANSACTION_CLONE,
  DEMANGLE_COMPONENT_PACK_EXPANSION,
  DEMANGLE_COMPONENT_TAGGED_NAME,
  DEMANGLE_COMPONENT_TRANSACTION_SAFE,
  DEMANGLE_COMPONENT_CLONE,
  DEMANGLE_COMPONENT_NOEXCEPT,
  DEMANGLE_COMPONENT_THROW_SPEC
};

struct demangle_operator_info;
struct demangle_builtin_type_info;

/* One node of a demangler tree.  Texts point into the mangled string or
   into constant texts; nodes own no memory.  */
struct demangle_component
{
  enum demangle_component_type type;
  /* How many times the printer is inside this node at present.  */
  int d_printing;
  union
  {
    struct { const char *s; int len; } s_name;
    struct { const struct demangle_operator_info *op; } s_operator;
    struct { int args; struct demangle_component *name; } s_extended_operator;
    struct { struct demangle_component *length; short accum; short sat; } s_fixed;
    struct { enum yot_v3_ctor_kinds kind; struct demangle_component *name; } s_ctor;
    struct { enum yot_v3_dtor_kinds kind; struct demangle_component *name; } s_dtor;
    struct { const struct demangle_builtin_type_info *type; } s_builtin;
    struct { const char *string; int len; } s_string;
    struct { long number; } s_number;
    struct { int character; } s_character;
    struct { struct demangle_component *left; struct demangle_component *right; } s_binary;
    struct { struct demangle_component *sub; int num; } s_unary_num;
  } u;
};

/* The demangled form of MANGLED as a heap string that the caller frees
   with free, or null.  */
extern char *cplus_demangle_v3 (const char *mangled, int options);

/* The demangled form of MANGLED handed to CALLBACK in chunks; 1 when the
   whole text was delivered, 0 on failure.  */
extern int cplus_demangle_v3_callback (const char *mangled, int options,
				       demangle_callbackref callback,
				       void *opaque);

/* The same with the Java options (DEMANGLE_OPT_JAVA,
   DEMANGLE_OPT_SIGNATURES, DEMANGLE_OPT_RETURN_AFTER).  */
extern char *java_demangle_v3 (const char *mangled);
extern int java_demangle_v3_callback (const char *mangled,
				      demangle_callbackref callback,
				      void *opaque);

/* The constructor or destructor kind that NAME mangles, else 0.  */
extern enum yot_v3_ctor_kinds is_yot_v3_mangled_ctor (const char *name);
extern enum yot_v3_dtor_kinds is_yot_v3_mangled_dtor (const char *name);

/* Print the tree DC into a new heap block, pre-sized for ESTIMATE
   characters when that is positive; *PALC receives the block's size (1
   after a failed growth, 0 on failure).  */
extern char *cplus_demangle_print (int options, struct demangle_component *dc,
				   int estimate, size_t *palc);

/* Print the tree DC through CALLBACK; 1 on success, 0 on failure (the
   call-back may have received part of the text).  */
extern int cplus_demangle_print_callback (int options,
					  struct demangle_component *dc,
					  demangle_callbackref callback,
					  void *opaque);

/* Fill P as a node of the named kind; 1 on success, 0 (P unchanged) when
   an argument is refused.  */
extern int cplus_demangle_fill_name (struct demangle_component *p,
				     const char *s, int len);
extern int cplus_demangle_fill_extended_operator (struct demangle_component *p,
						  int args,
						  struct demangle_component *name);
extern int cplus_demangle_fill_ctor (struct demangle_component *p,
				     enum yot_v3_ctor_kinds kind,
				     struct demangle_component *name);
extern int cplus_demangle_fill_dtor (struct demangle_component *p,
				     enum yot_v3_dtor_kinds kind,
				     struct demangle_component *name);

#endif /* QEL_DEMANGLE_H */
