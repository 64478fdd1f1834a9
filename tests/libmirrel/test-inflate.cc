// The DEFLATE decoder and the two containers of compressed debug
// sections.  Streams are made here by a small encoder of their own
// (stored, fixed and dynamic blocks), so that each invalid case changes
// exactly one thing of a valid stream; the compressed debug sections that
// objcopy makes of bt-probe must give back the original section bytes.

#include "backtrace.h"
#include "internal.h"
#include "bt-test-support.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace bt_test;

namespace {

typedef std::vector<unsigned char> bytes;

// Both sums are reduced at each byte, so they stay below 65521 and fit 16 bits in the result. An
// empty input gives 1, which is why the "checksum only" stream ends in the byte 1. For "a", both
// sums are 98 and the result is 0x00620062.
uint32_t
test_adler32 (const bytes &b)
{
  uint32_t a = 1, s = 0;
  for (unsigned char c : b)
    {
      a = (a + c) % 65521;
      s = (s + a) % 65521;
    }
  return (s << 16) | a;
}

// Bits of a DEFLATE stream, least significant first.
struct bit_writer
{
  bytes out;
  // Bits not yet written, the oldest in bit 0. Between calls it holds N of them, at most 7, so
  // even a 16-bit field fits easily.
  uint64_t acc = 0;
  int n = 0;

  // V must have no bits set at COUNT or above: nothing masks it, and a stray bit would be ORed
  // into the next field. bits (1, 1) and then bits (1, 2) leave 3 in the accumulator, the header
  // of a final fixed block.
  void bits (uint32_t v, int count)
  {
    acc |= (uint64_t) v << n;
    n += count;
    while (n >= 8)
      {
        out.push_back ((unsigned char) acc);
        acc >>= 8;
        n -= 8;
      }
  }
  // A Huffman code, most significant bit first.
  void code (uint32_t c, int len)
  {
    // The bits go out one at a time from the top because bits () puts the first one lowest,
    // whereas a decoder must meet a Huffman code from its top bit. Only the low LEN bits are sent,
    // and a length of 0 writes nothing.
    for (int i = len - 1; i >= 0; --i)
      bits ((c >> i) & 1, 1);
  }
  void align ()
  {
    // On a byte boundary nothing is added, so aligning twice does no harm.
    if (n > 0)
      bits (0, 8 - n);
  }
};

// Canonical codes of a set of code lengths.
std::vector<uint32_t>
canonical (const std::vector<int> &lens)
{
  // The index is a code length, so the lengths must lie in 0 to 15. The set is not checked for
  // being complete or oversubscribed, which lets the tests describe broken sets too.
  int count[16] = { 0 };
  for (int l : lens)
    count[l]++;
  // Symbols without a code take no code space; counting them would shift every first code.
  count[0] = 0;
  uint32_t next[16];
  uint32_t c = 0;
  // The first code of each length follows the last one of the shorter length, extended by a zero
  // bit. With one code of length 1 and two of length 2, the first codes are 0 and (0 + 1) << 1 =
  // 2, so the codes are 0, 10 and 11 in binary.
  for (int b = 1; b < 16; ++b)
    {
      c = (c + count[b - 1]) << 1;
      next[b] = c;
    }
  // Symbols of equal length take consecutive codes in symbol order. A symbol of length 0 keeps the
  // code 0, which must not be sent.
  std::vector<uint32_t> codes (lens.size ());
  for (size_t i = 0; i < lens.size (); ++i)
    if (lens[i] != 0)
      codes[i] = next[lens[i]]++;
  return codes;
}

// What the blocks say: a literal byte, or a match (length, distance).
struct token
{
  // Otherwise the literal/length symbol itself: 0 to 255 for a byte, 256 for the end of the block.
  int lit;  // -1 for a match
  int len;
  int dist;
};

token lit (unsigned char c) { return { c, 0, 0 }; }
token match (int len, int dist) { return { -1, len, dist }; }
// The end goes through the literal path of write_tokens. The block writers do not add it, so a
// token list must contain it for the block to end.
token end_of_block () { return { 256, 0, 0 }; }

// Entry S is the shortest length of symbol 257 + S, and len_extra[S] is the number of bits that
// select a longer one. The two tables must stay in step.
const int len_base[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27,
                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195,
                         227, 258 };
const int len_extra[] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3,
                          3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0 };
// Indexed by the distance symbol, 0 to 29, in step with dist_extra.
const int dist_base[] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97,
                          129, 193, 257, 385, 513, 769, 1025, 1537, 2049,
                          3073, 4097, 6145, 8193, 12289, 16385, 24577 };
const int dist_extra[] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                           7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13 };

// Writes TOKENS with the given literal/length and distance codes.
void
write_tokens (bit_writer &w, const std::vector<token> &tokens,
              const std::vector<int> &ll_lens,
              const std::vector<int> &d_lens)
{
  // The codes come from the lengths alone, as they do in a decoder, so both sides agree only if
  // the block announces these same lengths.
  std::vector<uint32_t> ll = canonical (ll_lens), d = canonical (d_lens);
  for (const token &t : tokens)
    {
      if (t.lit >= 0)
        {
          w.code (ll[t.lit], ll_lens[t.lit]);
          continue;
        }
      // Searching down from the last symbol finds the largest base that is not above the length.
      // Lengths must be at least 3 and distances at least 1, or the searches run off the front of
      // the tables. match (15, 1) gives length symbol 267 with one extra bit of 0, then distance
      // symbol 0 without extra bits.
      int s = 28;
      while (len_base[s] > t.len)
        --s;
      if (t.len == 258)
        s = 28;
      w.code (ll[257 + s], ll_lens[257 + s]);
      w.bits (t.len - len_base[s], len_extra[s]);
      int ds = 29;
      while (dist_base[ds] > t.dist)
        --ds;
      w.code (d[ds], d_lens[ds]);
      w.bits (t.dist - dist_base[ds], dist_extra[ds]);
    }
}

std::vector<int>
fixed_ll ()
{
  // Symbols 286 and 287 must not occur in a stream, but their lengths count in building the codes:
  // without them the 9-bit codes would start at 396 instead of 400, and literals from 144 up would
  // be wrong.
  std::vector<int> l (288);
  for (int i = 0; i < 288; ++i)
    l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  return l;
}

void
fixed_block (bit_writer &w, bool final, const std::vector<token> &tokens)
{
  w.bits (final, 1);
  w.bits (1, 2);
  // With 32 codes of 5 bits, each distance code equals its symbol number.
  write_tokens (w, tokens, fixed_ll (), std::vector<int> (32, 5));
}

void
stored_block (bit_writer &w, bool final, const bytes &data, bool bad_nlen = false)
{
  w.bits (final, 1);
  w.bits (0, 2);
  // The length fields of a stored block start on a byte boundary, whatever bit the block header
  // ended on.
  w.align ();
  // The field has 16 bits, so DATA may hold at most 65535 bytes; larger inputs must be split by
  // the caller.
  w.bits (data.size (), 16);
  // The one's complement of the length. For 12 bytes it is 0xfff3; BAD_NLEN flips the lowest bit
  // and gives 0xfff2.
  w.bits ((~data.size () & 0xffff) ^ (bad_nlen ? 1 : 0), 16);
  for (unsigned char c : data)
    w.bits (c, 8);
}

// A dynamic block; the code lengths are sent as they are, or as
// SENT_LENGTHS (code-length symbols with their extra bits) when given.
struct cl_symbol
{
  int sym;
  // The raw value of the extra bits, not the repeat count. Symbol 16 repeats the previous length 3
  // + extra times, 17 gives 3 + extra zeros and 18 gives 11 + extra zeros.
  int extra;
};

// TOKENS are always encoded with LL_LENS and D_LENS, so in a valid block SENT must expand to
// exactly those two lists, one after the other. LL_LENS needs at least 257 entries and D_LENS at
// least one.
void
dynamic_block (bit_writer &w, bool final, const std::vector<int> &ll_lens,
               const std::vector<int> &d_lens, const std::vector<token> &tokens,
               std::vector<cl_symbol> sent = {})
{
  w.bits (final, 1);
  w.bits (2, 2);
  w.bits (ll_lens.size () - 257, 5);
  w.bits (d_lens.size () - 1, 5);
  // All 19 code-length lengths are sent. As they are all equal, the special order in which the
  // format lists them makes no difference here.
  w.bits (19 - 4, 4);
  // Every code-length symbol gets 5 bits.
  for (int i = 0; i < 19; ++i)
    w.bits (5, 3);
  // Nineteen of the 32 possible 5-bit codes are used, so the code of each symbol is its own
  // number.
  std::vector<uint32_t> cl = canonical (std::vector<int> (19, 5));
  if (sent.empty ())
    {
      // Literal/length and distance lengths form one sequence, without a mark between them.
      for (int l : ll_lens)
        sent.push_back ({ l, 0 });
      for (int l : d_lens)
        sent.push_back ({ l, 0 });
    }
  for (const auto &s : sent)
    {
      w.code (cl[s.sym], 5);
      if (s.sym == 16)
        w.bits (s.extra, 2);
      else if (s.sym == 17)
        w.bits (s.extra, 3);
      else if (s.sym == 18)
        w.bits (s.extra, 7);
    }
  write_tokens (w, tokens, ll_lens, d_lens);
}

// A zlib stream around the blocks in W, with the Adler-32 of EXPECTED.
bytes
zlib_stream (bit_writer &w, const bytes &expected, unsigned cmf = 0x78,
             unsigned flg = 0x01, int adler_delta = 0)
{
  // The checksum starts on a byte boundary. The default header 0x7801 is 30721 = 31 * 991, so it
  // passes the divisibility check; a case that changes one header byte has to keep this in mind.
  w.align ();
  bytes s;
  s.reserve (w.out.size () + 6);
  s.push_back ((unsigned char) cmf);
  s.push_back ((unsigned char) flg);
  for (unsigned char b : w.out)
    s.push_back (b);
  uint32_t a = test_adler32 (expected) + adler_delta;
  // The checksum is big-endian, unlike the fields inside the blocks.
  for (int i = 3; i >= 0; --i)
    s.push_back ((unsigned char) (a >> (8 * i)));
  return s;
}

bytes
str (const std::string &s)
{
  return bytes (s.begin (), s.end ());
}

// Decodes STREAM into exactly SOUT bytes; empty optional on failure.
bool
inflate (const bytes &stream, size_t sout, bytes *out)
{
  // The size constant is in bytes, while the table is an array of 16-bit entries.
  std::vector<uint16_t> table (ZDEBUG_TABLE_SIZE / 2);
  // OUT has SOUT bytes after a failure too, so its contents mean something only when the result is
  // true.
  out->assign (sout, 0);
  return elf_zlib_inflate_and_verify (stream.data (), stream.size (),
                                      table.data (), out->data (), sout) == 1;
}

// 9-bit codes for literals and lengths, 5-bit codes for distances.
std::vector<int> wide_ll () { return std::vector<int> (286, 9); }
std::vector<int> all_dist () { return std::vector<int> (30, 5); }

struct stream_case
{
  const char *name;
  std::function<bytes ()> make;  // the stream
  bytes expected;                // what it decodes to (when valid)
  bool valid;
  // Added to an unsigned size: -1 wraps around to one byte less, so 12 expected bytes are
  // announced as 11.
  long size_delta;               // the announced size minus the real one
};

// The lambdas run after this function has returned, so they must capture the local byte strings by
// value.
std::vector<stream_case>
stream_cases ()
{
  const bytes hello = str ("hello, world");
  const bytes abc = str ("abcabcabcabcx");
  const bytes as = str ("aaaaaaaaaaaaaaaa");
  std::vector<stream_case> c;

  c.push_back ({ "stored block", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello); },
    hello, true, 0 });
  // The empty block is not the last one: the decoder has to go on after a length of 0 and its
  // complement 0xffff.
  c.push_back ({ "empty stored block, then a fixed block", [=] {
      bit_writer w; stored_block (w, false, {});
      std::vector<token> t; for (unsigned char ch : hello) t.push_back (lit (ch));
      t.push_back (end_of_block ()); fixed_block (w, true, t);
      return zlib_stream (w, hello); },
    hello, true, 0 });
  // The distance is shorter than the length, so the copy reads bytes that it has just written: one
  // 'a' becomes 16.
  c.push_back ({ "fixed block with an overlapping copy", [=] {
      bit_writer w; fixed_block (w, true, { lit ('a'), match (15, 1), end_of_block () });
      return zlib_stream (w, as); },
    as, true, 0 });
  c.push_back ({ "dynamic block with a match", [=] {
      bit_writer w;
      dynamic_block (w, true, wide_ll (), all_dist (),
                     { lit ('a'), lit ('b'), lit ('c'), match (9, 3), lit ('x'), end_of_block () });
      return zlib_stream (w, abc); },
    abc, true, 0 });
  c.push_back ({ "dynamic block with repeated code lengths", [=] {
      // 0..285 all of length 9: "9", then 16 (repeat 6) 47 times and a
      // few more, distances all 5 through repeats as well.
      std::vector<cl_symbol> sent = { { 9, 0 } };
      int n = 1;
      // This stops at 283 lengths, and three single ones fill up to 286. For the distances, one 5
      // is followed by repeats of 6, 6, 6, 6 and 5, which makes 30.
      while (n + 6 <= 286) { sent.push_back ({ 16, 3 }); n += 6; }
      while (n < 286) { sent.push_back ({ 9, 0 }); ++n; }
      sent.push_back ({ 5, 0 });
      for (int k = 0; k < 29; k += 6)
        sent.push_back ({ 16, std::min (6, 29 - k) - 3 });
      bit_writer w;
      dynamic_block (w, true, wide_ll (), all_dist (),
                     { lit ('a'), lit ('b'), lit ('c'), match (9, 3), lit ('x'), end_of_block () },
                     sent);
      return zlib_stream (w, abc); },
    abc, true, 0 });
  c.push_back ({ "dynamic block with a one-bit end code", [=] {
      // Only 'h', 'i' and the end have codes: the stream's last code is
      // one bit long, right before the checksum.
      std::vector<int> ll (257, 0);
      ll['h'] = 2; ll['i'] = 2; ll[256] = 1;
      // 104 zeros reach up to 'h', then come the two 2-bit lengths. The 150 zeros from 'j' to 255
      // exceed the 138 of one symbol, so they are sent as 138 + 12. The last two entries are the
      // end code and the only distance code.
      std::vector<cl_symbol> sent = { { 18, 'h' - 11 }, { 2, 0 }, { 2, 0 },
                                      { 18, 127 }, { 18, 256 - 'j' - 138 - 11 },
                                      { 1, 0 }, { 1, 0 } };
      bit_writer w;
      dynamic_block (w, true, ll, { 1 }, { lit ('h'), lit ('i'), end_of_block () }, sent);
      return zlib_stream (w, str ("hi")); },
    str ("hi"), true, 0 });

  // Invalid streams: each breaks one rule of a valid one.
  c.push_back ({ "method other than deflate", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello, 0x79, 0x3a); },
    hello, false, 0 });
  // 0x881c is 34844 = 31 * 1124, so the header check passes and only the window size, 64 KiB, is
  // at fault.
  c.push_back ({ "window above 32 KiB", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello, 0x88, 0x1c); },
    hello, false, 0 });
  // 0x7820 is 31 * 992, so the header check holds and the dictionary bit alone must cause the
  // rejection.
  c.push_back ({ "preset dictionary", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello, 0x78, 0x20); },
    hello, false, 0 });
  c.push_back ({ "header check not divisible by 31", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello, 0x78, 0x02); },
    hello, false, 0 });
  c.push_back ({ "stored length complement wrong", [=] {
      bit_writer w; stored_block (w, true, hello, true); return zlib_stream (w, hello); },
    hello, false, 0 });
  c.push_back ({ "one byte fewer than announced", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello); },
    hello, false, 1 });
  c.push_back ({ "one byte more than announced", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello); },
    hello, false, -1 });
  c.push_back ({ "wrong checksum", [=] {
      bit_writer w; stored_block (w, true, hello); return zlib_stream (w, hello, 0x78, 0x01, 1); },
    hello, false, 0 });
  c.push_back ({ "distance 1 at the start", [=] {
      bit_writer w; fixed_block (w, true, { match (3, 1), end_of_block () });
      return zlib_stream (w, str ("aaa")); },
    str ("aaa"), false, 0 });
  // Only two bytes have been written, so distance 3 starts one byte before the output. The
  // expected string serves for the announced size and the checksum.
  c.push_back ({ "distance too far back", [=] {
      bit_writer w; fixed_block (w, true, { lit ('a'), lit ('b'), match (3, 3), end_of_block () });
      return zlib_stream (w, str ("ababa")); },
    str ("ababa"), false, 0 });
  c.push_back ({ "literal/length symbol 286", [=] {
      bit_writer w; w.bits (1, 1); w.bits (1, 2);
      // In the fixed code, symbols 280 to 287 have the 8-bit codes from 0xc0 on, so this is symbol
      // 286. It is written by hand because the token encoder cannot produce it.
      w.code (0xc0 + 6, 8);
      return zlib_stream (w, {}); },
    {}, false, 0 });
  c.push_back ({ "distance symbol 30", [=] {
      bit_writer w; w.bits (1, 1); w.bits (1, 2);
      // Literal 'a' is 0x30 plus its value, and the 7-bit code 1 is symbol 257.
      w.code (0x30 + 'a', 8); w.code (1, 7); /* length 3 */ w.code (30, 5);
      return zlib_stream (w, str ("aaaa")); },
    str ("aaaa"), false, 0 });
  c.push_back ({ "block type 3", [=] {
      bit_writer w; w.bits (1, 1); w.bits (3, 2); w.bits (0, 16);
      return zlib_stream (w, {}); },
    {}, false, 0 });
  c.push_back ({ "end of block without a code", [=] {
      std::vector<int> ll = wide_ll (); ll[256] = 0;
      bit_writer w; dynamic_block (w, true, ll, all_dist (), { lit ('a') });
      return zlib_stream (w, str ("a")); },
    str ("a"), false, 0 });
  c.push_back ({ "oversubscribed code lengths", [=] {
      // Three codes of one bit claim one and a half times the whole code space.
      std::vector<int> ll = wide_ll (); ll[0] = 1; ll[1] = 1; ll[2] = 1;
      bit_writer w; dynamic_block (w, true, ll, all_dist (), { lit ('a'), end_of_block () });
      return zlib_stream (w, str ("a")); },
    str ("a"), false, 0 });
  c.push_back ({ "repeat of the previous length at the start", [=] {
      std::vector<cl_symbol> sent = { { 16, 0 } };
      bit_writer w; dynamic_block (w, true, wide_ll (), all_dist (), {}, sent);
      return zlib_stream (w, {}); },
    {}, false, 0 });
  c.push_back ({ "repeat past the last length", [=] {
      std::vector<cl_symbol> sent;
      for (int i = 0; i < 285; ++i) sent.push_back ({ 9, 0 });
      // Only 31 of the 316 lengths are left to fill, and this symbol gives 138 zeros.
      sent.push_back ({ 18, 127 });
      bit_writer w; dynamic_block (w, true, wide_ll (), all_dist (), {}, sent);
      return zlib_stream (w, {}); },
    {}, false, 0 });
  c.push_back ({ "more than 286 literal/length codes", [=] {
      std::vector<int> ll (288, 9);
      bit_writer w; dynamic_block (w, true, ll, all_dist (), { lit ('a'), end_of_block () });
      return zlib_stream (w, str ("a")); },
    str ("a"), false, 0 });
  c.push_back ({ "truncated", [=] {
      bit_writer w; stored_block (w, true, hello); bytes s = zlib_stream (w, hello);
      // Seven bytes of headers and the 'h' stay, as does the tail. The block still announces 12
      // bytes, but only 10 follow its length fields, the checksum included.
      s.erase (s.begin () + 8, s.begin () + 14); return s; },
    hello, false, 0 });
  // Nothing but the checksum of nothing is an empty output.
  c.push_back ({ "checksum only", [=] { return bytes { 0, 0, 0, 1 }; },
    {}, true, 0 });
  return c;
}

TEST (Inflate, TableOfStreams)
{
  for (const stream_case &c : stream_cases ())
    {
      SCOPED_TRACE (c.name);
      bytes stream = c.make ();
      bytes out;
      size_t sout = c.expected.size () + c.size_delta;
      bool ok = inflate (stream, sout, &out);
      EXPECT_EQ (ok, c.valid);
      if (c.valid && ok)
        {
          EXPECT_EQ (out, c.expected);
        }

      // Every cut of a stream is rejected, never read beyond.
      for (size_t cut = 0; cut < stream.size (); ++cut)
        {
          // The cut is copied into a vector of its own, so the bytes behind it are not the rest of
          // the valid stream. The announced size stays that of the whole stream.
          bytes part (stream.begin (), stream.begin () + cut);
          bytes o;
          EXPECT_FALSE (inflate (part, sout, &o)) << "cut at " << cut;
        }
    }
}

TEST (Inflate, ManyStoredBlocksOfALargeInput)
{
  bytes data (200000);
  // The second term shifts the pattern every 300 bytes, so that a block put in the wrong place
  // shows up.
  for (size_t i = 0; i < data.size (); ++i)
    data[i] = (unsigned char) (i * 7 + i / 300);
  bit_writer w;
  // Four blocks: three of 65535 bytes and one of 3395. Only the one that reaches the end of the
  // data is marked final.
  for (size_t off = 0; off < data.size (); off += 65535)
    {
      size_t n = std::min<size_t> (65535, data.size () - off);
      stored_block (w, off + n == data.size (),
                    bytes (data.begin () + off, data.begin () + off + n));
    }
  bytes out;
  ASSERT_TRUE (inflate (zlib_stream (w, data), data.size (), &out));
  EXPECT_EQ (out, data);
}

// ---- Containers ----

struct state_holder
{
  backtrace_state *state;
  std::vector<std::string> errors;
  state_holder ()
  {
    state = backtrace_create_state (nullptr, 0, nullptr, nullptr);
  }
};

// DATA must be the address of a vector of strings, such as state_holder::errors. Each message is
// kept as the error number, a space and the text.
void
record_error (void *data, const char *msg, int errnum)
{
  ((std::vector<std::string> *) data)->push_back (std::to_string (errnum) + " " + msg);
}

bytes
zdebug_section (const bytes &stream, uint64_t size)
{
  bytes s = str ("ZLIB");
  // The size is big-endian here and little-endian in chdr_section. With the four letters it makes
  // a header of 12 bytes, one more than the short case below has.
  for (int i = 7; i >= 0; --i)
    s.push_back ((unsigned char) (size >> (8 * i)));
  s.insert (s.end (), stream.begin (), stream.end ());
  return s;
}

bytes
chdr_section (const bytes &stream, uint32_t type, uint64_t size)
{
  // The 64-bit ELF compression header: type at 0, a reserved word left zero at 4, the uncompressed
  // size at 8 and the alignment at 16.
  bytes s (24, 0);
  put_le (s, 0, 4, type);
  put_le (s, 8, 8, size);
  put_le (s, 16, 8, 1);
  s.insert (s.end (), stream.begin (), stream.end ());
  return s;
}

TEST (CompressedSections, Containers)
{
  state_holder h;
  ASSERT_NE (h.state, nullptr);
  const bytes hello = str ("hello, world");
  bit_writer w;
  stored_block (w, true, hello);
  bytes stream = zlib_stream (w, hello);

  struct
  {
    const char *name;
    bytes section;
    bool zdebug;
    // Whether the section's bytes come back. A section that cannot be used counts as absent and is
    // not an error: the call still returns 1 and reports nothing.
    bool present;
  } cases[] = {
    { "ZDEBUG", zdebug_section (stream, hello.size ()), true, true },
    { "ZDEBUG of 11 bytes", bytes (11, 'Z'), true, false },
    { "ZDEBUG with other letters", zdebug_section (stream, hello.size ()), true, false },
    { "ZDEBUG with a wrong size", zdebug_section (stream, hello.size () + 1), true, false },
    { "ZDEBUG with an impossible size", zdebug_section (stream, (uint64_t) 1 << 40), true, false },
    { "compression header", chdr_section (stream, 1, hello.size ()), false, true },
    { "compression header of 23 bytes", bytes (23, 0), false, false },
    { "compression type 2", chdr_section (stream, 2, hello.size ()), false, false },
    { "compression header with an impossible size",
      chdr_section (stream, 1, ~(uint64_t) 0 >> 4), false, false },
  };
  // This goes by position: the case with other letters must stay third in the table.
  cases[2].section[3] = 'X';

  for (auto &c : cases)
    {
      SCOPED_TRACE (c.name);
      // Neither start value is a possible result of an absent section, so the checks for null and
      // 0 prove that the call set both.
      unsigned char *out = (unsigned char *) 1;
      size_t out_size = 99;
      int r;
      if (c.zdebug)
        r = backtrace_uncompress_zdebug (h.state, c.section.data (),
                                         c.section.size (), record_error,
                                         &h.errors, &out, &out_size);
      else
        r = backtrace_uncompress_chdr (h.state, c.section.data (),
                                       c.section.size (), 0, record_error,
                                       &h.errors, &out, &out_size);
      EXPECT_EQ (r, 1);
      if (c.present)
        {
          ASSERT_NE (out, nullptr);
          EXPECT_EQ (bytes (out, out + out_size), hello);
        }
      else
        {
          EXPECT_EQ (out, nullptr);
          EXPECT_EQ (out_size, 0u);
        }
    }
  EXPECT_TRUE (h.errors.empty ());
}

// The sections that objcopy compresses decode to the original bytes.
TEST (CompressedSections, RealDebugSectionsDecodeToTheOriginal)
{
  scratch_dir dir;
  std::string probe = std::string (BT_PROBE_DIR) + "/bt-probe-O0";
  std::string gabi = dir / "gabi", gnu = dir / "gnu";
  ASSERT_EQ (shell ("objcopy --compress-debug-sections=zlib " + probe + " " + gabi), 0);
  ASSERT_EQ (shell ("objcopy --compress-debug-sections=zlib-gnu " + probe + " " + gnu), 0);
  bytes plain = read_file (probe), b_gabi = read_file (gabi), b_gnu = read_file (gnu);
  state_holder h;

  for (const char *name : { "info", "line", "abbrev", "str" })
    {
      SCOPED_TRACE (name);
      elf_section orig = find_section (plain, std::string (".debug_") + name);
      // Without this, a missing section would compare as equal to nothing and the test would pass
      // idly.
      ASSERT_GT (orig.size, 0u);
      bytes want (plain.begin () + orig.offset, plain.begin () + orig.offset + orig.size);

      elf_section s = find_section (b_gabi, std::string (".debug_") + name);
      // 0x800 is SHF_COMPRESSED: objcopy has really compressed the section, so what is decoded
      // below is not a plain copy.
      ASSERT_NE (s.flags & 0x800, 0u);
      unsigned char *out;
      size_t out_size;
      ASSERT_EQ (backtrace_uncompress_chdr (h.state, b_gabi.data () + s.offset, s.size, 0,
                                            record_error, &h.errors, &out, &out_size), 1);
      ASSERT_NE (out, nullptr);
      EXPECT_EQ (bytes (out, out + out_size), want);

      // The older GNU form marks compression by the section's name instead of a flag.
      s = find_section (b_gnu, std::string (".zdebug_") + name);
      if (s.size == 0)
        continue;  // left uncompressed when that is not smaller
      ASSERT_EQ (backtrace_uncompress_zdebug (h.state, b_gnu.data () + s.offset, s.size,
                                              record_error, &h.errors, &out, &out_size), 1);
      ASSERT_NE (out, nullptr);
      EXPECT_EQ (bytes (out, out + out_size), want);
    }
}

TEST (Crc32, KnownValues)
{
  // The array also holds a terminating zero, hence the explicit length of 9. The expected value is
  // the usual check value of CRC-32 for these digits.
  const unsigned char digits[] = "123456789";
  EXPECT_EQ (elf_crc32 (0, digits, 9), 0xcbf43926u);
  EXPECT_EQ (elf_crc32 (0, nullptr, 0), 0u);
  // In two pieces.
  EXPECT_EQ (elf_crc32 (elf_crc32 (0, digits, 4), digits + 4, 5), 0xcbf43926u);
}

} // namespace
