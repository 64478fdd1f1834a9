/* Internal declarations of the C++ demangler, shared by the parser, the
   printer and clients that drive the parser themselves.  */

#ifndef QEL_CP_DEMANGLE_H
#define QEL_CP_DEMANGLE_H

#include "demangle.h"

/* One row of the operator table.  */
struct demangle_operator_info
{
  const char *code;	/* the two-letter mangled code */
  const char *name;	/* the printed text */
  int len;		/* its length */
  int args;		/* number of operands */
};

/* How the printer shows literals of a built-in type.  */
enum d_builtin_type_print
{
  D_PRINT_DEFAULT,
  D_PRINT_INT,
  D_PRINT_UNSIGNED,
  D_PRINT_LONG,
  D_PRINT_UNSIGNED_LONG,
  D_PRINT_LONG_LONG,
  D_PRINT_UNSIGNED_LONG_LONG,
  D_PRINT_BOOL,
  D_PRINT_FLOAT,
  D_PRINT_VOID
};

/* One row of the built-in type table.  */
struct demangle_builtin_type_info
{
  const char *name;
  int len;
  const char *java_name;
  int java_len;
  enum d_builtin_type_print print;
};

/* A reading of template arguments in a conversion operator's type that
   the parser gave up (the arguments belonged to the operator) and that
   depended on nothing but its own text: the context it was read in, and
   the depth, function-type nesting, nodes and substitutions that it took
   beyond what it found.  */
struct d_given_up
{
  int is_expression;
  unsigned int depth;
  unsigned int recursion;
  int comps;
  int subs;
};

/* Given-up readings remembered at once, by position (the position modulo
   this), enough for every position of a name of the default length
   limit that such a reading can begin at.  */
#define D_GIVEN_UP_SLOTS 256

/* The state of one parse.  */
struct d_info
{
  const char *s;		/* start of the mangled string */
  const char *send;		/* its end */
  int options;
  const char *n;		/* next character to read */
  struct demangle_component *comps;
  int next_comp;
  int num_comps;
  struct demangle_component **subs;
  int next_sub;
  int num_subs;
  struct demangle_component *last_name;
  int expansion;
  int is_expression;
  int is_conversion;
  unsigned int recursion_level;	/* nesting of function types */
  unsigned int parse_depth;	/* nesting of recursive productions */
  long reread_budget;		/* characters that giving up a reading may
				   still make the parser read again; below
				   zero the parse fails */
  /* Given-up readings, so that the same reading is not repeated; and for
     the reading under way, the highest depth, function-type nesting,
     node and substitution counts reached since it began, and a count of
     what makes a reading depend on more than its text (back-references,
     constructor and destructor names, limits reached).  */
  int given_up_kept;		/* whether given_up_at is in use; it is
				   cleared when the first reading is kept */
  int given_up_at[D_GIVEN_UP_SLOTS];	/* 1 + the position of the reading's
					   "I"; 0 for an empty slot */
  struct d_given_up given_up[D_GIVEN_UP_SLOTS];
  unsigned int peak_depth;
  unsigned int peak_recursion;
  int peak_comp;
  int peak_sub;
  unsigned long outside_reads;
};

#define D_BUILTIN_TYPE_COUNT 34
#define D_OPERATOR_COUNT 67

extern const struct demangle_operator_info cplus_demangle_operators[];
extern const struct demangle_builtin_type_info
  cplus_demangle_builtin_types[D_BUILTIN_TYPE_COUNT];

/* Prepare DI for a parse of LEN characters of MANGLED; the caller points
   comps and subs at arrays of num_comps and num_subs entries.  */
extern void cplus_demangle_init_info (const char *mangled, int options,
				      size_t len, struct d_info *di);
extern struct demangle_component *
cplus_demangle_mangled_name (struct d_info *di, int top_level);
extern struct demangle_component *cplus_demangle_type (struct d_info *di);

#endif /* QEL_CP_DEMANGLE_H */
