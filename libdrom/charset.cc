/* Character-set conversion, universal character names and the
   interpretation of string and character literals.

   The library works internally in UTF-8.  Conversions between UTF-8 and
   UTF-16 or UTF-32 of either byte order are built in; every other pair
   goes through the system's iconv.  */

#include <alloca.h>
#include <errno.h>
#include <string.h>
#include <strings.h>

#include "internal.h"

/* ---- Conversion functions ---- */

#define OUTBUF_GROWTH 256

/* Grows TO by the fixed step.  */
static void
grow_strbuf (struct _cpp_strbuf *to)
{
  to->asize += OUTBUF_GROWTH;
  to->text = (unsigned char *) xrealloc (to->text, to->asize);
}

static bool
convert_no_conversion (iconv_t, const unsigned char *from, size_t flen,
		       struct _cpp_strbuf *to)
{
  if (to->len + flen > to->asize)
    {
      size_t n = to->len + flen;
      to->asize = n + n / 4;
      to->text = (unsigned char *) xrealloc (to->text, to->asize);
    }
  if (flen)
    memcpy (to->text + to->len, from, flen);
  to->len += flen;
  return true;
}

/* Decodes one UTF-8 character at *PP (N bytes left); 0 on success,
   else EILSEQ or EINVAL.  */
static int
one_utf8_to_cppchar (const unsigned char **pp, size_t *pn, cppchar_t *cp)
{
  static const unsigned char masks[6] = { 0x7F, 0x1F, 0x0F, 0x07, 0x03, 0x01 };
  static const unsigned char patns[6] = { 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };

  cppchar_t c;
  const unsigned char *inbuf = *pp;
  size_t nbytes, i;

  if (*pn == 0)
    return EINVAL;

  c = *inbuf;
  if (c < 0x80)
    {
      *cp = c;
      *pn -= 1;
      *pp += 1;
      return 0;
    }

  /* The lead byte's pattern of high 1 bits gives the length of the
     sequence.  */
  for (nbytes = 2; nbytes < 7; nbytes++)
    if ((c & ~masks[nbytes - 1]) == patns[nbytes - 1])
      goto found;
  return EILSEQ;
 found:

  if (*pn < nbytes)
    return EINVAL;

  c = (c & masks[nbytes - 1]);
  inbuf++;
  for (i = 1; i < nbytes; i++)
    {
      cppchar_t n = *inbuf++;
      if ((n & 0xC0) != 0x80)
	return EILSEQ;
      c = ((c << 6) + (n & 0x3F));
    }

  /* Reject a value written with more bytes than it needs.  */
  if (c <= 0x7F && nbytes > 1) return EILSEQ;
  if (c <= 0x7FF && nbytes > 2) return EILSEQ;
  if (c <= 0xFFFF && nbytes > 3) return EILSEQ;
  if (c <= 0x1FFFFF && nbytes > 4) return EILSEQ;
  if (c <= 0x3FFFFFF && nbytes > 5) return EILSEQ;

  /* Reject surrogates and values above 31 bits.  */
  if (c > 0x7FFFFFFF || (c >= 0xD800 && c <= 0xDFFF)) return EILSEQ;

  *cp = c;
  *pp = inbuf;
  *pn -= nbytes;
  return 0;
}

/* Encodes C as UTF-8 (the long forms up to six bytes included) at
   *PP with *PN bytes of room; E2BIG when it does not fit.  */
static int
one_cppchar_to_utf8 (cppchar_t c, unsigned char **pp, size_t *pn)
{
  static const unsigned char limits[6] = { 0x80, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE };
  size_t nbytes;
  unsigned char buf[6], *p = &buf[6];
  unsigned char *outbuf = *pp;

  /* Six bytes hold 31 bits; a larger value has no encoding.  */
  if (c > 0x7FFFFFFF)
    return EILSEQ;

  nbytes = 1;
  if (c < 0x80)
    *--p = c;
  else
    {
      do
	{
	  *--p = ((c & 0x3F) | 0x80);
	  c >>= 6;
	  nbytes++;
	}
      while (c >= 0x3F || (c & limits[nbytes - 1]));
      *--p = (c | ~(0xFF >> nbytes));
    }

  if (*pn < nbytes)
    return E2BIG;

  *pn -= nbytes;
  do
    *outbuf++ = *p++;
  while (--nbytes);
  *pp = outbuf;
  return 0;
}

static int
one_utf8_to_utf32 (iconv_t bigend, const unsigned char **inbufp,
		   size_t *inbytesleftp, unsigned char **outbufp,
		   size_t *outbytesleftp)
{
  unsigned char *outbuf;
  cppchar_t s = 0;
  int rval;

  /* Each character takes exactly four bytes, so the room is checked before
     decoding.  */
  if (*outbytesleftp < 4)
    return E2BIG;

  rval = one_utf8_to_cppchar (inbufp, inbytesleftp, &s);
  if (rval)
    return rval;

  outbuf = *outbufp;
  outbuf[bigend ? 3 : 0] = (s & 0x000000FF);
  outbuf[bigend ? 2 : 1] = (s & 0x0000FF00) >> 8;
  outbuf[bigend ? 1 : 2] = (s & 0x00FF0000) >> 16;
  outbuf[bigend ? 0 : 3] = (s & 0xFF000000) >> 24;

  *outbufp += 4;
  *outbytesleftp -= 4;
  return 0;
}

static int
one_utf32_to_utf8 (iconv_t bigend, const unsigned char **inbufp,
		   size_t *inbytesleftp, unsigned char **outbufp,
		   size_t *outbytesleftp)
{
  cppchar_t s;
  int rval;
  const unsigned char *inbuf;

  if (*inbytesleftp < 4)
    return EINVAL;

  inbuf = *inbufp;

  s = inbuf[bigend ? 0 : 3] << 24;
  s += inbuf[bigend ? 1 : 2] << 16;
  s += inbuf[bigend ? 2 : 1] << 8;
  s += inbuf[bigend ? 3 : 0];

  if (s >= 0x7FFFFFFF || (s >= 0xD800 && s <= 0xDFFF))
    return EILSEQ;

  rval = one_cppchar_to_utf8 (s, outbufp, outbytesleftp);
  if (rval)
    return rval;

  *inbufp += 4;
  *inbytesleftp -= 4;
  return 0;
}

static int
one_utf8_to_utf16 (iconv_t bigend, const unsigned char **inbufp,
		   size_t *inbytesleftp, unsigned char **outbufp,
		   size_t *outbytesleftp)
{
  int rval;
  cppchar_t s = 0;
  const unsigned char *save_inbuf = *inbufp;
  size_t save_inbytesleft = *inbytesleftp;
  unsigned char *outbuf = *outbufp;

  rval = one_utf8_to_cppchar (inbufp, inbytesleftp, &s);
  if (rval)
    return rval;

  if (s > 0x0010FFFF)
    {
      *inbufp = save_inbuf;
      *inbytesleftp = save_inbytesleft;
      return EILSEQ;
    }

  if (s <= 0xFFFF)
    {
      if (*outbytesleftp < 2)
	{
	  *inbufp = save_inbuf;
	  *inbytesleftp = save_inbytesleft;
	  return E2BIG;
	}
      outbuf[bigend ? 1 : 0] = (s & 0x00FF);
      outbuf[bigend ? 0 : 1] = (s & 0xFF00) >> 8;

      *outbufp += 2;
      *outbytesleftp -= 2;
      return 0;
    }
  else
    {
      cppchar_t hi, lo;

      if (*outbytesleftp < 4)
	{
	  *inbufp = save_inbuf;
	  *inbytesleftp = save_inbytesleft;
	  return E2BIG;
	}

      hi = (s - 0x10000) / 0x400 + 0xD800;
      lo = (s - 0x10000) % 0x400 + 0xDC00;

      /* The high surrogate always comes first in the output; only the
	 order of the two bytes inside each unit follows the byte order.  */
      outbuf[bigend ? 1 : 0] = (hi & 0x00FF);
      outbuf[bigend ? 0 : 1] = (hi & 0xFF00) >> 8;
      outbuf[bigend ? 3 : 2] = (lo & 0x00FF);
      outbuf[bigend ? 2 : 3] = (lo & 0xFF00) >> 8;

      *outbufp += 4;
      *outbytesleftp -= 4;
      return 0;
    }
}

static int
one_utf16_to_utf8 (iconv_t bigend, const unsigned char **inbufp,
		   size_t *inbytesleftp, unsigned char **outbufp,
		   size_t *outbytesleftp)
{
  cppchar_t s;
  const unsigned char *inbuf = *inbufp;
  int rval;

  if (*inbytesleftp < 2)
    return EINVAL;
  s = inbuf[bigend ? 0 : 1] << 8;
  s += inbuf[bigend ? 1 : 0];

  /* A low surrogate cannot stand first in a pair.  */
  if (s >= 0xDC00 && s <= 0xDFFF)
    return EILSEQ;
  /* A high surrogate needs a low surrogate right after it.  */
  else if (s >= 0xD800 && s <= 0xDBFF)
    {
      cppchar_t hi = s, lo;
      if (*inbytesleftp < 4)
	return EINVAL;

      lo = inbuf[bigend ? 2 : 3] << 8;
      lo += inbuf[bigend ? 3 : 2];

      if (lo < 0xDC00 || lo > 0xDFFF)
	return EILSEQ;

      s = (hi - 0xD800) * 0x400 + (lo - 0xDC00) + 0x10000;
    }

  rval = one_cppchar_to_utf8 (s, outbufp, outbytesleftp);
  if (rval)
    return rval;

  /* Advance the input by one unit or a pair; one_cppchar_to_utf8 has
     already advanced the output.  */
  if (s <= 0xFFFF)
    {
      *inbufp += 2;
      *inbytesleftp -= 2;
    }
  else
    {
      *inbufp += 4;
      *inbytesleftp -= 4;
    }
  return 0;
}

/* Runs the one-character converter ONE_CONVERTER over the whole input,
   growing the output as needed.  */
static inline bool
conversion_loop (int (*const one_conversion)(iconv_t, const unsigned char **,
					     size_t *, unsigned char **,
					     size_t *),
		 iconv_t cd, const unsigned char *from, size_t flen,
		 struct _cpp_strbuf *to)
{
  const unsigned char *inbuf;
  unsigned char *outbuf;
  size_t inbytesleft, outbytesleft;
  int rval;

  inbuf = from;
  inbytesleft = flen;
  outbuf = to->text + to->len;
  outbytesleft = to->asize - to->len;

  for (;;)
    {
      do
	rval = one_conversion (cd, &inbuf, &inbytesleft,
			       &outbuf, &outbytesleft);
      while (inbytesleft && !rval);

      if (inbytesleft == 0)
	{
	  to->len = to->asize - outbytesleft;
	  return true;
	}
      if (rval != E2BIG)
	{
	  errno = rval;
	  return false;
	}

      outbytesleft += OUTBUF_GROWTH;
      to->asize += OUTBUF_GROWTH;
      to->text = (unsigned char *) xrealloc (to->text, to->asize);
      outbuf = to->text + to->asize - outbytesleft;
    }
}

static bool
convert_utf8_utf16 (iconv_t cd, const unsigned char *from, size_t flen,
		    struct _cpp_strbuf *to)
{
  return conversion_loop (one_utf8_to_utf16, cd, from, flen, to);
}

static bool
convert_utf8_utf32 (iconv_t cd, const unsigned char *from, size_t flen,
		    struct _cpp_strbuf *to)
{
  return conversion_loop (one_utf8_to_utf32, cd, from, flen, to);
}

static bool
convert_utf16_utf8 (iconv_t cd, const unsigned char *from, size_t flen,
		    struct _cpp_strbuf *to)
{
  return conversion_loop (one_utf16_to_utf8, cd, from, flen, to);
}

static bool
convert_utf32_utf8 (iconv_t cd, const unsigned char *from, size_t flen,
		    struct _cpp_strbuf *to)
{
  return conversion_loop (one_utf32_to_utf8, cd, from, flen, to);
}

static bool
convert_using_iconv (iconv_t cd, const unsigned char *from, size_t flen,
		     struct _cpp_strbuf *to)
{
  char *inbuf, *outbuf;
  size_t inbytesleft, outbytesleft;

  /* Start from the initial shift state; this also fails for a bad
     descriptor.  */
  if (iconv (cd, 0, 0, 0, 0) == (size_t) -1)
    return false;

  inbuf = (char *) from;
  inbytesleft = flen;
  outbuf = (char *) to->text + to->len;
  outbytesleft = to->asize - to->len;

  for (;;)
    {
      iconv (cd, &inbuf, &inbytesleft, &outbuf, &outbytesleft);
      if (inbytesleft == 0)
	break;
      if (errno != E2BIG)
	return false;

      outbytesleft += OUTBUF_GROWTH;
      to->asize += OUTBUF_GROWTH;
      to->text = (unsigned char *) xrealloc (to->text, to->asize);
      outbuf = (char *) to->text + to->asize - outbytesleft;
    }

  /* Write out whatever the shift state still holds.  */
  if (iconv (cd, 0, 0, &outbuf, &outbytesleft) == (size_t) -1)
    {
      if (errno != E2BIG)
	return false;
      outbytesleft += OUTBUF_GROWTH;
      to->asize += OUTBUF_GROWTH;
      to->text = (unsigned char *) xrealloc (to->text, to->asize);
      outbuf = (char *) to->text + to->asize - outbytesleft;
      if (iconv (cd, 0, 0, &outbuf, &outbytesleft) == (size_t) -1)
	return false;
    }

  to->len = to->asize - outbytesleft;
  return true;
}

/* The built-in conversions, searched in order.  */
static const struct cpp_conversion conversion_tab[] = {
  { "UTF-8/UTF-32LE", convert_utf8_utf32, (iconv_t) 0 },
  { "UTF-8/UTF-32BE", convert_utf8_utf32, (iconv_t) 1 },
  { "UTF-8/UTF-16LE", convert_utf8_utf16, (iconv_t) 0 },
  { "UTF-8/UTF-16BE", convert_utf8_utf16, (iconv_t) 1 },
  { "UTF-32LE/UTF-8", convert_utf32_utf8, (iconv_t) 0 },
  { "UTF-32BE/UTF-8", convert_utf32_utf8, (iconv_t) 1 },
  { "UTF-16LE/UTF-8", convert_utf16_utf8, (iconv_t) 0 },
  { "UTF-16BE/UTF-8", convert_utf16_utf8, (iconv_t) 1 },
};

struct cset_converter
_cpp_init_iconv_desc (cpp_reader *pfile, const char *to, const char *from)
{
  struct cset_converter ret;
  char *pair;
  size_t i;

  ret.width = -1;

  if (!strcasecmp (to, from))
    {
      ret.func = convert_no_conversion;
      ret.cd = (iconv_t) -1;
      return ret;
    }

  pair = (char *) xmalloc (strlen (to) + strlen (from) + 2);
  strcpy (pair, from);
  strcat (pair, "/");
  strcat (pair, to);
  for (i = 0; i < sizeof conversion_tab / sizeof conversion_tab[0]; i++)
    if (!strcasecmp (pair, conversion_tab[i].pair))
      {
	ret.func = conversion_tab[i].func;
	ret.cd = conversion_tab[i].fake_cd;
	free (pair);
	return ret;
      }
  free (pair);

  ret.func = convert_using_iconv;
  ret.cd = iconv_open (to, from);
  if (ret.cd == (iconv_t) -1)
    {
      if (errno == EINVAL)
	cpp_error (pfile, CPP_DL_ERROR,
		   "conversion from %s to %s not supported by iconv",
		   from, to);
      else
	cpp_errno (pfile, CPP_DL_ERROR, "iconv_open");

      ret.func = convert_no_conversion;
    }
  return ret;
}

/* The five converters for narrow set NCSET and wide set WCSET.  */
static void
set_converters (cpp_reader *pfile, const char *ncset, const char *wcset)
{
  const char *default_cset = "UTF-8";
  bool be = CPP_OPTION (pfile, bytes_big_endian);

  pfile->narrow_cset_desc = _cpp_init_iconv_desc (pfile, ncset, default_cset);
  pfile->narrow_cset_desc.width = CPP_OPTION (pfile, char_precision);

  pfile->utf8_cset_desc = _cpp_init_iconv_desc (pfile, "UTF-8", default_cset);
  pfile->utf8_cset_desc.width = CPP_OPTION (pfile, char_precision);

  pfile->char16_cset_desc
    = _cpp_init_iconv_desc (pfile, be ? "UTF-16BE" : "UTF-16LE",
			    default_cset);
  pfile->char16_cset_desc.width = 16;

  pfile->char32_cset_desc
    = _cpp_init_iconv_desc (pfile, be ? "UTF-32BE" : "UTF-32LE",
			    default_cset);
  pfile->char32_cset_desc.width = 32;

  pfile->wide_cset_desc = _cpp_init_iconv_desc (pfile, wcset, default_cset);
  pfile->wide_cset_desc.width = CPP_OPTION (pfile, wchar_precision);
}

/* The wide set that the options choose when none is named.  */
static const char *
default_wide_charset (cpp_reader *pfile)
{
  bool be = CPP_OPTION (pfile, bytes_big_endian);
  size_t prec = CPP_OPTION (pfile, wchar_precision);

  if (prec >= 32)
    return be ? "UTF-32BE" : "UTF-32LE";
  if (prec >= 16)
    return be ? "UTF-16BE" : "UTF-16LE";
  return "UTF-8";
}

void
_cpp_init_default_converters (cpp_reader *pfile)
{
  /* Made from the creation defaults; all are built in, so nothing can
     be reported here.  */
  set_converters (pfile, "UTF-8", default_wide_charset (pfile));
}

void
cpp_init_iconv (cpp_reader *pfile)
{
  const char *ncset = CPP_OPTION (pfile, narrow_charset);
  const char *wcset = CPP_OPTION (pfile, wide_charset);

  if (!ncset)
    ncset = "UTF-8";
  if (!wcset)
    wcset = default_wide_charset (pfile);

  /* Converters made earlier (the creation defaults or an earlier call)
     are closed first.  */
  _cpp_destroy_iconv (pfile);
  set_converters (pfile, ncset, wcset);
}

void
_cpp_destroy_iconv (cpp_reader *pfile)
{
  struct cset_converter *descs[] = {
    &pfile->narrow_cset_desc, &pfile->utf8_cset_desc,
    &pfile->char16_cset_desc, &pfile->char32_cset_desc,
    &pfile->wide_cset_desc
  };
  for (struct cset_converter *d : descs)
    {
      if (d->func == convert_using_iconv)
	iconv_close (d->cd);
      d->func = convert_no_conversion;
      d->cd = (iconv_t) -1;
    }
}

const char *
_cpp_default_encoding (void)
{
  return "UTF-8";
}

struct cset_converter
_cpp_converter_for_type (cpp_reader *pfile, enum cpp_ttype type)
{
  switch (type)
    {
    default:
      return pfile->narrow_cset_desc;
    case CPP_UTF8CHAR:
    case CPP_UTF8STRING:
      return pfile->utf8_cset_desc;
    case CPP_CHAR16:
    case CPP_STRING16:
      return pfile->char16_cset_desc;
    case CPP_CHAR32:
    case CPP_STRING32:
      return pfile->char32_cset_desc;
    case CPP_WCHAR:
    case CPP_WSTRING:
      return pfile->wide_cset_desc;
    }
}

unsigned char *
_cpp_convert_input (cpp_reader *pfile, const char *input_charset,
		    unsigned char *input, size_t size, size_t len,
		    const unsigned char **buffer_start, off_t *st_size,
		    size_t *map_len)
{
  /* INPUT is a block of its own mapping when *MAP_LEN is nonzero; the
     length is updated when the text moves to a malloc block.  */
  size_t mapped = map_len ? *map_len : 0;
  struct cset_converter input_cset;
  struct _cpp_strbuf to;
  unsigned char *buffer;

  input_cset = _cpp_init_iconv_desc (pfile, "UTF-8", input_charset);
  if (input_cset.func == convert_no_conversion)
    {
      to.text = input;
      to.asize = size;
      to.len = len;
    }
  else
    {
      to.asize = len > 65536 ? len : 65536;
      to.text = (unsigned char *) xmalloc (to.asize);
      to.len = 0;

      if (!input_cset.func (input_cset.cd, input, len, &to))
	cpp_error (pfile, CPP_DL_ERROR, "failure to convert %s to %s",
		   CPP_OPTION (pfile, input_charset), "UTF-8");

      _cpp_release_file_buffer (input, mapped);
      mapped = 0;
    }

  /* A descriptor opened for this file alone is closed.  */
  if (input_cset.func == convert_using_iconv)
    iconv_close (input_cset.cd);

  /* Shrink a buffer that is far too large, or grow one that lacks room for
     the sentinel.  */
  if (to.asize < to.len + 16 || (!mapped && to.len + 4096 < to.asize))
    {
      to.asize = to.len + 16;
      if (mapped)
	{
	  /* A mapping does not grow: the text moves to a malloc block.  */
	  unsigned char *moved = (unsigned char *) xmalloc (to.asize);
	  memcpy (moved, to.text, to.len);
	  _cpp_release_file_buffer (to.text, mapped);
	  to.text = moved;
	  mapped = 0;
	}
      else
	to.text = (unsigned char *) xrealloc (to.text, to.asize);
    }
  if (map_len)
    *map_len = mapped;

  memset (to.text + to.len, '\0', 16);

  /* The line scanner stops at this sentinel: a final '\r' stays a lone
     line end.  */
  if (to.len && to.text[to.len - 1] == '\r')
    to.text[to.len] = '\r';
  else
    to.text[to.len] = '\n';

  buffer = to.text;
  *st_size = to.len;

  /* A leading UTF-8 byte order mark is skipped.  */
  if (to.len >= 3 && to.text[0] == 0xef && to.text[1] == 0xbb
      && to.text[2] == 0xbf)
    {
      *st_size -= 3;
      buffer += 3;
    }

  *buffer_start = to.text;
  return buffer;
}

cppchar_t
cpp_host_to_exec_charset (cpp_reader *pfile, cppchar_t c)
{
  unsigned char sbuf[1];
  struct _cpp_strbuf tbuf;

  if (c > 0x7E)
    {
      cpp_error (pfile, CPP_DL_ICE,
		 "character 0x%lx is not in the basic source character set\n",
		 (unsigned long) c);
      return 0;
    }

  sbuf[0] = c;

  /* One byte is the expected size of the result; the conversion grows the
     buffer if it needs more.  */
  tbuf.asize = 1;
  tbuf.text = (unsigned char *) xmalloc (tbuf.asize);
  tbuf.len = 0;

  if (!APPLY_CONVERSION (pfile->narrow_cset_desc, sbuf, 1, &tbuf))
    {
      cpp_errno (pfile, CPP_DL_ICE, "converting to execution character set");
      free (tbuf.text);
      return 0;
    }
  if (tbuf.len != 1)
    {
      cpp_error (pfile, CPP_DL_ICE,
		 "character 0x%lx is not unibyte in execution character set",
		 (unsigned long) c);
      free (tbuf.text);
      return 0;
    }
  c = tbuf.text[0];
  free (tbuf.text);
  return c;
}

/* ---- Universal character names ---- */

struct ucnrange
{
  unsigned short flags;
  unsigned char combine;
  cppchar_t end;
};

struct nfc_pair
{
  cppchar_t second;
  cppchar_t first;
};

enum
{
  C99 = 1,
  N99 = 2,
  CXX = 4,
  C11 = 8,
  N11 = 16,
  CID = 32,
  NFC = 64,
  NKC = 128,
  CTX = 256
};

#include "ucnid.h"

/* Whether PREV followed by C is the canonical decomposition of some
   precomposed character; an internal error for a character that has no
   list.  */
static bool
check_nfc (cpp_reader *pfile, cppchar_t c, cppchar_t prev)
{
  size_t lo = 0, hi = sizeof nfc_pairs / sizeof nfc_pairs[0];
  bool listed = false;

  while (lo < hi)
    {
      size_t mid = (lo + hi) / 2;
      if (nfc_pairs[mid].second < c)
	lo = mid + 1;
      else
	hi = mid;
    }
  for (; lo < sizeof nfc_pairs / sizeof nfc_pairs[0]
	 && nfc_pairs[lo].second == c; lo++)
    {
      listed = true;
      if (nfc_pairs[lo].first == prev)
	return true;
    }
  if (!listed)
    cpp_error (pfile, CPP_DL_ICE, "Character %x might not be NFKC",
	       (unsigned int) c);
  return false;
}

/* The row of the range table that holds C.  */
static const struct ucnrange *
find_ucnrange (cppchar_t c)
{
  size_t mn = 0, mx = sizeof ucnranges / sizeof ucnranges[0] - 1;

  while (mx != mn)
    {
      size_t md = (mn + mx) / 2;
      if (c <= ucnranges[md].end)
	mx = md;
      else
	mn = md + 1;
    }
  return &ucnranges[mn];
}

/* 0 when C is not valid in an identifier, 2 when it is valid but not at
   the start, 1 otherwise; NST is updated for a valid character.  */
int
_cpp_ucn_valid_in_identifier (cpp_reader *pfile, cppchar_t c,
			      struct normalize_state *nst)
{
  const struct ucnrange *r = find_ucnrange (c);
  unsigned short valid_flags, invalid_start_flags;

  if (c > 0x10FFFF)
    return 0;

  if (CPP_PEDANTIC (pfile))
    {
      if (CPP_OPTION (pfile, c11_identifiers))
	{
	  valid_flags = C11;
	  invalid_start_flags = N11;
	}
      else if (CPP_OPTION (pfile, c99))
	{
	  valid_flags = C99;
	  invalid_start_flags = N99;
	}
      else
	{
	  valid_flags = CPP_OPTION (pfile, cplusplus) ? CXX : C99 | CXX | C11;
	  invalid_start_flags = 0;
	}
    }
  else
    {
      valid_flags = C99 | CXX | C11;
      if (CPP_OPTION (pfile, c11_identifiers))
	invalid_start_flags = N11;
      else if (CPP_OPTION (pfile, c99))
	invalid_start_flags = N99;
      else
	invalid_start_flags = 0;
    }

  if (!(r->flags & valid_flags))
    return 0;

  /* Track how far the name so far stays normalised.  */
  if (r->combine != 0 && r->combine < nst->prev_class)
    nst->level = normalized_none;
  else if (r->flags & CTX)
    {
      bool safe;
      cppchar_t p = nst->previous;

      /* Hangul jamo compose by formula, not from the table.  */
      if (c >= 0x1161 && c <= 0x1175)
	safe = p < 0x1100 || p > 0x1112;
      else if (c >= 0x11A8 && c <= 0x11C2)
	safe = p < 0xAC00 || p > 0xD7A3 || (p - 0xAC00) % 28 != 0;
      else
	safe = !check_nfc (pfile, c, p);
      if (!safe)
	{
	  if ((c >= 0x1161 && c <= 0x1175) || (c >= 0x11A8 && c <= 0x11C2))
	    {
	      if (nst->level < normalized_identifier_C)
		nst->level = normalized_identifier_C;
	    }
	  else
	    nst->level = normalized_none;
	}
    }
  else if (r->flags & NKC)
    ;
  else if (r->flags & NFC)
    {
      if (nst->level < normalized_C)
	nst->level = normalized_C;
    }
  else if (r->flags & CID)
    {
      if (nst->level < normalized_identifier_C)
	nst->level = normalized_identifier_C;
    }
  else
    nst->level = normalized_none;

  if (r->combine == 0)
    nst->previous = c;
  nst->prev_class = r->combine;

  /* Characters flagged as not allowed first in a name, digits or combining
     marks depending on the language, return 2.  */
  if (r->flags & invalid_start_flags)
    return 2;

  return 1;
}

bool
_cpp_valid_ucn (cpp_reader *pfile, const unsigned char **pstr,
		const unsigned char *limit, int identifier_pos,
		struct normalize_state *nst, cppchar_t *cp,
		source_range *char_range,
		cpp_string_location_reader *loc_reader)
{
  cppchar_t result, c;
  unsigned int length;
  const unsigned char *str = *pstr;
  const unsigned char *base = str - 2;

  if (!CPP_OPTION (pfile, cplusplus) && !CPP_OPTION (pfile, c99))
    cpp_error (pfile, CPP_DL_WARNING,
	       "universal character names are only valid in C++ and C99");
  else if (CPP_OPTION (pfile, cpp_warn_c90_c99_compat) > 0
	   && !CPP_OPTION (pfile, cplusplus))
    cpp_error (pfile, CPP_DL_WARNING,
	       "C99's universal character names are incompatible with C90");
  else if (CPP_WTRADITIONAL (pfile) && identifier_pos == 0)
    cpp_warning (pfile, CPP_W_TRADITIONAL,
		 "the meaning of '\\%c' is different in traditional C",
		 (int) str[-1]);

  if (str[-1] == 'u')
    length = 4;
  else if (str[-1] == 'U')
    length = 8;
  else
    {
      cpp_error (pfile, CPP_DL_ICE, "In _cpp_valid_ucn but not a UCN");
      length = 4;
    }

  result = 0;
  do
    {
      if (str >= limit)
	break;
      c = *str;
      if (!ISXDIGIT (c))
	break;
      str++;
      if (loc_reader)
	{
	  if (!char_range)
	    fancy_abort (__FILE__, __LINE__, __func__);
	  char_range->m_finish = loc_reader->get_next ().m_finish;
	}
      result = (result << 4) + hex_value (c);
    }
  while (--length);

  if (length && identifier_pos)
    {
      *cp = 0;
      return false;
    }

  *pstr = str;
  if (length)
    {
      cpp_error (pfile, CPP_DL_ERROR,
		 "incomplete universal character name %.*s",
		 (int) (str - base), base);
      result = 1;
    }
  /* Below 0xa0 a universal character name is refused in C except for '$',
     '@' and '`', tested by their codes so that the test holds on any host
     character set.  C++ accepts these values in literals; names are
     checked by ucn_valid_in_identifier.  */
  else if ((result < 0xa0
	    && !CPP_OPTION (pfile, cplusplus)
	    && (result != 0x24 && result != 0x40 && result != 0x60))
	   || (result & 0x80000000)
	   || (result >= 0xD800 && result <= 0xDFFF))
    {
      cpp_error (pfile, CPP_DL_ERROR,
		 "%.*s is not a valid universal character",
		 (int) (str - base), base);
      result = 1;
    }
  else if (identifier_pos && result == 0x24
	   && CPP_OPTION (pfile, dollars_in_ident))
    {
      if (CPP_OPTION (pfile, warn_dollars) && !pfile->state.skipping)
	{
	  CPP_OPTION (pfile, warn_dollars) = 0;
	  cpp_error (pfile, CPP_DL_PEDWARN, "'$' in identifier or number");
	}
      NORMALIZE_STATE_UPDATE_IDNUM (nst, result);
    }
  else if (identifier_pos)
    {
      int validity = _cpp_ucn_valid_in_identifier (pfile, result, nst);

      if (validity == 0)
	cpp_error (pfile, CPP_DL_ERROR,
		   "universal character %.*s is not valid in an identifier",
		   (int) (str - base), base);
      else if (validity == 2 && identifier_pos == 1)
	cpp_error (pfile, CPP_DL_ERROR,
		   "universal character %.*s is not valid at the start of an "
		   "identifier",
		   (int) (str - base), base);
    }

  *cp = result;
  return true;
}

/* ---- Literals ---- */

/* Appends the UTF-8 form of the universal character name at *PFROM,
   converted through CVT, to TBUF.  */
static const unsigned char *
convert_ucn (cpp_reader *pfile, const unsigned char *from,
	     const unsigned char *limit, struct _cpp_strbuf *tbuf,
	     struct cset_converter cvt, source_range char_range,
	     cpp_string_location_reader *loc_reader,
	     cpp_substring_ranges *ranges)
{
  cppchar_t ucn;
  unsigned char buf[6];
  unsigned char *bufp = buf;
  size_t bytesleft = 6;
  int rval;
  struct normalize_state nst = INITIAL_NORMALIZE_STATE;

  /* Location reading and the range output go together.  */
  if ((loc_reader != NULL) != (ranges != NULL))
    fancy_abort (__FILE__, __LINE__, __func__);

  from++;  /* Step over the 'u' or 'U'.  */

  if (loc_reader)
    /* The range of the character takes in the 'u' or 'U'.  */
    char_range.m_finish = loc_reader->get_next ().m_finish;

  _cpp_valid_ucn (pfile, &from, limit, 0, &nst, &ucn, &char_range,
		  loc_reader);

  rval = one_cppchar_to_utf8 (ucn, &bufp, &bytesleft);
  if (rval)
    {
      errno = rval;
      cpp_errno (pfile, CPP_DL_ERROR,
		 "converting UCN to source character set");
    }
  else
    {
      if (tbuf && !APPLY_CONVERSION (cvt, buf, 6 - bytesleft, tbuf))
	cpp_errno (pfile, CPP_DL_ERROR,
		   "converting UCN to execution character set");

      if (loc_reader)
	{
	  int num_encoded_bytes = 6 - bytesleft;
	  for (int i = 0; i < num_encoded_bytes; i++)
	    ranges->add_range (char_range);
	}
    }

  return from;
}

/* Appends the numeric escape value N to TBUF, in units of the
   converter's width.  */
static void
emit_numeric_escape (cpp_reader *pfile, cppchar_t n,
		     struct _cpp_strbuf *tbuf, struct cset_converter cvt)
{
  size_t width = cvt.width;

  if (width != CPP_OPTION (pfile, char_precision))
    {
      /* The value is split into target bytes in the target byte order,
	 whatever the host uses.  */
      bool bigend = CPP_OPTION (pfile, bytes_big_endian);
      size_t cwidth = CPP_OPTION (pfile, char_precision);
      size_t cmask = width_to_mask (cwidth);
      size_t nbwc = width / cwidth;
      size_t i;
      size_t off = tbuf->len;
      cppchar_t c;

      if (tbuf->len + nbwc > tbuf->asize)
	{
	  tbuf->asize += OUTBUF_GROWTH;
	  if (tbuf->len + nbwc > tbuf->asize)
	    tbuf->asize = tbuf->len + nbwc;
	  tbuf->text = (unsigned char *) xrealloc (tbuf->text, tbuf->asize);
	}

      for (i = 0; i < nbwc; i++)
	{
	  c = n & cmask;
	  n >>= cwidth;
	  tbuf->text[off + (bigend ? nbwc - i - 1 : i)] = c;
	}
      tbuf->len += nbwc;
    }
  else
    {
      /* A narrow value is a single target char; target and host chars are
	 taken to have the same width.  */
      if (tbuf->len + 1 > tbuf->asize)
	grow_strbuf (tbuf);
      tbuf->text[tbuf->len++] = n;
    }
}

/* Converts a hexadecimal escape at FROM (the 'x').  */
static const unsigned char *
convert_hex (cpp_reader *pfile, const unsigned char *from,
	     const unsigned char *limit, struct _cpp_strbuf *tbuf,
	     struct cset_converter cvt, source_range char_range,
	     cpp_string_location_reader *loc_reader,
	     cpp_substring_ranges *ranges)
{
  cppchar_t c, n = 0, overflow = 0;
  int digits_found = 0;
  size_t width = cvt.width;
  size_t mask = width_to_mask (width);

  if ((loc_reader != NULL) != (ranges != NULL))
    fancy_abort (__FILE__, __LINE__, __func__);

  if (CPP_WTRADITIONAL (pfile))
    cpp_warning (pfile, CPP_W_TRADITIONAL,
		 "the meaning of '\\x' is different in traditional C");

  from++;

  /* Step over the 'x', which belongs to the range of the character.  */
  if (loc_reader)
    char_range.m_finish = loc_reader->get_next ().m_finish;

  while (from < limit)
    {
      c = *from;
      if (!hex_p (c))
	break;
      from++;
      if (loc_reader)
	char_range.m_finish = loc_reader->get_next ().m_finish;
      overflow |= n ^ (n << 4 >> 4);
      n = (n << 4) + hex_value (c);
      digits_found = 1;
    }

  if (!digits_found)
    {
      cpp_error (pfile, CPP_DL_ERROR,
		 "\\x used with no following hex digits");
      return from;
    }

  if (overflow | (n != (n & mask)))
    {
      cpp_error (pfile, CPP_DL_PEDWARN,
		 "hex escape sequence out of range");
      n &= mask;
    }

  if (tbuf)
    emit_numeric_escape (pfile, n, tbuf, cvt);
  if (ranges)
    ranges->add_range (char_range);

  return from;
}

/* Converts an octal escape at FROM (the first digit).  */
static const unsigned char *
convert_oct (cpp_reader *pfile, const unsigned char *from,
	     const unsigned char *limit, struct _cpp_strbuf *tbuf,
	     struct cset_converter cvt, source_range char_range,
	     cpp_string_location_reader *loc_reader,
	     cpp_substring_ranges *ranges)
{
  size_t count = 0;
  cppchar_t c, n = 0;
  size_t width = cvt.width;
  size_t mask = width_to_mask (width);

  if ((loc_reader != NULL) != (ranges != NULL))
    fancy_abort (__FILE__, __LINE__, __func__);

  while (from < limit && count++ < 3)
    {
      c = *from;
      if (c < '0' || c > '7')
	break;
      from++;
      if (loc_reader)
	char_range.m_finish = loc_reader->get_next ().m_finish;
      n = (n << 3) + c - '0';
    }

  if (n != (n & mask))
    {
      cpp_error (pfile, CPP_DL_PEDWARN,
		 "octal escape sequence out of range");
      n &= mask;
    }

  if (tbuf)
    emit_numeric_escape (pfile, n, tbuf, cvt);
  if (ranges)
    ranges->add_range (char_range);

  return from;
}

/* Converts the escape sequence at FROM (just after the backslash).  */
static const unsigned char *
convert_escape (cpp_reader *pfile, const unsigned char *from,
		const unsigned char *limit, struct _cpp_strbuf *tbuf,
		struct cset_converter cvt,
		cpp_string_location_reader *loc_reader,
		cpp_substring_ranges *ranges)
{
  /* The value of the escaped character, in the host character set until
     converted below.  */
  unsigned char c;

  /* The range of the character starts at the backslash.  */
  source_range char_range;
  char_range.m_start = char_range.m_finish = 0;
  if (loc_reader)
    char_range = loc_reader->get_next ();

  c = *from;
  switch (c)
    {
      /* Universal character names, hexadecimal and octal escapes have
	 their own converters.  */
    case 'u': case 'U':
      return convert_ucn (pfile, from, limit, tbuf, cvt,
			  char_range, loc_reader, ranges);

    case 'x':
      return convert_hex (pfile, from, limit, tbuf, cvt,
			  char_range, loc_reader, ranges);

    case '0':  case '1':  case '2':  case '3':
    case '4':  case '5':  case '6':  case '7':
      return convert_oct (pfile, from, limit, tbuf, cvt,
			  char_range, loc_reader, ranges);

      /* The other escapes set C to a host character.  */
    case '\\': case '\'': case '"': case '?': break;

    case '(': case '{': case '[': case '%':
      /* '\(', '\{', '\[' and '\%' stand for the character itself; they are
	 accepted quietly unless pedantic.  */
      if (CPP_PEDANTIC (pfile))
	goto unknown;
      break;

    case 'b': c = 8; break;
    case 'f': c = 12; break;
    case 'n': c = 10; break;
    case 'r': c = 13; break;
    case 't': c = 9; break;
    case 'v': c = 11; break;

    case 'a':
      if (CPP_WTRADITIONAL (pfile))
	cpp_warning (pfile, CPP_W_TRADITIONAL,
		     "the meaning of '\\a' is different in traditional C");
      c = 7;
      break;

    case 'e': case 'E':
      if (CPP_PEDANTIC (pfile))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "non-ISO-standard escape sequence, '\\%c'", (int) c);
      c = 27;
      break;

    default:
    unknown:
      if (ISGRAPH (c))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "unknown escape sequence: '\\%c'", (int) c);
      else
	{
	  char buf[32];

	  /* The diagnostic printer has no "%03o", so the digits are
	     formatted first.  */
	  sprintf (buf, "%03o", (unsigned int) c);
	  cpp_error (pfile, CPP_DL_PEDWARN,
		     "unknown escape sequence: '\\%s'", buf);
	}
    }

  if (tbuf)
    /* Convert the character to the execution character set.  */
    if (!APPLY_CONVERSION (cvt, &c, 1, tbuf))
      cpp_errno (pfile, CPP_DL_ERROR,
		 "converting escape sequence to execution character set");

  if (loc_reader)
    {
      char_range.m_finish = loc_reader->get_next ().m_finish;
      ranges->add_range (char_range);
    }

  return from + 1;
}

/* A diagnostic call-back that accepts and drops everything.  */
static bool
noop_diagnostic_cb (cpp_reader *, enum cpp_diagnostic_level,
		    enum cpp_warning_reason, rich_location *, const char *,
		    va_list *)
{
  return true;
}

bool
_cpp_interpret_string_1 (cpp_reader *pfile, const cpp_string *from,
			 size_t count, cpp_string *to, enum cpp_ttype type,
			 cpp_string_location_reader *loc_readers,
			 cpp_substring_ranges *out)
{
  struct _cpp_strbuf tbuf;
  const unsigned char *p, *base, *limit;
  size_t i;
  struct cset_converter cvt = _cpp_converter_for_type (pfile, type);

  /* Location readers and the range output go together.  */
  if ((loc_readers != NULL) != (out != NULL))
    fancy_abort (__FILE__, __LINE__, __func__);

  if (to)
    {
      tbuf.asize = from->len > 256 ? from->len : 256;
      tbuf.text = (unsigned char *) xmalloc (tbuf.asize);
      tbuf.len = 0;
    }

  cpp_string_location_reader *loc_reader = NULL;
  for (i = 0; i < count; i++)
    {
      if (loc_readers)
	loc_reader = &loc_readers[i];

      p = from[i].text;
      limit = from[i].text + from[i].len;

      if (p < limit && *p == 'u')
	{
	  p++;
	  if (loc_reader)
	    loc_reader->get_next ();
	  if (p < limit && *p == '8')
	    {
	      p++;
	      if (loc_reader)
		loc_reader->get_next ();
	    }
	}
      else if (p < limit && (*p == 'L' || *p == 'U'))
	{
	  p++;
	  if (loc_reader)
	    loc_reader->get_next ();
	}

      if (p < limit && *p == 'R')
	{
	  const unsigned char *prefix;

	  /* Step over the 'R' and the opening quote.  */
	  p += 2;
	  if (loc_reader)
	    {
	      loc_reader->get_next ();
	      loc_reader->get_next ();
	    }
	  prefix = p;
	  while (p < limit && *p != '(')
	    p++;
	  if (loc_reader)
	    for (const unsigned char *q = prefix; q < p; q++)
	      loc_reader->get_next ();
	  if (p >= limit)
	    {
	      cpp_error (pfile, CPP_DL_ERROR, "missing open quote");
	      goto fail;
	    }
	  p++;
	  if (loc_reader)
	    loc_reader->get_next ();

	  /* The content ends before the closing ')', delimiter and
	     quote; a suffix is not part of the content.  */
	  size_t delim_len = (p - 1) - prefix;
	  const unsigned char *end = limit;
	  /* Find the closing quote from the right: the last '"'.  */
	  while (end > p && end[-1] != '"')
	    end--;
	  if (end - p < (ptrdiff_t) (delim_len + 2))
	    {
	      cpp_error (pfile, CPP_DL_ERROR, "missing open quote");
	      goto fail;
	    }
	  end -= delim_len + 2;

	  if (to && !APPLY_CONVERSION (cvt, p, end - p, &tbuf))
	    {
	      cpp_errno (pfile, CPP_DL_ERROR,
			 "converting to execution character set");
	      goto fail;
	    }
	  if (loc_reader)
	    {
	      /* One range per byte of the content.  */
	      out->add_n_ranges (end - p, *loc_reader);
	    }

	  continue;
	}

      if (p >= limit || (*p != '"' && *p != '\''))
	{
	  cpp_error (pfile, CPP_DL_ERROR, "missing open quote");
	  goto fail;
	}

      /* Step over the opening quote.  */
      p++;
      if (loc_reader)
	loc_reader->get_next ();

      /* The content ends before the last quote of the token: a
	 user-defined suffix is not part of it.  */
      {
	const unsigned char quote = p[-1];
	const unsigned char *e = limit;
	while (e > p && e[-1] != quote)
	  e--;
	if (e > p)
	  limit = e - 1;
	else
	  limit = p;
      }

      for (;;)
	{
	  base = p;
	  while (p < limit && *p != '\\')
	    p++;
	  if (p > base)
	    {
	      /* A run without escapes is converted in one call.  */
	      if (to && !APPLY_CONVERSION (cvt, base, p - base, &tbuf))
		{
		  cpp_errno (pfile, CPP_DL_ERROR,
			     "converting to execution character set");
		  goto fail;
		}
	      /* Each of its characters gets its own range.  */
	      if (loc_reader)
		out->add_n_ranges (p - base, *loc_reader);
	    }
	  if (p >= limit)
	    break;

	  struct _cpp_strbuf *tbuf_ptr = to ? &tbuf : NULL;
	  p = convert_escape (pfile, p + 1, limit, tbuf_ptr, cvt,
			      loc_reader, out);
	}
    }

  if (to)
    {
      /* Append the terminating null and hand the buffer over to TO.  */
      emit_numeric_escape (pfile, 0, &tbuf, cvt);
      tbuf.text = (unsigned char *) xrealloc (tbuf.text, tbuf.len);
      to->text = tbuf.text;
      to->len = tbuf.len;
    }
  /* The terminating null is placed at the closing quote.  */
  if (loc_reader)
    {
      source_range range = loc_reader->get_next ();
      out->add_range (range);
    }

  return true;

 fail:
  if (to)
    free (tbuf.text);
  return false;
}

bool
cpp_interpret_string (cpp_reader *pfile, const cpp_string *from, size_t count,
		      cpp_string *to, enum cpp_ttype type)
{
  return _cpp_interpret_string_1 (pfile, from, count, to, type, NULL, NULL);
}

const char *
cpp_interpret_string_ranges (cpp_reader *pfile, const cpp_string *from,
			     cpp_string_location_reader *loc_readers,
			     size_t count, cpp_substring_ranges *out,
			     enum cpp_ttype type)
{
  /* Ranges are recorded per source byte, so they only fit when each
     execution byte comes from one source byte: anything but the identity
     conversion is refused.  */
  struct cset_converter cvt = _cpp_converter_for_type (pfile, type);
  if (cvt.func != convert_no_conversion)
    return "execution character set != source character set";

  /* The string was lexed before, so it should lex cleanly again; bad
     locations or stringified arguments could still yield errors, and these
     are suppressed by a callback that drops them.  */
  bool (*saved_diagnostic_cb) (cpp_reader *, enum cpp_diagnostic_level,
			       enum cpp_warning_reason, rich_location *,
			       const char *, va_list *)
    = pfile->cb.diagnostic;
  pfile->cb.diagnostic = noop_diagnostic_cb;

  bool result = _cpp_interpret_string_1 (pfile, from, count, NULL, type,
					 loc_readers, out);

  pfile->cb.diagnostic = saved_diagnostic_cb;

  if (!result)
    return "cpp_interpret_string_1 failed";

  return NULL;
}

bool
cpp_interpret_string_notranslate (cpp_reader *pfile, const cpp_string *from,
				  size_t count, cpp_string *to,
				  enum cpp_ttype)
{
  struct cset_converter save_narrow_cset_desc = pfile->narrow_cset_desc;
  bool retval;

  pfile->narrow_cset_desc.func = convert_no_conversion;
  pfile->narrow_cset_desc.cd = (iconv_t) -1;
  pfile->narrow_cset_desc.width = CPP_OPTION (pfile, char_precision);

  retval = cpp_interpret_string (pfile, from, count, to, CPP_STRING);

  pfile->narrow_cset_desc = save_narrow_cset_desc;
  return retval;
}

/* The value of a narrow character constant held in STR.  */
static cppchar_t
narrow_str_to_charconst (cpp_reader *pfile, cpp_string str,
			 unsigned int *pchars_seen, int *unsignedp,
			 enum cpp_ttype type)
{
  size_t width = CPP_OPTION (pfile, char_precision);
  size_t max_chars = CPP_OPTION (pfile, int_precision) / width;
  size_t mask = width_to_mask (width);
  size_t i;
  cppchar_t result, c;
  bool unsigned_p;

  /* When the constant takes more than one byte in the execution set, its
     bytes are read as a big-endian number; bytes that overflow are dropped
     with a warning.  */
  result = 0;
  for (i = 0; i < str.len - 1; i++)
    {
      c = str.text[i] & mask;
      if (width < 32)
	result = (result << width) | c;
      else
	result = c;
    }

  (void) type;
  if (i > max_chars)
    {
      i = max_chars;
      cpp_error (pfile, CPP_DL_WARNING,
		 "character constant too long for its type");
    }
  else if (i > 1 && CPP_OPTION (pfile, warn_multichar))
    cpp_warning (pfile, CPP_W_MULTICHAR, "multi-character character constant");

  /* More than one character gives an int, which is signed.  */
  if (i > 1)
    unsigned_p = 0;
  else
    unsigned_p = CPP_OPTION (pfile, unsigned_char);

  /* Cut the value to its width, WIDTH bits for one character or the width
     of int for more, and extend it by sign or zero to the width of
     cppchar_t.  */
  if (i > 1)
    width = CPP_OPTION (pfile, int_precision);
  if (width < 32)
    {
      mask = ((cppchar_t) 1 << width) - 1;
      if (unsigned_p || !(result & (1 << (width - 1))))
	result &= mask;
      else
	result |= ~mask;
    }
  *pchars_seen = i;
  *unsignedp = unsigned_p;
  return result;
}

/* The value of a wide character constant held in STR.  Only the last
   character counts; bytes that the converted text does not hold (an
   empty constant, or a wide set of narrower units) count as 0.  */
static cppchar_t
wide_str_to_charconst (cpp_reader *pfile, cpp_string str,
		       unsigned int *pchars_seen, int *unsignedp,
		       enum cpp_ttype type)
{
  bool bigend = CPP_OPTION (pfile, bytes_big_endian);
  size_t width = _cpp_converter_for_type (pfile, type).width;
  size_t cwidth = CPP_OPTION (pfile, char_precision);
  size_t mask = width_to_mask (width);
  size_t cmask = width_to_mask (cwidth);
  size_t nbwc = width / cwidth;
  size_t off, i;
  cppchar_t result = 0, c;

  if (nbwc == 0)
    nbwc = 1;

  /* The string is in the target byte order, and only its last character
     before the terminating null counts.  The bytes are read from OFF,
     which may lie before the string's start; those count as 0.  */
  off = str.len >= nbwc * 2 ? str.len - (nbwc * 2) : 0;
  ptrdiff_t start = (ptrdiff_t) str.len - (ptrdiff_t) (nbwc * 2);
  for (i = 0; i < nbwc; i++)
    {
      ptrdiff_t pos = start + (ptrdiff_t) (bigend ? i : nbwc - i - 1);
      c = (pos >= 0 && (size_t) pos < str.len) ? str.text[pos] : 0;
      result = (result << cwidth) | (c & cmask);
    }
  (void) off;

  /* A wide constant holds one character; any more do not fit.  */
  if (str.len > nbwc * 2)
    cpp_error (pfile, CPP_DL_WARNING,
	       "character constant too long for its type");

  /* Cut the value to WIDTH bits and extend it by sign or zero to the width
     of cppchar_t.  */
  if (width < 32)
    {
      bool unsigned_p = (type == CPP_CHAR16 || type == CPP_CHAR32
			 || CPP_OPTION (pfile, unsigned_wchar));
      if (unsigned_p || !(result & (1 << (width - 1))))
	result &= mask;
      else
	result |= ~mask;
    }

  if (type == CPP_CHAR16 || type == CPP_CHAR32
      || CPP_OPTION (pfile, unsigned_wchar))
    *unsignedp = 1;
  else
    *unsignedp = 0;

  *pchars_seen = 1;
  return result;
}

cppchar_t
cpp_interpret_charconst (cpp_reader *pfile, const cpp_token *token,
			 unsigned int *pchars_seen, int *unsignedp)
{
  cpp_string str = { 0, 0 };
  bool wide = (token->type != CPP_CHAR && token->type != CPP_UTF8CHAR);
  int u8 = 2 * int (token->type == CPP_UTF8CHAR);
  cppchar_t result;

  /* An empty constant is only its prefix and the two quotes.  */
  if (token->val.str.len == (size_t) (2 + wide + u8))
    {
      cpp_error (pfile, CPP_DL_ERROR, "empty character constant");
      *pchars_seen = 0;
      *unsignedp = 0;
      return 0;
    }
  else if (!cpp_interpret_string (pfile, &token->val.str, 1, &str,
				  token->type))
    {
      *pchars_seen = 0;
      *unsignedp = 0;
      return 0;
    }

  if (wide)
    result = wide_str_to_charconst (pfile, str, pchars_seen, unsignedp,
				    token->type);
  else
    result = narrow_str_to_charconst (pfile, str, pchars_seen, unsignedp,
				      token->type);

  if (str.text != token->val.str.text)
    free ((void *) str.text);

  return result;
}

cpp_hashnode *
_cpp_interpret_identifier (cpp_reader *pfile, const unsigned char *id,
			   size_t len)
{
  /* A universal character name is longer than its UTF-8 form, so a buffer
     of the input's length suffices.  */
  unsigned char *buf = (unsigned char *) alloca (len + 1);
  unsigned char *bufp = buf;
  size_t idp;

  for (idp = 0; idp < len; idp++)
    if (id[idp] != '\\')
      *bufp++ = id[idp];
    else
      {
	unsigned length = id[idp + 1] == 'u' ? 4 : 8;
	cppchar_t value = 0;
	size_t bufleft = len - (bufp - buf);
	int rval;

	idp += 2;
	while (length && idp < len && ISXDIGIT (id[idp]))
	  {
	    value = (value << 4) + hex_value (id[idp]);
	    idp++;
	    length--;
	  }
	idp--;

	/* A '$' written as a universal character name becomes the host's
	   own '$'.  */
	if (value == 0x24)
	  {
	    *bufp++ = '$';
	    continue;
	  }

	rval = one_cppchar_to_utf8 (value, &bufp, &bufleft);
	if (rval)
	  {
	    errno = rval;
	    cpp_errno (pfile, CPP_DL_ERROR,
		       "converting UCN to source character set");
	    break;
	  }
      }

  return CPP_HASHNODE (ht_lookup (pfile->hash_table, buf, bufp - buf,
				  HT_ALLOC));
}

/* ---- String locations ---- */

cpp_string_location_reader::cpp_string_location_reader (location_t src_loc,
							line_maps *line_table)
  : m_loc (src_loc), m_offset_per_column (1), m_line_table (line_table)
{
  m_loc = _cpp_string_location_start (line_table, src_loc,
				      &m_offset_per_column);
}

source_range
cpp_string_location_reader::get_next ()
{
  source_range result;
  result.m_start = m_loc;
  result.m_finish = m_loc;
  if (m_loc <= LINE_MAP_MAX_LOCATION_WITH_COLS)
    m_loc += m_offset_per_column;
  return result;
}

cpp_substring_ranges::cpp_substring_ranges ()
  : m_ranges (NULL), m_num_ranges (0), m_alloc_ranges (8)
{
  m_ranges = (source_range *) xmalloc (sizeof (source_range)
				       * m_alloc_ranges);
}

cpp_substring_ranges::~cpp_substring_ranges ()
{
  free (m_ranges);
}

void
cpp_substring_ranges::add_range (source_range range)
{
  if (m_num_ranges >= m_alloc_ranges)
    {
      m_alloc_ranges *= 2;
      m_ranges = (source_range *) xrealloc (m_ranges,
					    sizeof (source_range)
					    * m_alloc_ranges);
    }
  m_ranges[m_num_ranges++] = range;
}

void
cpp_substring_ranges::add_n_ranges (int num,
				    cpp_string_location_reader &loc_reader)
{
  for (int i = 0; i < num; i++)
    add_range (loc_reader.get_next ());
}
