/* The ELF reader: the running executable and its loaded shared objects
   (ELF-64, either byte order), their symbol tables, their DWARF sections
   and the separate debug files they name (by build ID, by debug link and
   the alternate file of shared DWARF); and the decoder of compressed
   debug sections (zlib streams of DEFLATE data, checked with Adler-32).  */

#include <errno.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "backtrace.h"
#include "internal.h"

// Turns ELF files into symbol tables and DWARF input for backtraces. backtrace_initialize reads
// the executable and then walks the loaded objects with phdr_callback; both go through elf_add,
// which registers symbols, switches to a separate debug file when one matches, and passes the
// debug sections, decompressed if need be, to backtrace_dwarf_add. Symbol tables form a linked
// list in the state that elf_syminfo searches, so the string tables behind the names stay mapped.
// elf_add closes the descriptor it is given, except when it returns -1 for a position-independent
// executable, whose load address must come from the dynamic linker.
const char *backtrace_debug_root = "/usr/lib/debug";

namespace {

/* The ELF constants (EI_NIDENT, SHT_SYMTAB, ...) come from <elf.h>,
   which <link.h> includes.  */

const size_t ehdr_size = 64;
const size_t shdr_size = 64;
const size_t sym_size = 24;
const size_t chdr_size = 24;

/* The most symbolic links followed while resolving a file name.  */
const int max_symlink_hops = 40;

enum debug_section
{
  DEBUG_INFO,
  DEBUG_LINE,
  DEBUG_ABBREV,
  DEBUG_RANGES,
  DEBUG_STR,
  ZDEBUG_INFO,
  ZDEBUG_LINE,
  ZDEBUG_ABBREV,
  ZDEBUG_RANGES,
  ZDEBUG_STR,
  DEBUG_MAX
};

const char *const debug_section_names[DEBUG_MAX] = {
  ".debug_info", ".debug_line", ".debug_abbrev", ".debug_ranges",
  ".debug_str", ".zdebug_info", ".zdebug_line", ".zdebug_abbrev",
  ".zdebug_ranges", ".zdebug_str",
};

struct debug_section_info
{
  off_t offset;
  // Zero marks an absent section. Decompression replaces it by the uncompressed size, or by zero
  // if the data cannot be decoded.
  size_t size;
  const unsigned char *data;
  // Non-zero while the data still starts with an ELF compression header. A .zdebug_ section is
  // recognised by its name instead.
  int compressed;
};

struct elf_symbol
{
  // Points into the mapped string table and is not owned, so that view has to outlive the symbol.
  const char *name;
  uintptr_t address;
  size_t size;
};

// The symbols of one ELF file. Other threads may read a node once it is linked in, so its contents
// must be final by then.
struct elf_syminfo_data
{
  struct elf_syminfo_data *next;
  // Sorted by address, as the binary search in elf_symbol_search needs; null when count is 0.
  struct elf_symbol *symbols;
  size_t count;
};

// The .opd section of a 64-bit PowerPC file with an ABI version below 2. There a function symbol's
// value is the address of a descriptor whose first eight bytes hold the code address, so
// elf_initialize_syminfo needs this section to find the entry points.
struct elf_ppc64_opd_data
{
  uint64_t addr;
  const char *data;
  size_t size;
  struct backtrace_view view;
};

/* Fixed-width values in the file's byte order.  */
uint64_t
get_uint (const unsigned char *p, int bytes, int is_bigendian)
{
  // Working byte by byte, P needs no alignment and the host's byte order does not matter. For the
  // bytes 34 12 (hex) in little-endian order the loop takes 12 first, shifts it up and adds 34,
  // giving 0x1234. BYTES may be at most 8.
  uint64_t v = 0;
  if (is_bigendian)
    for (int i = 0; i < bytes; ++i)
      v = (v << 8) | p[i];
  else
    for (int i = bytes - 1; i >= 0; --i)
      v = (v << 8) | p[i];
  return v;
}

uint16_t
get16 (const unsigned char *p, int big)
{
  return (uint16_t) get_uint (p, 2, big);
}

uint32_t
get32 (const unsigned char *p, int big)
{
  return (uint32_t) get_uint (p, 4, big);
}

uint64_t
get64 (const unsigned char *p, int big)
{
  return get_uint (p, 8, big);
}

/* One section header, decoded.  */
struct shdr
{
  uint32_t sh_name;
  uint32_t sh_type;
  uint64_t sh_flags;
  uint64_t sh_addr;
  uint64_t sh_offset;
  uint64_t sh_size;
  uint32_t sh_link;
};

struct shdr
read_shdr (const unsigned char *p, int big)
{
  struct shdr s;
  s.sh_name = get32 (p, big);
  s.sh_type = get32 (p + 4, big);
  s.sh_flags = get64 (p + 8, big);
  s.sh_addr = get64 (p + 16, big);
  s.sh_offset = get64 (p + 24, big);
  s.sh_size = get64 (p + 32, big);
  s.sh_link = get32 (p + 40, big);
  return s;
}

/* Whether [OFFSET, OFFSET + SIZE) lies inside a file of FILE_SIZE bytes.  */
bool
inside_file (uint64_t offset, uint64_t size, uint64_t file_size)
{
  // The subtraction takes the place of a sum that could overflow, so an offset near 2^64 cannot
  // wrap round to a small end. In a file of 100 bytes, offset 90 with size 20 fails because 20 >
  // 10, while offset 100 with size 0 passes.
  return offset <= file_size && size <= file_size - offset;
}

/* A view that must lie inside the file; MSG is reported otherwise.  */
int
elf_get_view (struct backtrace_state *state, int descriptor,
	      uint64_t file_size, uint64_t offset, uint64_t size,
	      const char *msg, backtrace_error_callback error_callback,
	      void *data, struct backtrace_view *view)
{
  // Tested before the cast to off_t, so that a huge offset from a damaged header cannot turn
  // negative.
  if (!inside_file (offset, size, file_size))
    {
      error_callback (data, msg, 0);
      return 0;
    }
  return backtrace_get_view (state, descriptor, (off_t) offset, size,
			     error_callback, data, view);
}

/* ---- CRC-32 and Adler-32 ---- */

struct crc32_table
{
  uint32_t t[256];
  crc32_table ()
  {
    for (uint32_t i = 0; i < 256; ++i)
      {
	uint32_t c = i;
	for (int k = 0; k < 8; ++k)
	  c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
	t[i] = c;
      }
  }
};

uint32_t
adler32 (const unsigned char *p, size_t len)
{
  uint32_t s1 = 1, s2 = 0;
  while (len > 0)
    {
      // Remainders are taken once per block: 5552 is the largest number of bytes for which s2
      // cannot overflow 32 bits, even if the bytes are all 255 and both sums start at 65520.
      size_t n = len < 5552 ? len : 5552;
      len -= n;
      while (n-- > 0)
	{
	  s1 += *p++;
	  s2 += s1;
	}
      s1 %= 65521;
      s2 %= 65521;
    }
  return (s2 << 16) | s1;
}

} // namespace

// Start with a CRC of 0; passing the result of one call to the next continues the checksum over
// further data, because the complement on entry undoes the one on exit. With LEN 0 the CRC comes
// back unchanged and BUF may be null.
uint32_t
elf_crc32 (uint32_t crc, const unsigned char *buf, size_t len)
{
  static const crc32_table table;
  crc = ~crc;
  for (size_t i = 0; i < len; ++i)
    crc = table.t[(crc ^ buf[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

/* ---- The DEFLATE decoder ---- */

namespace {

/* Layout of the scratch area, in 16-bit units.  */
const size_t ZLIB_TABLE_SIZE = 1024;
// The scratch area holds the literal/length table, the distance table, 316 units of work space and
// 316 bytes of code lengths. 316 is the most lengths a dynamic block may announce: 286
// literal/length codes plus 30 distance codes.
const size_t ZLIB_TABLE_LITLEN_OFFSET = 0;
const size_t ZLIB_TABLE_DIST_OFFSET = ZLIB_TABLE_SIZE;
const size_t ZLIB_TABLE_WORK_OFFSET = 2 * ZLIB_TABLE_SIZE;
const size_t ZLIB_TABLE_CODELEN_OFFSET = 2 * ZLIB_TABLE_SIZE + 316;

static_assert ((2 * ZLIB_TABLE_SIZE + 316) * 2 + 316 == ZDEBUG_TABLE_SIZE,
	       "scratch area layout");

/* Entry fields.  */
const uint16_t ZLIB_TABLE_LINK = 1u << 12;
// The low nine bits hold a symbol or, in a link entry, the start of a secondary table. The three
// bits above them hold a length: the code length minus 1 in a direct entry, the index width in a
// link entry, and the code length minus 8 in a secondary entry.
const uint16_t ZLIB_TABLE_VALUE_MASK = 0x1ff;
const unsigned ZLIB_TABLE_BITS_SHIFT = 9;
/* Secondary tables start behind the 256-entry primary table and hold at
   most 512 entries.  */
const size_t ZLIB_PRIMARY = 256;
const size_t ZLIB_SECONDARY_MAX = 512;

/* The one exit of every rejection; a place to stop in a debugger.  */
__attribute__ ((noinline)) int
elf_zlib_failed ()
{
  return 0;
}

// DEFLATE sends Huffman codes from their most significant bit, while the bit reader delivers the
// first bit as bit 0. Reversed codes let the tables be indexed with the buffered bits directly:
// code 110 (6) of length 3 becomes 011 (3).
unsigned
reverse_bits (unsigned code, unsigned len)
{
  unsigned r = 0;
  for (unsigned i = 0; i < len; ++i)
    {
      r = (r << 1) | (code & 1);
      code >>= 1;
    }
  return r;
}

} // namespace

// Builds, from one code length per symbol, the two-level table that decode_symbol reads. The next
// 8 input bits resolve codes of up to 8 bits; longer codes share a link entry to a secondary table
// indexed by the bits that follow. ZDEBUG_TABLE lends just its work area, so TABLE and CODES may
// be other parts of the same scratch memory. Returns 0 for lengths that cannot form a prefix code.
int
elf_zlib_inflate_table (unsigned char *codes, size_t codes_len,
			uint16_t *zdebug_table, uint16_t *table)
{
  if (codes_len > 316)
    return elf_zlib_failed ();

  /* Chain the symbols of each length in increasing order: HEADS[L] is the
     first symbol of length L, NEXT[sym] the one after it.  */
  uint16_t *next = zdebug_table + ZLIB_TABLE_WORK_OFFSET;
  uint16_t heads[16], tails[16];
  unsigned count[16];
  for (int i = 0; i < 16; ++i)
    {
      heads[i] = 0xffff;
      tails[i] = 0xffff;
      count[i] = 0;
    }
  for (size_t i = 0; i < codes_len; ++i)
    {
      unsigned len = codes[i];
      if (len > 15)
	return elf_zlib_failed ();
      if (len == 0)
	continue;
      next[i] = 0xffff;
      if (heads[len] == 0xffff)
	heads[len] = (uint16_t) i;
      else
	next[tails[len]] = (uint16_t) i;
      tails[len] = (uint16_t) i;
      ++count[len];
    }

  // Zero marks a free slot in the tests below, so the entries of an earlier block have to be
  // cleared.
  memset (table, 0, ZLIB_TABLE_SIZE * sizeof (uint16_t));

  /* First canonical code of each length; a length with more codes than
     its room is an invalid set.  */
  unsigned first[16];
  unsigned code = 0;
  first[0] = 0;
  for (unsigned len = 1; len <= 15; ++len)
    {
      // Codes of one length are consecutive, and the next length goes on after them with one more
      // bit. If symbols 0 to 3 have lengths 2, 1, 3, 3, then first[1] = 0, first[2] = (0 + 1) * 2
      // = 2 and first[3] = (2 + 1) * 2 = 6, so the codes are 10, 0, 110 and 111.
      code = (code + count[len - 1]) << 1;
      if (len == 1)
	code = 0;
      first[len] = code;
      // The last code of this length is code + count - 1 and must fit in LEN bits. Sets that leave
      // codes unused are accepted.
      if (code + count[len] > (1u << len))
	return elf_zlib_failed ();
    }

  /* Lengths 1 to 8 fill the primary table directly.  */
  for (unsigned len = 1; len <= 8; ++len)
    {
      unsigned c = first[len];
      for (uint16_t sym = heads[len]; sym != 0xffff; sym = next[sym], ++c)
	{
	  if (sym >= 512)
	    return elf_zlib_failed ();
	  unsigned r = reverse_bits (c, len);
	  // The index bits above the code belong to whatever follows in the stream, so the entry is
	  // repeated for each value of them. Code 110 reversed is 3, and with length 3 it fills slots
	  // 3, 11, 19 and so on up to 251.
	  for (unsigned j = r; j < ZLIB_PRIMARY; j += 1u << len)
	    {
	      if (table[j] != 0)
		return elf_zlib_failed ();
	      table[j] = (uint16_t) (sym | ((len - 1) << ZLIB_TABLE_BITS_SHIFT));
	    }
	}
    }

  /* Longer codes go to secondary tables, longest first, so that each
     table is made as large as its longest code needs.  */
  size_t next_secondary = 0;
  for (unsigned len = 15; len >= 9; --len)
    {
      unsigned c = first[len];
      for (uint16_t sym = heads[len]; sym != 0xffff; sym = next[sym], ++c)
	{
	  if (sym >= 512)
	    return elf_zlib_failed ();
	  unsigned r = reverse_bits (c, len);
	  // The low eight bits of the reversed code come first in the stream and pick the link entry;
	  // the other LEN - 8 bits index the secondary table.
	  unsigned prefix = r & 0xff;
	  unsigned sub = len - 8;
	  uint16_t e = table[prefix];
	  unsigned tbits;
	  size_t off;
	  if (e == 0)
	    {
	      // The first code seen with a prefix is also its longest, because lengths are visited
	      // downwards, so this width suffices for the later ones. A 12-bit code reserves 1 << 4 =
	      // 16 entries.
	      tbits = sub;
	      if (next_secondary + (1u << tbits) > ZLIB_SECONDARY_MAX)
		return elf_zlib_failed ();
	      off = next_secondary;
	      next_secondary += 1u << tbits;
	      table[prefix] = (uint16_t) (off | (tbits << ZLIB_TABLE_BITS_SHIFT)
					  | ZLIB_TABLE_LINK);
	    }
	  else
	    {
	      // A direct entry here means that a shorter code is a prefix of this one.
	      if ((e & ZLIB_TABLE_LINK) == 0)
		return elf_zlib_failed ();
	      tbits = (e >> ZLIB_TABLE_BITS_SHIFT) & 7;
	      off = e & ZLIB_TABLE_VALUE_MASK;
	      if (tbits < sub)
		return elf_zlib_failed ();
	    }
	  uint16_t *sec = table + ZLIB_PRIMARY + off;
	  // As in the primary table, a code shorter than the index width is repeated. In a table of 4
	  // index bits, a 10-bit code has 2 bits of its own and fills 4 of the 16 entries.
	  for (unsigned j = r >> 8; j < (1u << tbits); j += 1u << sub)
	    {
	      if (sec[j] != 0)
		return elf_zlib_failed ();
	      sec[j] = (uint16_t) (sym | (sub << ZLIB_TABLE_BITS_SHIFT));
	    }
	}
    }
  return 1;
}

namespace {

/* The fixed codes of DEFLATE, built once in the table layout.  */
struct default_tables
{
  uint16_t litlen[ZLIB_TABLE_SIZE];
  uint16_t dist[ZLIB_TABLE_SIZE];
  default_tables ()
  {
    uint16_t work[ZDEBUG_TABLE_SIZE / 2];
    unsigned char codes[288];
    for (int i = 0; i < 144; ++i)
      codes[i] = 8;
    for (int i = 144; i < 256; ++i)
      codes[i] = 9;
    for (int i = 256; i < 280; ++i)
      codes[i] = 7;
    for (int i = 280; i < 288; ++i)
      codes[i] = 8;
    // Symbols 286 and 287 must not occur in the data, but their lengths take part because they
    // shift the start of the 9-bit codes. inflate_blocks rejects the symbols themselves.
    elf_zlib_inflate_table (codes, 288, work, litlen);
    for (int i = 0; i < 32; ++i)
      codes[i] = 5;
    elf_zlib_inflate_table (codes, 32, work, dist);
  }
};

const default_tables &
elf_zlib_default_tables ()
{
  static const default_tables tables;
  return tables;
}

/* The bit reader over the input.  */
struct bit_reader
{
  const unsigned char *pin;
  const unsigned char *pinend;
  // The next bit is bit 0. Positions from BITS upwards are zero, so that new bytes can be ORed in.
  uint64_t val;
  unsigned bits;
  /* Set when more bits were asked for than the input holds.  */
  bool failed;

  /* Single bytes up to a 4-byte boundary of the input address.  */
  void align ()
  {
    while (((uintptr_t) pin & 3) != 0 && pin < pinend)
      {
	val |= (uint64_t) *pin++ << bits;
	bits += 8;
      }
  }

  /* At least 15 bits buffered when the input has them: 32 bits are
     loaded at a time, and the last few bytes of the input one by one
     (the stream's final codes may end there, just before its
     checksum).  False when nothing at all is left.  */
  bool fill ()
  {
    // 15 bits cover the longest Huffman code or the 13 extra bits of a distance, but not both, so
    // callers refill between the two. A load can leave at most 14 + 32 = 46 bits in VAL.
    if (bits >= 15)
      return true;
    if (pinend - pin >= 4)
      {
	val |= (uint64_t) get32 (pin, 0) << bits;
	bits += 32;
	pin += 4;
	return true;
      }
    while (bits < 15 && pin < pinend)
      {
	val |= (uint64_t) *pin++ << bits;
	bits += 8;
      }
    return bits > 0;
  }

  // Removes the next N bits and returns them with the first one lowest. A shortage empties the
  // buffer and returns 0; FAILED then stays set, so a caller can take several fields and test
  // once.
  unsigned take (unsigned n)
  {
    if (n > bits)
      {
	failed = true;
	bits = 0;
	val = 0;
	return 0;
      }
    unsigned v = (unsigned) (val & ((1u << n) - 1));
    val >>= n;
    bits -= n;
    return v;
  }
};

/* Decodes one symbol with TABLE; -1 when the input runs out.  */
int
decode_symbol (struct bit_reader *br, const uint16_t *table)
{
  if (!br->fill ())
    return -1;
  // Near the end of the input the missing bits read as zeros. If the code found this way is longer
  // than what is left, take reports it.
  uint16_t e = table[br->val & 0xff];
  if ((e & ZLIB_TABLE_LINK) == 0)
    {
      br->take (((e >> ZLIB_TABLE_BITS_SHIFT) & 7) + 1);
      if (br->failed)
	return -1;
      return e & ZLIB_TABLE_VALUE_MASK;
    }
  // The next TBITS bits choose the secondary entry, which knows its own length. A 10-bit code in a
  // table of 4 index bits stores 2, so 2 + 8 = 10 bits are dropped and the other two stay for the
  // next code.
  unsigned tbits = (e >> ZLIB_TABLE_BITS_SHIFT) & 7;
  size_t off = e & ZLIB_TABLE_VALUE_MASK;
  uint16_t e2 = table[ZLIB_PRIMARY + off
		      + ((br->val >> 8) & ((1u << tbits) - 1))];
  unsigned len = ((e2 >> ZLIB_TABLE_BITS_SHIFT) & 7) + 8;
  br->take (len);
  if (br->failed)
    return -1;
  return e2 & ZLIB_TABLE_VALUE_MASK;
}

const uint16_t length_base[29] = {
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258
};
const unsigned char length_extra[29] = {
  0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0
};
// Indexed by the distance symbol itself: symbol 10 has base 33 and 4 extra bits, covering 33 to
// 48.
const uint16_t dist_base[30] = {
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
  257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289,
  16385, 24577
};
const unsigned char dist_extra[30] = {
  0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
  7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13
};

const unsigned char codelen_order[19] = {
  16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15
};

/* Reads the code lengths of a dynamic block and builds its tables.  */
int
read_dynamic_tables (struct bit_reader *br, uint16_t *zdebug_table)
{
  uint16_t *litlen = zdebug_table + ZLIB_TABLE_LITLEN_OFFSET;
  uint16_t *dist = zdebug_table + ZLIB_TABLE_DIST_OFFSET;
  unsigned char *lens = (unsigned char *) (zdebug_table + ZLIB_TABLE_CODELEN_OFFSET);

  if (!br->fill ())
    return elf_zlib_failed ();
  unsigned hlit = br->take (5);
  unsigned hdist = br->take (5);
  unsigned hclen = br->take (4);
  // Larger counts would overrun the 316 bytes that LENS has.
  if (br->failed || hlit > 29 || hdist > 29)
    return elf_zlib_failed ();

  unsigned char cl[19];
  memset (cl, 0, sizeof cl);
  for (unsigned i = 0; i < hclen + 4; ++i)
    {
      if (!br->fill ())
	return elf_zlib_failed ();
      cl[codelen_order[i]] = (unsigned char) br->take (3);
    }
  if (br->failed)
    return elf_zlib_failed ();
  /* The code-length code is built in the literal/length table's place.  */
  if (!elf_zlib_inflate_table (cl, 19, zdebug_table, litlen))
    return 0;
  for (size_t i = 0; i < ZLIB_PRIMARY; ++i)
    if ((litlen[i] & ZLIB_TABLE_LINK) != 0)
      return elf_zlib_failed ();

  unsigned nlit = hlit + 257;
  unsigned total = nlit + hdist + 1;
  unsigned n = 0;
  // Literal/length and distance lengths form one sequence, so a repeat may run across the border
  // between them. LENS lies outside the tables and the work area, which is why the litlen table
  // can serve for decoding here and be overwritten afterwards.
  while (n < total)
    {
      int sym = decode_symbol (br, litlen);
      if (sym < 0)
	return elf_zlib_failed ();
      if (sym < 16)
	lens[n++] = (unsigned char) sym;
      else
	{
	  unsigned repeat;
	  unsigned char v;
	  if (!br->fill ())
	    return elf_zlib_failed ();
	  if (sym == 16)
	    {
	      if (n == 0)
		return elf_zlib_failed ();
	      v = lens[n - 1];
	      // Symbol 16 repeats the previous length 3 to 6 times, 17 stands for 3 to 10 zeros and 18
	      // for 11 to 138 zeros.
	      repeat = 3 + br->take (2);
	    }
	  else if (sym == 17)
	    {
	      v = 0;
	      repeat = 3 + br->take (3);
	    }
	  else if (sym == 18)
	    {
	      v = 0;
	      repeat = 11 + br->take (7);
	    }
	  else
	    return elf_zlib_failed ();
	  // A run may not go beyond the announced lengths: with 316 in total and 310 read, a repeat of
	  // 7 is refused.
	  if (br->failed || repeat > total - n)
	    return elf_zlib_failed ();
	  memset (lens + n, v, repeat);
	  n += repeat;
	}
    }

  // Without a code for symbol 256 the block could not end.
  if (lens[256] == 0)
    return elf_zlib_failed ();

  if (!elf_zlib_inflate_table (lens, nlit, zdebug_table, litlen))
    return 0;
  if (!elf_zlib_inflate_table (lens + nlit, hdist + 1, zdebug_table, dist))
    return 0;
  return 1;
}

/* Decodes the blocks of one zlib stream's DEFLATE data into the output.  */
int
inflate_blocks (struct bit_reader *br, uint16_t *zdebug_table,
		unsigned char *pout, size_t sout, size_t *pos)
{
  for (;;)
    {
      if (!br->fill ())
	return elf_zlib_failed ();
      unsigned last = br->take (1);
      unsigned type = br->take (2);
      if (br->failed)
	return elf_zlib_failed ();

      if (type == 0)
	{
	  /* Back to the byte after the block header.  */
	  br->pin -= br->bits / 8;
	  // The whole buffered bytes have been given back, and the bits left over from the header's
	  // last byte are padding, so the buffer is emptied.
	  br->val = 0;
	  br->bits = 0;
	  if (br->pinend - br->pin < 4)
	    return elf_zlib_failed ();
	  unsigned len = get16 (br->pin, 0);
	  unsigned nlen = get16 (br->pin + 2, 0);
	  br->pin += 4;
	  // The length comes twice, the second time complemented: 5 is followed by 0xfffa.
	  if (len != (~nlen & 0xffff))
	    return elf_zlib_failed ();
	  if (len > (size_t) (br->pinend - br->pin) || len > sout - *pos)
	    return elf_zlib_failed ();
	  memcpy (pout + *pos, br->pin, len);
	  *pos += len;
	  br->pin += len;
	  br->align ();
	}
      else if (type == 3)
	return elf_zlib_failed ();
      else
	{
	  const uint16_t *litlen;
	  const uint16_t *dist;
	  if (type == 1)
	    {
	      const default_tables &t = elf_zlib_default_tables ();
	      litlen = t.litlen;
	      dist = t.dist;
	    }
	  else
	    {
	      if (!read_dynamic_tables (br, zdebug_table))
		return 0;
	      litlen = zdebug_table + ZLIB_TABLE_LITLEN_OFFSET;
	      dist = zdebug_table + ZLIB_TABLE_DIST_OFFSET;
	    }

	  for (;;)
	    {
	      int sym = decode_symbol (br, litlen);
	      if (sym < 0)
		return elf_zlib_failed ();
	      if (sym < 256)
		{
		  if (*pos >= sout)
		    return elf_zlib_failed ();
		  pout[(*pos)++] = (unsigned char) sym;
		  continue;
		}
	      if (sym == 256)
		break;
	      if (sym > 285)
		return elf_zlib_failed ();
	      // The symbol may have used up to 15 bits, so the extra bits need a refill.
	      if (!br->fill ())
		return elf_zlib_failed ();
	      unsigned idx = sym - 257;
	      // A shortage yields 0 here, but FAILED stays set and stops the match before anything is
	      // copied.
	      size_t len = length_base[idx] + br->take (length_extra[idx]);

	      int dsym = decode_symbol (br, dist);
	      // Symbols 30 and 31 exist in the fixed code but have no entry in dist_base.
	      if (dsym < 0 || dsym > 29)
		return elf_zlib_failed ();
	      if (!br->fill ())
		return elf_zlib_failed ();
	      size_t d = dist_base[dsym] + br->take (dist_extra[dsym]);
	      if (br->failed)
		return elf_zlib_failed ();

	      if (d > *pos || len > sout - *pos)
		return elf_zlib_failed ();
	      unsigned char *to = pout + *pos;
	      // The copy has to go byte by byte from the front, since the source may include bytes
	      // written by this same match. With ab as output so far, distance 2 and length 5 append
	      // ababa.
	      const unsigned char *from = to - d;
	      /* An overlapping copy repeats the pattern.  */
	      for (size_t i = 0; i < len; ++i)
		to[i] = from[i];
	      *pos += len;
	    }
	}

      if (last)
	return 1;
    }
}

} // namespace

// Returns 1 only if the input yields exactly SOUT bytes whose Adler-32 equals the last four input
// bytes. ZDEBUG_TABLE is scratch memory of ZDEBUG_TABLE_SIZE bytes whose old contents do not
// matter. After a failure POUT may be partly written.
int
elf_zlib_inflate_and_verify (const unsigned char *pin, size_t sin,
			     uint16_t *zdebug_table, unsigned char *pout,
			     size_t sout)
{
  const unsigned char *pinend = pin + sin;
  size_t pos = 0;

  if (sin < 4)
    return elf_zlib_failed ();

  // What remains at four bytes or fewer is the checksum, or the part of it the bit reader has not
  // loaded. After a single stream the loop therefore ends, as the reader has taken in all of its
  // compressed data.
  while ((size_t) (pinend - pin) > 4)
    {
      /* The zlib header.  */
      unsigned cmf = pin[0];
      unsigned flg = pin[1];
      // Method 8 is DEFLATE, a window value of 7 means 32K, and streams with a preset dictionary
      // are refused. The two bytes as a big-endian number must be divisible by 31: 78 9c is 30876
      // = 31 * 996.
      if ((cmf & 0xf) != 8 || (cmf >> 4) > 7 || (flg & 0x20) != 0
	  || ((cmf << 8) | flg) % 31 != 0)
	return elf_zlib_failed ();
      pin += 2;

      struct bit_reader br;
      br.pin = pin;
      br.pinend = pinend;
      br.val = 0;
      br.bits = 0;
      br.failed = false;
      br.align ();

      if (!inflate_blocks (&br, zdebug_table, pout, sout, &pos))
	return 0;
      pin = br.pin;
    }

  if (pos != sout)
    return elf_zlib_failed ();

  // Taken from the end of the input and not from the reader's position, because the reader may
  // have buffered part of it. zlib stores this checksum big-endian.
  uint32_t want = get32 (pinend - 4, 1);
  if (adler32 (pout, sout) != want)
    return elf_zlib_failed ();
  return 1;
}

namespace {

/* DEFLATE expands at most about 1032 to 1; an announced size beyond that
   cannot be true and is not worth reserving memory for.  */
bool
plausible_size (uint64_t uncompressed, size_t compressed)
{
  // Dividing cannot overflow as a multiplication could. For 10 compressed bytes the largest size
  // let through is 11351.
  return uncompressed / 1032 <= compressed;
}

// Expects the letters ZLIB, the uncompressed size as eight big-endian bytes whatever the file's
// byte order, then zlib data. The result 0 is kept for a failed allocation. Undecodable data gives
// 1 with a null pointer and size 0, so that elf_add goes on as if the section were absent.
int
elf_uncompress_zdebug (struct backtrace_state *state,
		       const unsigned char *compressed, size_t compressed_size,
		       uint16_t *zdebug_table,
		       backtrace_error_callback error_callback, void *data,
		       unsigned char **uncompressed, size_t *uncompressed_size)
{
  *uncompressed = nullptr;
  *uncompressed_size = 0;

  if (compressed_size < 12 || memcmp (compressed, "ZLIB", 4) != 0)
    return 1;

  uint64_t sz = get64 (compressed + 4, 1);
  if (!plausible_size (sz, compressed_size - 12) || sz > (size_t) -1 / 2)
    return 1;

  unsigned char *po = (unsigned char *)
    backtrace_alloc (state, (size_t) sz, error_callback, data);
  if (po == nullptr)
    return 0;

  if (!elf_zlib_inflate_and_verify (compressed + 12, compressed_size - 12,
				    zdebug_table, po, (size_t) sz))
    return 1;

  *uncompressed = po;
  *uncompressed_size = (size_t) sz;
  return 1;
}

// Follows the same result rules as elf_uncompress_zdebug. The header is in the file's byte order,
// with the compression type in bytes 0 to 3 and the uncompressed size in bytes 8 to 15; types
// other than zlib count as undecodable.
int
elf_uncompress_chdr (struct backtrace_state *state,
		     const unsigned char *compressed, size_t compressed_size,
		     uint16_t *zdebug_table, int is_bigendian,
		     backtrace_error_callback error_callback, void *data,
		     unsigned char **uncompressed, size_t *uncompressed_size)
{
  *uncompressed = nullptr;
  *uncompressed_size = 0;

  if (compressed_size < chdr_size)
    return 1;
  uint32_t ch_type = get32 (compressed, is_bigendian);
  uint64_t ch_size = get64 (compressed + 8, is_bigendian);
  if (ch_type != ELFCOMPRESS_ZLIB)
    return 1;
  if (!plausible_size (ch_size, compressed_size - chdr_size)
      || ch_size > (size_t) -1 / 2)
    return 1;

  unsigned char *po = (unsigned char *)
    backtrace_alloc (state, (size_t) ch_size, error_callback, data);
  if (po == nullptr)
    return 0;

  if (!elf_zlib_inflate_and_verify (compressed + chdr_size,
				    compressed_size - chdr_size,
				    zdebug_table, po, (size_t) ch_size))
    return 1;

  *uncompressed = po;
  *uncompressed_size = (size_t) ch_size;
  return 1;
}

} // namespace

// Decompresses a single section with a scratch table of its own, whereas elf_add shares one table
// between sections. If that table cannot be allocated, the result is 0 and the output variables
// are not set.
int
backtrace_uncompress_zdebug (struct backtrace_state *state,
			     const unsigned char *compressed,
			     size_t compressed_size,
			     backtrace_error_callback error_callback,
			     void *data, unsigned char **uncompressed,
			     size_t *uncompressed_size)
{
  uint16_t *zdebug_table = (uint16_t *)
    backtrace_alloc (state, ZDEBUG_TABLE_SIZE, error_callback, data);
  if (zdebug_table == nullptr)
    return 0;
  int ret = elf_uncompress_zdebug (state, compressed, compressed_size,
				   zdebug_table, error_callback, data,
				   uncompressed, uncompressed_size);
  backtrace_free (state, zdebug_table, ZDEBUG_TABLE_SIZE, error_callback,
		  data);
  return ret;
}

// Works like backtrace_uncompress_zdebug; IS_BIGENDIAN matters for the ELF compression header
// alone, not for the zlib data.
int
backtrace_uncompress_chdr (struct backtrace_state *state,
			   const unsigned char *compressed,
			   size_t compressed_size, int is_bigendian,
			   backtrace_error_callback error_callback, void *data,
			   unsigned char **uncompressed,
			   size_t *uncompressed_size)
{
  uint16_t *zdebug_table = (uint16_t *)
    backtrace_alloc (state, ZDEBUG_TABLE_SIZE, error_callback, data);
  if (zdebug_table == nullptr)
    return 0;
  int ret = elf_uncompress_chdr (state, compressed, compressed_size,
				 zdebug_table, is_bigendian, error_callback,
				 data, uncompressed, uncompressed_size);
  backtrace_free (state, zdebug_table, ZDEBUG_TABLE_SIZE, error_callback,
		  data);
  return ret;
}

/* ---- Symbols ---- */

namespace {

// Stands in for line lookup when there is no DWARF. Its address is also a marker:
// backtrace_initialize compares the installed function with it and lets a newer result replace it.
int
elf_nodebug (struct backtrace_state *, uintptr_t,
	     backtrace_full_callback, backtrace_error_callback error_callback,
	     void *data)
{
  error_callback (data, "no debug info in ELF executable", -1);
  return 0;
}

void
elf_nosyms (struct backtrace_state *, uintptr_t,
	    backtrace_syminfo_callback,
	    backtrace_error_callback error_callback, void *data)
{
  error_callback (data, "no symbol table in ELF executable", -1);
}

// Compares instead of subtracting, since the difference of two addresses may not fit in an int.
int
elf_symbol_compare (const void *v1, const void *v2)
{
  const struct elf_symbol *e1 = (const struct elf_symbol *) v1;
  const struct elf_symbol *e2 = (const struct elf_symbol *) v2;
  if (e1->address < e2->address)
    return -1;
  if (e1->address > e2->address)
    return 1;
  return 0;
}

// Binary search for a symbol whose range contains ADDR; SYMBOLS must be sorted by address. An
// address in a gap gives null, as does an empty table. A symbol of size 0 covers nothing, so even
// its own address does not find it.
struct elf_symbol *
elf_symbol_search (struct elf_symbol *symbols, size_t count, uintptr_t addr)
{
  size_t lo = 0, hi = count;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      struct elf_symbol *e = &symbols[mid];
      if (addr < e->address)
	hi = mid;
      else if (addr >= e->address + e->size)
	lo = mid + 1;
      else
	return e;
    }
  return nullptr;
}

// Searches the per-file tables in list order and stops at the first hit. CALLBACK runs exactly
// once, with a null name and zeros if no table covers ADDR. A threaded state needs the atomic
// loads because elf_add_syminfo_data may be appending meanwhile.
void
elf_syminfo (struct backtrace_state *state, uintptr_t addr,
	     backtrace_syminfo_callback callback,
	     backtrace_error_callback, void *data)
{
  struct elf_symbol *sym = nullptr;
  struct elf_syminfo_data *edata;
  if (!state->threaded)
    edata = (struct elf_syminfo_data *) state->syminfo_data;
  else
    edata = (struct elf_syminfo_data *)
      backtrace_atomic_load_pointer (&state->syminfo_data);
  for (; edata != nullptr;
       edata = state->threaded ? backtrace_atomic_load_pointer (&edata->next)
			       : edata->next)
    {
      sym = elf_symbol_search (edata->symbols, edata->count, addr);
      if (sym != nullptr)
	break;
    }

  if (sym == nullptr)
    callback (data, addr, nullptr, 0, 0);
  else
    callback (data, addr, sym->name, sym->address, sym->size);
}

void
elf_add_syminfo_data (struct backtrace_state *state,
		      struct elf_syminfo_data *edata)
{
  if (!state->threaded)
    {
      struct elf_syminfo_data **pp = (struct elf_syminfo_data **) &state->syminfo_data;
      while (*pp != nullptr)
	pp = &(*pp)->next;
      *pp = edata;
    }
  else
    {
      for (;;)
	{
	  struct elf_syminfo_data **pp
	    = (struct elf_syminfo_data **) &state->syminfo_data;
	  for (;;)
	    {
	      struct elf_syminfo_data *p = backtrace_atomic_load_pointer (pp);
	      if (p == nullptr)
		break;
	      pp = &p->next;
	    }
	  struct elf_syminfo_data *expected = nullptr;
	  // Succeeds only while the tail link is still null. If another thread has appended first, the
	  // outer loop walks on to the new tail. Release order makes sure EDATA is filled in before it
	  // is published.
	  if (__atomic_compare_exchange_n (pp, &expected, edata, false,
					   __ATOMIC_RELEASE, __ATOMIC_RELAXED))
	    break;
	}
    }
}

/* Reads the function and object symbols of a symbol table.  */
int
elf_initialize_syminfo (struct backtrace_state *state, uintptr_t base_address,
			const unsigned char *symtab_data, size_t symtab_size,
			const unsigned char *strtab, size_t strtab_size,
			int is_bigendian, struct elf_ppc64_opd_data *opd,
			backtrace_error_callback error_callback, void *data,
			struct elf_syminfo_data *sdata)
{
  // The first pass counts and the second fills an array of exactly that size. Both must apply the
  // same filter, or J would run past the end.
  size_t sym_count = symtab_size / sym_size;

  size_t elf_symbol_count = 0;
  for (size_t i = 0; i < sym_count; ++i)
    {
      const unsigned char *sym = symtab_data + i * sym_size;
      unsigned char type = sym[4] & 0xf;
      uint16_t shndx = get16 (sym + 6, is_bigendian);
      if ((type == STT_FUNC || type == STT_OBJECT) && shndx != SHN_UNDEF)
	++elf_symbol_count;
    }

  struct elf_symbol *elf_symbols = nullptr;
  if (elf_symbol_count > 0)
    {
      if (elf_symbol_count > (size_t) -1 / sizeof (struct elf_symbol))
	return 0;
      elf_symbols = (struct elf_symbol *)
	backtrace_alloc (state, elf_symbol_count * sizeof (struct elf_symbol),
			 error_callback, data);
      if (elf_symbols == nullptr)
	return 0;
    }

  size_t j = 0;
  for (size_t i = 0; i < sym_count; ++i)
    {
      const unsigned char *sym = symtab_data + i * sym_size;
      unsigned char type = sym[4] & 0xf;
      uint16_t shndx = get16 (sym + 6, is_bigendian);
      if (!((type == STT_FUNC || type == STT_OBJECT) && shndx != SHN_UNDEF))
	continue;
      uint32_t name = get32 (sym, is_bigendian);
      // The name has to start inside the string table and also end there, since it is later used
      // as a C string.
      if (name >= strtab_size
	  || memchr (strtab + name, 0, strtab_size - name) == nullptr)
	{
	  error_callback (data, "symbol string index out of range", 0);
	  backtrace_free (state, elf_symbols,
			  elf_symbol_count * sizeof (struct elf_symbol),
			  error_callback, data);
	  return 0;
	}
      uint64_t value = get64 (sym + 8, is_bigendian);
      // A value inside .opd is the address of a function descriptor, and its first eight bytes are
      // the code address. With .opd at 0x2000, the value 0x2018 leads to offset 0x18. This happens
      // before the base is added, because both values are unrelocated.
      if (opd != nullptr && value >= opd->addr && value - opd->addr < opd->size
	  && opd->size - (value - opd->addr) >= 8)
	value = get64 ((const unsigned char *) opd->data + (value - opd->addr),
		       is_bigendian);
      elf_symbols[j].name = (const char *) strtab + name;
      elf_symbols[j].address = (uintptr_t) (value + base_address);
      elf_symbols[j].size = (size_t) get64 (sym + 16, is_bigendian);
      ++j;
    }

  backtrace_qsort (elf_symbols, elf_symbol_count, sizeof (struct elf_symbol),
		   elf_symbol_compare);
  sdata->next = nullptr;
  sdata->symbols = elf_symbols;
  sdata->count = elf_symbol_count;
  return 1;
}

/* ---- Separate debug files ---- */

/* Opens PREFIX PREFIX2 NAME; a missing file is silent.  */
int
elf_try_debugfile (struct backtrace_state *state, const char *prefix,
		   size_t prefix_len, const char *prefix2, size_t prefix2_len,
		   const char *debuglink_name,
		   backtrace_error_callback error_callback, void *data)
{
  // The prefixes come with lengths and need no NUL, so a caller can pass the directory part of a
  // longer path.
  size_t debuglink_len = strlen (debuglink_name);
  size_t try_len = prefix_len + prefix2_len + debuglink_len + 1;
  char *try_name = (char *) backtrace_alloc (state, try_len, error_callback,
					     data);
  if (try_name == nullptr)
    return -1;
  memcpy (try_name, prefix, prefix_len);
  memcpy (try_name + prefix_len, prefix2, prefix2_len);
  memcpy (try_name + prefix_len + prefix2_len, debuglink_name,
	  debuglink_len + 1);

  int does_not_exist;
  int ret = backtrace_open (try_name, error_callback, data, &does_not_exist);
  backtrace_free (state, try_name, try_len, error_callback, data);
  return ret;
}

/* The target of the symbolic link FILENAME in allocator memory (*LEN its
   allocation), or null.  */
char *
elf_readlink (struct backtrace_state *state, const char *filename,
	      backtrace_error_callback error_callback, void *data,
	      size_t *plen)
{
  size_t len = 128;
  for (;;)
    {
      char *buf = (char *) backtrace_alloc (state, len, error_callback, data);
      if (buf == nullptr)
	return nullptr;
      ssize_t rl = readlink (filename, buf, len);
      if (rl < 0)
	{
	  backtrace_free (state, buf, len, error_callback, data);
	  return nullptr;
	}
      // readlink adds no NUL and cuts a long target without notice. A result of len - 1 bytes or
      // more is therefore treated as cut and read again into twice the space.
      if ((size_t) rl < len - 1)
	{
	  buf[rl] = '\0';
	  *plen = len;
	  return buf;
	}
      backtrace_free (state, buf, len, error_callback, data);
      if (len > 65536)
	return nullptr;
      len *= 2;
    }
}

// Looks in the directory of FILENAME, in its .debug subdirectory and in the same directory below
// backtrace_debug_root. For /usr/bin/foo and foo.debug the last one is
// /usr/lib/debug/usr/bin/foo.debug. The caller owns the returned descriptor, which is negative if
// nothing was opened, and has to check the contents.
int
elf_find_debugfile_by_debuglink (struct backtrace_state *state,
				 const char *filename,
				 const char *debuglink_name,
				 backtrace_error_callback error_callback,
				 void *data)
{
  /* Resolve symbolic links, so that the debug file is looked for next to
     the final target.  */
  const char *orig_filename = filename;
  // Owns the buffer FILENAME points into, and is null while FILENAME is still the caller's string.
  char *alc = nullptr;
  size_t alc_len = 0;
  for (int hops = 0; hops < max_symlink_hops; ++hops)
    {
      struct stat st;
      if (lstat (filename, &st) < 0 || !S_ISLNK (st.st_mode))
	break;
      size_t new_len;
      char *new_buf = elf_readlink (state, filename, error_callback, data,
				    &new_len);
      if (new_buf == nullptr)
	break;
      if (new_buf[0] == '/')
	filename = new_buf;
      else
	{
	  // A relative target counts from the directory of the link, not from the working directory:
	  // /usr/bin/foo pointing to ../lib/foo becomes /usr/bin/../lib/foo.
	  const char *slash = strrchr (filename, '/');
	  if (slash == nullptr)
	    filename = new_buf;
	  else
	    {
	      size_t clen = slash - filename + 1;
	      size_t nlen = strlen (new_buf);
	      size_t jlen = clen + nlen + 1;
	      char *c = (char *) backtrace_alloc (state, jlen, error_callback,
						  data);
	      if (c == nullptr)
		{
		  backtrace_free (state, new_buf, new_len, error_callback,
				  data);
		  if (alc != nullptr)
		    backtrace_free (state, alc, alc_len, error_callback, data);
		  return -1;
		}
	      memcpy (c, filename, clen);
	      memcpy (c + clen, new_buf, nlen + 1);
	      backtrace_free (state, new_buf, new_len, error_callback, data);
	      filename = c;
	      new_buf = c;
	      new_len = jlen;
	    }
	}
      // The old buffer has to last until here, as FILENAME pointed into it while the new name was
      // put together.
      if (alc != nullptr)
	backtrace_free (state, alc, alc_len, error_callback, data);
      alc = new_buf;
      alc_len = new_len;
    }
  (void) orig_filename;

  const char *slash = strrchr (filename, '/');
  const char *prefix = filename;
  size_t prefix_len = slash == nullptr ? 0 : (size_t) (slash - filename + 1);

  int ddescriptor = elf_try_debugfile (state, prefix, prefix_len, "", 0,
				       debuglink_name, error_callback, data);
  if (ddescriptor < 0)
    ddescriptor = elf_try_debugfile (state, prefix, prefix_len, ".debug/",
				     strlen (".debug/"), debuglink_name,
				     error_callback, data);
  if (ddescriptor < 0)
    {
      /* The debug root, then the directory (which starts with a slash
	 when absolute).  */
      size_t root_len = strlen (backtrace_debug_root);
      size_t dlen = root_len + 1 + prefix_len + 1;
      char *d = (char *) backtrace_alloc (state, dlen, error_callback, data);
      if (d != nullptr)
	{
	  memcpy (d, backtrace_debug_root, root_len);
	  size_t n = root_len;
	  if (prefix_len == 0 || prefix[0] != '/')
	    d[n++] = '/';
	  memcpy (d + n, prefix, prefix_len);
	  n += prefix_len;
	  d[n] = '\0';
	  ddescriptor = elf_try_debugfile (state, d, n, "", 0, debuglink_name,
					   error_callback, data);
	  backtrace_free (state, d, dlen, error_callback, data);
	}
    }

  if (alc != nullptr)
    backtrace_free (state, alc, alc_len, error_callback, data);
  return ddescriptor;
}

/* The CRC-32 of the whole file open on DESCRIPTOR, or 0 after a
   report.  */
uint32_t
elf_crc32_file (struct backtrace_state *state, int descriptor,
		backtrace_error_callback error_callback, void *data)
{
  struct stat st;
  if (fstat (descriptor, &st) < 0)
    {
      error_callback (data, "fstat", errno);
      // A 0 cannot pass for a match, because elf_add tries a debug-link file only if the expected
      // CRC is not 0.
      return 0;
    }
  if (st.st_size <= 0)
    return elf_crc32 (0, nullptr, 0);

  struct backtrace_view file_view;
  if (!backtrace_get_view (state, descriptor, 0, (uint64_t) st.st_size,
			   error_callback, data, &file_view))
    return 0;
  uint32_t ret = elf_crc32 (0, (const unsigned char *) file_view.data,
			    (size_t) st.st_size);
  backtrace_release_view (state, &file_view, error_callback, data);
  return ret;
}

/* ---- Reading one file ---- */

int elf_add (struct backtrace_state *state, const char *filename,
	     int descriptor, uintptr_t base_address,
	     backtrace_error_callback error_callback, void *data,
	     fileline *fileline_fn, int *found_sym, int *found_dwarf,
	     struct dwarf_data **fileline_entry, int exe, int debuginfo,
	     const char *with_buildid_data, uint32_t with_buildid_size);

/* Hex digits of BYTES into OUT.  */
char *
hex_bytes (char *out, const unsigned char *bytes, size_t n)
{
  static const char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < n; ++i)
    {
      *out++ = digits[bytes[i] >> 4];
      *out++ = digits[bytes[i] & 0xf];
    }
  return out;
}

/* Opens the build-ID debug file of BUILDID; -1 when there is none.  */
int
elf_open_debugfile_by_buildid (struct backtrace_state *state,
			       const unsigned char *buildid,
			       uint32_t buildid_size,
			       backtrace_error_callback error_callback,
			       void *data)
{
  static const char prefix[] = "/.build-id/";
  static const char suffix[] = ".debug";
  size_t root_len = strlen (backtrace_debug_root);
  // The first ID byte names a directory and the rest the file: the ID ab cd ef leads to
  // /usr/lib/debug/.build-id/ab/cdef.debug. The length counts two digits per byte, the slash after
  // the first pair and, through sizeof, the final NUL.
  size_t len = root_len + sizeof prefix - 1 + buildid_size * 2 + 1
	       + sizeof suffix;
  char *bd_filename = (char *) backtrace_alloc (state, len, error_callback,
						data);
  if (bd_filename == nullptr)
    return -1;
  char *t = bd_filename;
  memcpy (t, backtrace_debug_root, root_len);
  t += root_len;
  memcpy (t, prefix, sizeof prefix - 1);
  t += sizeof prefix - 1;
  // Needs at least one byte of ID; elf_add accepts no empty one.
  t = hex_bytes (t, buildid, 1);
  *t++ = '/';
  t = hex_bytes (t, buildid + 1, buildid_size - 1);
  memcpy (t, suffix, sizeof suffix);

  int does_not_exist;
  int ret = backtrace_open (bd_filename, error_callback, data,
			    &does_not_exist);
  backtrace_free (state, bd_filename, len, error_callback, data);
  return ret;
}

// Reads one ELF file: its symbols first, then a separate debug file if one matches, otherwise its
// own DWARF. The result is 1 even if nothing useful was found, 0 on failure, and -1 for an ET_DYN
// file when EXE is set, which leaves the descriptor open for another attempt with the load
// address. DEBUGINFO marks a nested call for a separate file, from which no symbols are taken.
// FILELINE_ENTRY is passed for an alternate file, along with the build ID its link gives.
int
elf_add (struct backtrace_state *state, const char *filename, int descriptor,
	 uintptr_t base_address, backtrace_error_callback error_callback,
	 void *data, fileline *fileline_fn, int *found_sym, int *found_dwarf,
	 struct dwarf_data **fileline_entry, int exe, int debuginfo,
	 const char *with_buildid_data, uint32_t with_buildid_size)
{
  // A flag is 1 while its view still has to be released, and the cleanup at fail relies on that.
  // The variables are declared up here because a C++ goto may not jump over an initialised
  // declaration, which is also why later steps use inner blocks.
  struct backtrace_view ehdr_view;
  int ehdr_view_valid = 0;
  struct backtrace_view shdrs_view;
  int shdrs_view_valid = 0;
  struct backtrace_view names_view;
  int names_view_valid = 0;
  struct backtrace_view symtab_view;
  int symtab_view_valid = 0;
  struct backtrace_view strtab_view;
  int strtab_view_valid = 0;
  struct backtrace_view buildid_view;
  int buildid_view_valid = 0;
  const char *buildid_data = nullptr;
  uint32_t buildid_size = 0;
  struct backtrace_view debuglink_view;
  int debuglink_view_valid = 0;
  const char *debuglink_name = nullptr;
  uint32_t debuglink_crc = 0;
  int have_debuglink_crc = 0;
  struct backtrace_view debugaltlink_view;
  int debugaltlink_view_valid = 0;
  const char *debugaltlink_name = nullptr;
  const char *debugaltlink_buildid_data = nullptr;
  uint32_t debugaltlink_buildid_size = 0;
  struct backtrace_view debug_view;
  int debug_view_valid = 0;
  struct elf_ppc64_opd_data opd_data;
  struct elf_ppc64_opd_data *opd = nullptr;
  struct debug_section_info sections[DEBUG_MAX];
  struct dwarf_data *fileline_altlink = nullptr;
  uint16_t *zdebug_table = nullptr;
  uint64_t file_size;
  int is_bigendian;
  unsigned int shnum, shstrndx;
  uint64_t shoff;
  uint16_t e_machine;
  uint32_t e_flags;
  unsigned int symtab_shndx = 0, dynsym_shndx = 0;
  const unsigned char *names;
  size_t names_size;

  // A nested call must not reset the flags, or symbols found in the main file would be forgotten.
  if (!debuginfo)
    {
      *found_sym = 0;
      *found_dwarf = 0;
    }
  memset (sections, 0, sizeof sections);

  {
    struct stat st;
    if (fstat (descriptor, &st) < 0)
      {
	error_callback (data, "fstat", errno);
	goto fail;
      }
    file_size = st.st_size < 0 ? 0 : (uint64_t) st.st_size;
  }

  if (file_size < ehdr_size)
    {
      error_callback (data, "executable file is not ELF", 0);
      goto fail;
    }
  if (!backtrace_get_view (state, descriptor, 0, ehdr_size, error_callback,
			   data, &ehdr_view))
    goto fail;
  ehdr_view_valid = 1;

  {
    const unsigned char *e = (const unsigned char *) ehdr_view.data;
    if (e[0] != 0x7f || e[1] != 'E' || e[2] != 'L' || e[3] != 'F')
      {
	error_callback (data, "executable file is not ELF", 0);
	goto fail;
      }
    if (e[6] != EV_CURRENT)
      {
	error_callback (data, "executable file is unrecognized ELF version", 0);
	goto fail;
      }
    if (e[4] != ELFCLASS64)
      {
	error_callback (data, "executable file is unexpected ELF class", 0);
	goto fail;
      }
    if (e[5] != ELFDATA2LSB && e[5] != ELFDATA2MSB)
      {
	error_callback (data, "executable file has unknown endianness", 0);
	goto fail;
      }
    is_bigendian = e[5] == ELFDATA2MSB;

    uint16_t e_type = get16 (e + EI_NIDENT, is_bigendian);
    // Such a file is loaded at an address not known here. The descriptor stays open for
    // phdr_callback, which receives the base.
    if (exe && e_type == ET_DYN)
      {
	backtrace_release_view (state, &ehdr_view, error_callback, data);
	return -1;
      }

    e_machine = get16 (e + 18, is_bigendian);
    e_flags = get32 (e + 48, is_bigendian);
    shoff = get64 (e + 40, is_bigendian);
    uint16_t shentsize = get16 (e + 58, is_bigendian);
    shnum = get16 (e + 60, is_bigendian);
    shstrndx = get16 (e + 62, is_bigendian);

    backtrace_release_view (state, &ehdr_view, error_callback, data);
    ehdr_view_valid = 0;

    /* A file without section headers has nothing to offer.  */
    if (shoff == 0)
      {
	backtrace_close (descriptor, error_callback, data);
	return 1;
      }
    if (shentsize != shdr_size)
      {
	error_callback (data, "ELF section header entry size out of range", 0);
	goto fail;
      }
  }

  // Numbers too large for the 16-bit header fields are kept in section 0: the section count in
  // sh_size and the name-table index in sh_link.
  if ((shnum == 0 || shstrndx == SHN_XINDEX) && shoff != 0)
    {
      struct backtrace_view shdr_view;
      if (!elf_get_view (state, descriptor, file_size, shoff, shdr_size,
			 "ELF section headers out of range", error_callback,
			 data, &shdr_view))
	goto fail;
      struct shdr s0 = read_shdr ((const unsigned char *) shdr_view.data,
				  is_bigendian);
      // A count beyond 32 bits is clamped and not truncated, so that the comparison with the file
      // size below still sees a huge number.
      if (shnum == 0)
	shnum = s0.sh_size > 0xffffffffu ? 0xffffffffu : (unsigned) s0.sh_size;
      if (shstrndx == SHN_XINDEX)
	{
	  shstrndx = s0.sh_link;
	  // An index past the table, from 0x10000 upwards, is lowered by 0x100 before the range check.
	  // With 0xff10 sections, 0x10005 becomes 0xff05 and is accepted.
	  if (shstrndx >= shnum && shstrndx >= 0xff00 + 0x100)
	    shstrndx -= 0x100;
	}
      backtrace_release_view (state, &shdr_view, error_callback, data);
    }

  if (shnum < 2)
    {
      /* Only the null section: nothing to read.  */
      backtrace_close (descriptor, error_callback, data);
      return 1;
    }
  if (shstrndx >= shnum)
    {
      error_callback (data, "ELF section name table index out of range", 0);
      goto fail;
    }
  if ((uint64_t) shnum > file_size / shdr_size)
    {
      error_callback (data, "ELF section headers out of range", 0);
      goto fail;
    }

  if (!elf_get_view (state, descriptor, file_size, shoff + shdr_size,
		     (uint64_t) (shnum - 1) * shdr_size,
		     "ELF section headers out of range", error_callback, data,
		     &shdrs_view))
    goto fail;
  shdrs_view_valid = 1;

  {
    const unsigned char *shdrs = (const unsigned char *) shdrs_view.data;
    auto section = [&] (unsigned int i) {
      return read_shdr (shdrs + (size_t) (i - 1) * shdr_size, is_bigendian);
    };

    // Without a name table names_size is 0, so the name check in the loop fails before NAMES is
    // read.
    if (shstrndx == 0)
      {
	names = nullptr;
	names_size = 0;
      }
    else
      {
	struct shdr ns = section (shstrndx);
	if (ns.sh_type == SHT_NOBITS)
	  ns.sh_size = 0;
	if (!elf_get_view (state, descriptor, file_size, ns.sh_offset,
			   ns.sh_size, "ELF section out of range",
			   error_callback, data, &names_view))
	  goto fail;
	names_view_valid = 1;
	names = (const unsigned char *) names_view.data;
	names_size = (size_t) ns.sh_size;
      }

    for (unsigned int i = 1; i < shnum; ++i)
      {
	struct shdr s = section (i);

	if (s.sh_type == SHT_SYMTAB)
	  symtab_shndx = i;
	else if (s.sh_type == SHT_DYNSYM)
	  dynsym_shndx = i;

	if (s.sh_name >= names_size
	    || memchr (names + s.sh_name, 0, names_size - s.sh_name) == nullptr)
	  {
	    error_callback (data, "ELF section name out of range", 0);
	    goto fail;
	  }
	const char *name = (const char *) names + s.sh_name;

	/* Sections without file contents have nothing to read.  */
	if (s.sh_type == SHT_NOBITS)
	  continue;

	int j;
	for (j = 0; j < (int) DEBUG_MAX; ++j)
	  if (strcmp (name, debug_section_names[j]) == 0)
	    break;
	if (j < (int) DEBUG_MAX)
	  {
	    // The common view is computed later from the stored offsets and sizes, so these must be
	    // known to lie inside the file.
	    if (!inside_file (s.sh_offset, s.sh_size, file_size))
	      {
		error_callback (data, "ELF section out of range", 0);
		goto fail;
	      }
	    sections[j].offset = (off_t) s.sh_offset;
	    sections[j].size = (size_t) s.sh_size;
	    sections[j].compressed = (s.sh_flags & SHF_COMPRESSED) != 0;
	    continue;
	  }

	// The main file's ID serves to find its debug file, and an alternate file's ID is compared
	// with the one its link gives. Debug files reached by ID or debug link skip this, which keeps
	// the search from going on endlessly.
	if ((!debuginfo || with_buildid_data != nullptr)
	    && !buildid_view_valid
	    && strcmp (name, ".note.gnu.build-id") == 0)
	  {
	    if (!elf_get_view (state, descriptor, file_size, s.sh_offset,
			       s.sh_size, "ELF section out of range",
			       error_callback, data, &buildid_view))
	      goto fail;
	    buildid_view_valid = 1;
	    const unsigned char *note
	      = (const unsigned char *) buildid_view.data;
	    if (s.sh_size >= 16)
	      {
		uint32_t namesz = get32 (note, is_bigendian);
		uint32_t descsz = get32 (note + 4, is_bigendian);
		uint32_t type = get32 (note + 8, is_bigendian);
		/* The note must fill the section exactly and carry at
		   least one byte of ID.  */
		if (type == NT_GNU_BUILD_ID && namesz == 4
		    && memcmp (note + 12, "GNU", 4) == 0 && descsz > 0
		    && s.sh_size == 16 + (uint64_t) descsz)
		  {
		    buildid_data = (const char *) note + 16;
		    buildid_size = descsz;
		  }
	      }
	    if (with_buildid_size != 0)
	      {
		// Without a usable note buildid_size is 0, so the size test decides and memcmp does not
		// see a null pointer.
		if (buildid_size != with_buildid_size
		    || memcmp (buildid_data, with_buildid_data,
			       buildid_size) != 0)
		  goto fail;
	      }
	  }

	if (!debuginfo && !debuglink_view_valid
	    && strcmp (name, ".gnu_debuglink") == 0)
	  {
	    if (!elf_get_view (state, descriptor, file_size, s.sh_offset,
			       s.sh_size, "ELF section out of range",
			       error_callback, data, &debuglink_view))
	      goto fail;
	    debuglink_view_valid = 1;
	    const char *link = (const char *) debuglink_view.data;
	    const char *nul = (const char *) memchr (link, 0, s.sh_size);
	    if (nul != nullptr)
	      {
		debuglink_name = link;
		// The CRC starts at the next multiple of four after the NUL. For foo.debug the NUL is at 9
		// and (9 + 1 + 3) & ~3 = 12, so the section needs at least 16 bytes.
		size_t crc_offset = ((size_t) (nul - link) + 1 + 3) & ~(size_t) 3;
		if (crc_offset + 4 <= s.sh_size)
		  {
		    debuglink_crc = get32 ((const unsigned char *) link
					   + crc_offset, is_bigendian);
		    have_debuglink_crc = 1;
		  }
	      }
	  }

	/* An alternate file's own alternate link is never followed.  */
	if (fileline_entry == nullptr && !debugaltlink_view_valid
	    && strcmp (name, ".gnu_debugaltlink") == 0)
	  {
	    if (!elf_get_view (state, descriptor, file_size, s.sh_offset,
			       s.sh_size, "ELF section out of range",
			       error_callback, data, &debugaltlink_view))
	      goto fail;
	    debugaltlink_view_valid = 1;
	    const char *link = (const char *) debugaltlink_view.data;
	    const char *nul = (const char *) memchr (link, 0, s.sh_size);
	    if (nul != nullptr)
	      {
		debugaltlink_name = link;
		size_t name_len = (size_t) (nul - link) + 1;
		if (name_len < s.sh_size)
		  {
		    debugaltlink_buildid_data = link + name_len;
		    debugaltlink_buildid_size = (uint32_t) (s.sh_size - name_len);
		  }
	      }
	  }

	if (e_machine == EM_PPC64 && (e_flags & EF_PPC64_ABI) < 2
	    && s.sh_type == SHT_PROGBITS && opd == nullptr
	    && strcmp (name, ".opd") == 0)
	  {
	    if (!elf_get_view (state, descriptor, file_size, s.sh_offset,
			       s.sh_size, "ELF section out of range",
			       error_callback, data, &opd_data.view))
	      goto fail;
	    opd = &opd_data;
	    opd->addr = s.sh_addr;
	    opd->data = (const char *) opd_data.view.data;
	    opd->size = (size_t) s.sh_size;
	  }
      }

    /* Symbols.  */
    if (symtab_shndx == 0)
      symtab_shndx = dynsym_shndx;
    if (symtab_shndx != 0 && !debuginfo)
      {
	struct shdr symtab = section (symtab_shndx);
	if (symtab.sh_link == 0 || symtab.sh_link >= shnum)
	  {
	    error_callback (data, "ELF symbol table strtab link out of range", 0);
	    goto fail;
	  }
	struct shdr strtab = section (symtab.sh_link);
	if (strtab.sh_type == SHT_NOBITS)
	  strtab.sh_size = 0;
	if (symtab.sh_type == SHT_NOBITS)
	  symtab.sh_size = 0;

	if (!elf_get_view (state, descriptor, file_size, symtab.sh_offset,
			   symtab.sh_size, "ELF section out of range",
			   error_callback, data, &symtab_view))
	  goto fail;
	symtab_view_valid = 1;
	if (!elf_get_view (state, descriptor, file_size, strtab.sh_offset,
			   strtab.sh_size, "ELF section out of range",
			   error_callback, data, &strtab_view))
	  goto fail;
	strtab_view_valid = 1;

	struct elf_syminfo_data *sdata = (struct elf_syminfo_data *)
	  backtrace_alloc (state, sizeof *sdata, error_callback, data);
	if (sdata == nullptr)
	  goto fail;
	if (!elf_initialize_syminfo (state, base_address,
				     (const unsigned char *) symtab_view.data,
				     (size_t) symtab.sh_size,
				     (const unsigned char *) strtab_view.data,
				     (size_t) strtab.sh_size, is_bigendian,
				     opd, error_callback, data, sdata))
	  {
	    backtrace_free (state, sdata, sizeof *sdata, error_callback, data);
	    goto fail;
	  }

	/* The names stay in the string-table view.  */
	backtrace_release_view (state, &symtab_view, error_callback, data);
	symtab_view_valid = 0;
	// Cleared without a release: the symbols point into this view, which must stay mapped even if
	// a later step fails.
	strtab_view_valid = 0;

	*found_sym = 1;
	// Comes last, because other threads can use the table as soon as it is in the list.
	elf_add_syminfo_data (state, sdata);
      }
  }

  backtrace_release_view (state, &shdrs_view, error_callback, data);
  shdrs_view_valid = 0;
  if (names_view_valid)
    {
      backtrace_release_view (state, &names_view, error_callback, data);
      names_view_valid = 0;
    }

  /* A separate debug file named by the build ID takes over.  */
  if (buildid_data != nullptr)
    {
      int d = elf_open_debugfile_by_buildid (state,
					     (const unsigned char *) buildid_data,
					     buildid_size, error_callback,
					     data);
      if (d >= 0)
	{
	  backtrace_release_view (state, &buildid_view, error_callback, data);
	  buildid_view_valid = 0;
	  if (debuglink_view_valid)
	    backtrace_release_view (state, &debuglink_view, error_callback,
				    data);
	  debuglink_view_valid = 0;
	  if (debugaltlink_view_valid)
	    backtrace_release_view (state, &debugaltlink_view, error_callback,
				    data);
	  debugaltlink_view_valid = 0;
	  if (opd != nullptr)
	    backtrace_release_view (state, &opd->view, error_callback, data);
	  opd = nullptr;
	  backtrace_close (descriptor, error_callback, data);
	  // The nested call now owns D. It looks for no further build-ID or debug-link file, but may
	  // follow an alternate link, as FILELINE_ENTRY is null.
	  return elf_add (state, "", d, base_address, error_callback, data,
			  fileline_fn, found_sym, found_dwarf, nullptr, 0, 1,
			  nullptr, 0);
	}
    }

  if (buildid_view_valid)
    {
      backtrace_release_view (state, &buildid_view, error_callback, data);
      buildid_view_valid = 0;
    }
  if (opd != nullptr)
    {
      backtrace_release_view (state, &opd->view, error_callback, data);
      opd = nullptr;
    }

  /* A debug-link file, only with a non-zero CRC to check it by.  */
  if (debuglink_name != nullptr && have_debuglink_crc && debuglink_crc != 0)
    {
      int d = elf_find_debugfile_by_debuglink (state, filename,
					       debuglink_name, error_callback,
					       data);
      if (d >= 0)
	{
	  uint32_t got = elf_crc32_file (state, d, error_callback, data);
	  // A matching name does not prove that the file belongs to this build. After a mismatch the
	  // sections of the present file are used.
	  if (got != debuglink_crc)
	    backtrace_close (d, error_callback, data);
	  else
	    {
	      backtrace_release_view (state, &debuglink_view, error_callback,
				      data);
	      debuglink_view_valid = 0;
	      if (debugaltlink_view_valid)
		backtrace_release_view (state, &debugaltlink_view,
					error_callback, data);
	      debugaltlink_view_valid = 0;
	      backtrace_close (descriptor, error_callback, data);
	      return elf_add (state, "", d, base_address, error_callback, data,
			      fileline_fn, found_sym, found_dwarf, nullptr, 0,
			      1, nullptr, 0);
	    }
	}
    }
  if (debuglink_view_valid)
    {
      backtrace_release_view (state, &debuglink_view, error_callback, data);
      debuglink_view_valid = 0;
    }

  /* The alternate file of shared DWARF.  */
  if (debugaltlink_name != nullptr)
    {
      // Has to happen before this file's DWARF is added, since backtrace_dwarf_add takes the
      // alternate data as an argument.
      int d = elf_find_debugfile_by_debuglink (state, filename,
					       debugaltlink_name,
					       error_callback, data);
      if (d >= 0)
	{
	  int dummy_found_sym = 0, dummy_found_dwarf = 0;
	  int ret = elf_add (state, filename, d, base_address, error_callback,
			     data, fileline_fn, &dummy_found_sym,
			     &dummy_found_dwarf, &fileline_altlink, 0, 1,
			     debugaltlink_buildid_data,
			     debugaltlink_buildid_size);
	  if (ret < 0)
	    {
	      backtrace_release_view (state, &debugaltlink_view,
				      error_callback, data);
	      backtrace_close (descriptor, error_callback, data);
	      return -1;
	    }
	  if (ret == 0)
	    fileline_altlink = nullptr;
	}
    }
  if (debugaltlink_view_valid)
    {
      /* The required build ID has been compared; the name is done.  */
      backtrace_release_view (state, &debugaltlink_view, error_callback,
			      data);
      debugaltlink_view_valid = 0;
    }

  /* The debug sections, mapped as one view.  */
  {
    // One view spans the first debug section to the last, with whatever lies between. Sections of
    // 200 bytes at 1000 and 100 bytes at 1500 give a view of 600 bytes, in which the second starts
    // at 500.
    uint64_t min_offset = (uint64_t) -1, max_offset = 0;
    for (int i = 0; i < (int) DEBUG_MAX; ++i)
      {
	if (sections[i].size == 0)
	  continue;
	uint64_t end = (uint64_t) sections[i].offset + sections[i].size;
	if ((uint64_t) sections[i].offset < min_offset)
	  min_offset = sections[i].offset;
	if (end > max_offset)
	  max_offset = end;
      }
    // No section had data. That still counts as success, since the symbols may be of use.
    if (min_offset == (uint64_t) -1)
      {
	backtrace_close (descriptor, error_callback, data);
	return 1;
      }

    if (!elf_get_view (state, descriptor, file_size, min_offset,
		       max_offset - min_offset, "ELF section out of range",
		       error_callback, data, &debug_view))
      goto fail;
    debug_view_valid = 1;
    backtrace_close (descriptor, error_callback, data);
    // Keeps the cleanup at fail from closing the descriptor a second time.
    descriptor = -1;

    // Tells whether the view must be kept. Sections not flagged as compressed are counted,
    // old-style twins included, and the twins are taken off again below. With a plain .debug_info
    // and a .zdebug_str the count goes from 2 to 1, and the view stays.
    int using_debug_view = 0;
    for (int i = 0; i < (int) DEBUG_MAX; ++i)
      {
	if (sections[i].size == 0)
	  sections[i].data = nullptr;
	else
	  {
	    sections[i].data = (const unsigned char *) debug_view.data
			       + (sections[i].offset - min_offset);
	    if (!sections[i].compressed)
	      ++using_debug_view;
	  }
      }

    /* Old-style compressed sections stand in for absent plain ones.  */
    for (int i = 0; i < (int) ZDEBUG_INFO; ++i)
      {
	struct debug_section_info *z = &sections[i + ZDEBUG_INFO];
	if (sections[i].size != 0 || z->size == 0)
	  continue;
	if (zdebug_table == nullptr)
	  {
	    zdebug_table = (uint16_t *)
	      backtrace_alloc (state, ZDEBUG_TABLE_SIZE, error_callback, data);
	    if (zdebug_table == nullptr)
	      goto fail;
	  }
	unsigned char *out;
	size_t out_size;
	if (!elf_uncompress_zdebug (state, z->data, z->size, zdebug_table,
				    error_callback, data, &out, &out_size))
	  goto fail;
	// Undecodable data arrives as null with size 0, which makes the section absent without failing
	// the file.
	sections[i].data = out;
	sections[i].size = out_size;
	sections[i].compressed = 0;
      }
    /* The twins are no longer read from the view.  */
    for (int i = ZDEBUG_INFO; i < (int) DEBUG_MAX; ++i)
      if (sections[i].size != 0 && !sections[i].compressed)
	--using_debug_view;

    /* Standard compressed sections.  */
    for (int i = 0; i < (int) ZDEBUG_INFO; ++i)
      {
	if (sections[i].size == 0 || !sections[i].compressed)
	  continue;
	if (zdebug_table == nullptr)
	  {
	    zdebug_table = (uint16_t *)
	      backtrace_alloc (state, ZDEBUG_TABLE_SIZE, error_callback, data);
	    if (zdebug_table == nullptr)
	      goto fail;
	  }
	unsigned char *out;
	size_t out_size;
	if (!elf_uncompress_chdr (state, sections[i].data, sections[i].size,
				  zdebug_table, is_bigendian, error_callback,
				  data, &out, &out_size))
	  goto fail;
	sections[i].data = out;
	sections[i].size = out_size;
	sections[i].compressed = 0;
      }

    if (zdebug_table != nullptr)
      {
	backtrace_free (state, zdebug_table, ZDEBUG_TABLE_SIZE,
			error_callback, data);
	zdebug_table = nullptr;
      }
    if (using_debug_view == 0)
      {
	backtrace_release_view (state, &debug_view, error_callback, data);
	debug_view_valid = 0;
      }
  }

  // The section data is handed over here, so on success neither the debug view nor the
  // decompressed buffers are released.
  if (!backtrace_dwarf_add (state, base_address,
			    sections[DEBUG_INFO].data, sections[DEBUG_INFO].size,
			    sections[DEBUG_LINE].data, sections[DEBUG_LINE].size,
			    sections[DEBUG_ABBREV].data,
			    sections[DEBUG_ABBREV].size,
			    sections[DEBUG_RANGES].data,
			    sections[DEBUG_RANGES].size,
			    sections[DEBUG_STR].data, sections[DEBUG_STR].size,
			    is_bigendian, fileline_altlink, error_callback,
			    data, fileline_fn, fileline_entry))
    goto fail;

  *found_dwarf = 1;
  return 1;

// An early release has to clear its flag, or the view would be released a second time here.
fail:
  if (ehdr_view_valid)
    backtrace_release_view (state, &ehdr_view, error_callback, data);
  if (shdrs_view_valid)
    backtrace_release_view (state, &shdrs_view, error_callback, data);
  if (names_view_valid)
    backtrace_release_view (state, &names_view, error_callback, data);
  if (symtab_view_valid)
    backtrace_release_view (state, &symtab_view, error_callback, data);
  if (strtab_view_valid)
    backtrace_release_view (state, &strtab_view, error_callback, data);
  if (buildid_view_valid)
    backtrace_release_view (state, &buildid_view, error_callback, data);
  if (debuglink_view_valid)
    backtrace_release_view (state, &debuglink_view, error_callback, data);
  if (debugaltlink_view_valid)
    backtrace_release_view (state, &debugaltlink_view, error_callback, data);
  if (opd != nullptr)
    backtrace_release_view (state, &opd->view, error_callback, data);
  if (debug_view_valid)
    backtrace_release_view (state, &debug_view, error_callback, data);
  if (zdebug_table != nullptr)
    backtrace_free (state, zdebug_table, ZDEBUG_TABLE_SIZE, error_callback,
		    data);
  if (descriptor >= 0)
    backtrace_close (descriptor, error_callback, data);
  return 0;
}

/* ---- Loaded objects ---- */

struct phdr_data
{
  struct backtrace_state *state;
  backtrace_error_callback error_callback;
  void *data;
  fileline *fileline_fn;
  int *found_sym;
  int *found_dwarf;
  const char *exe_filename;
  int exe_descriptor;
};

// dl_iterate_phdr calls this per loaded object and stops at a non-zero result, so 0 is returned
// even for an object that cannot be read.
int
phdr_callback (struct dl_phdr_info *info, size_t, void *pdata)
{
  struct phdr_data *pd = (struct phdr_data *) pdata;
  const char *filename;
  int descriptor;

  // An empty name stands for the main program. Its descriptor is taken over once; -1 means that
  // the program has been dealt with already.
  if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
    {
      if (pd->exe_descriptor == -1)
	return 0;
      filename = pd->exe_filename;
      descriptor = pd->exe_descriptor;
      pd->exe_descriptor = -1;
    }
  else
    {
      // The walk starts with the main program, so a descriptor still open at a named object will
      // not be needed.
      if (pd->exe_descriptor != -1)
	{
	  backtrace_close (pd->exe_descriptor, pd->error_callback, pd->data);
	  pd->exe_descriptor = -1;
	}
      filename = info->dlpi_name;
      int does_not_exist;
      descriptor = backtrace_open (info->dlpi_name, pd->error_callback,
				   pd->data, &does_not_exist);
      if (descriptor < 0)
	return 0;
    }

  fileline elf_fileline_fn;
  int found_sym = 0, found_dwarf = 0;
  if (elf_add (pd->state, filename, descriptor, info->dlpi_addr,
	       pd->error_callback, pd->data, &elf_fileline_fn, &found_sym,
	       &found_dwarf, nullptr, 0, 0, nullptr, 0) == 1)
    {
      if (found_sym)
	*pd->found_sym = 1;
      if (found_dwarf)
	{
	  *pd->found_dwarf = 1;
	  *pd->fileline_fn = elf_fileline_fn;
	}
    }
  return 0;
}

} // namespace

// Sets up lookup for the running program. A fixed-address executable is read at once with base 0,
// while a position-independent one is read from phdr_callback with its load address. The result is
// 0 if that first read fails and 1 otherwise, even if no symbols or DWARF were found.
int
backtrace_initialize (struct backtrace_state *state, const char *filename,
		      int descriptor, backtrace_error_callback error_callback,
		      void *data, fileline *fileline_fn)
{
  int found_sym = 0, found_dwarf = 0;
  fileline elf_fileline_fn = elf_nodebug;

  int ret = elf_add (state, filename, descriptor, 0, error_callback, data,
		     &elf_fileline_fn, &found_sym, &found_dwarf, nullptr, 1, 0,
		     nullptr, 0);
  if (ret == 0)
    return 0;

  struct phdr_data pd;
  pd.state = state;
  pd.error_callback = error_callback;
  pd.data = data;
  pd.fileline_fn = &elf_fileline_fn;
  pd.found_sym = &found_sym;
  pd.found_dwarf = &found_dwarf;
  pd.exe_filename = filename;
  // After a result of 1 elf_add has closed the descriptor, so the callback must not get it.
  pd.exe_descriptor = ret < 0 ? descriptor : -1;

  dl_iterate_phdr (phdr_callback, &pd);

  /* No loaded object claimed the kept descriptor.  */
  if (pd.exe_descriptor != -1)
    backtrace_close (pd.exe_descriptor, error_callback, data);

  if (!state->threaded)
    {
      if (found_sym)
	state->syminfo_fn = elf_syminfo;
      else if (state->syminfo_fn == nullptr)
	state->syminfo_fn = elf_nosyms;
    }
  else
    {
      if (found_sym)
	backtrace_atomic_store_pointer (&state->syminfo_fn, &elf_syminfo);
      else
	{
	  // The exchange can succeed only on a null pointer, so it does not displace a lookup that
	  // another thread has installed.
	  syminfo expected = nullptr;
	  __atomic_compare_exchange_n (&state->syminfo_fn, &expected,
				       &elf_nosyms, true, __ATOMIC_SEQ_CST,
				       __ATOMIC_SEQ_CST);
	}
    }

  fileline current;
  if (!state->threaded)
    current = state->fileline_fn;
  else
    current = backtrace_atomic_load_pointer (&state->fileline_fn);
  // A line lookup that is already in place is kept, unless it is the elf_nodebug marker.
  if (current == nullptr || current == elf_nodebug)
    *fileline_fn = elf_fileline_fn;
  else
    *fileline_fn = current;
  return 1;
}

// Reads one file at a given base without looking at the loaded objects. EXE is 0, so a
// position-independent file is read directly. Both lookup functions are overwritten whatever the
// result. These are plain stores, so no other thread may be using the state at that moment.
int
backtrace_elf_read_file (struct backtrace_state *state, const char *filename,
			 int descriptor, uintptr_t base_address,
			 backtrace_error_callback error_callback, void *data)
{
  int found_sym = 0, found_dwarf = 0;
  fileline fileline_fn = elf_nodebug;
  int ret = elf_add (state, filename, descriptor, base_address,
		     error_callback, data, &fileline_fn, &found_sym,
		     &found_dwarf, nullptr, 0, 0, nullptr, 0);
  state->syminfo_fn = found_sym ? elf_syminfo : elf_nosyms;
  state->fileline_fn = fileline_fn;
  return ret;
}
