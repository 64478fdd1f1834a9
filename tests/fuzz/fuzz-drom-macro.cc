// Fuzz target: macro definition, macro expansion and #if evaluation of
// the preprocessor library, in ISO and traditional mode.
//
// The input is an option byte followed by up to four pieces separated
// by "\n%%\n":
//   1. definitions, one per line, each the text of a #define line after
//      "#define " (a line starting with '!' removes the named macro; a
//      line "?NAME" or "?NAME DEPTH" marks the macro NAME conditional,
//      see below);
//   2. text to expand;
//   3. #if expressions, one per line;
//   4. peek depths, one byte for each read (used in turn, from the first
//      again after the last), see below.
// Option bits: 0-1 location tracking level (3 means 2), 2 traditional
// mode, 3 C++ (else C), 4 pedantic, 5 comments kept, 6 precision 32,
// 7 assembler.
//
// A conditional macro expands only when the client's macro_to_expand
// call-back says so: the target's call-back peeks DEPTH tokens ahead
// (0 when not given, at most 999) and lets the macro expand when the
// token there is a name or a number.  A later definition of the name
// ends the mark.  (A '?' line used to be a definition that could never
// succeed and so did nothing; the other lines keep their meaning.)
//
// With a fourth piece (ISO mode only) the text is also read twice more,
// once plainly and once with peeks (cpp_peek_token) between the reads,
// and both readings must hand out the same tokens: a peek consumes and
// repeats nothing.  Before each read, a byte B of the piece asks for a
// peek B & 63 tokens ahead, with bit 6 set a second one half as far
// after it, and with bit 7 set for none.  A text whose directives change
// macros or the file's name (#define, #undef, pop_macro, #line; and any
// "poison" pragma) is left out of the comparison: a peek runs such a
// directive before the tokens in front of it are read, and they see
// its effect.
//
// Every ISO definition that succeeds must print (cpp_macro_definition)
// as a text that defines a macro again in a fresh reader, and print the
// same text from there.  Expansion is cut off once half a million tokens
// were pushed by expansions (200,000 in each compared reading): macros
// that grow exponentially are inherent to the language, and under the
// address sanitizer each pushed token costs several microseconds.

#include "fuzz-support.h"
#include "../libdrom/expansion-harness.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

using expansion_harness::harness;

namespace {

const unsigned MAX_MACRO_TOKENS = 500000;
// The same cap for each of the two readings that are compared: they come
// on top of the first expansion, and a text whose macros grow
// exponentially would otherwise cost three times the cap.
const unsigned MAX_COMPARED_MACRO_TOKENS = 200000;
unsigned tokens_at_start;
unsigned macro_token_cap = MAX_MACRO_TOKENS;

// How far ahead the call-back peeks for each conditional macro.
std::map<const cpp_hashnode *, int> peek_depths;

cpp_hashnode *
macro_to_expand (cpp_reader *pfile, const cpp_token *token)
{
  cpp_hashnode *node = token->val.node.node;
  auto it = peek_depths.find (node);
  int depth = it == peek_depths.end () ? 0 : it->second;
  const cpp_token *next = cpp_peek_token (pfile, depth);
  return next->type == CPP_NAME || next->type == CPP_NUMBER ? node : NULL;
}

// Whether the text being read has changed macros or the file's name.
bool changed;

void
note_define (cpp_reader *)
{
  changed = true;
}

void
note_file_change (cpp_reader *, const line_map_ordinary *)
{
  changed = true;
}

// Reads at most this many tokens in each reading that is compared.
const size_t MAX_COMPARED_READS = 20000;

// Stops all further expansion once the cap is passed.
void
cap_expansion (cpp_reader *pfile, location_t, cpp_hashnode *)
{
  if (num_macro_tokens_counter - tokens_at_start > macro_token_cap
      && pfile->state.prevent_expansion < 100)
    pfile->state.prevent_expansion += 100;
}

void
set_options (harness &h, uint8_t opts)
{
  h.opts ()->track_macro_expansion = (opts & 3) == 3 ? 2 : (opts & 3);
  h.opts ()->traditional = (opts >> 2) & 1;
  h.opts ()->cpp_pedantic = (opts >> 4) & 1;
  h.opts ()->discard_comments = !((opts >> 5) & 1);
  h.opts ()->discard_comments_in_macro_exp = !((opts >> 5) & 1);
  if ((opts >> 6) & 1)
    h.opts ()->precision = 32;
  h.get ()->cb.used = cap_expansion;
  h.get ()->cb.macro_to_expand = macro_to_expand;
}

enum c_lang
lang_of (uint8_t opts)
{
  if ((opts >> 7) & 1)
    return CLK_ASM;
  return ((opts >> 3) & 1) ? CLK_CXX17 : CLK_YOTC17;
}

std::vector<std::string>
lines_of (const std::string &text, size_t max_lines)
{
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size () && lines.size () < max_lines)
    {
      size_t end = text.find ('\n', start);
      if (end == std::string::npos)
        end = text.size ();
      lines.push_back (text.substr (start, end - start));
      start = end + 1;
    }
  return lines;
}

// The name at the start of a definition line.
std::string
name_of (const std::string &line)
{
  size_t i = 0;
  while (i < line.size () && (line[i] == ' ' || line[i] == '\t'))
    i++;
  size_t start = i;
  while (i < line.size () && (ISIDNUM (line[i]) || line[i] == '$'))
    i++;
  return line.substr (start, i - start);
}

// Marks the macro named at the start of LINE conditional, with the peek
// depth that follows the name.
void
mark_conditional (harness &h, const std::string &line)
{
  std::string name = name_of (line);
  if (name.empty ())
    return;
  size_t i = line.find (name) + name.size ();
  while (i < line.size () && line[i] == ' ')
    i++;
  int depth = 0;
  while (i < line.size () && ISDIGIT (line[i]) && depth < 1000)
    depth = depth * 10 + (line[i++] - '0');
  if (depth > 999)
    depth = 999;
  cpp_hashnode *node = h.node (name.c_str ());
  node->flags |= HNF_CONDITIONAL;
  peek_depths[node] = depth;
}

// Runs the definitions of PIECE on H.  With CHECK, every ISO definition
// must print as a text that defines the macro again the same way; the
// names defined go to *NAMES.
void
define_all (harness &h, uint8_t opts, const std::string &piece, bool check,
            std::vector<std::string> *names)
{
  bool traditional = h.opts ()->traditional;
  for (const std::string &line : lines_of (piece, traditional ? 8 : 64))
    {
      if (traditional && line.size () > 24)
        continue;
      if (!line.empty () && line[0] == '?')
        {
          mark_conditional (h, line.substr (1));
          continue;
        }
      if (!line.empty () && line[0] == '!')
        {
          std::string name = name_of (line.substr (1));
          if (!name.empty ())
            h.undef (name.c_str ());
          continue;
        }
      if (!h.define (line.c_str ()))
        continue;
      std::string name = name_of (line);
      if (names)
        names->push_back (name);
      if (traditional || !check)
        continue;
      cpp_hashnode *node = h.node (name.c_str ());
      if (name.empty () || !cpp_user_macro_p (node))
        continue;
      std::string text = (const char *) cpp_macro_definition (h.get (), node);

      // The text defines the macro again, and prints the same.
      harness again (lang_of (opts));
      set_options (again, opts);
      again.start ();
      FUZZ_CHECK (again.define (text.c_str ()));
      cpp_hashnode *node2 = again.node (name.c_str ());
      FUZZ_CHECK (cpp_user_macro_p (node2));
      FUZZ_CHECK (text
                  == (const char *) cpp_macro_definition (again.get (), node2));
    }
}

// The tokens that reading TEXT hands out after the definitions of
// DEFINITIONS, with the peeks that DEPTHS asks for (none when empty);
// *CHANGES tells whether the text changed macros or the file's name.
std::vector<std::string>
read_text (uint8_t opts, const std::string &definitions,
           const std::string &text, const std::string &depths, bool *changes)
{
  peek_depths.clear ();
  tokens_at_start = num_macro_tokens_counter;
  macro_token_cap = MAX_COMPARED_MACRO_TOKENS;
  harness h (lang_of (opts));
  set_options (h, opts);
  h.start ();
  define_all (h, opts, definitions, false, nullptr);
  h.get ()->cb.before_define = note_define;
  h.get ()->cb.file_change = note_file_change;
  changed = false;
  std::vector<std::string> tokens = h.read_tokens (
      text.c_str (),
      [&] (size_t n) {
        if (depths.empty ())
          return;
        uint8_t b = depths[n % depths.size ()];
        if (b & 128)
          return;
        cpp_peek_token (h.get (), b & 63);
        if (b & 64)
          cpp_peek_token (h.get (), (b & 63) / 2);
      },
      MAX_COMPARED_READS);
  *changes = changed;
  h.take ();
  return tokens;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  if (size == 0)
    return 0;
  uint8_t opts = data[0];
  std::vector<std::string> pieces = fuzz::split (data + 1, size - 1, "\n%%\n", 4);
  // Definitions and expressions are lines of text; a NUL ends the line's
  // use as a C string.  The peek depths are bytes.
  for (size_t i = 0; i < pieces.size () && i < 3; i++)
    pieces[i] = std::string (pieces[i].c_str ());

  fuzz::quiet_streams quiet;
  tokens_at_start = num_macro_tokens_counter;
  macro_token_cap = MAX_MACRO_TOKENS;

  peek_depths.clear ();
  harness h (lang_of (opts));
  set_options (h, opts);
  h.start ();
  bool traditional = h.opts ()->traditional;

  std::vector<std::string> names;
  if (pieces.size () > 0)
    define_all (h, opts, pieces[0], true, &names);

  bool recursive = false;
  if (traditional)
    for (const std::string &n : names)
      {
        cpp_hashnode *node = h.node (n.c_str ());
        if (!cpp_fun_like_macro_p (node))
          continue;
        std::string text = (const char *) cpp_macro_definition (h.get (), node);
        for (const std::string &m : names)
          if (cpp_fun_like_macro_p (h.node (m.c_str ()))
              && text.find (m, text.find (')')) != std::string::npos)
            recursive = true;
      }

  if (pieces.size () > 1 && !recursive)
    {
      if (traditional)
        h.expand_trad (pieces[1].c_str ());
      else
        h.expand (pieces[1].c_str ());
    }

  if (pieces.size () > 2 && !traditional)
    for (const std::string &line : lines_of (pieces[2], 64))
      h.eval (line.c_str ());

  h.take ();

  // The text read with and without peeks hands out the same tokens.
  if (pieces.size () > 3 && !traditional
      && pieces[0].find ("poison") == std::string::npos
      && pieces[1].find ("poison") == std::string::npos)
    {
      bool plain_changes, peeked_changes;
      std::vector<std::string> plain
        = read_text (opts, pieces[0], pieces[1], "", &plain_changes);
      std::vector<std::string> peeked
        = read_text (opts, pieces[0], pieces[1], pieces[3], &peeked_changes);
      if (!plain_changes && !peeked_changes)
        {
          for (size_t i = 0; i < plain.size () && i < peeked.size (); i++)
            if (plain[i] != peeked[i])
              {
                // Where the readings part, on the descriptor that the
                // check's report goes to.
                dprintf (2, "read %zu: \"%s\" plainly, \"%s\" with peeks\n",
                         i, plain[i].c_str (), peeked[i].c_str ());
                FUZZ_CHECK (plain[i] == peeked[i]);
              }
          FUZZ_CHECK (plain.size () == peeked.size ());
        }
    }
  return 0;
}
