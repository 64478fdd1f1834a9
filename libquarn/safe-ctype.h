/* Locale-independent character classification.

   Every parser of the tool set classifies characters through these
   tables rather than through <ctype.h>, whose answers depend on the
   locale and whose arguments must not be negative.  The tables cover
   ASCII only: bytes 0x80 to 0xff belong to no class and map to
   themselves under TOUPPER and TOLOWER.  The macros accept any char or
   int; the value is taken as an unsigned byte.  */

#ifndef QEL_SAFE_CTYPE_H
#define QEL_SAFE_CTYPE_H

/* Class bits of _sch_istable, and the composite classes built from
   them.  */
enum
{
  _sch_isblank = 0x0001,  /* space, horizontal tab */
  _sch_iscntrl = 0x0002,  /* 0x00 to 0x1f, 0x7f */
  _sch_isdigit = 0x0004,  /* 0 to 9 */
  _sch_islower = 0x0008,  /* a to z */
  _sch_isprint = 0x0010,  /* space and 0x21 to 0x7e */
  _sch_ispunct = 0x0020,  /* graphic characters that are not alphanumeric */
  _sch_isspace = 0x0040,  /* space, \t, \n, \v, \f, \r */
  _sch_isupper = 0x0080,  /* A to Z */
  _sch_isxdigit = 0x0100, /* 0 to 9, a to f, A to F */

  /* Extra classes for the preprocessor and other parsers.  */
  _sch_isidst = 0x0200,   /* may start an identifier: letters and _ */
  _sch_isvsp = 0x0400,    /* vertical space: \n, \r */
  _sch_isnvsp = 0x0800,   /* horizontal space: NUL, \t, \v, \f, space */

  _sch_isalpha = _sch_isupper | _sch_islower,
  _sch_isalnum = _sch_isalpha | _sch_isdigit,
  _sch_isidnum = _sch_isidst | _sch_isdigit,
  _sch_isgraph = _sch_isalnum | _sch_ispunct,
  _sch_iscppsp = _sch_isvsp | _sch_isnvsp,
  _sch_isbasic = _sch_isprint | _sch_iscppsp
};

/* Class masks, indexed by the character as an unsigned byte.  */
extern const unsigned short _sch_istable[256];

/* Case mappings: a-z and A-Z swapped, every other byte unchanged.  */
extern const unsigned char _sch_toupper[256];
extern const unsigned char _sch_tolower[256];

#define _sch_test(c, bit) \
  (_sch_istable[(unsigned char) (c)] & (unsigned short) (bit))

#define ISALPHA(c) _sch_test (c, _sch_isalpha)
#define ISALNUM(c) _sch_test (c, _sch_isalnum)
#define ISBLANK(c) _sch_test (c, _sch_isblank)
#define ISCNTRL(c) _sch_test (c, _sch_iscntrl)
#define ISDIGIT(c) _sch_test (c, _sch_isdigit)
#define ISGRAPH(c) _sch_test (c, _sch_isgraph)
#define ISLOWER(c) _sch_test (c, _sch_islower)
#define ISPRINT(c) _sch_test (c, _sch_isprint)
#define ISPUNCT(c) _sch_test (c, _sch_ispunct)
#define ISSPACE(c) _sch_test (c, _sch_isspace)
#define ISUPPER(c) _sch_test (c, _sch_isupper)
#define ISXDIGIT(c) _sch_test (c, _sch_isxdigit)

#define ISIDNUM(c) _sch_test (c, _sch_isidnum)
#define ISIDST(c) _sch_test (c, _sch_isidst)
#define IS_ISOBASIC(c) _sch_test (c, _sch_isbasic)
#define IS_VSPACE(c) _sch_test (c, _sch_isvsp)
#define IS_NVSPACE(c) _sch_test (c, _sch_isnvsp)
#define IS_SPACE_OR_NUL(c) _sch_test (c, _sch_iscppsp)

#define TOUPPER(c) _sch_toupper[(unsigned char) (c)]
#define TOLOWER(c) _sch_tolower[(unsigned char) (c)]

/* Hexadecimal digit values (module hex): 0-9 for the digits, 10-15 for
   a-f and A-F, and _hex_bad for every other byte.  The table is
   constant; hex_init does nothing and exists for callers that expect to
   set it up first.  */
#define _hex_bad 99
extern const unsigned char _hex_value[256];
extern void hex_init (void);

#define hex_p(c) (_hex_value[(unsigned char) (c)] != _hex_bad)
/* Only meaningful when hex_p (c) is true.  */
#define hex_value(c) ((unsigned int) _hex_value[(unsigned char) (c)])

#endif /* QEL_SAFE_CTYPE_H */
