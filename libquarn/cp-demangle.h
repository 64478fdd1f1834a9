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
   depended on nothing but its own text, kept at the position of its
   "I": whether it is kept, the context it was read in, and the depth,
   function-type nesting, nodes and substitutions that it took beyond
   what it found.  */
struct d_given_up
{
  unsigned char kept;
  unsigned char is_expression;
  unsigned int depth;
  unsigned int recursion;
  int comps;
  int subs;
};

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
  /* Given-up readings, one entry per position of the input, so that the
     same reading is not repeated; and for the reading under way, the
     highest depth, function-type nesting, node and substitution counts
     reached since it began, and a count of what makes a reading depend
     on more than its text (back-references, constructor and destructor
     names, limits reached).  */
  struct d_given_up *given_up;	/* num_given_up entries, or null: then
				   no reading is remembered and only the
				   budget bounds reading again */
  int num_given_up;		/* capacity: the input's length */
  int given_up_kept;		/* whether given_up is in use; it is
				   cleared when the first reading is kept */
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
   comps and subs at arrays of num_comps and num_subs entries, and may
   point given_up at one of num_given_up entries (their contents need no
   preparing).  */
extern void cplus_demangle_init_info (const char *mangled, int options,
				      size_t len, struct d_info *di);
extern struct demangle_component *
cplus_demangle_mangled_name (struct d_info *di, int top_level);
extern struct demangle_component *cplus_demangle_type (struct d_info *di);

#endif /* QEL_CP_DEMANGLE_H */
