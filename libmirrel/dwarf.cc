/* The DWARF reader: a bounds-checked cursor over section bytes, attribute
   values by form, abbreviation tables, the map from addresses to
   compilation units, and, read per unit on first use, line tables and
   function tables with inlined calls.  DWARF versions 2 to 4.  */

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "backtrace.h"
#include "internal.h"

namespace {

/* Tags, attributes and forms used here.  */
enum dwarf_tag
{
  DW_TAG_entry_point = 0x03,
  DW_TAG_compile_unit = 0x11,
  DW_TAG_inlined_subroutine = 0x1d,
  DW_TAG_subprogram = 0x2e,
};

enum dwarf_attribute
{
  DW_AT_name = 0x03,
  DW_AT_stmt_list = 0x10,
  DW_AT_low_pc = 0x11,
  DW_AT_high_pc = 0x12,
  DW_AT_comp_dir = 0x1b,
  DW_AT_abstract_origin = 0x31,
  DW_AT_specification = 0x47,
  DW_AT_ranges = 0x55,
  DW_AT_call_file = 0x58,
  DW_AT_call_line = 0x59,
  DW_AT_linkage_name = 0x6e,
  DW_AT_MIPS_linkage_name = 0x2007,
};

enum dwarf_form
{
  DW_FORM_addr = 0x01,
  DW_FORM_block2 = 0x03,
  DW_FORM_block4 = 0x04,
  DW_FORM_data2 = 0x05,
  DW_FORM_data4 = 0x06,
  DW_FORM_data8 = 0x07,
  DW_FORM_string = 0x08,
  DW_FORM_block = 0x09,
  DW_FORM_block1 = 0x0a,
  DW_FORM_data1 = 0x0b,
  DW_FORM_flag = 0x0c,
  DW_FORM_sdata = 0x0d,
  DW_FORM_strp = 0x0e,
  DW_FORM_udata = 0x0f,
  DW_FORM_ref_addr = 0x10,
  DW_FORM_ref1 = 0x11,
  DW_FORM_ref2 = 0x12,
  DW_FORM_ref4 = 0x13,
  DW_FORM_ref8 = 0x14,
  DW_FORM_ref_udata = 0x15,
  DW_FORM_indirect = 0x16,
  DW_FORM_sec_offset = 0x17,
  DW_FORM_exprloc = 0x18,
  DW_FORM_flag_present = 0x19,
  DW_FORM_ref_sig8 = 0x20,
  DW_FORM_GNU_addr_index = 0x1f01,
  DW_FORM_GNU_str_index = 0x1f02,
  DW_FORM_GNU_ref_alt = 0x1f20,
  DW_FORM_GNU_strp_alt = 0x1f21,
};

enum dwarf_line_opcode
{
  DW_LNS_copy = 1,
  DW_LNS_advance_pc = 2,
  DW_LNS_advance_line = 3,
  DW_LNS_set_file = 4,
  DW_LNS_set_column = 5,
  DW_LNS_negate_stmt = 6,
  DW_LNS_set_basic_block = 7,
  DW_LNS_const_add_pc = 8,
  DW_LNS_fixed_advance_pc = 9,
  DW_LNS_set_prologue_end = 10,
  DW_LNS_set_epilogue_begin = 11,
  DW_LNS_set_isa = 12,
};

enum dwarf_extended_opcode
{
  DW_LNE_end_sequence = 1,
  DW_LNE_set_address = 2,
  DW_LNE_define_file = 3,
  DW_LNE_set_discriminator = 4,
};

/* Bounds against hostile input: how deep debugging entries may nest,
   how many DW_FORM_indirect forms may follow one another, and how many
   DW_AT_specification links a name lookup follows.  */
const int max_entry_depth = 512;
const int max_indirect_forms = 8;
const int max_reference_depth = 16;

/* A cursor over section bytes.  */
struct dwarf_buf
{
  const char *name;
  const unsigned char *start;
  const unsigned char *buf;
  size_t left;
  int is_bigendian;
  backtrace_error_callback error_callback;
  void *data;
  int reported_underflow;
};

/* Tags, attribute names and forms are kept as plain numbers: files hold
   many values that the enumerations above do not list.  */
struct attr
{
  unsigned int name;
  unsigned int form;
};

struct abbrev
{
  uint64_t code;
  unsigned int tag;
  int has_children;
  size_t num_attrs;
  struct attr *attrs;
};

struct abbrevs
{
  size_t num_abbrevs;
  struct abbrev *abbrevs;
};

enum attr_val_encoding
{
  ATTR_VAL_NONE,
  ATTR_VAL_ADDRESS,
  ATTR_VAL_UINT,
  ATTR_VAL_SINT,
  ATTR_VAL_STRING,
  ATTR_VAL_REF_UNIT,
  ATTR_VAL_REF_INFO,
  ATTR_VAL_REF_ALT_INFO,
  ATTR_VAL_REF_SECTION,
  ATTR_VAL_REF_TYPE,
  ATTR_VAL_BLOCK,
  ATTR_VAL_EXPR,
};

struct attr_val
{
  enum attr_val_encoding encoding;
  union
  {
    uint64_t uint;
    int64_t sint;
    const char *string;
  } u;
};

/* One row of a unit's line table.  The file is an index into the unit's
   file table (FILES of struct unit), which keeps the rows at 16 bytes;
   rows of equal address stay in reading order.  */
struct line
{
  uintptr_t pc;
  uint32_t file;
  int lineno;
};

/* The same row in 8 bytes, as most tables are kept: the address as an
   offset from a base of the unit, the file index in the top 8 bits and
   the line in the low 24 bits of FILE_LINE.  A table with a row that
   does not fit keeps all its rows as struct line.  */
struct line_short
{
  uint32_t pc_off;
  uint32_t file_line;
};

/* Every this many rows, the address of the row is copied into the
   unit's row index, a small array that a lookup searches first so that
   the search of the large row table touches only one block of rows.  */
const size_t line_index_step = 16;

struct line_vector
{
  struct backtrace_vector vec;
  size_t count;
};

struct function;

struct function_addrs
{
  uint64_t low;
  uint64_t high;
  struct function *function;
};

/* 32 bytes: a unit may hold very many of these, one per inlined call.  */
struct function
{
  const char *name;
  const char *caller_filename;
  struct function_addrs *function_addrs;
  uint32_t function_addrs_count;
  int caller_lineno;
};

struct function_vector
{
  struct backtrace_vector vec;
  size_t count;
};

struct unit
{
  const unsigned char *unit_data;
  size_t unit_data_len;
  size_t unit_data_offset;
  size_t low_offset;
  size_t high_offset;
  int version;
  int is_dwarf64;
  int addrsize;
  off_t lineoff;
  const char *filename;
  const char *comp_dir;
  const char *abs_filename;
  struct abbrevs abbrevs;
  struct line *lines;
  size_t lines_count;
  /* The file names of the rows (index 0 is the empty name) and the
     addresses of every LINE_INDEX_STEP-th row.  */
  const char **files;
  size_t files_count;
  uintptr_t *line_index;
  size_t line_index_count;
  /* Whether LINES holds struct line_short rows, and their base.  */
  int short_lines;
  uintptr_t lines_base;
  /* The lowest address of the unit in the address map (all bits set
     when it has none): the base of its short rows.  */
  uintptr_t pc_base;
  struct function_addrs *function_addrs;
  size_t function_addrs_count;
  /* The low address of every FUNCTION_INDEX_STEP-th entry of
     FUNCTION_ADDRS, searched first as the row index is.  */
  uint64_t *function_index;
  size_t function_index_count;
  /* In threaded mode: set by the one thread that stores its tables into
     the unit (the fields from LINES_COUNT on, then LINES); any other
     thread that read the tables too keeps its own.  */
  int tables_claimed;
};

const size_t function_index_step = 8;

/* One reading of a unit's line and function tables, as a lookup uses
   them: the thread's own when it read them, else the unit's published
   ones.  */
struct unit_tables
{
  struct line *lines;
  size_t lines_count;
  const char **files;
  size_t files_count;
  uintptr_t *line_index;
  size_t line_index_count;
  int short_lines;
  uintptr_t lines_base;
  struct function_addrs *function_addrs;
  size_t function_addrs_count;
  uint64_t *function_index;
  size_t function_index_count;
};

struct unit_addrs
{
  uint64_t low;
  uint64_t high;
  struct unit *u;
};

struct unit_addrs_vector
{
  struct backtrace_vector vec;
  size_t count;
};

struct unit_vector
{
  struct backtrace_vector vec;
  size_t count;
};

struct line_header
{
  int version;
  unsigned int min_insn_len;
  unsigned int max_ops_per_insn;
  int line_base;
  unsigned int line_range;
  unsigned int opcode_base;
  const unsigned char *opcode_lengths;
  size_t dirs_count;
  const char **dirs;
  size_t filenames_count;
  const char **filenames;
};

} // namespace

struct dwarf_data
{
  struct dwarf_data *next;
  struct dwarf_data *altlink;
  uintptr_t base_address;
  struct unit_addrs *addrs;
  size_t addrs_count;
  struct unit **units;
  size_t units_count;
  const unsigned char *dwarf_info;
  size_t dwarf_info_size;
  const unsigned char *dwarf_line;
  size_t dwarf_line_size;
  const unsigned char *dwarf_ranges;
  size_t dwarf_ranges_size;
  const unsigned char *dwarf_str;
  size_t dwarf_str_size;
  int is_bigendian;
  struct function_vector fvec;
  /* Offsets below this into .debug_str start a string that ends inside
     the section (one past its last zero byte).  */
  size_t dwarf_str_terminated;
};

namespace {

/* The mark of a unit whose line table could not be read.  */
struct line *const failed_lines = (struct line *) (uintptr_t) -1;

/* ---- The section cursor ---- */

void
dwarf_buf_error (struct dwarf_buf *buf, const char *msg)
{
  char b[200];
  snprintf (b, sizeof b, "%s in %s at %d", msg, buf->name,
	    (int) (buf->buf - buf->start));
  buf->error_callback (buf->data, b, 0);
}

int
require (struct dwarf_buf *buf, size_t count)
{
  if (buf->left >= count)
    return 1;
  if (!buf->reported_underflow)
    {
      dwarf_buf_error (buf, "DWARF underflow");
      buf->reported_underflow = 1;
    }
  return 0;
}

int
advance (struct dwarf_buf *buf, size_t count)
{
  if (!require (buf, count))
    return 0;
  buf->buf += count;
  buf->left -= count;
  return 1;
}

uint64_t
read_bytes (struct dwarf_buf *buf, int count)
{
  const unsigned char *p = buf->buf;
  if (!advance (buf, count))
    return 0;
  uint64_t v = 0;
  if (buf->is_bigendian)
    for (int i = 0; i < count; ++i)
      v = (v << 8) | p[i];
  else
    for (int i = count - 1; i >= 0; --i)
      v = (v << 8) | p[i];
  return v;
}

unsigned char
read_byte (struct dwarf_buf *buf)
{
  /* The common case of a byte at hand, without the general path.  */
  if (buf->left > 0)
    {
      --buf->left;
      return *buf->buf++;
    }
  return (unsigned char) read_bytes (buf, 1);
}

signed char
read_sbyte (struct dwarf_buf *buf)
{
  return (signed char) read_bytes (buf, 1);
}

uint16_t
read_uint16 (struct dwarf_buf *buf)
{
  return (uint16_t) read_bytes (buf, 2);
}

uint32_t
read_uint32 (struct dwarf_buf *buf)
{
  return (uint32_t) read_bytes (buf, 4);
}

uint64_t
read_uint64 (struct dwarf_buf *buf)
{
  return read_bytes (buf, 8);
}

uint64_t
read_offset (struct dwarf_buf *buf, int is_dwarf64)
{
  return is_dwarf64 ? read_uint64 (buf) : read_uint32 (buf);
}

uint64_t
read_address (struct dwarf_buf *buf, int addrsize)
{
  switch (addrsize)
    {
    case 1:
    case 2:
    case 4:
    case 8:
      return read_bytes (buf, addrsize);
    default:
      dwarf_buf_error (buf, "unrecognized address size");
      return 0;
    }
}

/* The highest address of ADDRSIZE bytes: the base-address selector of a
   range list.  */
uint64_t
max_address (int addrsize)
{
  return addrsize >= 8 ? ~(uint64_t) 0 : ((uint64_t) 1 << (addrsize * 8)) - 1;
}

uint64_t
read_uleb128 (struct dwarf_buf *buf)
{
  /* Most numbers (attribute forms, abbreviation codes, operands of the
     line program) fit in one byte.  */
  if (buf->left > 0 && (buf->buf[0] & 0x80) == 0)
    {
      --buf->left;
      return *buf->buf++;
    }
  uint64_t ret = 0;
  unsigned int shift = 0;
  int overflow = 0;
  unsigned char b;
  do
    {
      const unsigned char *p = buf->buf;
      if (!advance (buf, 1))
	return 0;
      b = *p;
      if (shift < 64)
	ret |= ((uint64_t) (b & 0x7f)) << shift;
      else if (!overflow)
	{
	  dwarf_buf_error (buf, "LEB128 overflows uint64_t");
	  overflow = 1;
	}
      shift += 7;
    }
  while ((b & 0x80) != 0);
  return ret;
}

int64_t
read_sleb128 (struct dwarf_buf *buf)
{
  uint64_t val = 0;
  unsigned int shift = 0;
  int overflow = 0;
  unsigned char b;
  do
    {
      const unsigned char *p = buf->buf;
      if (!advance (buf, 1))
	return 0;
      b = *p;
      if (shift < 64)
	val |= ((uint64_t) (b & 0x7f)) << shift;
      else if (!overflow)
	{
	  dwarf_buf_error (buf, "signed LEB128 overflows uint64_t");
	  overflow = 1;
	}
      shift += 7;
    }
  while ((b & 0x80) != 0);
  if ((b & 0x40) != 0 && shift < 64)
    val |= ((uint64_t) -1) << shift;
  return (int64_t) val;
}

const char *
read_string (struct dwarf_buf *buf)
{
  const char *p = (const char *) buf->buf;
  const void *nul = memchr (p, 0, buf->left);
  if (nul == nullptr)
    {
      advance (buf, buf->left + 1);
      return nullptr;
    }
  advance (buf, (const char *) nul - p + 1);
  return p;
}

/* A string at OFFSET of a string section: the offset must be inside the
   section and the string must end inside it.  */
const char *
section_string (const unsigned char *sec, size_t size, uint64_t offset)
{
  if (offset >= size)
    return nullptr;
  if (memchr (sec + offset, 0, size - offset) == nullptr)
    return nullptr;
  return (const char *) sec + offset;
}

/* ---- Attribute values ---- */

int
read_attribute_1 (unsigned int form, struct dwarf_buf *buf, int is_dwarf64,
		  int version, int addrsize, const unsigned char *dwarf_str,
		  size_t dwarf_str_size, struct dwarf_data *altlink,
		  struct attr_val *val, int indirect_depth)
{
  memset (val, 0, sizeof *val);
  switch (form)
    {
    case DW_FORM_addr:
      val->encoding = ATTR_VAL_ADDRESS;
      val->u.uint = read_address (buf, addrsize);
      return 1;
    case DW_FORM_block2:
      val->encoding = ATTR_VAL_BLOCK;
      return advance (buf, read_uint16 (buf));
    case DW_FORM_block4:
      val->encoding = ATTR_VAL_BLOCK;
      return advance (buf, read_uint32 (buf));
    case DW_FORM_data2:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = read_uint16 (buf);
      return 1;
    case DW_FORM_data4:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = read_uint32 (buf);
      return 1;
    case DW_FORM_data8:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = read_uint64 (buf);
      return 1;
    case DW_FORM_string:
      val->encoding = ATTR_VAL_STRING;
      val->u.string = read_string (buf);
      return val->u.string != nullptr;
    case DW_FORM_block:
      {
	val->encoding = ATTR_VAL_BLOCK;
	uint64_t len = read_uleb128 (buf);
	if (len > buf->left)
	  return advance (buf, buf->left + 1);
	return advance (buf, (size_t) len);
      }
    case DW_FORM_block1:
      val->encoding = ATTR_VAL_BLOCK;
      return advance (buf, read_byte (buf));
    case DW_FORM_data1:
    case DW_FORM_flag:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = read_byte (buf);
      return 1;
    case DW_FORM_sdata:
      val->encoding = ATTR_VAL_SINT;
      val->u.sint = read_sleb128 (buf);
      return 1;
    case DW_FORM_strp:
      {
	uint64_t offset = read_offset (buf, is_dwarf64);
	const char *s = section_string (dwarf_str, dwarf_str_size, offset);
	if (s == nullptr)
	  {
	    dwarf_buf_error (buf, "DW_FORM_strp out of range");
	    return 0;
	  }
	val->encoding = ATTR_VAL_STRING;
	val->u.string = s;
	return 1;
      }
    case DW_FORM_udata:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = read_uleb128 (buf);
      return 1;
    case DW_FORM_ref_addr:
      val->encoding = ATTR_VAL_REF_INFO;
      if (version == 2)
	val->u.uint = read_address (buf, addrsize);
      else
	val->u.uint = read_offset (buf, is_dwarf64);
      return 1;
    case DW_FORM_ref1:
      val->encoding = ATTR_VAL_REF_UNIT;
      val->u.uint = read_byte (buf);
      return 1;
    case DW_FORM_ref2:
      val->encoding = ATTR_VAL_REF_UNIT;
      val->u.uint = read_uint16 (buf);
      return 1;
    case DW_FORM_ref4:
      val->encoding = ATTR_VAL_REF_UNIT;
      val->u.uint = read_uint32 (buf);
      return 1;
    case DW_FORM_ref8:
      val->encoding = ATTR_VAL_REF_UNIT;
      val->u.uint = read_uint64 (buf);
      return 1;
    case DW_FORM_ref_udata:
      val->encoding = ATTR_VAL_REF_UNIT;
      val->u.uint = read_uleb128 (buf);
      return 1;
    case DW_FORM_indirect:
      {
	uint64_t f = read_uleb128 (buf);
	if (indirect_depth >= max_indirect_forms)
	  {
	    dwarf_buf_error (buf, "DW_FORM_indirect chain too long");
	    return 0;
	  }
	return read_attribute_1 ((unsigned int) f, buf, is_dwarf64,
				 version, addrsize, dwarf_str, dwarf_str_size,
				 altlink, val, indirect_depth + 1);
      }
    case DW_FORM_sec_offset:
      val->encoding = ATTR_VAL_REF_SECTION;
      val->u.uint = read_offset (buf, is_dwarf64);
      return 1;
    case DW_FORM_exprloc:
      {
	val->encoding = ATTR_VAL_EXPR;
	uint64_t len = read_uleb128 (buf);
	if (len > buf->left)
	  return advance (buf, buf->left + 1);
	return advance (buf, (size_t) len);
      }
    case DW_FORM_flag_present:
      val->encoding = ATTR_VAL_UINT;
      val->u.uint = 1;
      return 1;
    case DW_FORM_ref_sig8:
      val->encoding = ATTR_VAL_REF_TYPE;
      val->u.uint = read_uint64 (buf);
      return 1;
    case DW_FORM_GNU_addr_index:
    case DW_FORM_GNU_str_index:
      val->encoding = ATTR_VAL_REF_SECTION;
      val->u.uint = read_uleb128 (buf);
      return 1;
    case DW_FORM_GNU_ref_alt:
      val->u.uint = read_offset (buf, is_dwarf64);
      val->encoding = altlink != nullptr ? ATTR_VAL_REF_ALT_INFO : ATTR_VAL_NONE;
      return 1;
    case DW_FORM_GNU_strp_alt:
      {
	uint64_t offset = read_offset (buf, is_dwarf64);
	if (altlink == nullptr)
	  {
	    val->encoding = ATTR_VAL_NONE;
	    return 1;
	  }
	const char *s = section_string (altlink->dwarf_str,
					altlink->dwarf_str_size, offset);
	if (s == nullptr)
	  {
	    dwarf_buf_error (buf, "DW_FORM_GNU_strp_alt out of range");
	    return 0;
	  }
	val->encoding = ATTR_VAL_STRING;
	val->u.string = s;
	return 1;
      }
    default:
      dwarf_buf_error (buf, "unrecognized DWARF form");
      return 0;
    }
}

int
read_attribute (unsigned int form, struct dwarf_buf *buf, int is_dwarf64,
		int version, int addrsize, const unsigned char *dwarf_str,
		size_t dwarf_str_size, struct dwarf_data *altlink,
		struct attr_val *val)
{
  return read_attribute_1 (form, buf, is_dwarf64, version, addrsize,
			   dwarf_str, dwarf_str_size, altlink, val, 0);
}

/* ---- Attribute values without the checked cursor ---- */

/* What the quick attribute decoder needs to know of a unit.  */
struct quick_unit
{
  const unsigned char *str;
  /* Offsets below this into .debug_str (and into the alternate file's)
     start a string that ends inside the section.  */
  size_t str_terminated;
  const unsigned char *alt_str;
  size_t alt_str_terminated;
  int has_alt;
  int is_bigendian;
  int offset_size;
  int addrsize;
  int ref_addr_size;
};

/* An unsigned number of 1, 2, 4 or 8 bytes in the section's byte order,
   by one load of the machine and, when the orders differ, a swap.  */
inline uint64_t
load_fixed (const unsigned char *p, int n, int is_bigendian)
{
  const bool swap = is_bigendian != (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__);
  switch (n)
    {
    case 1:
      return p[0];
    case 2:
      {
	uint16_t v;
	memcpy (&v, p, 2);
	return swap ? __builtin_bswap16 (v) : v;
      }
    case 4:
      {
	uint32_t v;
	memcpy (&v, p, 4);
	return swap ? __builtin_bswap32 (v) : v;
      }
    default:
      {
	uint64_t v;
	memcpy (&v, p, 8);
	return swap ? __builtin_bswap64 (v) : v;
      }
    }
}

/* A ULEB128 number at *PP that ends before END within 10 bytes, so that
   it cannot overflow; false (and *PP unchanged) otherwise.  */
__attribute__ ((always_inline)) inline bool
quick_uleb (const unsigned char **pp, const unsigned char *end, uint64_t *v)
{
  const unsigned char *p = *pp;
  if (p < end && (*p & 0x80) == 0)
    {
      *v = *p;
      *pp = p + 1;
      return true;
    }
  uint64_t r = 0;
  unsigned int shift = 0;
  for (const unsigned char *q = p; q < end && q < p + 10; ++q)
    {
      r |= (uint64_t) (*q & 0x7f) << shift;
      shift += 7;
      if ((*q & 0x80) == 0)
	{
	  *v = r;
	  *pp = q + 1;
	  return true;
	}
    }
  return false;
}

/* The same for SLEB128 (within 9 bytes).  */
__attribute__ ((always_inline)) inline bool
quick_sleb (const unsigned char **pp, const unsigned char *end, int64_t *v)
{
  const unsigned char *p = *pp;
  uint64_t r = 0;
  unsigned int shift = 0;
  for (const unsigned char *q = p; q < end && q < p + 9; ++q)
    {
      r |= (uint64_t) (*q & 0x7f) << shift;
      shift += 7;
      if ((*q & 0x80) == 0)
	{
	  if ((*q & 0x40) != 0)
	    r |= ((uint64_t) -1) << shift;
	  *v = (int64_t) r;
	  *pp = q + 1;
	  return true;
	}
    }
  return false;
}

/* The size in bytes of an attribute of form FORM that has a fixed size
   in units like QU, or 0 for any other form and for a size the unit
   leaves unknown.  */
inline int
fixed_form_size (uint64_t form, const struct quick_unit *qu)
{
  switch (form)
    {
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1:
      return 1;
    case DW_FORM_data2:
    case DW_FORM_ref2:
      return 2;
    case DW_FORM_data4:
    case DW_FORM_ref4:
      return 4;
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8:
      return 8;
    case DW_FORM_addr:
      return qu->addrsize;
    case DW_FORM_ref_addr:
      return qu->ref_addr_size;
    case DW_FORM_sec_offset:
      return qu->offset_size;
    default:
      return 0;
    }
}

/* The encoding read_attribute gives a value of fixed-size form FORM.  */
inline enum attr_val_encoding
fixed_form_encoding (uint64_t form)
{
  switch (form)
    {
    case DW_FORM_addr:
      return ATTR_VAL_ADDRESS;
    case DW_FORM_ref1:
    case DW_FORM_ref2:
    case DW_FORM_ref4:
    case DW_FORM_ref8:
      return ATTR_VAL_REF_UNIT;
    case DW_FORM_ref_sig8:
      return ATTR_VAL_REF_TYPE;
    case DW_FORM_ref_addr:
      return ATTR_VAL_REF_INFO;
    case DW_FORM_sec_offset:
      return ATTR_VAL_REF_SECTION;
    default:
      return ATTR_VAL_UINT;
    }
}

/* Decodes the attributes of ABBREV at P, which must end before END, into
   VALS (one per attribute) or, when VALS is null, only steps over them.
   Gives the position behind them, or null when some attribute is not
   plainly well-formed (it runs past END, a number is overlong, a string
   offset is out of range) or has a rare form: the caller then reads the
   entry again with read_attribute, which reports what is wrong exactly
   as it always does.  The values are those read_attribute gives.  */
const unsigned char *
quick_attributes (const struct abbrev *abbrev, const unsigned char *p,
		  const unsigned char *end, const struct quick_unit *qu,
		  struct attr_val *vals)
{
  const int big = qu->is_bigendian;
  for (size_t i = 0; i < abbrev->num_attrs; ++i)
    {
      struct attr_val v;
      size_t left = end - p;
      int n;
      switch (abbrev->attrs[i].form)
	{
	case DW_FORM_addr:
	case DW_FORM_data1:
	case DW_FORM_flag:
	case DW_FORM_ref1:
	case DW_FORM_data2:
	case DW_FORM_ref2:
	case DW_FORM_data4:
	case DW_FORM_ref4:
	case DW_FORM_data8:
	case DW_FORM_ref8:
	case DW_FORM_ref_sig8:
	case DW_FORM_ref_addr:
	case DW_FORM_sec_offset:
	  /* An address or reference size that is not understood is 0.  */
	  n = fixed_form_size (abbrev->attrs[i].form, qu);
	  if (n == 0 || left < (size_t) n)
	    return nullptr;
	  v.encoding = fixed_form_encoding (abbrev->attrs[i].form);
	  v.u.uint = load_fixed (p, n, big);
	  p += n;
	  break;
	case DW_FORM_udata:
	case DW_FORM_ref_udata:
	case DW_FORM_GNU_addr_index:
	case DW_FORM_GNU_str_index:
	  if (!quick_uleb (&p, end, &v.u.uint))
	    return nullptr;
	  v.encoding = (abbrev->attrs[i].form == DW_FORM_udata ? ATTR_VAL_UINT
			: abbrev->attrs[i].form == DW_FORM_ref_udata
			? ATTR_VAL_REF_UNIT : ATTR_VAL_REF_SECTION);
	  break;
	case DW_FORM_sdata:
	  if (!quick_sleb (&p, end, &v.u.sint))
	    return nullptr;
	  v.encoding = ATTR_VAL_SINT;
	  break;
	case DW_FORM_flag_present:
	  v.encoding = ATTR_VAL_UINT;
	  v.u.uint = 1;
	  break;
	case DW_FORM_string:
	  {
	    const void *nul = memchr (p, 0, left);
	    if (nul == nullptr)
	      return nullptr;
	    v.encoding = ATTR_VAL_STRING;
	    v.u.string = (const char *) p;
	    p = (const unsigned char *) nul + 1;
	  }
	  break;
	case DW_FORM_strp:
	  {
	    n = qu->offset_size;
	    if (left < (size_t) n)
	      return nullptr;
	    uint64_t off = load_fixed (p, n, big);
	    if (off >= qu->str_terminated)
	      return nullptr;
	    v.encoding = ATTR_VAL_STRING;
	    v.u.string = (const char *) qu->str + off;
	    p += n;
	  }
	  break;
	case DW_FORM_exprloc:
	case DW_FORM_block:
	  {
	    uint64_t len;
	    if (!quick_uleb (&p, end, &len) || len > (size_t) (end - p))
	      return nullptr;
	    v.encoding = abbrev->attrs[i].form == DW_FORM_exprloc
			   ? ATTR_VAL_EXPR : ATTR_VAL_BLOCK;
	    v.u.uint = 0;
	    p += len;
	  }
	  break;
	case DW_FORM_block1:
	case DW_FORM_block2:
	case DW_FORM_block4:
	  {
	    n = (abbrev->attrs[i].form == DW_FORM_block1 ? 1
		 : abbrev->attrs[i].form == DW_FORM_block2 ? 2 : 4);
	    if (left < (size_t) n)
	      return nullptr;
	    uint64_t len = load_fixed (p, n, big);
	    if (len > left - n)
	      return nullptr;
	    v.encoding = ATTR_VAL_BLOCK;
	    v.u.uint = 0;
	    p += n + len;
	  }
	  break;
	case DW_FORM_GNU_ref_alt:
	  n = qu->offset_size;
	  if (left < (size_t) n)
	    return nullptr;
	  v.u.uint = load_fixed (p, n, big);
	  v.encoding = qu->has_alt ? ATTR_VAL_REF_ALT_INFO : ATTR_VAL_NONE;
	  p += n;
	  break;
	case DW_FORM_GNU_strp_alt:
	  {
	    n = qu->offset_size;
	    if (left < (size_t) n)
	      return nullptr;
	    uint64_t off = load_fixed (p, n, big);
	    if (!qu->has_alt)
	      {
		v.encoding = ATTR_VAL_NONE;
		v.u.uint = off;
	      }
	    else if (off >= qu->alt_str_terminated)
	      return nullptr;
	    else
	      {
		v.encoding = ATTR_VAL_STRING;
		v.u.string = (const char *) qu->alt_str + off;
	      }
	    p += n;
	  }
	  break;
	default:
	  /* DW_FORM_indirect and the forms that are not understood.  */
	  return nullptr;
	}
      if (vals != nullptr)
	vals[i] = v;
    }
  return p;
}

/* Stepping over the attributes of an entry whose values are not needed
   goes by a plan made once per abbreviation: runs of fixed-size forms
   become one step, and only what must be checked or has a length of its
   own is looked at.  A plan gives up (null) where quick_attributes
   would.  */
enum skip_op
{
  SKIP_FIXED,		/* ARG bytes */
  SKIP_STRP,		/* a .debug_str offset of ARG bytes */
  SKIP_STRP_ALT,	/* the same in the alternate file */
  SKIP_LEB,		/* a LEB128 number */
  SKIP_BLOCK_LEB,	/* a ULEB128 length and that many bytes */
  SKIP_BLOCK,		/* a length of ARG bytes and that many bytes */
  SKIP_STRING,		/* an inline string */
  SKIP_GIVE_UP		/* a form that only read_attribute reads */
};

struct skip_step
{
  uint32_t op;
  uint32_t arg;
};

/* Appends the steps of ABBREV at STEPS (room for one more than its
   attributes) and returns their count.  */
size_t
make_skip_plan (const struct abbrev *abbrev, const struct quick_unit *qu,
		struct skip_step *steps)
{
  size_t n = 0;
  auto fixed = [&] (uint32_t bytes) {
    if (n > 0 && steps[n - 1].op == SKIP_FIXED
	&& steps[n - 1].arg <= UINT32_MAX - bytes)
      steps[n - 1].arg += bytes;
    else
      steps[n++] = { SKIP_FIXED, bytes };
  };
  for (size_t i = 0; i < abbrev->num_attrs; ++i)
    switch (abbrev->attrs[i].form)
      {
      case DW_FORM_addr:
      case DW_FORM_data1:
      case DW_FORM_flag:
      case DW_FORM_ref1:
      case DW_FORM_data2:
      case DW_FORM_ref2:
      case DW_FORM_data4:
      case DW_FORM_ref4:
      case DW_FORM_data8:
      case DW_FORM_ref8:
      case DW_FORM_ref_sig8:
      case DW_FORM_ref_addr:
      case DW_FORM_sec_offset:
	{
	  int bytes = fixed_form_size (abbrev->attrs[i].form, qu);
	  if (bytes == 0)
	    goto give_up;
	  fixed (bytes);
	}
	break;
      case DW_FORM_flag_present:
	break;
      case DW_FORM_GNU_ref_alt:
	fixed (qu->offset_size);
	break;
      case DW_FORM_strp:
	steps[n++] = { SKIP_STRP, (uint32_t) qu->offset_size };
	break;
      case DW_FORM_GNU_strp_alt:
	if (qu->has_alt)
	  steps[n++] = { SKIP_STRP_ALT, (uint32_t) qu->offset_size };
	else
	  fixed (qu->offset_size);
	break;
      case DW_FORM_udata:
      case DW_FORM_sdata:
      case DW_FORM_ref_udata:
      case DW_FORM_GNU_addr_index:
      case DW_FORM_GNU_str_index:
	steps[n++] = { SKIP_LEB, 0 };
	break;
      case DW_FORM_exprloc:
      case DW_FORM_block:
	steps[n++] = { SKIP_BLOCK_LEB, 0 };
	break;
      case DW_FORM_block1:
	steps[n++] = { SKIP_BLOCK, 1 };
	break;
      case DW_FORM_block2:
	steps[n++] = { SKIP_BLOCK, 2 };
	break;
      case DW_FORM_block4:
	steps[n++] = { SKIP_BLOCK, 4 };
	break;
      case DW_FORM_string:
	steps[n++] = { SKIP_STRING, 0 };
	break;
      default:
	goto give_up;
      }
  return n;

give_up:
  steps[0] = { SKIP_GIVE_UP, 0 };
  return 1;
}

/* Steps over the attributes at P by the plan STEPS..STEPS_END; the
   position behind them, or null as quick_attributes.  */
const unsigned char *
skip_attributes (const struct skip_step *steps,
		 const struct skip_step *steps_end, const unsigned char *p,
		 const unsigned char *end, const struct quick_unit *qu)
{
  for (; steps < steps_end; ++steps)
    {
      size_t left = end - p;
      switch (steps->op)
	{
	case SKIP_FIXED:
	  if (left < steps->arg)
	    return nullptr;
	  p += steps->arg;
	  break;
	case SKIP_STRP:
	case SKIP_STRP_ALT:
	  {
	    if (left < steps->arg)
	      return nullptr;
	    uint64_t off = load_fixed (p, steps->arg, qu->is_bigendian);
	    if (off >= (steps->op == SKIP_STRP ? qu->str_terminated
			: qu->alt_str_terminated))
	      return nullptr;
	    p += steps->arg;
	  }
	  break;
	case SKIP_LEB:
	  {
	    /* A signed number too is stepped over as an unsigned one: both
	       are reported only beyond 10 bytes.  */
	    uint64_t v;
	    if (!quick_uleb (&p, end, &v))
	      return nullptr;
	  }
	  break;
	case SKIP_BLOCK_LEB:
	  {
	    uint64_t len;
	    if (!quick_uleb (&p, end, &len) || len > (size_t) (end - p))
	      return nullptr;
	    p += len;
	  }
	  break;
	case SKIP_BLOCK:
	  {
	    if (left < steps->arg)
	      return nullptr;
	    uint64_t len = load_fixed (p, steps->arg, qu->is_bigendian);
	    if (len > left - steps->arg)
	      return nullptr;
	    p += steps->arg + len;
	  }
	  break;
	case SKIP_STRING:
	  {
	    const void *nul = memchr (p, 0, left);
	    if (nul == nullptr)
	      return nullptr;
	    p = (const unsigned char *) nul + 1;
	  }
	  break;
	default:
	  return nullptr;
	}
    }
  return p;
}

/* ---- Abbreviations ---- */

void
free_abbrevs (struct backtrace_state *state, struct abbrevs *abbrevs,
	      backtrace_error_callback error_callback, void *data)
{
  for (size_t i = 0; i < abbrevs->num_abbrevs; ++i)
    if (abbrevs->abbrevs[i].attrs != nullptr)
      backtrace_free (state, abbrevs->abbrevs[i].attrs,
		      abbrevs->abbrevs[i].num_attrs * sizeof (struct attr),
		      error_callback, data);
  if (abbrevs->abbrevs != nullptr)
    backtrace_free (state, abbrevs->abbrevs,
		    abbrevs->num_abbrevs * sizeof (struct abbrev),
		    error_callback, data);
  abbrevs->num_abbrevs = 0;
  abbrevs->abbrevs = nullptr;
}

int
abbrev_compare (const void *v1, const void *v2)
{
  const struct abbrev *a1 = (const struct abbrev *) v1;
  const struct abbrev *a2 = (const struct abbrev *) v2;
  if (a1->code < a2->code)
    return -1;
  if (a1->code > a2->code)
    return 1;
  return 0;
}

int
read_abbrevs (struct backtrace_state *state, uint64_t abbrev_offset,
	      const unsigned char *dwarf_abbrev, size_t dwarf_abbrev_size,
	      int is_bigendian, backtrace_error_callback error_callback,
	      void *data, struct abbrevs *abbrevs)
{
  abbrevs->num_abbrevs = 0;
  abbrevs->abbrevs = nullptr;

  if (abbrev_offset >= dwarf_abbrev_size)
    {
      error_callback (data, "abbrev offset out of range", 0);
      return 0;
    }

  struct dwarf_buf abbrev_buf;
  abbrev_buf.name = ".debug_abbrev";
  abbrev_buf.start = dwarf_abbrev;
  abbrev_buf.buf = dwarf_abbrev + abbrev_offset;
  abbrev_buf.left = dwarf_abbrev_size - abbrev_offset;
  abbrev_buf.is_bigendian = is_bigendian;
  abbrev_buf.error_callback = error_callback;
  abbrev_buf.data = data;
  abbrev_buf.reported_underflow = 0;

  /* Count the entries first.  */
  struct dwarf_buf count_buf = abbrev_buf;
  size_t num_abbrevs = 0;
  while (read_uleb128 (&count_buf) != 0)
    {
      if (count_buf.reported_underflow)
	return 0;
      ++num_abbrevs;
      read_uleb128 (&count_buf);	/* tag */
      read_byte (&count_buf);		/* children */
      while (read_uleb128 (&count_buf) != 0)
	read_uleb128 (&count_buf);
      read_uleb128 (&count_buf);	/* form of the terminating pair */
      if (count_buf.reported_underflow)
	return 0;
    }
  if (count_buf.reported_underflow)
    return 0;
  if (num_abbrevs == 0)
    return 1;

  abbrevs->abbrevs = (struct abbrev *) backtrace_alloc (state,
							num_abbrevs * sizeof (struct abbrev),
							error_callback, data);
  if (abbrevs->abbrevs == nullptr)
    return 0;
  abbrevs->num_abbrevs = num_abbrevs;
  memset (abbrevs->abbrevs, 0, num_abbrevs * sizeof (struct abbrev));

  for (size_t i = 0; i < num_abbrevs; ++i)
    {
      struct abbrev a;
      memset (&a, 0, sizeof a);
      a.code = read_uleb128 (&abbrev_buf);
      a.tag = (unsigned int) read_uleb128 (&abbrev_buf);
      a.has_children = read_byte (&abbrev_buf);

      struct dwarf_buf pairs = abbrev_buf;
      size_t num_attrs = 0;
      while (read_uleb128 (&pairs) != 0)
	{
	  ++num_attrs;
	  read_uleb128 (&pairs);
	}
      if (pairs.reported_underflow)
	goto fail;

      if (num_attrs > 0)
	{
	  a.attrs = (struct attr *) backtrace_alloc (state,
						     num_attrs * sizeof (struct attr),
						     error_callback, data);
	  if (a.attrs == nullptr)
	    goto fail;
	  for (size_t j = 0; j < num_attrs; ++j)
	    {
	      a.attrs[j].name = (unsigned int) read_uleb128 (&abbrev_buf);
	      a.attrs[j].form = (unsigned int) read_uleb128 (&abbrev_buf);
	    }
	  a.num_attrs = num_attrs;
	}
      read_uleb128 (&abbrev_buf);
      read_uleb128 (&abbrev_buf);
      abbrevs->abbrevs[i] = a;
      if (abbrev_buf.reported_underflow)
	goto fail;
    }

  backtrace_qsort (abbrevs->abbrevs, abbrevs->num_abbrevs,
		   sizeof (struct abbrev), abbrev_compare);
  return 1;

fail:
  free_abbrevs (state, abbrevs, error_callback, data);
  return 0;
}

const struct abbrev *
lookup_abbrev (struct abbrevs *abbrevs, uint64_t code,
	       backtrace_error_callback error_callback, void *data)
{
  /* The usual numbering puts code N at index N - 1.  */
  if (code >= 1 && code - 1 < abbrevs->num_abbrevs
      && abbrevs->abbrevs[code - 1].code == code)
    return &abbrevs->abbrevs[code - 1];

  size_t lo = 0, hi = abbrevs->num_abbrevs;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      if (abbrevs->abbrevs[mid].code < code)
	lo = mid + 1;
      else if (abbrevs->abbrevs[mid].code > code)
	hi = mid;
      else
	return &abbrevs->abbrevs[mid];
    }
  error_callback (data, "invalid abbreviation code", 0);
  return nullptr;
}

/* ---- Range lists ---- */

/* Calls ADD (low, high) for every range of the list at OFFSET of
   .debug_ranges, starting from BASE.  Returns 1, or 0 after a report.  */
template <typename Add>
int
read_ranges (const unsigned char *dwarf_ranges, size_t dwarf_ranges_size,
	     uint64_t offset, uint64_t base, int addrsize, int is_bigendian,
	     const char *out_of_range, backtrace_error_callback error_callback,
	     void *data, Add add)
{
  if (offset >= dwarf_ranges_size)
    {
      error_callback (data, out_of_range, 0);
      return 0;
    }

  struct dwarf_buf ranges_buf;
  ranges_buf.name = ".debug_ranges";
  ranges_buf.start = dwarf_ranges;
  ranges_buf.buf = dwarf_ranges + offset;
  ranges_buf.left = dwarf_ranges_size - offset;
  ranges_buf.is_bigendian = is_bigendian;
  ranges_buf.error_callback = error_callback;
  ranges_buf.data = data;
  ranges_buf.reported_underflow = 0;

  uint64_t selector = max_address (addrsize);
  for (;;)
    {
      if (ranges_buf.reported_underflow)
	return 0;
      /* A whole pair at hand is read straight from the bytes.  */
      if ((addrsize == 8 || addrsize == 4 || addrsize == 2 || addrsize == 1)
	  && ranges_buf.left >= 2 * (size_t) addrsize)
	{
	  uint64_t low = load_fixed (ranges_buf.buf, addrsize, is_bigendian);
	  uint64_t high = load_fixed (ranges_buf.buf + addrsize, addrsize,
				      is_bigendian);
	  ranges_buf.buf += 2 * addrsize;
	  ranges_buf.left -= 2 * addrsize;
	  if (low == 0 && high == 0)
	    break;
	  if (low == selector)
	    base = high;
	  else if (!add (low + base, high + base))
	    return 0;
	  continue;
	}
      uint64_t low = read_address (&ranges_buf, addrsize);
      uint64_t high = read_address (&ranges_buf, addrsize);
      if (ranges_buf.reported_underflow)
	return 0;
      if (low == 0 && high == 0)
	break;
      if (low == selector)
	base = high;
      else if (!add (low + base, high + base))
	return 0;
    }
  return 1;
}

/* ---- The address map of units ---- */

int
add_unit_addr (struct backtrace_state *state, uintptr_t base_address,
	       struct unit_addrs addrs,
	       backtrace_error_callback error_callback, void *data,
	       struct unit_addrs_vector *vec)
{
  addrs.low += base_address;
  addrs.high += base_address;

  if (vec->count > 0)
    {
      struct unit_addrs *p = (struct unit_addrs *) vec->vec.base + (vec->count - 1);
      if (addrs.u == p->u && (addrs.low == p->high || addrs.low == p->high + 1))
	{
	  if (addrs.high > p->high)
	    p->high = addrs.high;
	  return 1;
	}
    }

  struct unit_addrs *p = (struct unit_addrs *)
    backtrace_vector_grow (state, sizeof (struct unit_addrs), error_callback,
			   data, &vec->vec);
  if (p == nullptr)
    return 0;
  *p = addrs;
  ++vec->count;
  return 1;
}

int
unit_addrs_compare (const void *v1, const void *v2)
{
  const struct unit_addrs *a1 = (const struct unit_addrs *) v1;
  const struct unit_addrs *a2 = (const struct unit_addrs *) v2;
  if (a1->low < a2->low)
    return -1;
  if (a1->low > a2->low)
    return 1;
  if (a1->high < a2->high)
    return 1;
  if (a1->high > a2->high)
    return -1;
  if (a1->u->lineoff < a2->u->lineoff)
    return -1;
  if (a1->u->lineoff > a2->u->lineoff)
    return 1;
  return 0;
}

struct pcrange
{
  uint64_t lowpc;
  int have_lowpc;
  uint64_t highpc;
  int have_highpc;
  int highpc_is_relative;
  uint64_t ranges;
  int have_ranges;
};

void
update_pcrange (const struct attr *attr, const struct attr_val *val,
		struct pcrange *pcrange)
{
  switch (attr->name)
    {
    case DW_AT_low_pc:
      if (val->encoding == ATTR_VAL_ADDRESS)
	{
	  pcrange->lowpc = val->u.uint;
	  pcrange->have_lowpc = 1;
	}
      break;
    case DW_AT_high_pc:
      if (val->encoding == ATTR_VAL_ADDRESS)
	{
	  pcrange->highpc = val->u.uint;
	  pcrange->have_highpc = 1;
	}
      else if (val->encoding == ATTR_VAL_UINT)
	{
	  pcrange->highpc = val->u.uint;
	  pcrange->have_highpc = 1;
	  pcrange->highpc_is_relative = 1;
	}
      break;
    case DW_AT_ranges:
      if (val->encoding == ATTR_VAL_UINT
	  || val->encoding == ATTR_VAL_REF_SECTION)
	{
	  pcrange->ranges = val->u.uint;
	  pcrange->have_ranges = 1;
	}
      break;
    default:
      break;
    }
}

struct dwarf_sections
{
  const unsigned char *str;
  size_t str_size;
  const unsigned char *ranges;
  size_t ranges_size;
};

int
find_address_ranges (struct backtrace_state *state, uintptr_t base_address,
		     struct dwarf_buf *unit_buf,
		     const struct dwarf_sections *secs, int is_bigendian,
		     struct dwarf_data *altlink,
		     backtrace_error_callback error_callback, void *data,
		     struct unit *u, struct unit_addrs_vector *addrs,
		     unsigned int *unit_tag, int depth)
{
  if (depth > max_entry_depth)
    {
      dwarf_buf_error (unit_buf, "DWARF entries nested too deeply");
      return 0;
    }

  while (unit_buf->left > 0)
    {
      uint64_t code = read_uleb128 (unit_buf);
      if (code == 0)
	return 1;

      const struct abbrev *abbrev = lookup_abbrev (&u->abbrevs, code,
						   error_callback, data);
      if (abbrev == nullptr)
	return 0;

      if (unit_tag != nullptr)
	{
	  *unit_tag = abbrev->tag;
	  unit_tag = nullptr;
	}

      struct pcrange pcrange;
      memset (&pcrange, 0, sizeof pcrange);
      for (size_t i = 0; i < abbrev->num_attrs; ++i)
	{
	  struct attr_val val;
	  if (!read_attribute (abbrev->attrs[i].form, unit_buf, u->is_dwarf64,
			       u->version, u->addrsize, secs->str,
			       secs->str_size, altlink, &val))
	    return 0;

	  update_pcrange (&abbrev->attrs[i], &val, &pcrange);

	  if (abbrev->tag == DW_TAG_compile_unit)
	    switch (abbrev->attrs[i].name)
	      {
	      case DW_AT_stmt_list:
		if (val.encoding == ATTR_VAL_UINT
		    || val.encoding == ATTR_VAL_REF_SECTION)
		  u->lineoff = (off_t) val.u.uint;
		break;
	      case DW_AT_name:
		if (val.encoding == ATTR_VAL_STRING)
		  u->filename = val.u.string;
		break;
	      case DW_AT_comp_dir:
		if (val.encoding == ATTR_VAL_STRING)
		  u->comp_dir = val.u.string;
		break;
	      default:
		break;
	      }
	}
      if (unit_buf->reported_underflow)
	return 0;

      if (abbrev->tag == DW_TAG_compile_unit
	  || abbrev->tag == DW_TAG_subprogram)
	{
	  int added = 0;
	  if (pcrange.have_ranges)
	    {
	      auto add = [&] (uint64_t low, uint64_t high) {
		struct unit_addrs a = { low, high, u };
		return add_unit_addr (state, base_address, a, error_callback,
				      data, addrs);
	      };
	      if (!read_ranges (secs->ranges, secs->ranges_size,
				pcrange.ranges, pcrange.lowpc, u->addrsize,
				is_bigendian, "ranges offset out of range",
				error_callback, data, add))
		return 0;
	      added = 1;
	    }
	  else if (pcrange.have_lowpc && pcrange.have_highpc)
	    {
	      uint64_t high = pcrange.highpc;
	      if (pcrange.highpc_is_relative)
		high += pcrange.lowpc;
	      struct unit_addrs a = { pcrange.lowpc, high, u };
	      if (!add_unit_addr (state, base_address, a, error_callback,
				  data, addrs))
		return 0;
	      added = 1;
	    }

	  /* A compile unit with its own ranges covers its children.  */
	  if (abbrev->tag == DW_TAG_compile_unit && added)
	    return 1;
	}

      if (abbrev->has_children)
	{
	  if (!find_address_ranges (state, base_address, unit_buf, secs,
				    is_bigendian, altlink, error_callback,
				    data, u, addrs, nullptr, depth + 1))
	    return 0;
	}
    }
  return 1;
}

/* ---- Line tables ---- */

void
free_line_header (struct backtrace_state *state, struct line_header *hdr,
		  backtrace_error_callback error_callback, void *data)
{
  if (hdr->dirs != nullptr && hdr->dirs_count > 0)
    backtrace_free (state, hdr->dirs, hdr->dirs_count * sizeof (const char *),
		    error_callback, data);
  if (hdr->filenames != nullptr && hdr->filenames_count > 0)
    backtrace_free (state, hdr->filenames,
		    hdr->filenames_count * sizeof (char *),
		    error_callback, data);
  hdr->dirs = nullptr;
  hdr->dirs_count = 0;
  hdr->filenames = nullptr;
  hdr->filenames_count = 0;
}

/* DIR "/" NAME in allocator memory, or null.  */
const char *
join_path (struct backtrace_state *state, const char *dir, const char *name,
	   backtrace_error_callback error_callback, void *data)
{
  size_t dir_len = strlen (dir);
  size_t name_len = strlen (name);
  char *s = (char *) backtrace_alloc (state, dir_len + name_len + 2,
				      error_callback, data);
  if (s == nullptr)
    return nullptr;
  memcpy (s, dir, dir_len);
  s[dir_len] = '/';
  memcpy (s + dir_len + 1, name, name_len + 1);
  return s;
}

int
read_line_header (struct backtrace_state *state, struct unit *u,
		  int is_dwarf64, struct dwarf_buf *line_buf,
		  struct line_header *hdr)
{
  hdr->version = read_uint16 (line_buf);
  if (line_buf->reported_underflow)
    return 0;
  if (hdr->version < 2 || hdr->version > 4)
    {
      dwarf_buf_error (line_buf, "unsupported line number version");
      return 0;
    }

  uint64_t hdrlen = read_offset (line_buf, is_dwarf64);
  struct dwarf_buf hdr_buf = *line_buf;
  if (hdrlen > line_buf->left)
    {
      advance (line_buf, line_buf->left + 1);
      return 0;
    }
  hdr_buf.left = (size_t) hdrlen;
  if (!advance (line_buf, (size_t) hdrlen))
    return 0;

  hdr->min_insn_len = read_byte (&hdr_buf);
  if (hdr->version < 4)
    hdr->max_ops_per_insn = 1;
  else
    hdr->max_ops_per_insn = read_byte (&hdr_buf);
  read_byte (&hdr_buf);		/* default_is_stmt */
  hdr->line_base = read_sbyte (&hdr_buf);
  hdr->line_range = read_byte (&hdr_buf);
  hdr->opcode_base = read_byte (&hdr_buf);
  if (hdr_buf.reported_underflow)
    return 0;

  /* These are divisors and an array length below.  */
  if (hdr->line_range == 0)
    {
      dwarf_buf_error (&hdr_buf, "zero line range in line number program header");
      return 0;
    }
  if (hdr->max_ops_per_insn == 0)
    {
      dwarf_buf_error (&hdr_buf,
		       "zero maximum operations per instruction in line number program header");
      return 0;
    }
  if (hdr->opcode_base == 0)
    {
      dwarf_buf_error (&hdr_buf, "zero opcode base in line number program header");
      return 0;
    }

  hdr->opcode_lengths = hdr_buf.buf;
  if (!advance (&hdr_buf, hdr->opcode_base - 1))
    return 0;

  /* Include directories.  */
  struct dwarf_buf count_buf = hdr_buf;
  size_t dirs_count = 0;
  for (;;)
    {
      const char *s = read_string (&count_buf);
      if (s == nullptr)
	return 0;
      if (*s == '\0')
	break;
      ++dirs_count;
    }
  hdr->dirs = nullptr;
  hdr->dirs_count = 0;
  if (dirs_count > 0)
    {
      hdr->dirs = (const char **) backtrace_alloc (state,
						   dirs_count * sizeof (const char *),
						   line_buf->error_callback,
						   line_buf->data);
      if (hdr->dirs == nullptr)
	return 0;
      hdr->dirs_count = dirs_count;
    }
  for (size_t i = 0; i < dirs_count; ++i)
    hdr->dirs[i] = read_string (&hdr_buf);
  read_string (&hdr_buf);

  /* File names.  */
  count_buf = hdr_buf;
  size_t filenames_count = 0;
  for (;;)
    {
      const char *s = read_string (&count_buf);
      if (s == nullptr)
	return 0;
      if (*s == '\0')
	break;
      read_uleb128 (&count_buf);
      read_uleb128 (&count_buf);
      read_uleb128 (&count_buf);
      if (count_buf.reported_underflow)
	return 0;
      ++filenames_count;
    }
  hdr->filenames = nullptr;
  hdr->filenames_count = 0;
  if (filenames_count > 0)
    {
      hdr->filenames = (const char **)
	backtrace_alloc (state, filenames_count * sizeof (char *),
			 line_buf->error_callback, line_buf->data);
      if (hdr->filenames == nullptr)
	return 0;
      hdr->filenames_count = filenames_count;
    }
  for (size_t i = 0; i < filenames_count; ++i)
    {
      const char *filename = read_string (&hdr_buf);
      if (filename == nullptr)
	return 0;
      uint64_t dir_index = read_uleb128 (&hdr_buf);
      if (filename[0] == '/' || (dir_index == 0 && u->comp_dir == nullptr))
	hdr->filenames[i] = filename;
      else
	{
	  const char *dir;
	  if (dir_index == 0)
	    dir = u->comp_dir;
	  else if (dir_index - 1 < hdr->dirs_count)
	    dir = hdr->dirs[dir_index - 1];
	  else
	    {
	      dwarf_buf_error (line_buf,
			       "invalid directory index in line number program header");
	      return 0;
	    }
	  hdr->filenames[i] = join_path (state, dir, filename,
					 line_buf->error_callback,
					 line_buf->data);
	  if (hdr->filenames[i] == nullptr)
	    return 0;
	}
      read_uleb128 (&hdr_buf);
      read_uleb128 (&hdr_buf);
    }

  return !hdr_buf.reported_underflow;
}

/* Maps in the pages of [P, P + LEN) ahead of use, ADVICE being
   MADV_POPULATE_READ or MADV_POPULATE_WRITE: one call instead of a fault
   per page (or per few pages), which costs much more on some machines.
   Only a hint; where it is not known or fails, the pages come in as they
   are touched.  */
void
populate (const void *p, size_t len, int advice)
{
  size_t pagesize = getpagesize ();
  if (len == 0)
    return;
  uintptr_t start = (uintptr_t) p & ~(pagesize - 1);
  uintptr_t end = (uintptr_t) p + len;
  madvise ((void *) start, end - start, advice);
}

/* The rows of a line table while they are read: short rows (struct
   line_short) in a block reserved for the most rows the program can
   give, as long as every row fits them, else rows of struct line in a
   vector.  The end of the rows and the room behind them live in members
   that the reading loop keeps in registers; the vector itself is
   brought up to date only when it has to grow and when reading ends.  */
struct row_writer
{
  struct backtrace_state *state;
  struct backtrace_vector *vec;
  backtrace_error_callback error_callback;
  void *data;
  struct line *rows;
  size_t count;
  /* Rows that may be written before grow is called again.  */
  size_t room;
  /* Whether some row has a lower address than the row before it.  */
  bool unsorted;
  /* In a reserved block, the rows whose pages have been mapped in.  */
  size_t populated;
  /* The row index as the rows come (the address of every
     LINE_INDEX_STEP-th row), for the first INDEX_ROWS rows; null
     without one.  */
  uintptr_t *index;
  size_t index_rows;
  /* The short rows: their block of SHORT_CAPACITY rows, and the base of
     their addresses (known once BASE_KNOWN).  */
  bool is_short;
  struct line_short *short_rows;
  size_t short_capacity;
  uintptr_t base;
  bool base_known;
  /* Whether a row with the file and line of the row before it, at a
     higher address, is dropped (see add).  */
  bool drop_repeats;
  /* The address of the row read last, whether it was kept or dropped:
     a dropped row lies above the last row kept, so a later row may be
     out of order with it alone.  */
  uintptr_t prev_pc = 0;

  void load ()
  {
    rows = (struct line *) vec->base;
    count = vec->size / sizeof (struct line);
    room = vec->alc / sizeof (struct line);
    populated = count + room;
  }

  void store ()
  {
    if (is_short)
      return;
    size_t used = count * sizeof (struct line) - vec->size;
    vec->size += used;
    vec->alc -= used;
  }

  /* Room for the rows of a line program of LEN bytes, which cannot give
     more rows than it has bytes: each row takes an opcode.  The pages
     behind the rows written are never touched, and the rows need not
     move (and be copied) as they grow.  PC_BASE is the unit's lowest
     address, or all bits set.  Without the memory, or for a very large
     program, the rows go to a vector that grows as they come.  */
  void reserve (size_t len, uintptr_t pc_base)
  {
    const size_t most = (size_t) 1 << 22;
    size_t n = (len < most ? len : most) + 2;
    void *p = backtrace_alloc (state, n * sizeof (struct line_short),
			       nullptr, nullptr);
    if (p == nullptr)
      return;
    is_short = true;
    short_rows = (struct line_short *) p;
    short_capacity = n;
    count = 0;
    room = 0;
    populated = 0;
    base = pc_base;
    base_known = pc_base != (uintptr_t) -1;
    size_t slots = (n + line_index_step - 1) / line_index_step;
    index = (uintptr_t *) backtrace_alloc (state, slots * sizeof (uintptr_t),
					   nullptr, nullptr);
    if (index != nullptr)
      index_rows = slots * line_index_step;
  }

  /* Gives back the index, or what it does not need of it for COUNT
     rows when KEEP.  */
  void release_index (bool keep)
  {
    if (index == nullptr)
      return;
    size_t slots = index_rows / line_index_step;
    size_t used = keep ? (count + line_index_step - 1) / line_index_step : 0;
    if (slots > used)
      backtrace_free (state, index + used, (slots - used) * sizeof (uintptr_t),
		      error_callback, data);
    if (!keep)
      index = nullptr;
  }

  /* Gives back the short rows beyond the first KEEP.  */
  void release_short (size_t keep)
  {
    if (short_rows == nullptr || short_capacity <= keep)
      return;
    backtrace_free (state, short_rows + keep,
		    (short_capacity - keep) * sizeof (struct line_short),
		    error_callback, data);
    short_capacity = keep;
    if (keep == 0)
      short_rows = nullptr;
  }

  /* Moves the short rows into a vector of struct line with room for as
     many rows as the short block had.  */
  __attribute__ ((noinline)) bool
  widen ()
  {
    size_t n = short_capacity + 2;
    struct line *w = (struct line *)
      backtrace_alloc (state, n * sizeof (struct line), error_callback, data);
    if (w == nullptr)
      return false;
    for (size_t i = 0; i < count; ++i)
      {
	w[i].pc = base + short_rows[i].pc_off;
	w[i].file = short_rows[i].file_line >> 24;
	w[i].lineno = (int) (short_rows[i].file_line & 0xffffff);
      }
    release_short (0);
    is_short = false;
    vec->base = w;
    vec->size = count * sizeof (struct line);
    vec->alc = (n - count) * sizeof (struct line);
    load ();
    return true;
  }

  /* Room for one more row: the next pages of a reserved block, mapped in
     a few at a time; otherwise the vector grows geometrically.  */
  __attribute__ ((noinline)) bool
  grow ()
  {
    if (is_short)
      {
	if (populated >= short_capacity)
	  return widen () && grow ();
	const size_t step = 16384;
	size_t next = (short_capacity - populated > step ? populated + step
		       : short_capacity);
#ifdef MADV_POPULATE_WRITE
	populate (short_rows + populated,
		  (next - populated) * sizeof (struct line_short),
		  MADV_POPULATE_WRITE);
#endif
	populated = next;
	room = populated - count;
	return true;
      }
    store ();
    if (backtrace_vector_grow (state, sizeof (struct line), error_callback,
			       data, vec) == nullptr)
      return false;
    vec->size -= sizeof (struct line);
    vec->alc += sizeof (struct line);
    load ();
    return room > 0;
  }

  /* Adds a row.  A row at the address of the row before it takes that
     row's place: a lookup gets the last of the rows of one address in
     reading order, never the others, so they need not be kept.  (A row
     that repeats the last one changes nothing.)  While the rows come in
     address order, a row with the same file and line as the row before
     it is dropped as well: every address it would answer for gets the
     same file and line from that row.  Rows out of order void this (a
     row of another sequence may fall in between), and the reader then
     reads the program again without dropping them.  */
  __attribute__ ((always_inline)) bool
  add (uintptr_t pc, uint32_t file, int lineno)
  {
    if (pc < prev_pc)
      unsorted = true;
    prev_pc = pc;
    if (is_short)
      {
	if (!base_known)
	  {
	    base = pc;
	    base_known = true;
	  }
	uintptr_t off = pc - base;
	if (pc >= base && off <= UINT32_MAX && file < 256
	    && (unsigned int) lineno < (1u << 24))
	  {
	    uint32_t file_line = file << 24 | (uint32_t) lineno;
	    if (count > 0)
	      {
		struct line_short &last = short_rows[count - 1];
		if (last.pc_off == off)
		  {
		    last.file_line = file_line;
		    return true;
		  }
		if (off < last.pc_off)
		  unsorted = true;
		else if (last.file_line == file_line && drop_repeats)
		  return true;
	      }
	    if (__builtin_expect (room == 0, 0) && !grow ())
	      return false;
	    if (is_short)
	      {
		if (count % line_index_step == 0 && count < index_rows)
		  index[count / line_index_step] = pc;
		struct line_short &ln = short_rows[count++];
		ln.pc_off = (uint32_t) off;
		ln.file_line = file_line;
		--room;
		return true;
	      }
	  }
	else if (!widen ())
	  return false;
      }
    if (count > 0)
      {
	struct line &last = rows[count - 1];
	if (last.pc == pc)
	  {
	    last.file = file;
	    last.lineno = lineno;
	    return true;
	  }
	if (pc < last.pc)
	  unsorted = true;
	else if (last.file == file && last.lineno == lineno && drop_repeats)
	  return true;
      }
    if (__builtin_expect (room == 0, 0) && !grow ())
      return false;
    if (count % line_index_step == 0 && count < index_rows)
      index[count / line_index_step] = pc;
    struct line &ln = rows[count++];
    ln.pc = pc;
    ln.file = file;
    ln.lineno = lineno;
    --room;
    return true;
  }
};

/* The file table of a unit while its line program is read: the empty
   name, the names of the header, then those of DW_LNE_define_file.  */
struct file_table
{
  struct backtrace_vector vec;
  size_t count;
};

int
add_file (struct backtrace_state *state, struct file_table *files,
	  const char *name, backtrace_error_callback error_callback,
	  void *data)
{
  if (files->count >= UINT32_MAX)
    {
      error_callback (data, "too many file names in line number program", 0);
      return 0;
    }
  const char **p = (const char **)
    backtrace_vector_grow (state, sizeof (const char *), error_callback, data,
			   &files->vec);
  if (p == nullptr)
    return 0;
  *p = name;
  ++files->count;
  return 1;
}

/* Reads the line program behind the header.  The common opcodes are
   decoded straight from the bytes; anything that might run past the end
   or needs a message goes through the cursor's checked readers, which
   report exactly where the program went wrong.  */
int
read_line_program (struct backtrace_state *state, struct dwarf_data *ddata,
		   struct unit *u, const struct line_header *hdr,
		   struct dwarf_buf *line_buf, struct row_writer *rows,
		   struct file_table *files)
{
  const uintptr_t base_address = ddata->base_address;
  const unsigned int opcode_base = hdr->opcode_base;
  const unsigned int line_range = hdr->line_range;
  const unsigned int max_ops = hdr->max_ops_per_insn;
  const uint64_t min_insn_len = hdr->min_insn_len;
  const int is_bigendian = line_buf->is_bigendian;

  uint64_t address = 0;
  unsigned int op_index = 0;
  /* File indexes of the file table: 0 is the empty name, N the header's
     name N - 1.  */
  const uint32_t reset_file = hdr->filenames_count > 0 ? 1 : 0;
  uint32_t file = reset_file;
  int lineno = 1;

  /* The operation advance and the line increment of each special
     opcode.  */
  struct special
  {
    uint32_t op_advance;
    int line_advance;
  } specials[256];
  for (unsigned int op = opcode_base; op < 256; ++op)
    {
      unsigned int adj = op - opcode_base;
      specials[op].op_advance = adj / line_range;
      specials[op].line_advance = hdr->line_base + (int) (adj % line_range);
    }

  auto advance_address = [&] (uint64_t op_advance) __attribute__ ((always_inline)) {
    if (max_ops == 1)
      address += min_insn_len * op_advance;
    else
      {
	address += min_insn_len * ((op_index + op_advance) / max_ops);
	op_index = (unsigned int) ((op_index + op_advance) % max_ops);
      }
  };
  auto add_line = [&] () __attribute__ ((always_inline)) {
    return rows->add ((uintptr_t) address + base_address, file, lineno);
  };

  const unsigned char *p = line_buf->buf;
  const unsigned char *const end = p + line_buf->left;

  /* The cursor follows P around the checked readers.  */
  auto sync_out = [&] () {
    line_buf->buf = p;
    line_buf->left = end - p;
  };
  auto sync_in = [&] () { p = line_buf->buf; };

  /* LEB128 numbers read straight from the bytes when they end at hand
     and cannot overflow (else false, P unchanged).  */
  auto fast_uleb = [&] (uint64_t *v) __attribute__ ((always_inline)) {
    return quick_uleb (&p, end, v);
  };
  auto fast_sleb = [&] (int64_t *v) __attribute__ ((always_inline)) {
    return quick_sleb (&p, end, v);
  };

  while (p < end)
    {
      unsigned int op = *p++;
      if (op >= opcode_base)
	{
	  const struct special &sp = specials[op];
	  advance_address (sp.op_advance);
	  lineno = (int) ((unsigned int) lineno + (unsigned int) sp.line_advance);
	  if (!add_line ())
	    return 0;
	  continue;
	}

      switch (op)
	{
	case DW_LNS_copy:
	  if (!add_line ())
	    return 0;
	  continue;
	case DW_LNS_advance_pc:
	  {
	    uint64_t v;
	    if (fast_uleb (&v))
	      {
		advance_address (v);
		continue;
	      }
	    sync_out ();
	    advance_address (read_uleb128 (line_buf));
	  }
	  break;
	case DW_LNS_advance_line:
	  {
	    int64_t v;
	    if (fast_sleb (&v))
	      {
		lineno = (int) ((unsigned int) lineno + (unsigned int) v);
		continue;
	      }
	    sync_out ();
	    lineno = (int) ((unsigned int) lineno
			    + (unsigned int) read_sleb128 (line_buf));
	  }
	  break;
	case DW_LNS_set_file:
	  {
	    uint64_t fileno;
	    if (fast_uleb (&fileno))
	      {
		if (fileno <= hdr->filenames_count)
		  {
		    file = (uint32_t) fileno;
		    continue;
		  }
	      }
	    else
	      {
		sync_out ();
		fileno = read_uleb128 (line_buf);
		sync_in ();
	      }
	    if (fileno == 0)
	      file = 0;
	    else if (fileno - 1 < hdr->filenames_count)
	      file = (uint32_t) fileno;
	    else
	      {
		sync_out ();
		dwarf_buf_error (line_buf,
				 "invalid file number in line number program");
		return 0;
	      }
	    sync_out ();
	  }
	  break;
	case DW_LNS_set_column:
	case DW_LNS_set_isa:
	  {
	    uint64_t v;
	    if (fast_uleb (&v))
	      continue;
	    sync_out ();
	    read_uleb128 (line_buf);
	  }
	  break;
	case DW_LNS_negate_stmt:
	case DW_LNS_set_basic_block:
	case DW_LNS_set_prologue_end:
	case DW_LNS_set_epilogue_begin:
	  continue;
	case DW_LNS_const_add_pc:
	  advance_address ((255 - opcode_base) / line_range);
	  continue;
	case DW_LNS_fixed_advance_pc:
	  if (end - p >= 2)
	    {
	      address += is_bigendian ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
	      p += 2;
	      op_index = 0;
	      continue;
	    }
	  sync_out ();
	  address += read_uint16 (line_buf);
	  op_index = 0;
	  break;
	case 0:
	  {
	    /* The extended opcodes that come often, when at hand.  */
	    {
	      const unsigned char *q = p;
	      uint64_t len;
	      if (fast_uleb (&len) && p < end)
		{
		  unsigned int sub = *p++;
		  uint64_t v;
		  if (sub == DW_LNE_set_discriminator && fast_uleb (&v))
		    continue;
		  if (sub == DW_LNE_end_sequence)
		    {
		      address = 0;
		      op_index = 0;
		      file = reset_file;
		      lineno = 1;
		      continue;
		    }
		  if (sub == DW_LNE_set_address && u->addrsize == 8
		      && end - p >= 8)
		    {
		      address = load_fixed (p, 8, is_bigendian);
		      p += 8;
		      continue;
		    }
		}
	      p = q;
	    }
	    sync_out ();
	    uint64_t len = read_uleb128 (line_buf);
	    unsigned int sub = read_byte (line_buf);
	    switch (sub)
	      {
	      case DW_LNE_end_sequence:
		address = 0;
		op_index = 0;
		file = reset_file;
		lineno = 1;
		break;
	      case DW_LNE_set_address:
		address = read_address (line_buf, u->addrsize);
		break;
	      case DW_LNE_define_file:
		{
		  const char *f = read_string (line_buf);
		  if (f == nullptr)
		    return 0;
		  uint64_t dir_index = read_uleb128 (line_buf);
		  const char *name = f;
		  if (f[0] != '/')
		    {
		      const char *dir;
		      if (dir_index == 0)
			dir = u->comp_dir;
		      else if (dir_index - 1 < hdr->dirs_count)
			dir = hdr->dirs[dir_index - 1];
		      else
			{
			  dwarf_buf_error (line_buf,
					   "invalid directory index in line number program");
			  return 0;
			}
		      if (dir != nullptr)
			{
			  name = join_path (state, dir, f,
					    line_buf->error_callback,
					    line_buf->data);
			  if (name == nullptr)
			    return 0;
			}
		    }
		  if (!add_file (state, files, name, line_buf->error_callback,
				 line_buf->data))
		    return 0;
		  file = (uint32_t) (files->count - 1);
		  read_uleb128 (line_buf);
		  read_uleb128 (line_buf);
		}
		break;
	      case DW_LNE_set_discriminator:
		read_uleb128 (line_buf);
		break;
	      default:
		if (len == 0 || len - 1 > line_buf->left)
		  {
		    advance (line_buf, line_buf->left + 1);
		    return 0;
		  }
		advance (line_buf, (size_t) (len - 1));
		break;
	      }
	  }
	  break;
	default:
	  sync_out ();
	  for (unsigned int i = hdr->opcode_lengths[op - 1]; i > 0; --i)
	    read_uleb128 (line_buf);
	  break;
	}
      /* After a checked reader.  */
      if (line_buf->reported_underflow)
	return 0;
      sync_in ();
    }
  sync_out ();
  return 1;
}

/* Sorts the rows by address, rows of equal address in reading order, by
   a merge sort (stable, with a buffer of the same size).  The rows of a
   sequence arrive in order and most tables are one sequence or
   sequences in order: the reader notes whether any row came out of
   order, and only then is this called.  Returns 1, or 0 when the buffer
   could not be had.  */
template <typename Row, typename Key>
int
sort_rows (struct backtrace_state *state, Row *rows, size_t n, Key key,
	   backtrace_error_callback error_callback, void *data)
{
  Row *tmp = (Row *) backtrace_alloc (state, n * sizeof (Row),
				      error_callback, data);
  if (tmp == nullptr)
    return 0;
  Row *from = rows, *to = tmp;
  /* Runs of 16 rows by insertion first.  */
  const size_t first = 16;
  for (size_t lo = 0; lo < n; lo += first)
    {
      size_t hi = std::min (n, lo + first);
      for (size_t k = lo + 1; k < hi; ++k)
	{
	  Row v = rows[k];
	  size_t m = k;
	  while (m > lo && key (rows[m - 1]) > key (v))
	    {
	      rows[m] = rows[m - 1];
	      --m;
	    }
	  rows[m] = v;
	}
    }
  for (size_t width = first; width < n; width *= 2)
    {
      for (size_t lo = 0; lo < n; lo += 2 * width)
	{
	  size_t mid = std::min (n, lo + width);
	  size_t hi = std::min (n, lo + 2 * width);
	  size_t a = lo, b = mid, o = lo;
	  while (a < mid && b < hi)
	    to[o++] = key (from[b]) < key (from[a]) ? from[b++] : from[a++];
	  while (a < mid)
	    to[o++] = from[a++];
	  while (b < hi)
	    to[o++] = from[b++];
	}
      std::swap (from, to);
    }
  if (from != rows)
    memcpy (rows, from, n * sizeof (Row));
  backtrace_free (state, tmp, n * sizeof (Row), error_callback, data);
  return 1;
}

/* The error callback of a line program read a second time: what the
   program itself has wrong was told on the first reading, so only
   failures of the system (those with an error number) are passed on.  */
struct second_reading
{
  backtrace_error_callback error_callback;
  void *data;
};

void
second_reading_error (void *data, const char *msg, int errnum)
{
  struct second_reading *r = (struct second_reading *) data;
  if (errnum != 0)
    r->error_callback (r->data, msg, errnum);
}

/* A unit's line table as read_line_info gives it.  */
struct line_table
{
  struct line *lines;
  size_t count;
  int short_lines;
  uintptr_t lines_base;
  const char **files;
  size_t files_count;
  uintptr_t *index;
  size_t index_count;
};

int
read_line_info (struct backtrace_state *state, struct dwarf_data *ddata,
		backtrace_error_callback error_callback, void *data,
		struct unit *u, struct line_header *hdr,
		struct line_table *table)
{
  struct backtrace_vector vec;
  memset (&vec, 0, sizeof vec);
  struct file_table files;
  memset (&files, 0, sizeof files);
  struct row_writer rows = { state, &vec, error_callback, data, nullptr, 0, 0,
			    false, 0, nullptr, 0, false, nullptr, 0, 0,
			    false, true };
  memset (hdr, 0, sizeof *hdr);
  memset (table, 0, sizeof *table);

  if (u->lineoff < 0 || (uint64_t) u->lineoff >= ddata->dwarf_line_size)
    {
      error_callback (data, "unit line offset out of range", 0);
      goto fail;
    }

  {
    struct dwarf_buf line_buf;
    line_buf.name = ".debug_line";
    line_buf.start = ddata->dwarf_line;
    line_buf.buf = ddata->dwarf_line + u->lineoff;
    line_buf.left = ddata->dwarf_line_size - u->lineoff;
    line_buf.is_bigendian = ddata->is_bigendian;
    line_buf.error_callback = error_callback;
    line_buf.data = data;
    line_buf.reported_underflow = 0;

    uint64_t len = read_uint32 (&line_buf);
    int is_dwarf64 = 0;
    if (len == 0xffffffff)
      {
	len = read_uint64 (&line_buf);
	is_dwarf64 = 1;
      }
    if (line_buf.reported_underflow)
      goto fail;
    if (len < line_buf.left)
      line_buf.left = (size_t) len;

    if (!read_line_header (state, u, is_dwarf64, &line_buf, hdr))
      goto fail;

    if (!add_file (state, &files, "", error_callback, data))
      goto fail;
    for (size_t i = 0; i < hdr->filenames_count; ++i)
      if (!add_file (state, &files, hdr->filenames[i], error_callback, data))
	goto fail;

#ifdef MADV_POPULATE_READ
    populate (line_buf.buf, line_buf.left, MADV_POPULATE_READ);
#endif
    const struct dwarf_buf program_start = line_buf;
    const size_t header_files = files.count;
    struct second_reading second = { error_callback, data };
    for (;;)
      {
	rows.load ();
	rows.reserve (line_buf.left, u->pc_base);
	int ok = read_line_program (state, ddata, u, hdr, &line_buf, &rows,
				    &files);
	rows.store ();
	if (!ok || line_buf.reported_underflow)
	  goto fail;
	if (!rows.unsorted || !rows.drop_repeats)
	  break;

	/* Rows out of order: read the program again keeping every row
	   (it reads as before, so what it would report again is left
	   out).  */
	rows.release_index (false);
	rows.release_short (0);
	if (vec.base != nullptr)
	  backtrace_free (state, vec.base, vec.size + vec.alc, error_callback,
			  data);
	memset (&vec, 0, sizeof vec);
	size_t defined = files.count - header_files;
	files.vec.size -= defined * sizeof (const char *);
	files.vec.alc += defined * sizeof (const char *);
	files.count = header_files;
	rows = { state, &vec, error_callback, data, nullptr, 0, 0, false, 0,
		 nullptr, 0, false, nullptr, 0, 0, false, false };
	line_buf = program_start;
	line_buf.error_callback = second_reading_error;
	line_buf.data = &second;
      }
  }

  if (rows.count == 0)
    goto fail;

  if (rows.is_short)
    {
      /* Short rows: no last row is needed, since a lookup knows where
	 they end.  */
      size_t count = rows.count;
      rows.release_short (count);
      if (!backtrace_vector_release (state, &files.vec, error_callback, data))
	goto fail;
      struct line_short *ln = rows.short_rows;
      uintptr_t base = rows.base;
      auto key = [] (const struct line_short &r) { return r.pc_off; };
      if (rows.unsorted
	  && !sort_rows (state, ln, count, key, error_callback, data))
	goto fail;
      bool small = count <= 4 * line_index_step;
      if (!small && !rows.unsorted && count <= rows.index_rows)
	{
	  rows.release_index (true);
	  table->index = rows.index;
	  table->index_count = (count + line_index_step - 1) / line_index_step;
	}
      else
	{
	  rows.release_index (false);
	  size_t n = (count + line_index_step - 1) / line_index_step;
	  uintptr_t *index = small ? nullptr : (uintptr_t *)
	    backtrace_alloc (state, n * sizeof (uintptr_t), nullptr, nullptr);
	  if (index != nullptr)
	    {
	      for (size_t k = 0; k < n; ++k)
		index[k] = base + ln[k * line_index_step].pc_off;
	      table->index = index;
	      table->index_count = n;
	    }
	}
      table->lines = (struct line *) ln;
      table->count = count;
      table->short_lines = 1;
      table->lines_base = base;
      table->files = (const char **) files.vec.base;
      table->files_count = files.count;
      return 1;
    }

  {
    /* A last row so that every row has a successor.  */
    struct line *ln = (struct line *)
      backtrace_vector_grow (state, sizeof (struct line), error_callback,
			     data, &vec);
    if (ln == nullptr)
      goto fail;
    ln->pc = (uintptr_t) -1;
    ln->file = 0;
    ln->lineno = 0;
  }

  if (!backtrace_vector_release (state, &vec, error_callback, data))
    goto fail;
  if (!backtrace_vector_release (state, &files.vec, error_callback, data))
    goto fail;

  {
    size_t count = rows.count;
    struct line *ln = (struct line *) vec.base;
    auto key = [] (const struct line &r) { return r.pc; };
    if (rows.unsorted
	&& !sort_rows (state, ln, count, key, error_callback, data))
      goto fail;

    /* The row index; without it (no memory) lookups search all rows.
       The one made as the rows came serves when they needed no sort
       and it covers them all.  */
    bool small = count <= 4 * line_index_step;
    if (!small && !rows.unsorted && count <= rows.index_rows)
      {
	rows.release_index (true);
	table->index = rows.index;
	table->index_count = (count + line_index_step - 1) / line_index_step;
      }
    else if (!small)
      {
	rows.release_index (false);
	size_t n = (count + line_index_step - 1) / line_index_step;
	uintptr_t *index = (uintptr_t *)
	  backtrace_alloc (state, n * sizeof (uintptr_t), nullptr, nullptr);
	if (index != nullptr)
	  {
	    for (size_t k = 0; k < n; ++k)
	      index[k] = ln[k * line_index_step].pc;
	    table->index = index;
	    table->index_count = n;
	  }
      }
    else
      rows.release_index (false);
    table->lines = ln;
    table->count = count;
    table->files = (const char **) files.vec.base;
    table->files_count = files.count;
  }
  return 1;

fail:
  rows.release_index (false);
  rows.release_short (0);
  if (vec.base != nullptr)
    backtrace_free (state, vec.base, vec.size + vec.alc, error_callback, data);
  if (files.vec.base != nullptr)
    backtrace_free (state, files.vec.base, files.vec.size + files.vec.alc,
		    error_callback, data);
  free_line_header (state, hdr, error_callback, data);
  memset (table, 0, sizeof *table);
  table->lines = failed_lines;
  return 0;
}


/* ---- Function tables ---- */

struct unit *
find_unit (struct unit **units, size_t units_count, uint64_t offset)
{
  size_t lo = 0, hi = units_count;
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      struct unit *u = units[mid];
      if (offset < u->low_offset)
	hi = mid;
      else if (offset >= u->high_offset)
	lo = mid + 1;
      else
	return u;
    }
  return nullptr;
}

const char *read_referenced_name_from_attr (struct dwarf_data *ddata,
					    struct unit *u,
					    const struct attr *attr,
					    const struct attr_val *val,
					    backtrace_error_callback error_callback,
					    void *data, int depth);

const char *
read_referenced_name (struct dwarf_data *ddata, struct unit *u,
		      uint64_t offset, backtrace_error_callback error_callback,
		      void *data, int depth)
{
  if (depth > max_reference_depth)
    {
      error_callback (data, "abstract origin or specification chain too long", 0);
      return nullptr;
    }

  struct dwarf_buf unit_buf;
  unit_buf.name = ".debug_info";
  unit_buf.start = ddata->dwarf_info;
  unit_buf.buf = u->unit_data;
  unit_buf.left = u->unit_data_len;
  unit_buf.is_bigendian = ddata->is_bigendian;
  unit_buf.error_callback = error_callback;
  unit_buf.data = data;
  unit_buf.reported_underflow = 0;

  if (offset < u->unit_data_offset
      || offset - u->unit_data_offset >= u->unit_data_len)
    {
      dwarf_buf_error (&unit_buf,
		       "abstract origin or specification out of range");
      return nullptr;
    }
  offset -= u->unit_data_offset;
  unit_buf.buf += offset;
  unit_buf.left -= offset;

  uint64_t code = read_uleb128 (&unit_buf);
  if (code == 0)
    {
      dwarf_buf_error (&unit_buf,
		       "invalid abstract origin or specification");
      return nullptr;
    }
  const struct abbrev *abbrev = lookup_abbrev (&u->abbrevs, code,
					       error_callback, data);
  if (abbrev == nullptr)
    return nullptr;

  const char *ret = nullptr;
  const char *spec_name = nullptr;
  for (size_t i = 0; i < abbrev->num_attrs; ++i)
    {
      struct attr_val val;
      if (!read_attribute (abbrev->attrs[i].form, &unit_buf, u->is_dwarf64,
			   u->version, u->addrsize, ddata->dwarf_str,
			   ddata->dwarf_str_size, ddata->altlink, &val))
	return nullptr;
      switch (abbrev->attrs[i].name)
	{
	case DW_AT_name:
	  if (val.encoding == ATTR_VAL_STRING && ret == nullptr)
	    ret = val.u.string;
	  break;
	case DW_AT_linkage_name:
	case DW_AT_MIPS_linkage_name:
	  if (val.encoding == ATTR_VAL_STRING)
	    return val.u.string;
	  break;
	case DW_AT_specification:
	  {
	    const char *name
	      = read_referenced_name_from_attr (ddata, u, &abbrev->attrs[i],
						&val, error_callback, data,
						depth + 1);
	    if (name != nullptr)
	      spec_name = name;
	  }
	  break;
	default:
	  break;
	}
    }
  return spec_name != nullptr ? spec_name : ret;
}

const char *
read_referenced_name_from_attr (struct dwarf_data *ddata, struct unit *u,
				const struct attr *attr,
				const struct attr_val *val,
				backtrace_error_callback error_callback,
				void *data, int depth)
{
  if (attr->name != DW_AT_abstract_origin
      && attr->name != DW_AT_specification)
    return nullptr;

  switch (val->encoding)
    {
    case ATTR_VAL_REF_UNIT:
      return read_referenced_name (ddata, u, val->u.uint, error_callback,
				   data, depth);
    case ATTR_VAL_REF_INFO:
      {
	struct unit *ref = find_unit (ddata->units, ddata->units_count,
				      val->u.uint);
	if (ref == nullptr)
	  {
	    error_callback (data,
			    "abstract origin or specification out of range", 0);
	    return nullptr;
	  }
	return read_referenced_name (ddata, ref, val->u.uint - ref->low_offset,
				     error_callback, data, depth);
      }
    case ATTR_VAL_REF_ALT_INFO:
      {
	struct dwarf_data *alt = ddata->altlink;
	if (alt == nullptr)
	  return nullptr;
	struct unit *ref = find_unit (alt->units, alt->units_count,
				      val->u.uint);
	if (ref == nullptr)
	  {
	    error_callback (data,
			    "abstract origin or specification out of range", 0);
	    return nullptr;
	  }
	return read_referenced_name (alt, ref, val->u.uint - ref->low_offset,
				     error_callback, data, depth);
      }
    default:
      return nullptr;
    }
}

/* Adds a range of FUNCTION to VEC, whose entries from FLOOR on belong to
   the list being built.  */
int
add_function_range (struct backtrace_state *state, struct dwarf_data *ddata,
		    struct function *function, uint64_t lowpc, uint64_t highpc,
		    backtrace_error_callback error_callback, void *data,
		    struct function_vector *vec, size_t floor)
{
  lowpc += ddata->base_address;
  highpc += ddata->base_address;

  if (vec->count > floor)
    {
      struct function_addrs *p
	= (struct function_addrs *) vec->vec.base + (vec->count - 1);
      if ((lowpc == p->high || lowpc == p->high + 1) && function == p->function)
	{
	  if (highpc > p->high)
	    p->high = highpc;
	  return 1;
	}
    }

  struct function_addrs *p = (struct function_addrs *)
    backtrace_vector_grow (state, sizeof (struct function_addrs),
			   error_callback, data, &vec->vec);
  if (p == nullptr)
    return 0;
  p->low = lowpc;
  p->high = highpc;
  p->function = function;
  ++vec->count;
  return 1;
}

int
function_addrs_compare (const void *v1, const void *v2)
{
  const struct function_addrs *a1 = (const struct function_addrs *) v1;
  const struct function_addrs *a2 = (const struct function_addrs *) v2;
  if (a1->low < a2->low)
    return -1;
  if (a1->low > a2->low)
    return 1;
  if (a1->high < a2->high)
    return 1;
  if (a1->high > a2->high)
    return -1;
  return strcmp (a1->function->name, a2->function->name);
}

/* The most attributes of an entry that the quick path decodes at once.  */
const size_t max_quick_attrs = 32;

/* Names found through DW_AT_abstract_origin or DW_AT_specification while
   one unit's functions are read, by the reference's encoding and value:
   the inlined calls of a unit mostly name a few functions over and over.
   Only a lookup that reported nothing is kept, so that a bad reference
   is reported each time it is met, as before.  */
const size_t name_cache_size = 64;

struct name_cache_entry
{
  uint64_t value;
  int encoding;
  const char *name;
};

/* What the reading of one unit's function table shares.  */
struct function_reader
{
  /* The functions of the unit and the sorted ranges of their inlined
     calls come from blocks of their own, one after the other in reading
     order, so that what one lookup needs lies close together.  */
  char *arena;
  size_t arena_left;
  /* The ranges of inlined calls while they are collected: the calls
     into each function being read take the top of this stack, from the
     floor noted when the function's children began.  */
  struct function_vector inlined;
  struct quick_unit qu;
  struct name_cache_entry names[name_cache_size];
  /* The skip plan of abbreviation I is STEPS[PLAN[I]] up to
     STEPS[PLAN[I + 1]]; null when there was no memory for them.  */
  uint32_t *plan;
  struct skip_step *steps;
  size_t plans_size;
};

/* SIZE bytes (8-byte aligned) for the unit's function table, or null
   after a report.  */
void *
arena_alloc (struct backtrace_state *state, struct function_reader *fr,
	     size_t size, backtrace_error_callback error_callback, void *data)
{
  size = (size + 7) & ~(size_t) 7;
  if (fr->arena_left < size)
    {
      const size_t block = 64 * 1024;
      size_t want = size > block / 4 ? size : block;
      char *p = (char *) backtrace_alloc (state, want, error_callback, data);
      if (p == nullptr)
	return nullptr;
#ifdef MADV_POPULATE_WRITE
      populate (p, want, MADV_POPULATE_WRITE);
#endif
      if (size > block / 4)
	return p;
      if (fr->arena_left > 0)
	backtrace_free (state, fr->arena, fr->arena_left, error_callback,
			data);
      fr->arena = p;
      fr->arena_left = want;
    }
  void *ret = fr->arena;
  fr->arena += size;
  fr->arena_left -= size;
  return ret;
}

/* Gives back P of SIZE bytes when it was the last block handed out.  */
void
arena_free (struct function_reader *fr, void *p, size_t size)
{
  size = (size + 7) & ~(size_t) 7;
  if ((char *) p + size == fr->arena)
    {
      fr->arena = (char *) p;
      fr->arena_left += size;
    }
}

/* An error callback that notes whether it was called.  */
struct noting_callback
{
  backtrace_error_callback error_callback;
  void *data;
  int reported;
};

void
noting_error (void *data, const char *msg, int errnum)
{
  struct noting_callback *n = (struct noting_callback *) data;
  n->reported = 1;
  n->error_callback (n->data, msg, errnum);
}

const char *
cached_referenced_name (struct function_reader *fr, struct dwarf_data *ddata,
			struct unit *u, const struct attr *attr,
			const struct attr_val *val,
			backtrace_error_callback error_callback, void *data)
{
  int cacheable = (val->encoding == ATTR_VAL_REF_UNIT
		   || val->encoding == ATTR_VAL_REF_INFO
		   || val->encoding == ATTR_VAL_REF_ALT_INFO);
  if (!cacheable)
    return read_referenced_name_from_attr (ddata, u, attr, val,
					   error_callback, data, 0);
  struct name_cache_entry *e
    = &fr->names[(val->u.uint ^ (val->u.uint >> 7)) % name_cache_size];
  if (e->encoding == val->encoding && e->value == val->u.uint)
    return e->name;
  struct noting_callback n = { error_callback, data, 0 };
  const char *name = read_referenced_name_from_attr (ddata, u, attr, val,
						     noting_error, &n, 0);
  if (!n.reported)
    {
      e->encoding = val->encoding;
      e->value = val->u.uint;
      e->name = name;
    }
  return name;
}

int
read_function_entry (struct backtrace_state *state, struct dwarf_data *ddata,
		     struct unit *u, uint64_t base, struct dwarf_buf *unit_buf,
		     const struct line_header *lhdr,
		     backtrace_error_callback error_callback, void *data,
		     struct function_vector *vec_function,
		     struct function_vector *vec_inlined, size_t inlined_floor,
		     int depth, struct function_reader *fr)
{
  if (depth > max_entry_depth)
    {
      dwarf_buf_error (unit_buf, "DWARF entries nested too deeply");
      return 0;
    }

  while (unit_buf->left > 0)
    {
      uint64_t code;
      const struct abbrev *abbrev;
      if ((unit_buf->buf[0] & 0x80) == 0)
	{
	  /* A one-byte code, and the usual numbering.  */
	  code = unit_buf->buf[0];
	  ++unit_buf->buf;
	  --unit_buf->left;
	  if (code == 0)
	    return 1;
	  if (code - 1 < u->abbrevs.num_abbrevs
	      && u->abbrevs.abbrevs[code - 1].code == code)
	    abbrev = &u->abbrevs.abbrevs[code - 1];
	  else
	    abbrev = lookup_abbrev (&u->abbrevs, code, error_callback, data);
	}
      else
	{
	  code = read_uleb128 (unit_buf);
	  if (code == 0)
	    return 1;
	  abbrev = lookup_abbrev (&u->abbrevs, code, error_callback, data);
	}
      if (abbrev == nullptr)
	return 0;

      int is_function = (abbrev->tag == DW_TAG_subprogram
			 || abbrev->tag == DW_TAG_entry_point
			 || abbrev->tag == DW_TAG_inlined_subroutine);

      struct function *function = nullptr;
      struct pcrange pcrange;
      memset (&pcrange, 0, sizeof pcrange);

      /* The quick path: an entry that is not a function (nor the unit)
	 is only stepped over; the attributes of the others are decoded
	 at once and then taken in order.  When the entry is not plainly
	 well-formed, or names a file that the line header lacks, the
	 checked path below reads it again from the start and reports.  */
      int done = 0;
      const unsigned char *end = unit_buf->buf + unit_buf->left;
      if (!is_function && abbrev->tag != DW_TAG_compile_unit)
	{
	  const unsigned char *q;
	  if (fr->plan != nullptr)
	    {
	      size_t k = abbrev - u->abbrevs.abbrevs;
	      q = skip_attributes (fr->steps + fr->plan[k],
				   fr->steps + fr->plan[k + 1],
				   unit_buf->buf, end, &fr->qu);
	    }
	  else
	    q = quick_attributes (abbrev, unit_buf->buf, end, &fr->qu,
				  nullptr);
	  if (q != nullptr)
	    {
	      unit_buf->left -= q - unit_buf->buf;
	      unit_buf->buf = q;
	      done = 1;
	    }
	}
      else if (abbrev->num_attrs <= max_quick_attrs)
	{
	  struct attr_val vals[max_quick_attrs];
	  const unsigned char *q = quick_attributes (abbrev, unit_buf->buf,
						     end, &fr->qu, vals);
	  if (q != nullptr && is_function)
	    for (size_t i = 0; i < abbrev->num_attrs; ++i)
	      if (abbrev->attrs[i].name == DW_AT_call_file
		  && vals[i].encoding == ATTR_VAL_UINT
		  && vals[i].u.uint != 0
		  && vals[i].u.uint - 1 >= lhdr->filenames_count)
		q = nullptr;
	  if (q != nullptr)
	    {
	      unit_buf->left -= q - unit_buf->buf;
	      unit_buf->buf = q;
	      done = 1;
	      struct function f;
	      memset (&f, 0, sizeof f);
	      int have_linkage_name = 0;
	      for (size_t i = 0; i < abbrev->num_attrs; ++i)
		{
		  const struct attr_val &val = vals[i];
		  if (abbrev->tag == DW_TAG_compile_unit
		      && abbrev->attrs[i].name == DW_AT_low_pc
		      && val.encoding == ATTR_VAL_ADDRESS)
		    base = val.u.uint;
		  if (!is_function)
		    continue;
		  switch (abbrev->attrs[i].name)
		    {
		    case DW_AT_call_file:
		      if (val.encoding == ATTR_VAL_UINT)
			f.caller_filename = (val.u.uint == 0 ? ""
					     : lhdr->filenames[val.u.uint - 1]);
		      break;
		    case DW_AT_call_line:
		      if (val.encoding == ATTR_VAL_UINT)
			f.caller_lineno = (int) val.u.uint;
		      break;
		    case DW_AT_abstract_origin:
		    case DW_AT_specification:
		      if (have_linkage_name)
			break;
		      {
			const char *name
			  = cached_referenced_name (fr, ddata, u,
						    &abbrev->attrs[i], &val,
						    error_callback, data);
			if (name != nullptr)
			  f.name = name;
		      }
		      break;
		    case DW_AT_name:
		      if (val.encoding == ATTR_VAL_STRING && f.name == nullptr)
			f.name = val.u.string;
		      break;
		    case DW_AT_linkage_name:
		    case DW_AT_MIPS_linkage_name:
		      if (val.encoding == ATTR_VAL_STRING)
			{
			  f.name = val.u.string;
			  have_linkage_name = 1;
			}
		      break;
		    default:
		      update_pcrange (&abbrev->attrs[i], &val, &pcrange);
		      break;
		    }
		}
	      /* A candidate that will not be kept is never allocated.  */
	      if (is_function
		  && (f.name == nullptr
		      || (!pcrange.have_ranges
			  && !(pcrange.have_lowpc && pcrange.have_highpc))))
		is_function = 0;
	      else if (is_function)
		{
		  function = (struct function *)
		    arena_alloc (state, fr, sizeof *function, error_callback,
				 data);
		  if (function == nullptr)
		    return 0;
		  *function = f;
		}
	    }
	}

      if (!done && is_function)
	{
	  function = (struct function *)
	    arena_alloc (state, fr, sizeof *function, error_callback, data);
	  if (function == nullptr)
	    return 0;
	  memset (function, 0, sizeof *function);
	}

      int have_linkage_name = 0;
      for (size_t i = 0; !done && i < abbrev->num_attrs; ++i)
	{
	  struct attr_val val;
	  if (!read_attribute (abbrev->attrs[i].form, unit_buf, u->is_dwarf64,
			       u->version, u->addrsize, ddata->dwarf_str,
			       ddata->dwarf_str_size, ddata->altlink, &val))
	    return 0;

	  /* The compile unit's low address is the base of range lists.  */
	  if (abbrev->tag == DW_TAG_compile_unit
	      && abbrev->attrs[i].name == DW_AT_low_pc
	      && val.encoding == ATTR_VAL_ADDRESS)
	    base = val.u.uint;

	  if (!is_function)
	    continue;

	  switch (abbrev->attrs[i].name)
	    {
	    case DW_AT_call_file:
	      if (val.encoding == ATTR_VAL_UINT)
		{
		  if (val.u.uint == 0)
		    function->caller_filename = "";
		  else if (val.u.uint - 1 < lhdr->filenames_count)
		    function->caller_filename = lhdr->filenames[val.u.uint - 1];
		  else
		    {
		      dwarf_buf_error (unit_buf,
				       "invalid file number in DW_AT_call_file attribute");
		      return 0;
		    }
		}
	      break;
	    case DW_AT_call_line:
	      if (val.encoding == ATTR_VAL_UINT)
		function->caller_lineno = (int) val.u.uint;
	      break;
	    case DW_AT_abstract_origin:
	    case DW_AT_specification:
	      if (have_linkage_name)
		break;
	      {
		const char *name
		  = read_referenced_name_from_attr (ddata, u,
						    &abbrev->attrs[i], &val,
						    error_callback, data, 0);
		if (name != nullptr)
		  function->name = name;
	      }
	      break;
	    case DW_AT_name:
	      if (val.encoding == ATTR_VAL_STRING && function->name == nullptr)
		function->name = val.u.string;
	      break;
	    case DW_AT_linkage_name:
	    case DW_AT_MIPS_linkage_name:
	      if (val.encoding == ATTR_VAL_STRING)
		{
		  function->name = val.u.string;
		  have_linkage_name = 1;
		}
	      break;
	    default:
	      update_pcrange (&abbrev->attrs[i], &val, &pcrange);
	      break;
	    }
	}
      if (unit_buf->reported_underflow)
	return 0;

      if (is_function
	  && (function->name == nullptr
	      || (!pcrange.have_ranges
		  && !(pcrange.have_lowpc && pcrange.have_highpc))))
	{
	  arena_free (fr, function, sizeof *function);
	  is_function = 0;
	}
      else if (is_function)
	{
	  struct function_vector *vec;
	  size_t floor;
	  if (abbrev->tag == DW_TAG_inlined_subroutine)
	    {
	      vec = vec_inlined;
	      floor = inlined_floor;
	    }
	  else
	    {
	      vec = vec_function;
	      floor = 0;
	    }
	  if (pcrange.have_ranges)
	    {
	      auto add = [&] (uint64_t low, uint64_t high) {
		return add_function_range (state, ddata, function, low, high,
					   error_callback, data, vec, floor);
	      };
	      if (!read_ranges (ddata->dwarf_ranges, ddata->dwarf_ranges_size,
				pcrange.ranges, base, u->addrsize,
				ddata->is_bigendian,
				"function ranges offset out of range",
				error_callback, data, add))
		return 0;
	    }
	  else
	    {
	      uint64_t high = pcrange.highpc;
	      if (pcrange.highpc_is_relative)
		high += pcrange.lowpc;
	      if (!add_function_range (state, ddata, function, pcrange.lowpc,
				       high, error_callback, data, vec, floor))
		return 0;
	    }
	}

      if (abbrev->has_children)
	{
	  if (!is_function)
	    {
	      if (!read_function_entry (state, ddata, u, base, unit_buf, lhdr,
					error_callback, data, vec_function,
					vec_inlined, inlined_floor, depth + 1,
					fr))
		return 0;
	    }
	  else
	    {
	      /* The calls inlined into this function go on top of the
		 stack, and leave it for a block of their own.  */
	      size_t floor = fr->inlined.count;
	      if (!read_function_entry (state, ddata, u, base, unit_buf, lhdr,
					error_callback, data, vec_function,
					&fr->inlined, floor, depth + 1, fr))
		return 0;
	      size_t n = fr->inlined.count - floor;
	      if (n > UINT32_MAX)
		{
		  error_callback (data, "too many inlined calls in one function",
				  0);
		  return 0;
		}
	      if (n > 0)
		{
		  size_t bytes = n * sizeof (struct function_addrs);
		  struct function_addrs *faddrs = (struct function_addrs *)
		    arena_alloc (state, fr, bytes, error_callback, data);
		  if (faddrs == nullptr)
		    return 0;
		  memcpy (faddrs,
			  (struct function_addrs *) fr->inlined.vec.base + floor,
			  bytes);
		  fr->inlined.count = floor;
		  fr->inlined.vec.size -= bytes;
		  fr->inlined.vec.alc += bytes;
		  backtrace_qsort (faddrs, n, sizeof (struct function_addrs),
				   function_addrs_compare);
		  function->function_addrs = faddrs;
		  function->function_addrs_count = (uint32_t) n;
		}
	    }
	}
    }
  return 1;
}

void
read_function_info (struct backtrace_state *state, struct dwarf_data *ddata,
		    const struct line_header *lhdr,
		    backtrace_error_callback error_callback, void *data,
		    struct unit *u, struct function_vector *fvec,
		    struct function_addrs **ret_addrs,
		    size_t *ret_addrs_count)
{
  struct function_vector lvec;
  struct function_vector *pfvec;
  if (fvec != nullptr)
    pfvec = fvec;
  else
    {
      memset (&lvec, 0, sizeof lvec);
      pfvec = &lvec;
    }

  struct dwarf_buf unit_buf;
  unit_buf.name = ".debug_info";
  unit_buf.start = ddata->dwarf_info;
  unit_buf.buf = u->unit_data;
  unit_buf.left = u->unit_data_len;
  unit_buf.is_bigendian = ddata->is_bigendian;
  unit_buf.error_callback = error_callback;
  unit_buf.data = data;
  unit_buf.reported_underflow = 0;

#ifdef MADV_POPULATE_READ
  populate (u->unit_data, u->unit_data_len, MADV_POPULATE_READ);
#endif

  struct function_reader fr;
  memset (&fr, 0, sizeof fr);
  fr.qu.str = ddata->dwarf_str;
  fr.qu.str_terminated = ddata->dwarf_str_terminated;
  if (ddata->altlink != nullptr)
    {
      fr.qu.has_alt = 1;
      fr.qu.alt_str = ddata->altlink->dwarf_str;
      fr.qu.alt_str_terminated = ddata->altlink->dwarf_str_terminated;
    }
  fr.qu.is_bigendian = ddata->is_bigendian;
  fr.qu.offset_size = u->is_dwarf64 ? 8 : 4;
  fr.qu.addrsize = (u->addrsize == 1 || u->addrsize == 2 || u->addrsize == 4
		    || u->addrsize == 8) ? u->addrsize : 0;
  fr.qu.ref_addr_size = u->version == 2 ? fr.qu.addrsize : fr.qu.offset_size;

  /* The skip plans; without memory for them the attributes are stepped
     over one by one.  */
  {
    size_t num = u->abbrevs.num_abbrevs;
    size_t total = 0;
    for (size_t i = 0; i < num; ++i)
      total += u->abbrevs.abbrevs[i].num_attrs + 1;
    if (num > 0 && total < UINT32_MAX)
      {
	fr.plans_size = ((num + 1) * sizeof (uint32_t) + 7) / 8 * 8
			+ total * sizeof (struct skip_step);
	fr.plan = (uint32_t *) backtrace_alloc (state, fr.plans_size, nullptr,
						nullptr);
	if (fr.plan != nullptr)
	  {
	    fr.steps = (struct skip_step *) ((char *) fr.plan
					     + ((num + 1) * sizeof (uint32_t)
						+ 7) / 8 * 8);
	    uint32_t at = 0;
	    for (size_t i = 0; i < num; ++i)
	      {
		fr.plan[i] = at;
		at += (uint32_t) make_skip_plan (&u->abbrevs.abbrevs[i],
						 &fr.qu, fr.steps + at);
	      }
	    fr.plan[num] = at;
	  }
      }
  }

  int ok = 1;
  while (unit_buf.left > 0)
    {
      if (!read_function_entry (state, ddata, u, 0, &unit_buf, lhdr,
				error_callback, data, pfvec, pfvec, 0, 0, &fr))
	{
	  ok = 0;
	  break;
	}
    }

  if (fr.plan != nullptr)
    backtrace_free (state, fr.plan, fr.plans_size, error_callback, data);
  if (fr.inlined.vec.base != nullptr)
    backtrace_free (state, fr.inlined.vec.base,
		    fr.inlined.vec.size + fr.inlined.vec.alc, error_callback,
		    data);
  if (fr.arena_left > 0)
    backtrace_free (state, fr.arena, fr.arena_left, error_callback, data);

  if (!ok || pfvec->count == 0)
    {
      /* Nothing kept; the room stays for the next unit.  */
      pfvec->vec.alc += pfvec->vec.size;
      pfvec->vec.size = 0;
      pfvec->count = 0;
      return;
    }

  struct function_addrs *addrs;
  if (fvec != nullptr)
    addrs = (struct function_addrs *)
      backtrace_vector_finish (state, &fvec->vec, error_callback, data);
  else
    {
      if (!backtrace_vector_release (state, &lvec.vec, error_callback, data))
	return;
      addrs = (struct function_addrs *) lvec.vec.base;
    }
  size_t count = pfvec->count;
  pfvec->count = 0;
  if (addrs == nullptr)
    return;

  backtrace_qsort (addrs, count, sizeof (struct function_addrs),
		   function_addrs_compare);
  *ret_addrs = addrs;
  *ret_addrs_count = count;
}

/* ---- Lookup ---- */

/* The number of the COUNT sorted ROWS whose address (PC_OF) is at or
   before PC.  An index (INDEX_COUNT addresses of every STEP-th row),
   when there is one, narrows the search to one block of rows first.  */
template <typename Row, typename Index, typename PcOf>
size_t
rows_at_or_before (const Row *rows, size_t count, const Index *index,
		   size_t index_count, size_t step, uintptr_t pc, PcOf pc_of)
{
  size_t lo = 0, hi = count;
  if (index_count > 0)
    {
      size_t ilo = 0, ihi = index_count;
      while (ilo < ihi)
	{
	  size_t mid = ilo + (ihi - ilo) / 2;
	  if (index[mid] <= pc)
	    ilo = mid + 1;
	  else
	    ihi = mid;
	}
      /* ILO index entries are at or before pc: the rows up to entry
	 ILO - 1's row are, the row of entry ILO (if any) is not.  */
      if (ilo == 0)
	return 0;
      lo = (ilo - 1) * step + 1;
      hi = std::min (hi, ilo * step);
      /* Ask for the whole block at once: its cache lines then arrive
	 together rather than one after the other as the search below
	 comes to them.  */
      const char *b = (const char *) &rows[lo - 1];
      for (size_t k = 0; k < (hi - lo + 1) * sizeof (Row); k += 64)
	__builtin_prefetch (b + k);
    }
  while (lo < hi)
    {
      size_t mid = lo + (hi - lo) / 2;
      if (pc_of (rows[mid]) <= pc)
	lo = mid + 1;
      else
	hi = mid;
    }
  return lo;
}

/* The tightest entry of the sorted array ENTRIES (COUNT of them, each with
   LOW and HIGH) that covers PC: the last entry whose low is at most PC,
   stepping back to the nearest one that also reaches beyond PC.  */
template <typename T>
T *
find_covering (T *entries, size_t count, uint64_t pc,
	       const uint64_t *index = nullptr, size_t index_count = 0,
	       size_t step = 0)
{
  size_t lo = rows_at_or_before (entries, count, index, index_count, step, pc,
				 [] (const T &e) { return e.low; });
  while (lo > 0)
    {
      --lo;
      if (pc < entries[lo].high)
	return &entries[lo];
    }
  return nullptr;
}

/* An earlier entry than P that also covers PC, or null.  */
template <typename T>
T *
find_covering_before (T *entries, T *p, uint64_t pc)
{
  while (p > entries)
    {
      --p;
      if (p->low <= pc && pc < p->high)
	return p;
    }
  return nullptr;
}

int
report_inlined_functions (uintptr_t pc, struct function *function,
			  backtrace_full_callback callback, void *data,
			  const char **filename, int *lineno)
{
  if (function->function_addrs_count == 0)
    return 0;

  struct function_addrs *p = find_covering (function->function_addrs,
					    function->function_addrs_count,
					    pc);
  if (p == nullptr)
    return 0;

  struct function *inlined = p->function;

  /* Innermost first.  */
  int ret = report_inlined_functions (pc, inlined, callback, data, filename,
				      lineno);
  if (ret != 0)
    return ret;

  ret = callback (data, pc, *filename, *lineno, inlined->name);
  if (ret != 0)
    return ret;

  *filename = inlined->caller_filename;
  *lineno = inlined->caller_lineno;
  return 0;
}

/* Reads U's line table and, when that succeeds, its function table into
   T (T->lines is FAILED_LINES when the line table cannot be read), and
   stores them into U for later lookups.  In threaded mode other threads
   may be reading the same unit at the same moment: only the first to
   claim the unit stores its tables, with release stores and LINES last,
   and every thread goes on with the tables it read itself, never with
   fields that another thread may be storing.  */
void
read_unit_tables (struct backtrace_state *state, struct dwarf_data *ddata,
		  backtrace_error_callback error_callback, void *data,
		  struct unit *u, struct unit_tables *t)
{
  struct line_header lhdr;
  struct line_table table;
  struct function_addrs *function_addrs = nullptr;
  size_t function_addrs_count = 0;
  if (read_line_info (state, ddata, error_callback, data, u, &lhdr, &table))
    {
      struct function_vector *pfvec = state->threaded ? nullptr : &ddata->fvec;
      read_function_info (state, ddata, &lhdr, error_callback, data, u,
			  pfvec, &function_addrs, &function_addrs_count);
      free_line_header (state, &lhdr, error_callback, data);
    }

  /* The index of the function table; without it (no memory) lookups
     search the whole table.  */
  uint64_t *function_index = nullptr;
  size_t function_index_count = 0;
  if (function_addrs_count > 4 * function_index_step)
    {
      size_t n = ((function_addrs_count + function_index_step - 1)
		  / function_index_step);
      function_index = (uint64_t *)
	backtrace_alloc (state, n * sizeof (uint64_t), nullptr, nullptr);
      if (function_index != nullptr)
	{
	  for (size_t k = 0; k < n; ++k)
	    function_index[k] = function_addrs[k * function_index_step].low;
	  function_index_count = n;
	}
    }

  t->lines = table.lines;
  t->lines_count = table.count;
  t->files = table.files;
  t->files_count = table.files_count;
  t->line_index = table.index;
  t->line_index_count = table.index_count;
  t->short_lines = table.short_lines;
  t->lines_base = table.lines_base;
  t->function_addrs = function_addrs;
  t->function_addrs_count = function_addrs_count;
  t->function_index = function_index;
  t->function_index_count = function_index_count;

  if (!state->threaded)
    {
      u->lines_count = t->lines_count;
      u->files = t->files;
      u->files_count = t->files_count;
      u->line_index = t->line_index;
      u->line_index_count = t->line_index_count;
      u->short_lines = t->short_lines;
      u->lines_base = t->lines_base;
      u->function_addrs = t->function_addrs;
      u->function_addrs_count = t->function_addrs_count;
      u->function_index = t->function_index;
      u->function_index_count = t->function_index_count;
      u->lines = t->lines;
      return;
    }

  /* Another thread got here first: its tables are, or are about to be,
     the unit's, and this thread's stay its own (they are leaked).  */
  int unclaimed = 0;
  if (!__atomic_compare_exchange_n (&u->tables_claimed, &unclaimed, 1, false,
				    __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
    return;

  backtrace_atomic_store_size_t (&u->lines_count, t->lines_count);
  backtrace_atomic_store_pointer (&u->files, t->files);
  backtrace_atomic_store_size_t (&u->files_count, t->files_count);
  backtrace_atomic_store_pointer (&u->line_index, t->line_index);
  backtrace_atomic_store_size_t (&u->line_index_count, t->line_index_count);
  backtrace_atomic_store_int (&u->short_lines, t->short_lines);
  backtrace_atomic_store_size_t (&u->lines_base, t->lines_base);
  backtrace_atomic_store_pointer (&u->function_addrs, t->function_addrs);
  backtrace_atomic_store_size_t (&u->function_addrs_count,
				 t->function_addrs_count);
  backtrace_atomic_store_pointer (&u->function_index, t->function_index);
  backtrace_atomic_store_size_t (&u->function_index_count,
				 t->function_index_count);
  backtrace_atomic_store_pointer (&u->lines, t->lines);
}

/* Sets *RET to U's absolute file name: its name when that is absolute
   or when there is no compilation directory (null when it has no name),
   else the directory, "/" and the name; made on first use and kept.
   Returns 0 when memory runs out.  In threaded mode the first name made
   is published with a compare-and-swap and every thread uses that one.  */
int
unit_abs_filename (struct backtrace_state *state, struct unit *u,
		   backtrace_error_callback error_callback, void *data,
		   const char **ret)
{
  const char *abs_filename;
  if (state->threaded)
    abs_filename = backtrace_atomic_load_pointer (&u->abs_filename);
  else
    abs_filename = u->abs_filename;
  if (abs_filename != nullptr)
    {
      *ret = abs_filename;
      return 1;
    }

  const char *filename = u->filename;
  if (filename != nullptr && filename[0] != '/' && u->comp_dir != nullptr)
    {
      filename = join_path (state, u->comp_dir, filename, error_callback,
			    data);
      if (filename == nullptr)
	return 0;
    }
  if (!state->threaded)
    u->abs_filename = filename;
  else
    {
      /* A name another thread published first wins; this one is
	 leaked.  */
      const char *expected = nullptr;
      if (!__atomic_compare_exchange_n (&u->abs_filename, &expected,
					filename, false, __ATOMIC_ACQ_REL,
					__ATOMIC_ACQUIRE))
	filename = expected;
    }
  *ret = filename;
  return 1;
}

int
dwarf_lookup_pc (struct backtrace_state *state, struct dwarf_data *ddata,
		 uintptr_t pc, backtrace_full_callback callback,
		 backtrace_error_callback error_callback, void *data,
		 int *found)
{
  *found = 1;

  struct unit_addrs *entry = find_covering (ddata->addrs, ddata->addrs_count,
					    pc);
  if (entry == nullptr)
    {
      *found = 0;
      return 0;
    }

  /* A unit whose lines failed gives way to an earlier covering entry.  */
  for (;;)
    {
      struct line *lines;
      if (state->threaded)
	lines = backtrace_atomic_load_pointer (&entry->u->lines);
      else
	lines = entry->u->lines;
      if (lines != failed_lines)
	break;
      struct unit_addrs *prev = find_covering_before (ddata->addrs, entry, pc);
      if (prev == nullptr)
	break;
      entry = prev;
    }

  struct unit *u = entry->u;
  struct unit_tables t;
  if (state->threaded)
    t.lines = backtrace_atomic_load_pointer (&u->lines);
  else
    t.lines = u->lines;

  if (t.lines == nullptr)
    read_unit_tables (state, ddata, error_callback, data, u, &t);
  else
    {
      /* The fields were stored before LINES, which this thread has read
	 with an acquire load when threaded; they never change again.  */
      t.lines_count = u->lines_count;
      t.files = u->files;
      t.files_count = u->files_count;
      t.line_index = u->line_index;
      t.line_index_count = u->line_index_count;
      t.short_lines = u->short_lines;
      t.lines_base = u->lines_base;
      t.function_addrs = u->function_addrs;
      t.function_addrs_count = u->function_addrs_count;
      t.function_index = u->function_index;
      t.function_index_count = u->function_index_count;
    }

  if (t.lines == failed_lines)
    return callback (data, pc, nullptr, 0, nullptr);

  /* The row with row.pc <= pc < next row's pc: the last row at or before
     pc (the end row behind the LINES_COUNT rows is every row's
     successor).  */
  size_t at;
  if (t.short_lines)
    {
      const struct line_short *rows = (const struct line_short *) t.lines;
      uintptr_t base = t.lines_base;
      at = rows_at_or_before (rows, t.lines_count, t.line_index,
			      t.line_index_count, line_index_step, pc,
			      [base] (const struct line_short &r) {
				return base + r.pc_off;
			      });
    }
  else
    at = rows_at_or_before (t.lines, t.lines_count, t.line_index,
			    t.line_index_count, line_index_step, pc,
			    [] (const struct line &r) { return r.pc; });

  if (at == 0)
    {
      const char *abs_filename;
      if (!unit_abs_filename (state, u, error_callback, data, &abs_filename))
	{
	  *found = 0;
	  return 0;
	}
      return callback (data, pc, abs_filename, 0, nullptr);
    }

  const char *filename;
  int lineno;
  if (t.short_lines)
    {
      const struct line_short &r
	= ((const struct line_short *) t.lines)[at - 1];
      filename = t.files[r.file_line >> 24];
      lineno = (int) (r.file_line & 0xffffff);
    }
  else
    {
      filename = t.files[t.lines[at - 1].file];
      lineno = t.lines[at - 1].lineno;
    }
  if (t.function_addrs_count == 0)
    return callback (data, pc, filename, lineno, nullptr);

  struct function_addrs *p = find_covering (t.function_addrs,
					    t.function_addrs_count, pc,
					    t.function_index,
					    t.function_index_count,
					    function_index_step);
  if (p == nullptr)
    return callback (data, pc, filename, lineno, nullptr);

  struct function *function = p->function;
  int ret = report_inlined_functions (pc, function, callback, data,
				      &filename, &lineno);
  if (ret != 0)
    return ret;
  return callback (data, pc, filename, lineno, function->name);
}

int
dwarf_fileline (struct backtrace_state *state, uintptr_t pc,
		backtrace_full_callback callback,
		backtrace_error_callback error_callback, void *data)
{
  struct dwarf_data *ddata;
  if (!state->threaded)
    ddata = (struct dwarf_data *) state->fileline_data;
  else
    ddata = (struct dwarf_data *)
      backtrace_atomic_load_pointer (&state->fileline_data);

  for (; ddata != nullptr;
       ddata = state->threaded ? backtrace_atomic_load_pointer (&ddata->next)
			       : ddata->next)
    {
      int found;
      int ret = dwarf_lookup_pc (state, ddata, pc, callback, error_callback,
				 data, &found);
      if (ret != 0 || found)
	return ret;
    }

  return callback (data, pc, nullptr, 0, nullptr);
}

/* ---- Building the record of one file ---- */

int
build_address_map (struct backtrace_state *state, uintptr_t base_address,
		   const unsigned char *dwarf_info, size_t dwarf_info_size,
		   const unsigned char *dwarf_abbrev, size_t dwarf_abbrev_size,
		   const struct dwarf_sections *secs, int is_bigendian,
		   struct dwarf_data *altlink,
		   backtrace_error_callback error_callback, void *data,
		   struct unit_addrs_vector *addrs, struct unit_vector *units)
{
  memset (addrs, 0, sizeof *addrs);
  memset (units, 0, sizeof *units);

  struct dwarf_buf info;
  info.name = ".debug_info";
  info.start = dwarf_info;
  info.buf = dwarf_info;
  info.left = dwarf_info_size;
  info.is_bigendian = is_bigendian;
  info.error_callback = error_callback;
  info.data = data;
  info.reported_underflow = 0;

  size_t unit_offset = 0;
  while (info.left > 0)
    {
      const unsigned char *unit_data_start = info.buf;
      (void) unit_data_start;
      if (info.reported_underflow)
	goto fail;

      {
	uint64_t len = read_uint32 (&info);
	int is_dwarf64 = 0;
	if (len == 0xffffffff)
	  {
	    len = read_uint64 (&info);
	    is_dwarf64 = 1;
	  }
	if (info.reported_underflow)
	  goto fail;
	if (len > info.left)
	  {
	    advance (&info, info.left + 1);
	    goto fail;
	  }

	struct dwarf_buf unit_buf = info;
	unit_buf.left = (size_t) len;
	advance (&info, (size_t) len);

	int version = read_uint16 (&unit_buf);
	if (unit_buf.reported_underflow)
	  goto fail;
	if (version < 2 || version > 4)
	  {
	    dwarf_buf_error (&unit_buf, "unrecognized DWARF version");
	    goto fail;
	  }

	struct unit **pu = (struct unit **)
	  backtrace_vector_grow (state, sizeof (struct unit *), error_callback,
				 data, &units->vec);
	if (pu == nullptr)
	  goto fail;
	struct unit *u = (struct unit *)
	  backtrace_alloc (state, sizeof *u, error_callback, data);
	if (u == nullptr)
	  {
	    units->vec.size -= sizeof (struct unit *);
	    units->vec.alc += sizeof (struct unit *);
	    goto fail;
	  }
	memset (u, 0, sizeof *u);
	*pu = u;
	++units->count;

	uint64_t abbrev_offset = read_offset (&unit_buf, is_dwarf64);
	if (unit_buf.reported_underflow)
	  goto fail;
	if (!read_abbrevs (state, abbrev_offset, dwarf_abbrev,
			   dwarf_abbrev_size, is_bigendian, error_callback,
			   data, &u->abbrevs))
	  goto fail;

	int addrsize = read_byte (&unit_buf);
	if (unit_buf.reported_underflow)
	  goto fail;

	u->unit_data = unit_buf.buf;
	u->unit_data_len = unit_buf.left;
	u->unit_data_offset = unit_buf.buf - unit_data_start;
	u->low_offset = unit_offset;
	u->high_offset = unit_offset + (size_t) len + (is_dwarf64 ? 12 : 4);
	unit_offset = u->high_offset;
	u->version = version;
	u->is_dwarf64 = is_dwarf64;
	u->addrsize = addrsize;
	u->filename = nullptr;
	u->comp_dir = nullptr;
	u->abs_filename = nullptr;
	u->lineoff = 0;
	u->lines = nullptr;
	u->tables_claimed = 0;
	u->pc_base = (uintptr_t) -1;

	if (!find_address_ranges (state, base_address, &unit_buf, secs,
				  is_bigendian, altlink, error_callback, data,
				  u, addrs, nullptr, 0))
	  goto fail;
	if (unit_buf.reported_underflow)
	  goto fail;
      }
    }
  if (info.reported_underflow)
    goto fail;
  return 1;

fail:
  if (units->count > 0)
    {
      struct unit **pu = (struct unit **) units->vec.base;
      for (size_t i = 0; i < units->count; ++i)
	{
	  free_abbrevs (state, &pu[i]->abbrevs, error_callback, data);
	  backtrace_free (state, pu[i], sizeof (struct unit), error_callback,
			  data);
	}
    }
  if (units->vec.base != nullptr)
    backtrace_free (state, units->vec.base, units->vec.size + units->vec.alc,
		    error_callback, data);
  if (addrs->vec.base != nullptr)
    backtrace_free (state, addrs->vec.base, addrs->vec.size + addrs->vec.alc,
		    error_callback, data);
  memset (addrs, 0, sizeof *addrs);
  memset (units, 0, sizeof *units);
  return 0;
}

} // namespace

int
backtrace_dwarf_add (struct backtrace_state *state, uintptr_t base_address,
		     const unsigned char *dwarf_info, size_t dwarf_info_size,
		     const unsigned char *dwarf_line, size_t dwarf_line_size,
		     const unsigned char *dwarf_abbrev,
		     size_t dwarf_abbrev_size,
		     const unsigned char *dwarf_ranges,
		     size_t dwarf_ranges_size,
		     const unsigned char *dwarf_str, size_t dwarf_str_size,
		     int is_bigendian, struct dwarf_data *fileline_altlink,
		     backtrace_error_callback error_callback, void *data,
		     fileline *fileline_fn, struct dwarf_data **fileline_entry)
{
  struct dwarf_sections secs = { dwarf_str, dwarf_str_size, dwarf_ranges,
				 dwarf_ranges_size };
  struct unit_addrs_vector addrs_vec;
  struct unit_vector units_vec;
  if (!build_address_map (state, base_address, dwarf_info, dwarf_info_size,
			  dwarf_abbrev, dwarf_abbrev_size, &secs, is_bigendian,
			  fileline_altlink, error_callback, data, &addrs_vec,
			  &units_vec))
    return 0;

  if (!backtrace_vector_release (state, &addrs_vec.vec, error_callback, data))
    return 0;
  if (!backtrace_vector_release (state, &units_vec.vec, error_callback, data))
    return 0;
  struct unit_addrs *addrs = (struct unit_addrs *) addrs_vec.vec.base;
  struct unit **units = (struct unit **) units_vec.vec.base;
  backtrace_qsort (addrs, addrs_vec.count, sizeof (struct unit_addrs),
		   unit_addrs_compare);
  for (size_t i = 0; i < addrs_vec.count; ++i)
    if (addrs[i].low < addrs[i].u->pc_base)
      addrs[i].u->pc_base = addrs[i].low;

  struct dwarf_data *fdata = (struct dwarf_data *)
    backtrace_alloc (state, sizeof (struct dwarf_data), error_callback, data);
  if (fdata == nullptr)
    return 0;
  memset (fdata, 0, sizeof *fdata);
  fdata->next = nullptr;
  fdata->altlink = fileline_altlink;
  fdata->base_address = base_address;
  fdata->addrs = addrs;
  fdata->addrs_count = addrs_vec.count;
  fdata->units = units;
  fdata->units_count = units_vec.count;
  fdata->dwarf_info = dwarf_info;
  fdata->dwarf_info_size = dwarf_info_size;
  fdata->dwarf_line = dwarf_line;
  fdata->dwarf_line_size = dwarf_line_size;
  fdata->dwarf_ranges = dwarf_ranges;
  fdata->dwarf_ranges_size = dwarf_ranges_size;
  fdata->dwarf_str = dwarf_str;
  fdata->dwarf_str_size = dwarf_str_size;
  fdata->is_bigendian = is_bigendian;
  {
    size_t n = dwarf_str_size;
    while (n > 0 && dwarf_str[n - 1] != '\0')
      --n;
    fdata->dwarf_str_terminated = n;
  }

  /* An alternate file's record goes to its user, not onto the list.  */
  if (fileline_entry != nullptr)
    *fileline_entry = fdata;
  else if (!state->threaded)
    {
      struct dwarf_data **pp = (struct dwarf_data **) &state->fileline_data;
      while (*pp != nullptr)
	pp = &(*pp)->next;
      *pp = fdata;
    }
  else
    {
      for (;;)
	{
	  struct dwarf_data **pp = (struct dwarf_data **) &state->fileline_data;
	  for (;;)
	    {
	      struct dwarf_data *p = backtrace_atomic_load_pointer (pp);
	      if (p == nullptr)
		break;
	      pp = &p->next;
	    }
	  struct dwarf_data *expected = nullptr;
	  if (__atomic_compare_exchange_n (pp, &expected, fdata, false,
					   __ATOMIC_RELEASE, __ATOMIC_RELAXED))
	    break;
	}
    }

  *fileline_fn = dwarf_fileline;
  return 1;
}
