/* The lexer: memory pools and token runs, line cleaning and comments,
   the tokenizer, and token spelling and output.  */

#include <string.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "internal.h"

/* ---- Pools ---- */

/* Buffer sizes are multiples of 8 so that aligned allocations stay
   aligned.  */
#define MIN_BUFF_SIZE 8000
#define BUFF_SIZE_UPPER_BOUND(MIN_SIZE) (MIN_BUFF_SIZE + (MIN_SIZE) * 3 / 2)
#define EXTENDED_BUFF_SIZE(BUFF, MIN_EXTRA) \
  (MIN_EXTRA + ((BUFF)->limit - (BUFF)->cur) * 2)

/* A new buffer of LEN bytes, the record placed after the data.  */
static _cpp_buff *
new_buff (size_t len)
{
  _cpp_buff *result;
  unsigned char *base;

  if (len < MIN_BUFF_SIZE)
    len = MIN_BUFF_SIZE;
  len = (len + 7) & ~(size_t) 7;

#ifdef DROM_POOL_CHECK
  base = (unsigned char *) xmalloc (len);
  result = (_cpp_buff *) xmalloc (sizeof (_cpp_buff));
  result->size = len;
#else
  base = (unsigned char *) xmalloc (len + sizeof (_cpp_buff));
  result = (_cpp_buff *) (base + len);
#endif
  result->base = base;
  result->cur = base;
  result->limit = base + len;
  result->next = NULL;
  return result;
}

/* The size of BUFF's data, also while it is on the free list.  */
static inline size_t
buff_size (const _cpp_buff *buff)
{
#ifdef DROM_POOL_CHECK
  return buff->size;
#else
  return buff->limit - buff->base;
#endif
}

void
_cpp_release_buff (cpp_reader *pfile, _cpp_buff *buff)
{
  _cpp_buff *end = buff;

  for (;;)
    {
#ifdef DROM_POOL_CHECK
      /* A released buffer's bytes must not be used any more: free them,
	 so that a stale pointer into them is reported.  */
      free (end->base);
      end->base = end->cur = end->limit = NULL;
#endif
      if (!end->next)
	break;
      end = end->next;
    }
  end->next = pfile->free_buffs;
  pfile->free_buffs = buff;
}

_cpp_buff *
_cpp_get_buff (cpp_reader *pfile, size_t min_size)
{
  _cpp_buff *result, **p;

  for (p = &pfile->free_buffs;; p = &(*p)->next)
    {
      size_t size;

      if (*p == NULL)
	return new_buff (min_size);
      result = *p;
      size = buff_size (result);
      /* Take the first free buffer of at least MIN_SIZE bytes, passing
	 over any far larger one so that it is kept for a bigger request.  */
      if (size >= min_size && size <= BUFF_SIZE_UPPER_BOUND (min_size))
	break;
    }

  *p = result->next;
  result->next = NULL;
#ifdef DROM_POOL_CHECK
  result->base = (unsigned char *) xmalloc (result->size);
  result->limit = result->base + result->size;
#endif
  result->cur = result->base;
  return result;
}

_cpp_buff *
_cpp_append_extend_buff (cpp_reader *pfile, _cpp_buff *buff, size_t min_extra)
{
  size_t size = EXTENDED_BUFF_SIZE (buff, min_extra);
  _cpp_buff *new_buff = _cpp_get_buff (pfile, size);

  buff->next = new_buff;
  memcpy (new_buff->base, buff->cur, BUFF_ROOM (buff));
  return new_buff;
}

void
_cpp_extend_buff (cpp_reader *pfile, _cpp_buff **pbuff, size_t min_extra)
{
  _cpp_buff *new_buff, *old_buff = *pbuff;
  size_t size = EXTENDED_BUFF_SIZE (old_buff, min_extra);

  new_buff = _cpp_get_buff (pfile, size);
  memcpy (new_buff->base, old_buff->cur, BUFF_ROOM (old_buff));
  new_buff->next = old_buff;
  *pbuff = new_buff;
}

void
_cpp_free_buff (_cpp_buff *buff)
{
  _cpp_buff *next;

  for (; buff; buff = next)
    {
      next = buff->next;
      free (buff->base);
#ifdef DROM_POOL_CHECK
      free (buff);
#endif
    }
}

/* LEN bytes from the buffer at the head of *CHAIN, or from a new buffer
   pushed on the chain when the head has too little room left.  */
static unsigned char *
alloc_from_chain (cpp_reader *pfile, _cpp_buff **chain, size_t len)
{
  _cpp_buff *buff = *chain;
  unsigned char *result = buff->cur;

  if (len > (size_t) (buff->limit - result))
    {
      buff = _cpp_get_buff (pfile, len);
      buff->next = *chain;
      *chain = buff;
      result = buff->cur;
    }

  buff->cur = result + len;
  return result;
}

unsigned char *
_cpp_unaligned_alloc (cpp_reader *pfile, size_t len)
{
  return alloc_from_chain (pfile, &pfile->u_buff, len);
}

unsigned char *
_cpp_aligned_alloc (cpp_reader *pfile, size_t len)
{
  return alloc_from_chain (pfile, &pfile->a_buff, len);
}

void *
_cpp_commit_buff (cpp_reader *pfile, size_t size)
{
  void *ptr = BUFF_FRONT (pfile->a_buff);

  if (pfile->hash_table->alloc_subobject)
    {
      void *copy = pfile->hash_table->alloc_subobject (size);
      memcpy (copy, ptr, size);
      ptr = copy;
    }
  else
    BUFF_FRONT (pfile->a_buff) += size;

  return ptr;
}

/* ---- Token runs ---- */

void
_cpp_init_tokenrun (tokenrun *run, unsigned int count)
{
  run->base = (cpp_token *) xmalloc (sizeof (cpp_token) * count);
  run->limit = run->base + count;
  run->next = NULL;
}

tokenrun *
_cpp_next_tokenrun (tokenrun *run)
{
  if (run->next == NULL)
    {
      run->next = (tokenrun *) xmalloc (sizeof (tokenrun));
      run->next->prev = run;
      _cpp_init_tokenrun (run->next, TOKENRUN_SIZE);
    }

  return run->next;
}

/* ---- Token spellings ---- */

/* One row per token kind, in kind order: OP (KIND, SPELLING) for the
   operators, TK (KIND, CATEGORY) for the others.  */
#define TOKEN_KIND_TABLE(OP, TK) \
  OP (EQ, "=") OP (NOT, "!") OP (GREATER, ">") OP (LESS, "<") \
  OP (PLUS, "+") OP (MINUS, "-") OP (MULT, "*") OP (DIV, "/") \
  OP (MOD, "%") OP (AND, "&") OP (OR, "|") OP (XOR, "^") \
  OP (RSHIFT, ">>") OP (LSHIFT, "<<") OP (COMPL, "~") OP (AND_AND, "&&") \
  OP (OR_OR, "||") OP (QUERY, "?") OP (COLON, ":") OP (COMMA, ",") \
  OP (OPEN_PAREN, "(") OP (CLOSE_PAREN, ")") \
  TK (EOF, SPELL_NONE) \
  OP (EQ_EQ, "==") OP (NOT_EQ, "!=") OP (GREATER_EQ, ">=") \
  OP (LESS_EQ, "<=") OP (PLUS_EQ, "+=") OP (MINUS_EQ, "-=") \
  OP (MULT_EQ, "*=") OP (DIV_EQ, "/=") OP (MOD_EQ, "%=") OP (AND_EQ, "&=") \
  OP (OR_EQ, "|=") OP (XOR_EQ, "^=") OP (RSHIFT_EQ, ">>=") \
  OP (LSHIFT_EQ, "<<=") OP (HASH, "#") OP (PASTE, "##") \
  OP (OPEN_SQUARE, "[") OP (CLOSE_SQUARE, "]") OP (OPEN_BRACE, "{") \
  OP (CLOSE_BRACE, "}") OP (SEMICOLON, ";") OP (ELLIPSIS, "...") \
  OP (PLUS_PLUS, "++") OP (MINUS_MINUS, "--") OP (DEREF, "->") \
  OP (DOT, ".") OP (SCOPE, "::") OP (DEREF_STAR, "->*") OP (DOT_STAR, ".*") \
  OP (ATSIGN, "@") \
  TK (NAME, SPELL_IDENT) TK (AT_NAME, SPELL_IDENT) \
  TK (NUMBER, SPELL_LITERAL) TK (CHAR, SPELL_LITERAL) \
  TK (WCHAR, SPELL_LITERAL) TK (CHAR16, SPELL_LITERAL) \
  TK (CHAR32, SPELL_LITERAL) TK (UTF8CHAR, SPELL_LITERAL) \
  TK (OTHER, SPELL_LITERAL) TK (STRING, SPELL_LITERAL) \
  TK (WSTRING, SPELL_LITERAL) TK (STRING16, SPELL_LITERAL) \
  TK (STRING32, SPELL_LITERAL) TK (UTF8STRING, SPELL_LITERAL) \
  TK (OBJC_STRING, SPELL_LITERAL) TK (HEADER_NAME, SPELL_LITERAL) \
  TK (CHAR_USERDEF, SPELL_LITERAL) TK (WCHAR_USERDEF, SPELL_LITERAL) \
  TK (CHAR16_USERDEF, SPELL_LITERAL) TK (CHAR32_USERDEF, SPELL_LITERAL) \
  TK (UTF8CHAR_USERDEF, SPELL_LITERAL) TK (STRING_USERDEF, SPELL_LITERAL) \
  TK (WSTRING_USERDEF, SPELL_LITERAL) TK (STRING16_USERDEF, SPELL_LITERAL) \
  TK (STRING32_USERDEF, SPELL_LITERAL) \
  TK (UTF8STRING_USERDEF, SPELL_LITERAL) \
  TK (COMMENT, SPELL_LITERAL) \
  TK (MACRO_ARG, SPELL_NONE) TK (PRAGMA, SPELL_NONE) \
  TK (PRAGMA_EOL, SPELL_NONE) TK (PADDING, SPELL_NONE)

#define OP(e, s) { SPELL_OPERATOR, (const unsigned char *) s },
#define TK(e, s) { s, (const unsigned char *) #e },

/* One row per token kind: operators carry their spelling, the others
   their name without the CPP_ prefix.  */
const struct token_spelling token_spellings[N_TTYPES] = {
TOKEN_KIND_TABLE (OP, TK)
};
#undef OP
#undef TK

/* The spellings of the operators again (three bytes at most), each
   padded to three bytes and followed by its length, so that the output
   path copies one word and needs no length scan.  Other kinds have
   length 0.  */
#define OP(e, s) \
  { s "\0\0"[0], s "\0\0"[1], s "\0\0"[2], sizeof (s) - 1 },
#define TK(e, s) { 0, 0, 0, 0 },
static const unsigned char operator_text[N_TTYPES][4] = {
TOKEN_KIND_TABLE (OP, TK)
};
#undef OP
#undef TK

#define TOKEN_SPELL(token) (token_spellings[(token)->type].category)
#define TOKEN_NAME(token) (token_spellings[(token)->type].name)

/* The alternative spellings, indexed by kind - CPP_FIRST_DIGRAPH.  */
const unsigned char *const digraph_spellings[] = {
  (const unsigned char *) "%:", (const unsigned char *) "%:%:",
  (const unsigned char *) "<:", (const unsigned char *) ":>",
  (const unsigned char *) "<%", (const unsigned char *) "%>"
};

/* ---- Line cleaning ---- */

void
_cpp_init_lexer (void)
{
}

void
_cpp_add_line_note (cpp_buffer *buffer, const unsigned char *pos,
		    unsigned int type)
{
  if (buffer->notes_used == buffer->notes_cap)
    {
      buffer->notes_cap = buffer->notes_cap * 2 + 200;
      buffer->notes = (_cpp_line_note *)
	xrealloc (buffer->notes, buffer->notes_cap * sizeof (_cpp_line_note));
    }

  buffer->notes[buffer->notes_used].pos = pos;
  buffer->notes[buffer->notes_used].type = type;
  buffer->notes_used++;
}

/* The first of '\n', '\r', '\\' or '?' at or after S, or LIMIT when
   none lies before it.  The scan is bounded by LIMIT: it never reads at
   or beyond it, so a buffer needs no sentinel to stop it.  */
static const unsigned char *
search_line (const unsigned char *s, const unsigned char *limit)
{
#if defined(__SSE2__)
  const __m128i repl_nl = _mm_set1_epi8 ('\n');
  const __m128i repl_cr = _mm_set1_epi8 ('\r');
  const __m128i repl_bs = _mm_set1_epi8 ('\\');
  const __m128i repl_qm = _mm_set1_epi8 ('?');

  while (limit - s >= 16)
    {
      __m128i data = _mm_loadu_si128 ((const __m128i *) s);
      __m128i t = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (data, repl_nl),
					      _mm_cmpeq_epi8 (data, repl_cr)),
				_mm_or_si128 (_mm_cmpeq_epi8 (data, repl_bs),
					      _mm_cmpeq_epi8 (data, repl_qm)));
      int mask = _mm_movemask_epi8 (t);
      if (mask)
	return s + __builtin_ctz (mask);
      s += 16;
    }
#endif
  while (s < limit && *s != '\n' && *s != '\r' && *s != '\\' && *s != '?')
    s++;
  return s;
}

void
_cpp_clean_line (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  const unsigned char *s;
  const unsigned char *const rlimit = buffer->rlimit;
  unsigned char c, *d, *p;

  buffer->cur_note = buffer->notes_used = 0;
  buffer->cur = buffer->line_base = buffer->next_line;
  buffer->need_line = false;
  s = buffer->next_line;

  if (!buffer->from_stage3)
    {
      const unsigned char *pbackslash = NULL;

      /* Fast path: nothing is written until a splice or a replaced
	 trigraph forces the slow path.  */
      for (;;)
	{
	  s = search_line (s, rlimit);
	  c = s < rlimit ? *s : '\n';

	  if (c == '\\')
	    {
	      pbackslash = s++;
	      continue;
	    }
	  if (c == '?')
	    {
	      if (s + 2 < rlimit && s[1] == '?' && _cpp_trigraph_map[s[2]])
		{
		  /* The note is added whether or not trigraphs are on, for
		     the warnings.  */
		  _cpp_add_line_note (buffer, s, s[2]);
		  if (CPP_OPTION (pfile, trigraphs))
		    {
		      d = (unsigned char *) s;
		      *d = _cpp_trigraph_map[s[2]];
		      s += 2;
		      goto slow_path;
		    }
		}
	      s++;
	      continue;
	    }

	  /* A line end: done, or a splice that leads to the slow path.  */
	  d = (unsigned char *) s;
	  if (s == rlimit)
	    goto done;
	  if (c == '\r' && s + 1 < rlimit && s[1] == '\n')
	    {
	      s++;
	      if (s == rlimit)
		goto done;
	    }
	  if (!pbackslash)
	    goto done;

	  p = d;
	  while (is_nvspace (p[-1]))
	    p--;
	  if (p - 1 != pbackslash)
	    goto done;

	  _cpp_add_line_note (buffer, p - 1, p != d ? ' ' : '\\');
	  d = p - 2;
	  buffer->next_line = p - 1;
	  break;
	}

    slow_path:
      for (;;)
	{
	  ++s;
	  c = s < rlimit ? *s : '\n';
	  if (s > rlimit)
	    s = rlimit;
	  *++d = c;

	  if (c == '\n' || c == '\r')
	    {
	      if (c == '\r' && s + 1 < rlimit && s[1] == '\n')
		s++;
	      if (s == rlimit)
		break;

	      /* The line end splices only if a backslash precedes it,
		 possibly with blanks in between.  */
	      p = d;
	      while (p != buffer->next_line && is_nvspace (p[-1]))
		p--;
	      if (p == buffer->next_line || p[-1] != '\\')
		break;

	      _cpp_add_line_note (buffer, p - 1, p != d ? ' ' : '\\');
	      d = p - 2;
	      buffer->next_line = p - 1;
	    }
	  else if (c == '?' && s + 2 < rlimit && s[1] == '?'
		   && _cpp_trigraph_map[s[2]])
	    {
	      _cpp_add_line_note (buffer, d, s[2]);
	      if (CPP_OPTION (pfile, trigraphs))
		{
		  *d = _cpp_trigraph_map[s[2]];
		  s += 2;
		}
	    }
	}
    }
  else
    {
      while (s < rlimit && *s != '\n' && *s != '\r')
	s++;
      d = (unsigned char *) s;

      /* A "\r\n" pair ends the line as one line end.  */
      if (s < rlimit && *s == '\r' && s + 1 < rlimit && s[1] == '\n')
	s++;
    }

 done:
  /* The byte is nearly always a newline already: left unwritten then,
     so that a buffer whose lines need no cleaning is only read.  The
     byte after the text is not looked at: it need not hold anything
     yet.  */
  if (d >= rlimit || *d != '\n')
    *d = '\n';
  /* The end marker of the note list: its position lies past the line, so
     it is never reached.  Added here without the call when there is
     room, as there nearly always is.  */
  if (buffer->notes_used < buffer->notes_cap)
    {
      buffer->notes[buffer->notes_used].pos = d + 1;
      buffer->notes[buffer->notes_used].type = '\n';
      buffer->notes_used++;
    }
  else
    _cpp_add_line_note (buffer, d + 1, '\n');
  buffer->next_line = s + 1;
}

/* Whether the trigraph ??/ noted at NOTE forms a line continuation
   when trigraphs are off: the characters after it, skipping horizontal
   white space, reach a newline before the next note.  */
static bool
warn_in_comment (cpp_reader *pfile, _cpp_line_note *note)
{
  const unsigned char *p;

  if (note->type != '/')
    return false;

  if (CPP_OPTION (pfile, trigraphs))
    return note[1].pos == note->pos;

  p = note->pos + 3;
  while (is_nvspace (*p))
    p++;

  return (*p == '\n' && p < note[1].pos);
}

void
_cpp_process_line_notes (cpp_reader *pfile, int in_comment)
{
  cpp_buffer *buffer = pfile->buffer;

  for (;;)
    {
      _cpp_line_note *note = &buffer->notes[buffer->cur_note];
      unsigned int col;

      if (note->pos > buffer->cur)
	break;

      buffer->cur_note++;
      col = CPP_BUF_COLUMN (buffer, note->pos + 1);

      if (note->type == '\\' || note->type == ' ')
	{
	  if (note->type == ' ' && !in_comment)
	    cpp_error_with_line (pfile, CPP_DL_WARNING,
				 pfile->line_table
				   ? pfile->line_table->highest_line : 0,
				 col,
				 "backslash and newline separated by space");

	  if (buffer->next_line > buffer->rlimit)
	    {
	      cpp_error_with_line (pfile, CPP_DL_PEDWARN,
				   pfile->line_table
				     ? pfile->line_table->highest_line : 0,
				   col, "backslash-newline at end of file");
	      /* The file is now taken as ending cleanly, so the missing
		 newline is not reported a second time.  */
	      buffer->next_line = buffer->rlimit;
	    }

	  buffer->line_base = note->pos;
	  _cpp_linemap_line_start (pfile, _cpp_current_line (pfile) + 1, 0);
	}
      else if (_cpp_trigraph_map[note->type])
	{
	  if (CPP_OPTION (pfile, warn_trigraphs)
	      && (!in_comment || warn_in_comment (pfile, note)))
	    {
	      location_t line = pfile->line_table
				  ? pfile->line_table->highest_line : 0;
	      if (CPP_OPTION (pfile, trigraphs))
		cpp_warning_with_line (pfile, CPP_W_TRIGRAPHS, line, col,
				       "trigraph ??%c converted to %c",
				       (int) note->type,
				       (int) _cpp_trigraph_map[note->type]);
	      else
		cpp_warning_with_line
		  (pfile, CPP_W_TRIGRAPHS, line, col,
		   "trigraph ??%c ignored, use -trigraphs to enable",
		   (int) note->type);
	    }
	}
      else if (note->type == 0)
	/* A note that lex_raw_string has cleared.  */;
      else
	fancy_abort (__FILE__, __LINE__, __func__);
    }
}

bool
_cpp_get_fresh_line (cpp_reader *pfile)
{
  /* A directive ends at its own line end; no further line is read while
     one is open.  */
  if (pfile->state.in_directive)
    return false;

  for (;;)
    {
      cpp_buffer *buffer = pfile->buffer;

      if (!buffer->need_line)
	return true;

      if (buffer->next_line < buffer->rlimit)
	{
	  _cpp_clean_line (pfile);
	  return true;
	}

      /* While macro arguments are being collected the buffer is not left
	 at its end: the caller sees the end of input instead.  */
      if (pfile->state.parsing_args)
	return false;

      /* The buffer is used up.  When a non-empty file lacked a final
	 newline, next_line has run past the end.  */
      if (buffer->buf != buffer->rlimit
	  && buffer->next_line > buffer->rlimit
	  && !buffer->from_stage3)
	{
	  /* Keep it at the end of the buffer.  */
	  buffer->next_line = buffer->rlimit;
	}

      bool return_at_eof = buffer->return_at_eof;
      _cpp_pop_buffer (pfile);
      if (pfile->buffer == NULL || return_at_eof)
	return false;
    }
}

/* ---- Comments ---- */

bool
_cpp_skip_block_comment (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  const unsigned char *cur = buffer->cur;
  unsigned char c;

  cur++;
  if (*cur == '/')
    cur++;

  for (;;)
    {
      /* Decorative runs of '*' are common inside comments, so each '/' is
	 tested for a preceding '*' rather than each '*' for a following
	 '/'.  */
      c = *cur++;

      if (c == '/')
	{
	  if (cur[-2] == '*')
	    break;

	  /* A '/' followed by '*' inside the comment may be a forgotten
	     terminator; it is reported unless that '*' is itself followed
	     by '/'.  A splice between the characters is not looked
	     through.  */
	  if (CPP_OPTION (pfile, warn_comments)
	      && cur[0] == '*' && cur[1] != '/')
	    {
	      buffer->cur = cur;
	      cpp_warning_with_line (pfile, CPP_W_COMMENTS,
				     pfile->line_table
				       ? pfile->line_table->highest_line : 0,
				     CPP_BUF_COL (buffer),
				     "\"/*\" within comment");
	    }
	}
      else if (c == '\n')
	{
	  unsigned int cols;
	  buffer->cur = cur - 1;
	  _cpp_process_line_notes (pfile, true);
	  if (buffer->next_line >= buffer->rlimit)
	    return true;
	  _cpp_clean_line (pfile);

	  cols = buffer->next_line - buffer->line_base;
	  _cpp_linemap_line_start (pfile, _cpp_current_line (pfile) + 1, cols);

	  cur = buffer->cur;
	}
    }

  buffer->cur = cur;
  _cpp_process_line_notes (pfile, true);
  return false;
}

/* Skips a // comment; true when it ran on over a backslash-newline.  */
static int
skip_line_comment (cpp_reader *pfile)
{
  cpp_buffer *buffer = pfile->buffer;
  location_t orig_line = pfile->line_table
			   ? pfile->line_table->highest_line : 0;
  unsigned int orig_notes = buffer->cur_note;
  unsigned int spliced = 0;

  while (*buffer->cur != '\n')
    buffer->cur++;

  /* Count the splices inside the comment: with no line table the
     location alone cannot tell.  */
  for (unsigned int i = orig_notes; i < buffer->notes_used; i++)
    if (buffer->notes[i].pos <= buffer->cur
	&& (buffer->notes[i].type == '\\' || buffer->notes[i].type == ' '))
      spliced++;

  _cpp_process_line_notes (pfile, true);
  return spliced != 0
	 || (pfile->line_table && orig_line != pfile->line_table->highest_line);
}

/* Whether the text at P matches the words of STR ignoring case.  */
static bool
match_ci (const unsigned char *&p, const char *str)
{
  const unsigned char *q = p;
  for (; *str; str++, q++)
    if (TOLOWER (*q) != TOLOWER ((unsigned char) *str))
      return false;
  p = q;
  return true;
}

/* Whether the text at P starts with STR (exact case); advances P.  */
static bool
match (const unsigned char *&p, const char *str)
{
  size_t n = strlen (str);
  /* strncmp stops at the text's terminating zero.  */
  if (strncmp ((const char *) p, str, n) != 0)
    return false;
  p += n;
  return true;
}

/* Whether the comment whose text starts at FROM (after the opener) is a
   fall-through marker, by the level of the option.  END is where the
   comment's text ends: the '\n' of a // comment or the '*' of the
   closing star-slash.  */
static bool
fallthrough_comment_p (cpp_reader *pfile, const unsigned char *comment_start)
{
  const unsigned char *from = comment_start + 1;
  const unsigned char *to = pfile->buffer->cur;
  const unsigned char *end;
  int level = CPP_OPTION (pfile, cpp_warn_implicit_fallthrough);

  if (level == 0 || level >= 5)
    return false;
  if (level == 1)
    return true;

  /* The end of the comment's text.  */
  if (comment_start[0] == '*')
    end = to - 2;
  else
    end = to;
  if (end < from)
    return false;

  if (level == 2)
    {
      for (const unsigned char *p = from; p < end; p++)
	{
	  const unsigned char *q = p;
	  if (end - q < 4 || !match_ci (q, "fall"))
	    continue;
	  if (q < end && (*q == 's' || *q == 'S'))
	    q++;
	  while (q < end && (*q == ' ' || *q == '\t' || *q == '-'))
	    q++;
	  if ((end - q >= 7 && match_ci (q, "through"))
	      || (end - q >= 4 && match_ci (q, "thru")))
	    return true;
	}
      return false;
    }

  /* Levels 3 and 4: the whole comment must match.  The text is copied
     with a terminating zero so that the matchers never read past it.  */
  size_t len = end - from;
  unsigned char *text = (unsigned char *) xmalloc (len + 1);
  memcpy (text, from, len);
  text[len] = '\0';
  const unsigned char *p = text;
  const unsigned char *tend = text + len;
  bool result = false;

  if (match (p, "-fallthrough") || (p = text, match (p, "@fallthrough@")))
    result = p == tend;
  else if ((p = text, match (p, "lint -fallthrough")))
    {
      while (*p == ' ' || *p == '\t')
	p++;
      result = p == tend;
    }
  else if (level == 4)
    {
      p = text;
      while (*p == ' ' || *p == '\t')
	p++;
      if (match (p, "FALLTHROUGH") || match (p, "FALLTHRU"))
	{
	  while (*p == ' ' || *p == '\t')
	    p++;
	  result = p == tend;
	}
    }
  else
    {
      /* Level 3: three case styles.  */
      p = text;
      while (*p == ' ' || *p == '\t' || *p == '.' || *p == '!')
	p++;
      const unsigned char *start = p;
      for (int style = 0; style < 3 && !result; style++)
	{
	  p = start;
	  bool ok = false;
	  if (style == 0)
	    {
	      /* Upper case.  */
	      /* The lead-in is optional.  */
	      (void) (match (p, "ELSE, ") || match (p, "ELSE ")
		      || match (p, "INTENTIONALLY ")
		      || match (p, "INTENTIONAL "));
	      if (match (p, "FALL"))
		{
		  if (!match (p, "S ") && !match (p, " "))
		    match (p, "-");
		  ok = match (p, "THROUGH") || match (p, "THRU");
		}
	    }
	  else if (style == 1)
	    {
	      /* Capitalised.  */
	      (void) (match (p, "Else, ") || match (p, "Else ")
		      || match (p, "Intentionally ")
		      || match (p, "Intentional "));
	      if (match (p, "Fall"))
		{
		  if (match (p, "s ") || match (p, " ") || match (p, "-"))
		    {
		      if (*p == 'T' || *p == 't')
			p++;
		      else
			continue;
		    }
		  else if (*p == 't')
		    p++;
		  else
		    continue;
		  ok = match (p, "hrough") || match (p, "hru");
		}
	    }
	  else
	    {
	      /* Lower case.  */
	      if (match (p, "else") || match (p, "Else"))
		{
		  match (p, ",");
		  if (!match (p, " "))
		    continue;
		}
	      else if (match (p, "intentional") || match (p, "Intentional"))
		{
		  match (p, "ly");
		  if (!match (p, " "))
		    continue;
		}
	      if (match (p, "fall"))
		{
		  if (!match (p, "s ") && !match (p, " "))
		    match (p, "-");
		  ok = match (p, "through") || match (p, "thru");
		}
	    }
	  if (!ok)
	    continue;
	  while (*p == ' ' || *p == '\t' || *p == '.' || *p == '!')
	    p++;
	  if (*p == '-')
	    p = tend;
	  result = p == tend;
	}
    }

  free (text);
  return result;
}

/* Stores a copy of the saved comment TOKEN in the comment table.  */
static void
store_comment (cpp_reader *pfile, cpp_token *token)
{
  int len;

  if (pfile->comments.allocated == 0)
    {
      pfile->comments.allocated = 256;
      pfile->comments.entries = (cpp_comment *) xmalloc
	(pfile->comments.allocated * sizeof (cpp_comment));
    }

  if (pfile->comments.count == pfile->comments.allocated)
    {
      pfile->comments.allocated *= 2;
      pfile->comments.entries = (cpp_comment *) xrealloc
	(pfile->comments.entries,
	 pfile->comments.allocated * sizeof (cpp_comment));
    }

  len = token->val.str.len;

  /* The token's text need not be zero-terminated, so it is copied with an
     explicit length.  */
  pfile->comments.entries[pfile->comments.count].comment
    = (char *) xmalloc (sizeof (char) * (len + 1));
  memcpy (pfile->comments.entries[pfile->comments.count].comment,
	  token->val.str.text, len);
  pfile->comments.entries[pfile->comments.count].comment[len] = '\0';

  pfile->comments.entries[pfile->comments.count].sloc = token->src_loc;

  pfile->comments.count++;
}

/* Gives the line comment in BUFFER, of CLEN bytes with two to spare at
   its end, the opener and the closer of a block comment.  */
static void
line_comment_to_block (unsigned char *buffer, unsigned int clen)
{
  buffer[1] = '*';
  buffer[clen - 2] = '*';
  buffer[clen - 1] = '/';
  /* A '/' next to a '*' in the text could end or open a block comment
     early, so it becomes '|'.  */
  for (unsigned int i = 2; i < (clen - 2); i++)
    if (buffer[i] == '/' && (buffer[i - 1] == '*' || buffer[i + 1] == '*'))
      buffer[i] = '|';
}

/* Turns the comment just skipped into a CPP_COMMENT token.  FROM is the
   character after the first '/', TYPE that character.  */
static void
save_comment (cpp_reader *pfile, cpp_token *token, const unsigned char *from,
	      cppchar_t type)
{
  unsigned char *buffer;
  unsigned int len, clen;

  len = pfile->buffer->cur - from + 1; /* Counting the opening '/'.  */

  /* A // comment usually stops after its line end; that character is not
     part of the text.  */
  if (is_vspace (pfile->buffer->cur[-1]))
    len--;

  /* Inside a directive or macro arguments a line comment is stored in
     block comment form, which needs two more bytes.  */
  if ((pfile->state.in_directive || pfile->state.parsing_args)
      && type == '/')
    clen = len + 2;
  else
    clen = len;

  buffer = _cpp_unaligned_alloc (pfile, clen);

  token->type = CPP_COMMENT;
  token->val.str.len = clen;
  token->val.str.text = buffer;

  buffer[0] = '/';
  memcpy (buffer + 1, from, len - 1);

  if ((pfile->state.in_directive || pfile->state.parsing_args)
      && type == '/')
    line_comment_to_block (buffer, clen);

  store_comment (pfile, token);
}

cpp_comment_table *
cpp_get_comments (cpp_reader *pfile)
{
  return &pfile->comments;
}

/* ---- The tokenizer ---- */

/* The location of the current line's column COL (1-based).  */
static inline location_t
column_location (cpp_reader *pfile, unsigned int col)
{
  line_maps *set = pfile->line_table;
  return set ? linemap_position_for_column_inline (set, col) : 0;
}



static inline location_t
current_line_location (cpp_reader *pfile)
{
  return pfile->line_table ? pfile->line_table->highest_line : 0;
}

/* Skips the run of horizontal white space that starts with C.  */
static void
skip_whitespace (cpp_reader *pfile, cppchar_t c)
{
  cpp_buffer *buffer = pfile->buffer;
  bool saw_NUL = false;

  do
    {
      /* Blank and tab never draw a diagnostic.  */
      if (c == ' ' || c == '\t')
	;
      /* What remains is a form feed, vertical tab or null.  */
      else if (c == '\0')
	saw_NUL = true;
      else if (pfile->state.in_directive && CPP_PEDANTIC (pfile))
	cpp_error_with_line (pfile, CPP_DL_PEDWARN,
			     current_line_location (pfile),
			     CPP_BUF_COL (buffer),
			     "%s in preprocessing directive",
			     c == '\f' ? "form feed" : "vertical tab");

      c = *buffer->cur++;
    }
  /* Continue over blanks, tabs, form feeds, vertical tabs and nulls.  */
  while (is_nvspace (c));

  if (saw_NUL)
    cpp_error (pfile, CPP_DL_WARNING, "null character(s) ignored");

  buffer->cur--;
}

/* Whether a '$' or a universal character name at cur continues (or,
   with FIRST, starts) an identifier; consumes it when so.  */
static bool
forms_identifier_p (cpp_reader *pfile, int first,
		    struct normalize_state *state)
{
  cpp_buffer *buffer = pfile->buffer;

  if (*buffer->cur == '$')
    {
      if (!CPP_OPTION (pfile, dollars_in_ident))
	return false;

      buffer->cur++;
      if (CPP_OPTION (pfile, warn_dollars) && !pfile->state.skipping)
	{
	  CPP_OPTION (pfile, warn_dollars) = 0;
	  cpp_error (pfile, CPP_DL_PEDWARN, "'$' in identifier or number");
	}

      return true;
    }

  /* A backslash followed by 'u' or 'U' may be a universal character name.  */
  if (CPP_OPTION (pfile, extended_identifiers)
      && *buffer->cur == '\\'
      && (buffer->cur[1] == 'u' || buffer->cur[1] == 'U'))
    {
      cppchar_t s;
      buffer->cur += 2;
      if (_cpp_valid_ucn (pfile, &buffer->cur, buffer->rlimit, 1 + !first,
			  state, &s, NULL, NULL))
	return true;
      buffer->cur -= 2;
    }

  return false;
}

/* The __VA_OPT__ checks.  */
static void
maybe_va_opt_error (cpp_reader *pfile)
{
  if (CPP_PEDANTIC (pfile) && !CPP_OPTION (pfile, va_opt))
    {
      /* The language in use lacks __VA_OPT__; system headers may still use
	 it silently.  */
      if (!cpp_in_system_header (pfile))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "__VA_OPT__ is not available until C++2a");
    }
  else if (!pfile->state.va_args_ok)
    {
      /* Outside the body of a variadic macro the name is not allowed.  */
      cpp_error (pfile, CPP_DL_PEDWARN,
		 "__VA_OPT__ can only appear in the expansion"
		 " of a C++2a variadic macro");
    }
}

/* The checks of an identifier whose node carries HNF_DIAGNOSE.  */
static void
diagnose_identifier (cpp_reader *pfile, cpp_hashnode *result)
{
  /* poisoned_ok is set while #pragma poison reads its names, so naming an
     identifier again there is not an error.  */
  if ((result->flags & HNF_POISONED) && !pfile->state.poisoned_ok)
    cpp_error (pfile, CPP_DL_ERROR, "attempt to use poisoned \"%s\"",
	       NODE_NAME (result));

  /* __VA_ARGS__ belongs only in the body of a variadic macro.  */
  if (result == pfile->spec_nodes.n__VA_ARGS__
      && !pfile->state.va_args_ok)
    {
      if (CPP_OPTION (pfile, cplusplus))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "__VA_ARGS__ can only appear in the expansion"
		   " of a C++11 variadic macro");
      else
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "__VA_ARGS__ can only appear in the expansion"
		   " of a C99 variadic macro");
    }

  if (result == pfile->spec_nodes.n__VA_OPT__)
    maybe_va_opt_error (pfile);

  /* In C, a name that is an operator keyword in C++ is reported when that
     warning is on.  */
  if (result->flags & HNF_WARN_CXX_OP)
    cpp_warning (pfile, CPP_W_CXX_OPERATOR_NAMES,
		 "identifier \"%s\" is a special operator name in C++",
		 NODE_NAME (result));
}

/* Warns when the identifier or number just lexed is less normalised
   than the option asks.  */
static void
warn_about_normalization_1 (cpp_reader *pfile, const cpp_token *token,
			    const struct normalize_state *s)
{
    {
      /* The diagnostic shows the name with universal character names, not
	 as raw UTF-8.  */
      unsigned char *buf
	= (unsigned char *) xmalloc (cpp_token_len (token));
      size_t sz;

      sz = cpp_spell_token (pfile, token, buf, false) - buf;
      if (NORMALIZE_STATE_RESULT (s) == normalized_C)
	cpp_warning_with_line (pfile, CPP_W_NORMALIZE, token->src_loc, 0,
			       "`%.*s' is not in NFKC", (int) sz, buf);
      else
	cpp_warning_with_line (pfile, CPP_W_NORMALIZE, token->src_loc, 0,
			       "`%.*s' is not in NFC", (int) sz, buf);
      free (buf);
    }
}

/* The check is inline: nearly every name is plain ASCII and fully
   normalised.  */
static inline void
warn_about_normalization (cpp_reader *pfile, const cpp_token *token,
			  const struct normalize_state *s)
{
  if (CPP_OPTION (pfile, warn_normalize) < NORMALIZE_STATE_RESULT (s)
      && !pfile->state.skipping)
    warn_about_normalization_1 (pfile, token, s);
}

/* Lexes an identifier that starts at BASE (cur is just after its first
   character unless STARTS_UCN).  */
static inline __attribute__ ((always_inline)) cpp_hashnode *
lex_identifier (cpp_reader *pfile, const unsigned char *base, bool starts_ucn,
		struct normalize_state *nst, cpp_hashnode **spelling)
{
  cpp_hashnode *result;
  const unsigned char *cur;
  unsigned int len;
  unsigned int hash = HT_HASHSTEP (0, *base);

  cur = pfile->buffer->cur;
  if (!starts_ucn)
    {
      while (ISIDNUM (*cur))
	{
	  hash = HT_HASHSTEP (hash, *cur);
	  cur++;
	}
      NORMALIZE_STATE_UPDATE_IDNUM (nst, *(cur - 1));
    }
  pfile->buffer->cur = cur;
  /* Only a '$' or a backslash can carry a name on past its plain
     characters; test for them before the call.  */
  if (starts_ucn
      || ((*cur == '$' || *cur == '\\')
	  && forms_identifier_p (pfile, false, nst)))
    {
      /* The name goes on with '$' or a universal character name: extend it
	 piece by piece.  */
      do
	{
	  while (ISIDNUM (*pfile->buffer->cur))
	    {
	      NORMALIZE_STATE_UPDATE_IDNUM (nst, *pfile->buffer->cur);
	      pfile->buffer->cur++;
	    }
	}
      while (forms_identifier_p (pfile, false, nst));
      result = _cpp_interpret_identifier (pfile, base,
					  pfile->buffer->cur - base);
      *spelling = cpp_lookup (pfile, base, pfile->buffer->cur - base);
    }
  else
    {
      len = cur - base;
      hash = HT_HASHFINISH (hash, len);

      result = CPP_HASHNODE (ht_lookup_alloc_inline (pfile->hash_table,
						     base, len, hash));
      *spelling = result;
    }

  /* Only names marked HNF_DIAGNOSE need checks here.  */
  if ((result->flags & HNF_DIAGNOSE) && !pfile->state.skipping)
    diagnose_identifier (pfile, result);

  return result;
}

cpp_hashnode *
_cpp_lex_identifier (cpp_reader *pfile, const char *name)
{
  const unsigned char *base = (const unsigned char *) name;
  const unsigned char *cur = base;
  unsigned int hash = 0;

  while (ISIDNUM (*cur))
    {
      hash = HT_HASHSTEP (hash, *cur);
      cur++;
    }
  unsigned int len = cur - base;
  hash = HT_HASHFINISH (hash, len);
  cpp_hashnode *result
    = CPP_HASHNODE (ht_lookup_with_hash (pfile->hash_table, base, len, hash,
					 HT_ALLOC));
  if ((result->flags & HNF_DIAGNOSE) && !pfile->state.skipping)
    diagnose_identifier (pfile, result);
  return result;
}

/* Copies LEN bytes at BASE into pool memory, zero-terminated, as the
   spelling of TOKEN of kind TYPE.  */
static void
create_literal (cpp_reader *pfile, cpp_token *token, const unsigned char *base,
		unsigned int len, enum cpp_ttype type)
{
  unsigned char *dest = _cpp_unaligned_alloc (pfile, len + 1);

  memcpy (dest, base, len);
  dest[len] = '\0';
  token->type = type;
  token->val.str.len = len;
  token->val.str.text = dest;
}

/* Lexes a number that starts at BASE (cur is just after its first
   character).  */
static void
lex_number (cpp_reader *pfile, cpp_string *number,
	    struct normalize_state *nst)
{
  const unsigned char *cur;
  const unsigned char *base;
  unsigned char *dest;

  base = pfile->buffer->cur - 1;
  do
    {
      const unsigned char *adj_digit_sep = NULL;
      cur = pfile->buffer->cur;

      /* ISIDNUM excludes '$'; forms_identifier_p handles it below.  */
      for (;;)
	{
	  /* The digits, letters and dots that make up most of a number,
	     in a tight loop.  */
	  const unsigned char *run = cur;
	  while (ISIDNUM (*cur) || *cur == '.')
	    cur++;
	  if (cur != run)
	    {
	      adj_digit_sep = NULL;
	      NORMALIZE_STATE_UPDATE_IDNUM (nst, cur[-1]);
	    }

	  unsigned char c = *cur;
	  bool take;
	  if (c == '\'' && CPP_OPTION (pfile, digit_separators))
	    take = true;
	  else if (c == '+' || c == '-')
	    take = (cur[-1] == 'e' || cur[-1] == 'E'
		    || ((cur[-1] == 'p' || cur[-1] == 'P')
			&& CPP_OPTION (pfile, extended_numbers)));
	  else
	    take = false;
	  if (!take)
	    break;

	  /* A digit separator must stand between digits: a run of
	     separators at the end of a stretch is given back.  */
	  if (*cur == '\'')
	    {
	      if (!adj_digit_sep)
		adj_digit_sep = cur;
	    }
	  else
	    adj_digit_sep = NULL;
	  NORMALIZE_STATE_UPDATE_IDNUM (nst, *cur);
	  cur++;
	}
      /* A trailing digit separator is left out of the number.  */
      if (adj_digit_sep)
	cur = adj_digit_sep;

      pfile->buffer->cur = cur;
    }
  while (forms_identifier_p (pfile, false, nst));

  number->len = cur - base;
  dest = _cpp_unaligned_alloc (pfile, number->len + 1);
  memcpy (dest, base, number->len);
  dest[number->len] = '\0';
  number->text = dest;
}

/* Whether the identifier at P names a macro.  */
static bool
is_macro (cpp_reader *pfile, const unsigned char *base)
{
  const unsigned char *cur = base;
  if (!ISIDST (*cur))
    return false;
  unsigned int hash = HT_HASHSTEP (0, *cur);
  ++cur;
  while (ISIDNUM (*cur))
    {
      hash = HT_HASHSTEP (hash, *cur);
      ++cur;
    }
  hash = HT_HASHFINISH (hash, cur - base);

  cpp_hashnode *result = CPP_HASHNODE (ht_lookup_with_hash
				       (pfile->hash_table, base, cur - base,
					hash, HT_NO_INSERT));

  return result && cpp_macro_p (result);
}

/* Takes a user-defined literal suffix after a literal ending at cur;
   the kind becomes its _USERDEF form through ADD_TYPE.  */
static void
lex_literal_suffix (cpp_reader *pfile, enum cpp_ttype *type, bool raw)
{
  const unsigned char *cur = pfile->buffer->cur;

  if (CPP_OPTION (pfile, user_literals))
    {
      /* A name right after a literal that is a macro, such as a format
	 macro like PRId64, is more likely meant as a macro than as a
	 user-defined suffix.  Names of the form '_' plus a non-'_' are
	 always taken as suffixes.  */
      if (is_macro (pfile, cur) && !(cur[0] == '_' && cur[1] != '_'))
	{
	  /* Warn, and leave the name to be lexed as a token of its own.  */
	  if (CPP_OPTION (pfile, warn_literal_suffix)
	      && !pfile->state.skipping)
	    cpp_warning_with_line (pfile, CPP_W_LITERAL_SUFFIX,
				   pfile->cur_token[-1].src_loc, 0,
				   "invalid suffix on literal; C++11 requires "
				   "a space between literal and string macro");
	}
      /* Take the identifier as a user-defined literal suffix.  */
      else if (ISIDST (*cur))
	{
	  if (raw)
	    *type = cpp_userdef_string_add_type (*type);
	  else if (*type == CPP_CHAR || *type == CPP_WCHAR
		   || *type == CPP_CHAR16 || *type == CPP_CHAR32
		   || *type == CPP_UTF8CHAR)
	    *type = cpp_userdef_char_add_type (*type);
	  else
	    *type = cpp_userdef_string_add_type (*type);
	  ++cur;

	  while (ISIDNUM (*cur))
	    ++cur;
	}
    }
  else if (!raw && CPP_OPTION (pfile, cpp_warn_cxx11_compat)
	   && is_macro (pfile, cur) && !pfile->state.skipping)
    cpp_warning_with_line (pfile, CPP_W_CXX11_COMPAT,
			   pfile->cur_token[-1].src_loc, 0,
			   "C++11 requires a space between string literal "
			   "and macro");

  pfile->buffer->cur = cur;
}

/* Appends LEN bytes at SRC to the growing string held in a chain of
   pool buffers FIRST .. LAST.  */
static void
bufring_append (cpp_reader *pfile, const unsigned char *src, size_t len,
		_cpp_buff **first_buff_p, _cpp_buff **last_buff_p)
{
  _cpp_buff *first_buff = *first_buff_p;
  _cpp_buff *last_buff = *last_buff_p;

  if (first_buff == NULL)
    {
      first_buff = last_buff = _cpp_get_buff (pfile, len);
    }
  else if (len > BUFF_ROOM (last_buff))
    {
      size_t room = BUFF_ROOM (last_buff);
      memcpy (BUFF_FRONT (last_buff), src, room);
      BUFF_FRONT (last_buff) += room;
      src += room;
      len -= room;
      last_buff = _cpp_append_extend_buff (pfile, last_buff, len);
    }

  memcpy (BUFF_FRONT (last_buff), src, len);
  BUFF_FRONT (last_buff) += len;

  *first_buff_p = first_buff;
  *last_buff_p = last_buff;
}

/* Whether C may stand in a raw string's delimiter.  */
static bool
raw_delim_char_p (unsigned char c)
{
  return c >= 0x21 && c <= 0x7e && c != '$' && c != '(' && c != ')'
	 && c != '@' && c != '\\' && c != '`';
}

/* Lexes a raw string; BASE is the start of its prefix and CUR the
   opening quote.  The spelling is the literal as written, with
   trigraphs and backslash-newlines undone.  */
static void
lex_raw_string (cpp_reader *pfile, cpp_token *token, const unsigned char *base,
		const unsigned char *cur)
{
  unsigned char raw_prefix[17];
  unsigned int raw_prefix_len = 0;
  enum cpp_ttype type;
  size_t total_len = 0;
  _cpp_buff *first_buff = NULL, *last_buff = NULL;
  _cpp_line_note *note = &pfile->buffer->notes[pfile->buffer->cur_note];
  enum
  {
    PHASE_PREFIX = -2,
    PHASE_NONE = -1,
    PHASE_SUFFIX = 0
  } phase = PHASE_PREFIX;
  const unsigned char *const orig_base = base;
  const unsigned char *const quote = cur;
  bool delim_error = false;
  /* In the suffix phase, how many characters of the delimiter (and the
     closing quote) have matched after a ')'.  */
  unsigned int suffix_matched = 0;

  type = (*base == 'L' ? CPP_WSTRING :
	  *base == 'U' ? CPP_STRING32 :
	  *base == 'u' ? (base[1] == '8' ? CPP_UTF8STRING : CPP_STRING16)
	  : CPP_STRING);

#define BUF_APPEND(STR, LEN)					\
  do {								\
    bufring_append (pfile, (const unsigned char *) (STR), (LEN),\
		    &first_buff, &last_buff);			\
    total_len += (LEN);						\
  } while (0)

  /* One character of the literal as written, at column COL: the
     delimiter is collected up to the '(', then the body is scanned for
     ')', the delimiter and the closing quote.  */
  enum raw_step { RAW_MORE, RAW_CLOSED, RAW_BAD_DELIM };
  auto step = [&] (cppchar_t c, int col) -> raw_step
  {
    if (phase == PHASE_PREFIX)
      {
	if (c == '(')
	  {
	    /* Done with the prefix.  */
	    phase = PHASE_NONE;
	    return RAW_MORE;
	  }
	if (raw_delim_char_p (c) && raw_prefix_len < 16)
	  {
	    raw_prefix[raw_prefix_len++] = c;
	    return RAW_MORE;
	  }
	/* A character that may not appear in a delimiter, or a delimiter
	   that is too long.  */
	if (raw_prefix_len == 16 && raw_delim_char_p (c))
	  cpp_error_with_line (pfile, CPP_DL_ERROR, token->src_loc, col,
			       "raw string delimiter longer "
			       "than 16 characters");
	else if (c == '\n')
	  cpp_error_with_line (pfile, CPP_DL_ERROR, token->src_loc, col,
			       "invalid new-line in raw "
			       "string delimiter");
	else
	  cpp_error_with_line (pfile, CPP_DL_ERROR, token->src_loc, col,
			       "invalid character '%c' in "
			       "raw string delimiter", (int) c);
	return RAW_BAD_DELIM;
      }

    if (phase != PHASE_NONE)
      {
	/* Matching the delimiter after a ')'.  */
	if (suffix_matched < raw_prefix_len)
	  {
	    if (c == raw_prefix[suffix_matched])
	      {
		suffix_matched++;
		return RAW_MORE;
	      }
	  }
	else if (c == '"')
	  return RAW_CLOSED;
	phase = PHASE_NONE;
	/* C may itself be a ')'.  */
      }

    if (c == ')')
      {
	phase = PHASE_SUFFIX;
	suffix_matched = 0;
      }
    return RAW_MORE;
  };

  /* Feeds one of the characters that line cleaning took out at CUR, as
     written, to the scan; a bad delimiter ends the scan there.  The Kth
     of them at one position counts as standing K columns after it.  */
  int n_written = 0;
#define FEED_WRITTEN(CH)						\
  do {									\
    n_written++;							\
    if (step ((CH), CPP_BUF_COLUMN (pfile->buffer, cur) + n_written + 1) \
	== RAW_BAD_DELIM)						\
      {									\
	delim_error = true;						\
	goto done;							\
      }									\
  } while (0)

  cur++;			/* The opening quote.  */
  for (;;)
    {
      cppchar_t c;

      /* A raw string keeps its text as written, so every splice and
	 trigraph replacement that line cleaning made at this position is
	 undone, in the spelling and for the delimiter and its match at
	 the end alike.  */
      while (note->pos < cur)
	++note;
      n_written = 0;
      for (; note->pos == cur; ++note)
	{
	  switch (note->type)
	    {
	    case '\\':
	    case ' ':
	      /* Put the backslash and the line end back.  */
	      BUF_APPEND (base, cur - base);
	      base = cur;
	      BUF_APPEND ("\\", 1);
	      FEED_WRITTEN ('\\');
	    after_backslash:
	      if (note->type == ' ')
		{
		  /* A backslash followed by blanks before the newline still
		     splices the lines; the spelling keeps a single blank in
		     place of whatever horizontal space stood there.  */
		  BUF_APPEND (" ", 1);
		  FEED_WRITTEN (' ');
		}

	      BUF_APPEND ("\n", 1);
	      FEED_WRITTEN ('\n');
	      break;

	    case 0:
	      /* A note that has already been dealt with.  */
	      break;

	    default:
	      if (_cpp_trigraph_map[note->type])
		{
		  /* Clear the note so that _cpp_process_line_notes does
		     not report it later: inside a raw string the trigraph
		     stays as written.  */
		  unsigned char tri = note->type;
		  note->type = 0;

		  if (!CPP_OPTION (pfile, trigraphs))
		    /* With trigraphs off the text was never replaced, so
		       nothing needs restoring.  */
		    break;

		  BUF_APPEND (base, cur - base);
		  base = cur;
		  BUF_APPEND ("??", 2);
		  FEED_WRITTEN ('?');
		  FEED_WRITTEN ('?');

		  /* A "??/" before a line end carries two notes at the
		     same place: the trigraph and the splice.  */
		  if (tri == '/' && note[1].pos == cur)
		    {
		      if (note[1].type != '\\' && note[1].type != ' ')
			fancy_abort (__FILE__, __LINE__, __func__);
		      BUF_APPEND ("/", 1);
		      FEED_WRITTEN ('/');
		      ++note;
		      goto after_backslash;
		    }
		  else
		    {
		      /* Put back the third character of the trigraph in
			 place of the character it became.  */
		      BUF_APPEND (&tri, 1);
		      FEED_WRITTEN (tri);
		      base = ++cur;
		      goto next_char;
		    }
		}
	      else
		fancy_abort (__FILE__, __LINE__, __func__);
	      break;
	    }
	}
      c = *cur++;

      {
	raw_step r = step (c, CPP_BUF_COLUMN (pfile->buffer, cur) + 1);
	if (r == RAW_CLOSED)
	  break;
	if (r == RAW_BAD_DELIM)
	  {
	    delim_error = true;
	    break;
	  }
      }

      if (c == '\n')
	{
	  if (pfile->state.in_directive
	      || (pfile->state.parsing_args
		  && pfile->buffer->next_line >= pfile->buffer->rlimit))
	    {
	      cur--;
	      type = CPP_OTHER;
	      cpp_error_with_line (pfile, CPP_DL_ERROR, token->src_loc, 0,
				   "unterminated raw string");
	      break;
	    }

	  BUF_APPEND (base, cur - base);

	  pfile->buffer->cur = cur - 1;
	  _cpp_process_line_notes (pfile, true);

	  if (pfile->buffer->cur < pfile->buffer->rlimit)
	    _cpp_linemap_line_start (pfile, _cpp_current_line (pfile) + 1, 0);
	  pfile->buffer->need_line = true;

	  if (!_cpp_get_fresh_line (pfile))
	    {
	      location_t src_loc = token->src_loc;
	      token->type = CPP_EOF;
	      /* The end of input is reported on the line where the
		 input ran out.  */
	      token->src_loc = current_line_location (pfile);
	      token->flags = TKF_LINE_START;
	      if (first_buff != NULL)
		_cpp_release_buff (pfile, first_buff);
	      cpp_error_with_line (pfile, CPP_DL_ERROR, src_loc, 0,
				   "unterminated raw string");
	      return;
	    }

	  cur = base = pfile->buffer->cur;
	  note = &pfile->buffer->notes[pfile->buffer->cur_note];
	}
    next_char:;
    }
 done:
#undef FEED_WRITTEN

  if (delim_error)
    {
      /* The token is the prefix letters alone; lexing resumes at the
	 opening quote, which starts an ordinary string.  */
      if (first_buff != NULL)
	_cpp_release_buff (pfile, first_buff);
      create_literal (pfile, token, orig_base, quote - orig_base, CPP_OTHER);
      pfile->buffer->cur = quote;
      return;
    }

  if (type != CPP_OTHER)
    {
      pfile->buffer->cur = cur;
      lex_literal_suffix (pfile, &type, true);
      cur = pfile->buffer->cur;
    }

  if (first_buff == NULL)
    create_literal (pfile, token, base, cur - base, type);
  else
    {
      unsigned char *dest = _cpp_unaligned_alloc (pfile, total_len + (cur - base)
						   + 1);

      token->type = type;
      token->val.str.len = total_len + (cur - base);
      token->val.str.text = dest;
      last_buff = first_buff;
      while (last_buff != NULL)
	{
	  memcpy (dest, last_buff->base, BUFF_FRONT (last_buff) - last_buff->base);
	  dest += BUFF_FRONT (last_buff) - last_buff->base;
	  last_buff = last_buff->next;
	}
      _cpp_release_buff (pfile, first_buff);
      memcpy (dest, base, cur - base);
      dest[cur - base] = '\0';
    }
  pfile->buffer->cur = cur;
#undef BUF_APPEND
}

/* Lexes a string, character constant or header name starting at BASE
   (the prefix or the opening quote; cur is just after the character at
   BASE).  */
static void
lex_string (cpp_reader *pfile, cpp_token *token, const unsigned char *base)
{
  bool saw_NUL = false;
  const unsigned char *cur;
  cppchar_t terminator;
  enum cpp_ttype type;

  cur = base;
  terminator = *cur++;
  if (terminator == 'L' || terminator == 'U')
    terminator = *cur++;
  else if (terminator == 'u')
    {
      terminator = *cur++;
      if (terminator == '8')
	terminator = *cur++;
    }
  if (terminator == 'R')
    {
      lex_raw_string (pfile, token, base, cur);
      return;
    }

  if (terminator == '"')
    type = (*base == 'L' ? CPP_WSTRING :
	    *base == 'U' ? CPP_STRING32 :
	    *base == 'u' ? (base[1] == '8' ? CPP_UTF8STRING : CPP_STRING16)
			 : CPP_STRING);
  else if (terminator == '\'')
    type = (*base == 'L' ? CPP_WCHAR :
	    *base == 'U' ? CPP_CHAR32 :
	    *base == 'u' ? (base[1] == '8' ? CPP_UTF8CHAR : CPP_CHAR16)
			 : CPP_CHAR);
  else
    terminator = '>', type = CPP_HEADER_NAME;

  for (;;)
    {
      cppchar_t c = *cur++;

      /* A backslash escapes the next character, except in a header name.  */
      if (c == '\\' && !pfile->state.angled_headers && *cur != '\n')
	cur++;
      else if (c == terminator)
	break;
      else if (c == '\n')
	{
	  cur--;
	  /* An unclosed '<' need not be an error: the text may be ordinary
	     tokens, so only the '<' is taken as a token.  */
	  if (terminator == '>')
	    {
	      token->type = CPP_LESS;
	      return;
	    }
	  type = CPP_OTHER;
	  break;
	}
      else if (c == '\0')
	saw_NUL = true;
    }

  if (saw_NUL && !pfile->state.skipping)
    cpp_error (pfile, CPP_DL_WARNING,
	       "null character(s) preserved in literal");

  if (type == CPP_OTHER && CPP_OPTION (pfile, lang) != CLK_ASM)
    cpp_error (pfile, CPP_DL_PEDWARN, "missing terminating %c character",
	       (int) terminator);

  if (type != CPP_OTHER)
    {
      pfile->buffer->cur = cur;
      lex_literal_suffix (pfile, &type, false);
      cur = pfile->buffer->cur;
    }

  pfile->buffer->cur = cur;
  create_literal (pfile, token, base, cur - base, type);
}

/* Whether the prefix character at cur - 1 starts a literal.  */
static bool
literal_prefix_p (cpp_reader *pfile, cppchar_t c)
{
  const unsigned char *cur = pfile->buffer->cur;

  if (!(c == 'L' || CPP_OPTION (pfile, rliterals)
	|| (c != 'R' && CPP_OPTION (pfile, uliterals))))
    return false;

  if (*cur == '\'' && c != 'R')
    return true;
  if (*cur == '"')
    return true;
  if (c != 'R' && *cur == 'R' && cur[1] == '"'
      && CPP_OPTION (pfile, rliterals))
    return true;
  if (c == 'u' && *cur == '8')
    {
      if (cur[1] == '"')
	return true;
      if (cur[1] == '\'' && CPP_OPTION (pfile, utf8_char_literals))
	return true;
      if (cur[1] == 'R' && cur[2] == '"' && CPP_OPTION (pfile, rliterals))
	return true;
    }
  return false;
}

/* Lexes a header name at '<' (cur just after it) while angled_headers is
   on; false when it is not one.  */

cpp_token *
_cpp_lex_direct (cpp_reader *pfile)
{
  cppchar_t c;
  cpp_buffer *buffer;
  const unsigned char *comment_start;
  bool fallthrough_comment = false;
  cpp_token *result = pfile->cur_token++;
  location_t directive_end_loc = 0;

 fresh_line:
  result->flags = 0;
  buffer = pfile->buffer;
  if (buffer == NULL)
    {
      /* The input is used up: its end again.  A read that dropped the
	 end of the file (a function-like macro's name looks for its '('
	 there) after a peek had read it ahead, and its buffer was left,
	 comes here.  */
      result->type = CPP_EOF;
      result->src_loc = current_line_location (pfile);
      result->flags = TKF_LINE_START;
      return result;
    }
  if (buffer->need_line)
    {
      if (pfile->state.in_deferred_pragma)
	{
	  result->type = CPP_PRAGMA_EOL;
	  result->src_loc = current_line_location (pfile);
	  pfile->state.in_deferred_pragma = false;
	  if (!pfile->state.pragma_allow_expansion)
	    pfile->state.prevent_expansion--;
	  return result;
	}
      if (!_cpp_get_fresh_line (pfile))
	{
	  result->type = CPP_EOF;
	  /* Inside a directive this only ends the directive's line; the
	     next line is read when the directive is done.  */
	  if (!pfile->state.in_directive)
	    {
	      /* The end of input is reported on the line where the input
		 ran out.  */
	      result->src_loc = current_line_location (pfile);
	      result->flags = TKF_LINE_START;
	    }
	  else
	    /* The end of a directive stays on the directive's line, at the
	       newline that ended it, so that messages about a missing
	       operand or name point there rather than at the start of the
	       following line.  */
	    result->src_loc = (directive_end_loc
			       ? directive_end_loc
			       : current_line_location (pfile));
	  return result;
	}
      if (buffer != pfile->buffer)
	fallthrough_comment = false;
      if (!pfile->keep_tokens)
	{
	  pfile->cur_run = &pfile->base_run;
	  result = pfile->base_run.base;
	  pfile->cur_token = result + 1;
	}
      result->flags = TKF_LINE_START;
      if (pfile->state.parsing_args == 2)
	result->flags |= TKF_WHITE_BEFORE;
    }
  buffer = pfile->buffer;
 update_tokens_line:
  result->src_loc = current_line_location (pfile);

 skip_white:
  /* A single blank before a token, the commonest separator, is stepped
     over without a branch on it: whether one is there varies from token
     to token.  Only a blank followed by a character above the blank is
     taken so; a longer run of white space, or one that ends in a form
     feed, vertical tab, null or any other control character, is left to
     the code below from its first character, where the diagnostics
     about it are placed.  A line note at the blank is still seen below,
     before the next character is read.  The character after the first
     is looked at only when the first is a blank: the line's end lies
     after it then.  */
  {
    unsigned int first = buffer->cur[0] == ' ';
    unsigned int blank = first & (buffer->cur[first] > ' ');
    buffer->cur += blank;
    result->flags |= blank * TKF_WHITE_BEFORE;
  }
  if (buffer->cur >= buffer->notes[buffer->cur_note].pos
      && !pfile->overlaid_buffer)
    {
      _cpp_process_line_notes (pfile, false);
      result->src_loc = current_line_location (pfile);
    }
  c = *buffer->cur++;

  /* A run of blanks and tabs, the commonest case, is stepped over here
     without taking a location: the token that follows takes its own.  */
  if (c == ' ' || c == '\t')
    {
      const unsigned char *p = buffer->cur;
      while (*p == ' ' || *p == '\t')
	p++;
      if (!is_nvspace (*p))
	{
	  result->flags |= TKF_WHITE_BEFORE;
	  buffer->cur = p;
	  goto skip_white;
	}
    }

  if (pfile->forced_token_location)
    result->src_loc = pfile->forced_token_location;
  else
    result->src_loc = column_location (pfile, CPP_BUF_COLUMN (buffer,
							      buffer->cur));

  switch (c)
    {
    case ' ': case '\t': case '\f': case '\v': case '\0':
      result->flags |= TKF_WHITE_BEFORE;
      skip_whitespace (pfile, c);
      goto skip_white;

    case '\n':
      if (pfile->state.in_directive)
	directive_end_loc = result->src_loc;
      if (buffer->cur < buffer->rlimit && pfile->line_table)
	linemap_next_line_inline (pfile->line_table);
      buffer->need_line = true;
      goto fresh_line;

    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
      {
	struct normalize_state nst = INITIAL_NORMALIZE_STATE;
	result->type = CPP_NUMBER;
	lex_number (pfile, &result->val.str, &nst);
	warn_about_normalization (pfile, result, &nst);
	break;
      }

    case 'L':
    case 'u':
    case 'U':
    case 'R':
      /* These letters may be the prefix of a string or character literal.  */
      if (literal_prefix_p (pfile, c))
	{
	  lex_string (pfile, result, buffer->cur - 1);
	  break;
	}
      /* Fall through.  */

    case '_':
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f':
    case 'g': case 'h': case 'i': case 'j': case 'k': case 'l':
    case 'm': case 'n': case 'o': case 'p': case 'q': case 'r':
    case 's': case 't':           case 'v': case 'w': case 'x':
    case 'y': case 'z':
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F':
    case 'G': case 'H': case 'I': case 'J': case 'K':
    case 'M': case 'N': case 'O': case 'P': case 'Q':
    case 'S': case 'T':           case 'V': case 'W': case 'X':
    case 'Y': case 'Z':
      result->type = CPP_NAME;
      {
	struct normalize_state nst = INITIAL_NORMALIZE_STATE;
	result->val.node.node = lex_identifier (pfile, buffer->cur - 1, false,
						&nst,
						&result->val.node.spelling);
	warn_about_normalization (pfile, result, &nst);
      }

      /* An operator name such as "and" becomes its operator token.  */
      if (result->val.node.node->flags & HNF_NAMED_OP)
	{
	  result->flags |= TKF_NAMED_OP;
	  result->type = (enum cpp_ttype) result->val.node.node->directive_index;
	}

      /* Mark a token that follows a fall-through comment.  */
      if (fallthrough_comment)
	result->flags |= TKF_AFTER_FALLTHROUGH;
      break;

    case '\'':
    case '"':
      lex_string (pfile, result, buffer->cur - 1);
      break;

    case '/':
      if (CPP_OPTION (pfile, traditional) && *buffer->cur == '/')
	{
	  result->type = CPP_DIV;
	  break;
	}
      comment_start = buffer->cur;
      c = *buffer->cur;

      if (c == '*')
	{
	  if (_cpp_skip_block_comment (pfile))
	    cpp_error (pfile, CPP_DL_ERROR, "unterminated comment");
	}
      else if (c == '/')
	{
	  /* System headers get no diagnostics about // comments.  */
	  if (cpp_in_system_header (pfile))
	    ;
	  /* Pedantic YOTC89 mode reports the first // comment of a buffer.  */
	  else if (CPP_OPTION (pfile, lang) == CLK_YOTC89
		   && CPP_PEDANTIC (pfile)
		   && !buffer->warned_cplusplus_comments)
	    {
	      if (cpp_error (pfile, CPP_DL_PEDWARN,
			     "C++ style comments are not allowed in ISO C90"))
		cpp_error (pfile, CPP_DL_NOTE,
			   "(this will be reported only once per input file)");
	      buffer->warned_cplusplus_comments = 1;
	    }
	  /* So does the C90/C99 compatibility warning, in C.  */
	  else if (CPP_OPTION (pfile, cpp_warn_c90_c99_compat) > 0
		   && !CPP_OPTION (pfile, cplusplus)
		   && !buffer->warned_cplusplus_comments)
	    {
	      if (cpp_error (pfile, CPP_DL_WARNING,
			     "C++ style comments are incompatible with C90"))
		cpp_error (pfile, CPP_DL_NOTE,
			   "(this will be reported only once per input file)");
	      buffer->warned_cplusplus_comments = 1;
	    }
	  /* In C89 and C94 "//" does not start a comment.  */
	  else if (CPP_OPTION (pfile, lang) == CLK_STDC89
		   || CPP_OPTION (pfile, lang) == CLK_STDC94)
	    {
	      /* "//" is still lexed as a comment when it is followed by
		 '*', lies in a directive, or is being skipped; in those
		 places taking it as two slashes gains nothing.  */
	      if (buffer->cur[1] == '*'
		  || pfile->state.in_directive
		  || pfile->state.skipping)
		{
		  result->type = CPP_DIV;
		  break;
		}
	      else if (!buffer->warned_cplusplus_comments)
		{
		  if (cpp_error (pfile, CPP_DL_ERROR,
				 "C++ style comments are not allowed in "
				 "ISO C90"))
		    cpp_error (pfile, CPP_DL_NOTE,
			       "(this will be reported only once per input "
			       "file)");
		  buffer->warned_cplusplus_comments = 1;
		}
	    }
	  if (skip_line_comment (pfile) && CPP_OPTION (pfile, warn_comments))
	    cpp_warning (pfile, CPP_W_COMMENTS, "multi-line comment");
	}
      else if (c == '=')
	{
	  buffer->cur++;
	  result->type = CPP_DIV_EQ;
	  break;
	}
      else
	{
	  result->type = CPP_DIV;
	  break;
	}

      if (fallthrough_comment_p (pfile, comment_start))
	fallthrough_comment = true;

      if (pfile->cb.comment)
	{
	  size_t len = pfile->buffer->cur - comment_start;
	  pfile->cb.comment (pfile, result->src_loc, comment_start - 1,
			     len + 1);
	}

      if (!pfile->state.save_comments)
	{
	  result->flags |= TKF_WHITE_BEFORE;
	  goto update_tokens_line;
	}

      if (fallthrough_comment)
	result->flags |= TKF_AFTER_FALLTHROUGH;

      /* Save the comment as a token in its own right.  */
      save_comment (pfile, result, comment_start, c);
      break;

    case '<':
      if (pfile->state.angled_headers)
	{
	  lex_string (pfile, result, buffer->cur - 1);
	  if (result->type != CPP_LESS)
	    break;
	}

      result->type = CPP_LESS;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_LESS_EQ;
      else if (*buffer->cur == '<')
	{
	  buffer->cur++;
	  if (*buffer->cur == '=')
	    buffer->cur++, result->type = CPP_LSHIFT_EQ;
	  else
	    result->type = CPP_LSHIFT;
	}
      else if (CPP_OPTION (pfile, digraphs))
	{
	  if (*buffer->cur == ':')
	    {
	      /* From C++11, "<::" not followed by ':' or '>' is lexed as
		 '<' then "::", not as the digraph "<:" then ':'.  */
	      if (CPP_OPTION (pfile, cplusplus)
		  && CPP_OPTION (pfile, lang) != CLK_CXX98
		  && CPP_OPTION (pfile, lang) != CLK_YOTCXX
		  && buffer->cur[1] == ':'
		  && buffer->cur[2] != ':' && buffer->cur[2] != '>')
		break;

	      buffer->cur++;
	      result->flags |= TKF_DIGRAPH;
	      result->type = CPP_OPEN_SQUARE;
	    }
	  else if (*buffer->cur == '%')
	    {
	      buffer->cur++;
	      result->flags |= TKF_DIGRAPH;
	      result->type = CPP_OPEN_BRACE;
	    }
	}
      break;

    case '>':
      result->type = CPP_GREATER;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_GREATER_EQ;
      else if (*buffer->cur == '>')
	{
	  buffer->cur++;
	  if (*buffer->cur == '=')
	    buffer->cur++, result->type = CPP_RSHIFT_EQ;
	  else
	    result->type = CPP_RSHIFT;
	}
      break;

    case '%':
      result->type = CPP_MOD;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_MOD_EQ;
      else if (CPP_OPTION (pfile, digraphs))
	{
	  if (*buffer->cur == ':')
	    {
	      buffer->cur++;
	      result->flags |= TKF_DIGRAPH;
	      result->type = CPP_HASH;
	      if (*buffer->cur == '%' && buffer->cur[1] == ':')
		{
		  buffer->cur += 2;
		  result->type = CPP_PASTE;
		  result->val.token_no = 0;
		}
	    }
	  else if (*buffer->cur == '>')
	    {
	      buffer->cur++;
	      result->flags |= TKF_DIGRAPH;
	      result->type = CPP_CLOSE_BRACE;
	    }
	}
      break;

    case '.':
      result->type = CPP_DOT;
      if (ISDIGIT (*buffer->cur))
	{
	  struct normalize_state nst = INITIAL_NORMALIZE_STATE;
	  result->type = CPP_NUMBER;
	  lex_number (pfile, &result->val.str, &nst);
	  warn_about_normalization (pfile, result, &nst);
	}
      else if (*buffer->cur == '.' && buffer->cur[1] == '.')
	buffer->cur += 2, result->type = CPP_ELLIPSIS;
      else if (*buffer->cur == '*' && CPP_OPTION (pfile, cplusplus))
	buffer->cur++, result->type = CPP_DOT_STAR;
      break;

    case '+':
      result->type = CPP_PLUS;
      if (*buffer->cur == '+')
	buffer->cur++, result->type = CPP_PLUS_PLUS;
      else if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_PLUS_EQ;
      break;

    case '-':
      result->type = CPP_MINUS;
      if (*buffer->cur == '>')
	{
	  buffer->cur++;
	  result->type = CPP_DEREF;
	  if (*buffer->cur == '*' && CPP_OPTION (pfile, cplusplus))
	    buffer->cur++, result->type = CPP_DEREF_STAR;
	}
      else if (*buffer->cur == '-')
	buffer->cur++, result->type = CPP_MINUS_MINUS;
      else if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_MINUS_EQ;
      break;

    case '&':
      result->type = CPP_AND;
      if (*buffer->cur == '&')
	buffer->cur++, result->type = CPP_AND_AND;
      else if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_AND_EQ;
      break;

    case '|':
      result->type = CPP_OR;
      if (*buffer->cur == '|')
	buffer->cur++, result->type = CPP_OR_OR;
      else if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_OR_EQ;
      break;

    case ':':
      result->type = CPP_COLON;
      if (*buffer->cur == ':' && CPP_OPTION (pfile, cplusplus))
	buffer->cur++, result->type = CPP_SCOPE;
      else if (*buffer->cur == '>' && CPP_OPTION (pfile, digraphs))
	{
	  buffer->cur++;
	  result->flags |= TKF_DIGRAPH;
	  result->type = CPP_CLOSE_SQUARE;
	}
      break;

    case '*':
      result->type = CPP_MULT;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_MULT_EQ;
      break;
    case '=':
      result->type = CPP_EQ;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_EQ_EQ;
      break;
    case '!':
      result->type = CPP_NOT;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_NOT_EQ;
      break;
    case '^':
      result->type = CPP_XOR;
      if (*buffer->cur == '=')
	buffer->cur++, result->type = CPP_XOR_EQ;
      break;
    case '#':
      result->type = CPP_HASH;
      if (*buffer->cur == '#')
	{
	  buffer->cur++;
	  result->type = CPP_PASTE;
	  result->val.token_no = 0;
	}
      break;

    case '?': result->type = CPP_QUERY; break;
    case '~': result->type = CPP_COMPL; break;
    case ',': result->type = CPP_COMMA; break;
    case '(': result->type = CPP_OPEN_PAREN; break;
    case ')': result->type = CPP_CLOSE_PAREN; break;
    case '[': result->type = CPP_OPEN_SQUARE; break;
    case ']': result->type = CPP_CLOSE_SQUARE; break;
    case '{': result->type = CPP_OPEN_BRACE; break;
    case '}': result->type = CPP_CLOSE_BRACE; break;
    case ';': result->type = CPP_SEMICOLON; break;

    case '@': result->type = CPP_ATSIGN; break;

    default:
      {
	const unsigned char *base = --buffer->cur;

	/* A name may begin with '$', a universal character name or UTF-8.  */
	struct normalize_state nst = INITIAL_NORMALIZE_STATE;
	if (forms_identifier_p (pfile, true, &nst))
	  {
	    result->type = CPP_NAME;
	    result->val.node.node = lex_identifier (pfile, base, true, &nst,
						    &result->val.node.spelling);
	    warn_about_normalization (pfile, result, &nst);
	    if (result->val.node.node->flags & HNF_NAMED_OP)
	      {
		result->flags |= TKF_NAMED_OP;
		result->type
		  = (enum cpp_ttype) result->val.node.node->directive_index;
	      }
	    if (fallthrough_comment)
	      result->flags |= TKF_AFTER_FALLTHROUGH;
	    break;
	  }

	/* Any other character is a CPP_OTHER token; a well-formed UTF-8
	   sequence makes one token.  */
	buffer->cur++;
	create_literal (pfile, result, base, buffer->cur - base, CPP_OTHER);
	break;
      }
    }

  /* Give the token a location range that covers its whole spelling.  */
  if (result->src_loc >= RESERVED_LOCATION_COUNT
      && result->type != CPP_EOF)
    {
      /* Process pending line notes first so that the end of a token
	 continued over a splice lies on the right physical line and
	 column.  */
      if (buffer->cur >= buffer->notes[buffer->cur_note].pos
	  && !pfile->overlaid_buffer)
	_cpp_process_line_notes (pfile, false);

      line_maps *set = pfile->line_table;
      if (set)
	result->src_loc
	  = linemap_range_to_column_inline (set, result->src_loc,
					    CPP_BUF_COLUMN (buffer,
							    buffer->cur));
    }

  return result;
}

/* The next token of the current run: a lookahead already read, or a
   fresh one from the lexer.  */
static inline cpp_token *
next_run_token (cpp_reader *pfile)
{
  if (pfile->cur_token == pfile->cur_run->limit)
    {
      pfile->cur_run = _cpp_next_tokenrun (pfile->cur_run);
      pfile->cur_token = pfile->cur_run->base;
    }
  /* cur_token must lie inside cur_run.  */
  if (pfile->cur_token < pfile->cur_run->base
      || pfile->cur_token >= pfile->cur_run->limit)
    fancy_abort (__FILE__, __LINE__, __func__);

  if (pfile->lookaheads)
    {
      pfile->lookaheads--;
      cpp_token *result = pfile->cur_token++;
      /* While macro arguments are collected, the lexer marks the first
	 token of a line as following white space; a peek read it
	 before.  */
      if ((result->flags & TKF_LINE_START)
	  && pfile->state.parsing_args == 2)
	result->flags |= TKF_WHITE_BEFORE;
      /* Inside macro arguments the lexer stores a line comment in block
	 form; a peek read it outside them.  */
      if (result->type == CPP_COMMENT
	  && (pfile->state.in_directive || pfile->state.parsing_args)
	  && result->val.str.len >= 2 && result->val.str.text[1] == '/')
	{
	  unsigned int len = result->val.str.len;
	  unsigned char *buffer = _cpp_unaligned_alloc (pfile, len + 2);
	  memcpy (buffer, result->val.str.text, len);
	  line_comment_to_block (buffer, len + 2);
	  result->val.str.text = buffer;
	  result->val.str.len = len + 2;
	}
      /* A deferred pragma that a peek read ahead is entered and left
	 again here, as lexing it did, so that its operands are read with
	 expansion as prevented as they would be without the peek.  */
      if (result->flags & TKF_PEEKED_PRAGMA)
	{
	  bool unexpanded = (result->flags & TKF_PRAGMA_UNEXPANDED) != 0;
	  if (result->type == CPP_PRAGMA)
	    {
	      pfile->state.in_deferred_pragma = true;
	      pfile->state.pragma_allow_expansion = !unexpanded;
	      if (unexpanded)
		pfile->state.prevent_expansion++;
	    }
	  else
	    {
	      pfile->state.in_deferred_pragma = false;
	      if (unexpanded)
		pfile->state.prevent_expansion--;
	    }
	}
      return result;
    }
  return _cpp_lex_direct (pfile);
}

/* Goes on from RESULT, the token just taken from the current run: runs
   a directive it starts, announces a new line, and skips the tokens of
   a failed conditional block.  Returns the token to hand out.  */
const cpp_token *
_cpp_lex_token_from (cpp_reader *pfile, const cpp_token *result)
{
  for (;; result = next_run_token (pfile))
    {
      if (result->flags & TKF_LINE_START)
	{
	  /* A '#' at the start of a line begins a directive, except while
	     looking for the '(' after a function-like macro name
	     (parsing_args 1).  Directives inside macro arguments are run
	     as usual.  When _cpp_handle_directive returns false the '#' is
	     kept as a token, as in assembler.  */
	  if (result->type == CPP_HASH
	      && pfile->state.parsing_args != 1)
	    {
	      /* A peek has run this directive already; what it gave
		 follows among the tokens read ahead.  */
	      if (result->flags & TKF_DIRECTIVE_RUN)
		continue;
	      if (_cpp_handle_directive (pfile, result->flags
						 & TKF_WHITE_BEFORE))
		{
		  if (pfile->directive_result.type == CPP_PADDING)
		    continue;
		  result = &pfile->directive_result;
		}
	    }
	  else if (pfile->state.in_deferred_pragma)
	    result = &pfile->directive_result;

	  if (pfile->cb.line_change && !pfile->state.skipping)
	    pfile->cb.line_change (pfile, result, pfile->state.parsing_args);
	}

      /* Tokens of a directive are always returned, even in a skipped
	 block.  */
      if (pfile->state.in_directive || pfile->state.in_deferred_pragma)
	break;

      /* Outside macro expansion, the token is returned unless we are
	 skipping a failed conditional.  */
      pfile->mi_valid = false;

      if (!pfile->state.skipping || result->type == CPP_EOF)
	break;
    }

  return result;
}

const cpp_token *
_cpp_lex_token (cpp_reader *pfile)
{
  return _cpp_lex_token_from (pfile, next_run_token (pfile));
}

/* A slot for a made-up token, directly before the tokens that were
   backed up for re-reading.  Those lie from cur_token on and may run on
   into the following runs: each moves one slot towards the end of
   storage, the last token of a run passing to the first slot of the
   next (made when needed).  Only the room left after a position belongs
   to the lookaheads, never the whole run.  */
cpp_token *
_cpp_temp_token (cpp_reader *pfile)
{
  /* The new token takes the location of the token before it.  */
  cpp_token *old = pfile->cur_token - 1;

  /* At the end of a run the next slot, and any lookahead, lies in the
     next run.  */
  if (pfile->cur_token == pfile->cur_run->limit)
    {
      pfile->cur_run = _cpp_next_tokenrun (pfile->cur_run);
      pfile->cur_token = pfile->cur_run->base;
    }

  tokenrun *run = pfile->cur_run;
  cpp_token *pos = pfile->cur_token;
  unsigned int left = pfile->lookaheads;
  cpp_token carried;
  bool carrying = false;
  while (left > 0)
    {
      if (pos == run->limit)
	{
	  run = _cpp_next_tokenrun (run);
	  pos = run->base;
	}
      size_t room = run->limit - pos;
      size_t n = left < room ? left : room;
      cpp_token last = pos[n - 1];
      memmove (pos + 1, pos, (n - 1) * sizeof (cpp_token));
      if (carrying)
	*pos = carried;
      carried = last;
      carrying = true;
      pos += n;
      left -= n;
    }
  if (carrying)
    {
      if (pos == run->limit)
	{
	  run = _cpp_next_tokenrun (run);
	  pos = run->base;
	}
      *pos = carried;
    }

  cpp_token *result = pfile->cur_token++;
  result->src_loc = old->src_loc;
  return result;
}

int
_cpp_remaining_tokens_num_in_context (cpp_context *context)
{
  if (context->tokens_kind == TOKENS_KIND_DIRECT)
    return LAST (context).token - FIRST (context).token;
  else if (context->tokens_kind == TOKENS_KIND_INDIRECT
	   || context->tokens_kind == TOKENS_KIND_EXTENDED)
    return LAST (context).ptoken - FIRST (context).ptoken;
  else
    fancy_abort (__FILE__, __LINE__, __func__);
}

/* The token at INDEX in a macro context.  */
static const cpp_token *
_cpp_token_from_context_at (cpp_context *context, int index)
{
  if (context->tokens_kind == TOKENS_KIND_DIRECT)
    return &(FIRST (context).token[index]);
  else if (context->tokens_kind == TOKENS_KIND_INDIRECT
	   || context->tokens_kind == TOKENS_KIND_EXTENDED)
    return FIRST (context).ptoken[index];
  else
    fancy_abort (__FILE__, __LINE__, __func__);
}

/* The slot after SLOT of RUN, moving to the next run (made when needed)
   at the end of RUN.  */
static inline cpp_token *
next_slot (tokenrun **run, cpp_token *slot)
{
  if (++slot == (*run)->limit)
    {
      *run = _cpp_next_tokenrun (*run);
      slot = (*run)->base;
    }
  return slot;
}

/* The tokens that a peek reads from the file are kept for the reads
   that follow, and what those reads hand out must be what they would
   have handed out without the peek.  The lexer hands the peek each token
   with directives run and failed conditional blocks skipped; the slots
   of those lines are dropped, so that the tokens read ahead lie one
   after the other from cur_token on, as many as lookaheads counts.  A
   directive line leaves its '#' in place, marked as run
   (TKF_DIRECTIVE_RUN): the lexer passes over it when the token is read
   again, but a function-like macro's name followed by a directive line
   still does not take a '(' after it.  A token that a directive made (a
   deferred pragma) is copied into the slots, as is the end of the file,
   which is handed out again at each read that follows.  */
const cpp_token *
cpp_peek_token (cpp_reader *pfile, int index)
{
  cpp_context *context = pfile->context;

  /* Look first in the macro contexts that are open.  */
  while (context->prev)
    {
      ptrdiff_t sz = _cpp_remaining_tokens_num_in_context (context);

      if (index < (int) sz)
	return _cpp_token_from_context_at (context, index);
      index -= (int) sz;
      context = context->prev;
    }

  /* The token lies beyond them: read more from the file, keeping the
     tokens already returned valid.  */
  pfile->keep_tokens++;

  /* Line changes are not reported for peeked tokens; they are reported
     when the tokens are read for real.  */
  void (*line_change) (cpp_reader *, const cpp_token *, int)
    = pfile->cb.line_change;
  pfile->cb.line_change = NULL;

  /* Reading a deferred pragma ahead enters and leaves it; the reads
     that follow do that again (see next_run_token).  */
  bool in_deferred_pragma = pfile->state.in_deferred_pragma;
  bool pragma_allow_expansion = pfile->state.pragma_allow_expansion;
  unsigned char prevent_expansion = pfile->state.prevent_expansion;

  /* Where the reads go on afterwards.  The token before that position
     stays the one lexed last, also when it ends a run.  */
  tokenrun *start_run = pfile->cur_run;
  cpp_token *start = pfile->cur_token;
  if (pfile->cur_token == pfile->cur_run->limit)
    {
      pfile->cur_run = _cpp_next_tokenrun (pfile->cur_run);
      pfile->cur_token = pfile->cur_run->base;
    }

  /* A directive met on the way reads its line from the lexer, not from
     the macro expansions that are open: they get a base context of
     their own meanwhile.  */
  cpp_context *saved_context = pfile->context;
  cpp_context *own_base = NULL;
  cpp_hashnode **enabled = NULL;
  size_t n_enabled = 0;
  if (saved_context->prev)
    {
      own_base = (cpp_context *) xcalloc (1, sizeof (cpp_context));
      pfile->context = own_base;
      /* Without the peek the expansions would be over when such a
	 directive runs: their macros expand in it.  */
      size_t n_contexts = 0;
      for (cpp_context *c = saved_context; c->prev; c = c->prev)
	n_contexts++;
      enabled = (cpp_hashnode **) xmalloc (n_contexts * sizeof *enabled);
      for (cpp_context *c = saved_context; c->prev; c = c->prev)
	{
	  cpp_hashnode *macro = (c->tokens_kind == TOKENS_KIND_EXTENDED
				 ? (c->c.mc ? c->c.mc->macro_node : NULL)
				 : c->c.macro);
	  if (macro && (macro->flags & HNF_DISABLED))
	    {
	      macro->flags &= ~HNF_DISABLED;
	      enabled[n_enabled++] = macro;
	    }
	}
    }

  /* The slot for the next token read ahead, and how many lie before it
     from START on.  Before each read, cur_token is there.  */
  tokenrun *run = pfile->cur_run;
  cpp_token *slot = pfile->cur_token;
  unsigned int kept = 0;
  cpp_token *peektok;

  for (;;)
    {
      bool fresh = pfile->lookaheads == 0;
      const cpp_token *tok = _cpp_lex_token (pfile);

      if (tok != slot)
	{
	  /* Lines went by before the token: directives, perhaps a
	     skipped block.  The first of them began at SLOT.  */
	  if (slot->type == CPP_HASH && (slot->flags & TKF_LINE_START))
	    {
	      slot->flags |= TKF_DIRECTIVE_RUN;
	      slot = next_slot (&run, slot);
	      kept++;
	    }
	  if (tok != slot)
	    {
	      *slot = *tok;
	      if (tok == &pfile->directive_result
		  && tok->type == CPP_PRAGMA)
		{
		  slot->flags |= TKF_PEEKED_PRAGMA;
		  if (!pfile->state.pragma_allow_expansion)
		    slot->flags |= TKF_PRAGMA_UNEXPANDED;
		}
	    }
	}
      else if (tok->type == CPP_PRAGMA_EOL && fresh)
	{
	  /* The end of a deferred pragma lexed just now.  */
	  slot->flags |= TKF_PEEKED_PRAGMA;
	  if (!pfile->state.pragma_allow_expansion)
	    slot->flags |= TKF_PRAGMA_UNEXPANDED;
	}
      peektok = slot;
      slot = next_slot (&run, slot);
      kept++;

      /* Tokens that the lexer put back for re-reading (the token after
	 a '#' that began no directive) follow the token at once.  */
      if (pfile->lookaheads && pfile->cur_token != slot)
	{
	  tokenrun *from_run = pfile->cur_run;
	  cpp_token *from = pfile->cur_token;
	  tokenrun *to_run = run;
	  cpp_token *to = slot;
	  for (unsigned int i = 0; i < pfile->lookaheads; i++)
	    {
	      if (from == from_run->limit)
		{
		  from_run = from_run->next;
		  from = from_run->base;
		}
	      if (to == to_run->limit)
		{
		  to_run = _cpp_next_tokenrun (to_run);
		  to = to_run->base;
		}
	      *to++ = *from++;
	    }
	}
      pfile->cur_run = run;
      pfile->cur_token = slot;

      if (peektok->type == CPP_EOF || index-- == 0)
	break;
    }

  if (own_base)
    {
      _cpp_drop_temporary_base (pfile, own_base);
      pfile->context = saved_context;
      for (size_t i = 0; i < n_enabled; i++)
	if (cpp_macro_p (enabled[i]))
	  enabled[i]->flags |= HNF_DISABLED;
      free (enabled);
    }
  pfile->lookaheads += kept;
  pfile->cur_run = start_run;
  pfile->cur_token = start;

  pfile->state.in_deferred_pragma = in_deferred_pragma;
  pfile->state.pragma_allow_expansion = pragma_allow_expansion;
  pfile->state.prevent_expansion = prevent_expansion;
  pfile->keep_tokens--;
  pfile->cb.line_change = line_change;

  return peektok;
}

void
cpp_force_token_locations (cpp_reader *r, location_t loc)
{
  r->forced_token_location = loc;
}

void
cpp_stop_forcing_token_locations (cpp_reader *r)
{
  r->forced_token_location = 0;
}

enum cpp_token_fld_kind
cpp_token_val_index (const cpp_token *tok)
{
  switch (TOKEN_SPELL (tok))
    {
    case SPELL_IDENT:
      return CPP_TOKEN_FLD_NODE;
    case SPELL_LITERAL:
      return CPP_TOKEN_FLD_STR;
    case SPELL_OPERATOR:
      if (tok->type == CPP_PASTE)
	return CPP_TOKEN_FLD_TOKEN_NO;
      else
	return CPP_TOKEN_FLD_NONE;
    case SPELL_NONE:
      if (tok->type == CPP_MACRO_ARG)
	return CPP_TOKEN_FLD_ARG_NO;
      else if (tok->type == CPP_PADDING)
	return CPP_TOKEN_FLD_SOURCE;
      else if (tok->type == CPP_PRAGMA)
	return CPP_TOKEN_FLD_PRAGMA;
      /* Fall through.  */
    default:
      return CPP_TOKEN_FLD_NONE;
    }
}

/* ---- Token spelling and output ---- */

unsigned int
cpp_token_len (const cpp_token *token)
{
  unsigned int len;

  switch (TOKEN_SPELL (token))
    {
    default:
      len = 6;
      break;
    case SPELL_LITERAL:
      len = token->val.str.len;
      break;
    case SPELL_IDENT:
      len = NODE_LEN (token->val.node.node) * 10;
      break;
    }

  return len;
}

int
_cpp_utf8_to_ucn (unsigned char *buffer, const unsigned char *name)
{
  int j;
  int ucn_len = 0;
  int ucn_len_c;
  unsigned t;
  unsigned long utf32;

  /* The count of leading 1 bits in the first byte gives the length of the
     sequence.  */
  for (t = *name; t & 0x80; t <<= 1)
    ucn_len++;

  utf32 = *name & (0x7F >> ucn_len);
  for (ucn_len_c = 1; ucn_len_c < ucn_len; ucn_len_c++)
    {
      utf32 = (utf32 << 6) | (*++name & 0x3F);

      /* Names hold only well-formed UTF-8.  */
      if ((*name & ~0x3F) != 0x80)
	fancy_abort (__FILE__, __LINE__, __func__);
    }

  *buffer++ = '\\';
  *buffer++ = 'U';
  for (j = 7; j >= 0; j--)
    *buffer++ = "0123456789abcdef"[(utf32 >> (4 * j)) & 0xF];
  return ucn_len ? ucn_len : 1;
}

unsigned char *
_cpp_spell_ident_ucns (unsigned char *buffer, cpp_hashnode *node)
{
  size_t i;
  const unsigned char *name = NODE_NAME (node);

  for (i = 0; i < NODE_LEN (node); i++)
    if (name[i] & ~0x7F)
      {
	i += _cpp_utf8_to_ucn (buffer, name + i) - 1;
	buffer += 10;
      }
    else
      *buffer++ = name[i];

  return buffer;
}

unsigned char *
cpp_spell_token (cpp_reader *pfile, const cpp_token *token,
		 unsigned char *buffer, bool forstring)
{
  switch (TOKEN_SPELL (token))
    {
    case SPELL_OPERATOR:
      {
	const unsigned char *spelling;
	unsigned char c;

	if (token->flags & TKF_DIGRAPH)
	  spelling = digraph_spellings[(int) token->type
				       - (int) CPP_FIRST_DIGRAPH];
	else if (token->flags & TKF_NAMED_OP)
	  goto spell_ident;
	else
	  spelling = TOKEN_NAME (token);

	while ((c = *spelling++) != '\0')
	  *buffer++ = c;
      }
      break;

    spell_ident:
    case SPELL_IDENT:
      if (forstring)
	{
	  memcpy (buffer, NODE_NAME (token->val.node.spelling),
		  NODE_LEN (token->val.node.spelling));
	  buffer += NODE_LEN (token->val.node.spelling);
	}
      else
	buffer = _cpp_spell_ident_ucns (buffer, token->val.node.node);
      break;

    case SPELL_LITERAL:
      memcpy (buffer, token->val.str.text, token->val.str.len);
      buffer += token->val.str.len;
      break;

    case SPELL_NONE:
      cpp_error (pfile, CPP_DL_ICE, "unspellable token %s",
		 TOKEN_NAME (token));
      break;
    }

  return buffer;
}

unsigned char *
cpp_token_as_text (cpp_reader *pfile, const cpp_token *token)
{
  unsigned int len = cpp_token_len (token) + 1;
  unsigned char *start = _cpp_unaligned_alloc (pfile, len), *end;

  end = cpp_spell_token (pfile, token, start, false);
  end[0] = '\0';

  return start;
}

const char *
cpp_type2name (enum cpp_ttype type, unsigned char flags)
{
  if (flags & TKF_DIGRAPH)
    return (const char *) digraph_spellings[(int) type
					    - (int) CPP_FIRST_DIGRAPH];
  else if (flags & TKF_NAMED_OP)
    return cpp_named_operator2name (type);

  return (const char *) token_spellings[type].name;
}

/* Copies LEN bytes, at most 16, from P to D with a few loads and stores
   that may overlap but stay inside the LEN bytes, and returns the
   bitwise OR of what it loaded: every byte is in it, for a test of the
   high bits.  Spellings are short, so this beats a call to memcpy.  */
static inline uint64_t
copy_short (unsigned char *d, const unsigned char *p, size_t len)
{
  if (len >= 8)
    {
      uint64_t a, b;
      memcpy (&a, p, 8);
      memcpy (&b, p + len - 8, 8);
      memcpy (d, &a, 8);
      memcpy (d + len - 8, &b, 8);
      return a | b;
    }
  if (len >= 4)
    {
      uint32_t a, b;
      memcpy (&a, p, 4);
      memcpy (&b, p + len - 4, 4);
      memcpy (d, &a, 4);
      memcpy (d + len - 4, &b, 4);
      return a | b;
    }
  if (len == 0)
    return 0;
  /* One to three bytes: the first, the middle and the last cover them.  */
  unsigned char a = p[0], b = p[len / 2], c = p[len - 1];
  d[0] = a;
  d[len / 2] = b;
  d[len - 1] = c;
  return a | b | c;
}

#define HIGH_BITS 0x8080808080808080ULL

/* Room left in FP's buffer for bytes written straight into it, as putc
   does for a single byte (the C library keeps the buffer's pointers in
   the FILE itself).  A line-buffered or unbuffered stream keeps its
   write end at or below the write pointer, so it has none and goes
   through the stdio calls.  */
static inline ptrdiff_t
output_room (FILE *fp)
{
#ifdef __GLIBC__
  return fp->_IO_write_end - fp->_IO_write_ptr;
#else
  return 0;
#endif
}

#ifdef __GLIBC__
#define OUTPUT_PTR(fp) ((unsigned char *) (fp)->_IO_write_ptr)
#define OUTPUT_ADVANCE(fp, n) ((fp)->_IO_write_ptr += (n))
#else
#define OUTPUT_PTR(fp) ((unsigned char *) NULL)
#define OUTPUT_ADVANCE(fp, n) ((void) (n))
#endif

/* Writes LEN bytes at P to FP.  */
static inline void
output_bytes (const unsigned char *p, size_t len, FILE *fp)
{
  if (output_room (fp) >= (ptrdiff_t) len)
    {
      if (len <= 16)
	copy_short (OUTPUT_PTR (fp), p, len);
      else
	memcpy (OUTPUT_PTR (fp), p, len);
      OUTPUT_ADVANCE (fp, len);
      return;
    }
  fwrite_unlocked (p, 1, len, fp);
}

/* Whether the LEN bytes at P are all ASCII.  */
static inline bool
ascii_p (const unsigned char *p, size_t len)
{
  uint64_t bits = 0;
  for (; len >= 8; p += 8, len -= 8)
    {
      uint64_t w;
      memcpy (&w, p, 8);
      bits |= w;
    }
  while (len--)
    bits |= *p++;
  return (bits & HIGH_BITS) == 0;
}

/* Writes the spelling of TOKEN to FP.  Called once per token on the
   output path, so it uses the unlocked stdio calls: the stream is not
   shared between threads while tokens are printed.  */
void
cpp_output_token (const cpp_token *token, FILE *fp)
{
  switch (TOKEN_SPELL (token))
    {
    case SPELL_OPERATOR:
      {
	const unsigned char *spelling;

	if (token->flags & TKF_DIGRAPH)
	  spelling = digraph_spellings[(int) token->type
				       - (int) CPP_FIRST_DIGRAPH];
	else if (token->flags & TKF_NAMED_OP)
	  goto spell_ident;
	else
	  {
	    const unsigned char *text = operator_text[token->type];
	    /* The whole padded word goes into the buffer; only the
	       spelling's bytes are kept.  */
	    if (output_room (fp) >= 4)
	      {
		memcpy (OUTPUT_PTR (fp), text, 4);
		OUTPUT_ADVANCE (fp, text[3]);
		break;
	      }
	    output_bytes (text, text[3], fp);
	    break;
	  }

	output_bytes (spelling, strlen ((const char *) spelling), fp);
      }
      break;

    spell_ident:
    case SPELL_IDENT:
      {
	size_t i;
	const unsigned char *name = NODE_NAME (token->val.node.node);
	size_t len = NODE_LEN (token->val.node.node);

	/* The common case: a short name of plain ASCII, copied into the
	   buffer and kept there when no byte has its high bit set.  */
	if (len <= 16 && output_room (fp) >= (ptrdiff_t) len)
	  {
	    if ((copy_short (OUTPUT_PTR (fp), name, len) & HIGH_BITS) == 0)
	      {
		OUTPUT_ADVANCE (fp, len);
		break;
	      }
	  }
	else if (ascii_p (name, len))
	  {
	    output_bytes (name, len, fp);
	    break;
	  }

	for (i = 0; i < len; i++)
	  if (name[i] & ~0x7F)
	    {
	      unsigned char buffer[10];
	      i += _cpp_utf8_to_ucn (buffer, name + i) - 1;
	      fwrite_unlocked (buffer, 1, 10, fp);
	    }
	  else
	    putc_unlocked (name[i], fp);
      }
      break;

    case SPELL_LITERAL:
      output_bytes (token->val.str.text, token->val.str.len, fp);
      break;

    case SPELL_NONE:
      /* Tokens with no spelling write nothing.  */
      break;
    }
}

bool
_cpp_equiv_tokens (const cpp_token *a, const cpp_token *b)
{
  if (a->type == b->type && a->flags == b->flags)
    switch (TOKEN_SPELL (a))
      {
      default:
      case SPELL_OPERATOR:
	/* Two "##" tokens are equal only when they came from the same
	   place, recorded in token_no.  */
	return (a->type != CPP_PASTE || a->val.token_no == b->val.token_no);
      case SPELL_NONE:
	return (a->type != CPP_MACRO_ARG
		|| (a->val.macro_arg.arg_no == b->val.macro_arg.arg_no
		    && a->val.macro_arg.spelling == b->val.macro_arg.spelling));
      case SPELL_IDENT:
	return (a->val.node.node == b->val.node.node
		&& a->val.node.spelling == b->val.node.spelling);
      case SPELL_LITERAL:
	return (a->val.str.len == b->val.str.len
		&& !memcmp (a->val.str.text, b->val.str.text,
			    a->val.str.len));
      }

  return false;
}

bool
cpp_ideq (const cpp_token *token, const char *string)
{
  if (token->type != CPP_NAME)
    return false;

  return !strcmp ((const char *) NODE_NAME (token->val.node.node), string);
}

/* Whether KIND is one of the prefixed literal kinds or a character
   constant.  */
static bool
literal_kind_p (enum cpp_ttype kind)
{
  return kind >= CPP_CHAR && kind <= CPP_UTF8STRING_USERDEF
	 && kind != CPP_OTHER;
}

int
cpp_avoid_paste (cpp_reader *pfile, const cpp_token *token1,
		 const cpp_token *token2)
{
  enum cpp_ttype a = token1->type, b = token2->type;
  cppchar_t c;

  if (token1->flags & TKF_NAMED_OP)
    a = CPP_NAME;
  if (token2->flags & TKF_NAMED_OP)
    b = CPP_NAME;

  c = EOF;
  if (token2->flags & TKF_DIGRAPH)
    c = digraph_spellings[(int) b - (int) CPP_FIRST_DIGRAPH][0];
  else if (token_spellings[b].category == SPELL_OPERATOR)
    c = token_spellings[b].name[0];

  /* Each operator up to CPP_LAST_EQ forms a longer operator with a
     following '='.  */
  if ((int) a <= (int) CPP_LAST_EQ && c == '=')
    return 1;

  /* The first byte of token2's spelling, when it is a literal.  */
  int lit0 = (token_spellings[b].category == SPELL_LITERAL
	      && token2->val.str.len > 0) ? token2->val.str.text[0] : EOF;

  switch (a)
    {
    case CPP_GREATER:	return c == '>';
    case CPP_LESS:	return c == '<' || c == '%' || c == ':';
    case CPP_PLUS:	return c == '+';
    case CPP_MINUS:	return c == '-' || c == '>';
    case CPP_DIV:
      /* Comments, also a kept comment that follows.  */
      return c == '/' || c == '*' || lit0 == '/';
    case CPP_MOD:	return c == ':' || c == '>';
    case CPP_AND:	return c == '&';
    case CPP_OR:	return c == '|';
    case CPP_COLON:	return c == ':' || c == '>';
    case CPP_DEREF:	return c == '*';
    case CPP_DOT:
      /* In C++, '.' then '*' prints ".*", one token.  */
      return c == '.' || c == '%' || b == CPP_NUMBER
	     || (c == '*' && CPP_OPTION (pfile, cplusplus));
    case CPP_HASH:	return c == '#' || c == '%'; /* Digraph form.  */
    case CPP_OPEN_SQUARE:
      /* In C++11 "<::" followed by neither ':' nor '>' lexes as '<' and
	 "::": a digraph "<:" keeps apart from a following colon.  */
      return (token1->flags & TKF_DIGRAPH) && c == ':';
    case CPP_NAME:
    case CPP_PRAGMA:
      /* A name followed by any number, name, or literal could paste:
	 "x" then "1.5" prints "x1.5", which lexes as "x1" ".5", and a
	 prefixed literal ("L'a'", "u8\"s\"") takes the name as part of
	 its prefix or identifier.  */
      return (b == CPP_NAME || b == CPP_NUMBER || literal_kind_p (b));
    case CPP_NUMBER:
      return (b == CPP_NUMBER || b == CPP_NAME
	      || b == CPP_CHAR || literal_kind_p (b)
	      || c == '.' || c == '+' || c == '-');
    case CPP_OTHER:
      /* A backslash of a universal character name joins a following name.  */
      if (token1->val.str.len > 0 && token1->val.str.text[0] == '\\'
	  && b == CPP_NAME)
	return 1;
      if (CPP_OPTION (pfile, objc)
	  && token1->val.str.len > 0 && token1->val.str.text[0] == '@'
	  && (b == CPP_NAME || b == CPP_STRING))
	return 1;
      return 0;
    case CPP_STRING:
    case CPP_WSTRING:
    case CPP_UTF8STRING:
    case CPP_STRING16:
    case CPP_STRING32:
    case CPP_CHAR:
    case CPP_WCHAR:
    case CPP_UTF8CHAR:
    case CPP_CHAR16:
    case CPP_CHAR32:
    case CPP_STRING_USERDEF:
    case CPP_WSTRING_USERDEF:
    case CPP_UTF8STRING_USERDEF:
    case CPP_STRING16_USERDEF:
    case CPP_STRING32_USERDEF:
    case CPP_CHAR_USERDEF:
    case CPP_WCHAR_USERDEF:
    case CPP_UTF8CHAR_USERDEF:
    case CPP_CHAR16_USERDEF:
    case CPP_CHAR32_USERDEF:
      /* With user-defined literals a following name (or a literal that
	 starts like one) would be taken as the suffix, and a suffix that
	 is there already takes a following number too.  */
      return (CPP_OPTION (pfile, user_literals)
	      && (b == CPP_NAME
		  || (lit0 != EOF && (ISIDST (lit0) || lit0 == '$'))
		  || (b == CPP_NUMBER
		      && (cpp_userdef_string_p (a) || cpp_userdef_char_p (a)))));
    default:		break;
    }

  return 0;
}

void
cpp_output_line (cpp_reader *pfile, FILE *fp)
{
  const cpp_token *token;

  token = cpp_get_token (pfile);
  while (token->type != CPP_EOF)
    {
      cpp_output_token (token, fp);
      token = cpp_get_token (pfile);
      if (token->flags & TKF_WHITE_BEFORE)
	putc (' ', fp);
    }

  putc ('\n', fp);
}

unsigned char *
cpp_output_line_to_string (cpp_reader *pfile, const unsigned char *dir_name)
{
  const cpp_token *token;
  unsigned int out = dir_name ? ustrlen (dir_name) : 0;
  unsigned int alloced = 120 + out;
  unsigned char *result = (unsigned char *) xmalloc (alloced);

  /* With a DIR_NAME the text starts with '#', the name and a space.  */
  if (dir_name)
    {
      sprintf ((char *) result, "#%s ", dir_name);
      out += 2;
    }

  token = cpp_get_token (pfile);
  while (token->type != CPP_EOF)
    {
      unsigned char *last;
      /* Room for the spelling, a separating space and the final null.  */
      unsigned int len = cpp_token_len (token) + 2;

      if (out + len > alloced)
	{
	  alloced *= 2;
	  if (out + len > alloced)
	    alloced = out + len;
	  result = (unsigned char *) xrealloc (result, alloced);
	}

      last = cpp_spell_token (pfile, token, &result[out], 0);
      out = last - result;

      token = cpp_get_token (pfile);
      if (token->flags & TKF_WHITE_BEFORE)
	result[out++] = ' ';
    }

  result[out] = '\0';
  return result;
}
