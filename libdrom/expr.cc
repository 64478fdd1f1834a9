/* Numbers and #if expressions: the evaluator's operator stack and the
   helpers on user-defined literal kinds.  */

#include <string.h>

#include "internal.h"

struct op *
_cpp_expand_op_stack (cpp_reader *pfile)
{
  size_t old_size = (size_t) (pfile->op_limit - pfile->op_stack);
  size_t new_size = old_size * 2 + 20;

  pfile->op_stack = (struct op *) xrealloc (pfile->op_stack,
					    new_size * sizeof (struct op));
  pfile->op_limit = pfile->op_stack + new_size;

  return pfile->op_stack + old_size;
}

enum cpp_ttype
cpp_userdef_string_add_type (enum cpp_ttype type)
{
  switch (type)
    {
    case CPP_STRING: return CPP_STRING_USERDEF;
    case CPP_WSTRING: return CPP_WSTRING_USERDEF;
    case CPP_STRING16: return CPP_STRING16_USERDEF;
    case CPP_STRING32: return CPP_STRING32_USERDEF;
    case CPP_UTF8STRING: return CPP_UTF8STRING_USERDEF;
    default: return type;
    }
}

enum cpp_ttype
cpp_userdef_string_remove_type (enum cpp_ttype type)
{
  switch (type)
    {
    case CPP_STRING_USERDEF: return CPP_STRING;
    case CPP_WSTRING_USERDEF: return CPP_WSTRING;
    case CPP_STRING16_USERDEF: return CPP_STRING16;
    case CPP_STRING32_USERDEF: return CPP_STRING32;
    case CPP_UTF8STRING_USERDEF: return CPP_UTF8STRING;
    default: return type;
    }
}

enum cpp_ttype
cpp_userdef_char_add_type (enum cpp_ttype type)
{
  switch (type)
    {
    case CPP_CHAR: return CPP_CHAR_USERDEF;
    case CPP_WCHAR: return CPP_WCHAR_USERDEF;
    case CPP_CHAR16: return CPP_CHAR16_USERDEF;
    case CPP_CHAR32: return CPP_CHAR32_USERDEF;
    case CPP_UTF8CHAR: return CPP_UTF8CHAR_USERDEF;
    default: return type;
    }
}

enum cpp_ttype
cpp_userdef_char_remove_type (enum cpp_ttype type)
{
  switch (type)
    {
    case CPP_CHAR_USERDEF: return CPP_CHAR;
    case CPP_WCHAR_USERDEF: return CPP_WCHAR;
    case CPP_CHAR16_USERDEF: return CPP_CHAR16;
    case CPP_CHAR32_USERDEF: return CPP_CHAR32;
    case CPP_UTF8CHAR_USERDEF: return CPP_UTF8CHAR;
    default: return type;
    }
}

bool
cpp_userdef_string_p (enum cpp_ttype type)
{
  return type == CPP_STRING_USERDEF || type == CPP_WSTRING_USERDEF
	 || type == CPP_STRING16_USERDEF || type == CPP_STRING32_USERDEF
	 || type == CPP_UTF8STRING_USERDEF;
}

bool
cpp_userdef_char_p (enum cpp_ttype type)
{
  return type == CPP_CHAR_USERDEF || type == CPP_WCHAR_USERDEF
	 || type == CPP_CHAR16_USERDEF || type == CPP_CHAR32_USERDEF
	 || type == CPP_UTF8CHAR_USERDEF;
}

const char *
cpp_get_userdef_suffix (const cpp_token *tok)
{
  unsigned int len = tok->val.str.len;
  const char *text = (const char *) tok->val.str.text;
  char delim;
  unsigned int i;

  for (i = 0; i < len; ++i)
    if (text[i] == '\'' || text[i] == '"')
      break;
  if (i == len)
    return text + len;
  delim = text[i];
  for (i = len; i > 0; --i)
    if (text[i - 1] == delim)
      break;
  return text + i;
}

/* Not yet built: #if evaluation.  Every expression counts as false.  */
bool
_cpp_parse_expr (cpp_reader *, bool)
{
  return false;
}

/* Not yet built: number classification.  */
unsigned int
cpp_classify_number (cpp_reader *, const cpp_token *, const char **ud_suffix,
		     location_t)
{
  if (ud_suffix)
    *ud_suffix = NULL;
  return NUMC_INVALID;
}

cpp_num
cpp_interpret_integer (cpp_reader *, const cpp_token *, unsigned int)
{
  cpp_num result;
  memset (&result, 0, sizeof result);
  return result;
}

unsigned int
cpp_interpret_float_suffix (cpp_reader *, const char *, size_t)
{
  return 0;
}

unsigned int
cpp_interpret_int_suffix (cpp_reader *, const char *, size_t)
{
  return 0;
}

cpp_num
cpp_num_sign_extend (cpp_num num, size_t)
{
  return num;
}
