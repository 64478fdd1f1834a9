/* Preprocessing numbers and #if expressions: classification of number
   spellings and their suffixes, interpretation of integer constants,
   integer arithmetic at the target precision with overflow detection, and
   the operator-precedence evaluator of #if and #elif.  The evaluator keeps
   its operands on a heap stack in the reader, so nesting depth costs
   memory, never machine stack.  */

#include "dromlib.h"
#include "internal.h"

#include <string.h>

/* Typed forms of the allocation wrappers.  */
#define XNEW(T) ((T *) xmalloc (sizeof (T)))
#define XCNEW(T) ((T *) xcalloc (1, sizeof (T)))
#define XNEWVEC(T, N) ((T *) xmalloc (sizeof (T) * (N)))
#define XRESIZEVEC(T, P, N) ((T *) xrealloc ((P), sizeof (T) * (N)))
#define XDELETEVEC(P) free (P)

#include "libquarn.h"
#include "safe-ctype.h"

// Width in bits of one half of a cpp_num. With an eight-byte part this is 64, and a whole number
// holds 128 bits.
#define PART_PRECISION (sizeof (cpp_num_part) * 8)
// Ones in the lower half of a part. Splitting a 64-bit part this way gives 32-bit factors, whose
// products fit in one part.
#define HALF_MASK (~(cpp_num_part) 0 >> (PART_PRECISION / 2))
#define LOW_PART(num_part) ((num_part) & HALF_MASK)
#define HIGH_PART(num_part) ((num_part) >> (PART_PRECISION / 2))

/* Whether C is a digit separator in this reader.  */
#define DIGIT_SEP(c) ((c) == '\'' && CPP_OPTION (pfile, digit_separators))

/* Flags of the operator table.  */
#define OPF_NO_LEFT_OPERAND 1
// In reduce this lowers the priority of an incoming operator by one, so an equal operator already
// on the stack is applied first and 1 - 2 - 3 gives -4.
#define OPF_LEFT_ASSOC 2
// Marks operators for which check_promotion may warn that a negative operand becomes unsigned.
// Shifts, equality, the logical operators and the comma do not carry it.
#define OPF_CHECK_PROMOTION 4

// Indexed directly by token type, starting at CPP_EQ, so the rows must stay in the order of the
// enumeration. The two unary rows are reached only after the parser has renamed a plus or minus
// that stands where a value is wanted.
static const struct cpp_operator
{
  // A higher number binds tighter. End of line and the closing parenthesis have 0, so they reduce
  // whatever lies above them; the opening parenthesis has 1, so both of them reach it while the
  // binary operators stop there.
  unsigned char prio;
  unsigned char flags;
} optab[] = {
  /* CPP_EQ */ {0, 0},
  /* CPP_NOT */ {16, OPF_NO_LEFT_OPERAND},
  /* CPP_GREATER */ {12, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_LESS */ {12, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_PLUS */ {14, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_MINUS */ {14, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_MULT */ {15, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_DIV */ {15, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_MOD */ {15, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_AND */ {9, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_OR */ {7, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_XOR */ {8, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_RSHIFT */ {13, OPF_LEFT_ASSOC},
  /* CPP_LSHIFT */ {13, OPF_LEFT_ASSOC},
  /* CPP_COMPL */ {16, OPF_NO_LEFT_OPERAND},
  /* CPP_AND_AND */ {6, OPF_LEFT_ASSOC},
  /* CPP_OR_OR */ {5, OPF_LEFT_ASSOC},
  /* CPP_QUERY */ {4, 0},
  /* CPP_COLON */ {4, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_COMMA */ {4, OPF_LEFT_ASSOC},
  /* CPP_OPEN_PAREN */ {1, OPF_NO_LEFT_OPERAND},
  /* CPP_CLOSE_PAREN */ {0, 0},
  /* CPP_EOF */ {0, 0},
  /* CPP_EQ_EQ */ {11, OPF_LEFT_ASSOC},
  /* CPP_NOT_EQ */ {11, OPF_LEFT_ASSOC},
  /* CPP_GREATER_EQ */ {12, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* CPP_LESS_EQ */ {12, OPF_LEFT_ASSOC | OPF_CHECK_PROMOTION},
  /* OP_UNARY_PLUS */ {16, OPF_NO_LEFT_OPERAND},
  /* OP_UNARY_MINUS */ {16, OPF_NO_LEFT_OPERAND},
};

/* The precision that arithmetic runs at: the option, kept within the
   two parts of a cpp_num so that no shift below goes out of range.  */
static size_t
expr_precision (cpp_reader *pfile)
{
  // The result lies between 1 and 2 * PART_PRECISION. The lower bound matters because num_positive
  // shifts by precision - 1, which would wrap for 0.
  size_t precision = CPP_OPTION (pfile, precision);
  if (precision == 0)
    return 1;
  if (precision > 2 * PART_PRECISION)
    return 2 * PART_PRECISION;
  return precision;
}

/* ------------------------------------------------------------------ */
/* Arithmetic on cpp_num.  */

static bool
num_zerop (cpp_num num)
{
  return num.low == 0 && num.high == 0;
}

// Compares all bits and ignores unsignedp and overflow. Both numbers must already be trimmed to
// the precision, or leftover high bits would make equal values differ.
static bool
num_eq (cpp_num a, cpp_num b)
{
  return a.low == b.low && a.high == b.high;
}

/* NUM with the bits at and above PRECISION cleared.  */
static cpp_num
num_trim (cpp_num num, size_t precision)
{
  if (precision > PART_PRECISION)
    {
      precision -= PART_PRECISION;
      // Shifting a part by its full width is undefined, so a part that is used in full is left
      // alone. At precision 128 nothing changes, at 64 only high is cleared, and at 8 a low of
      // 0x1FF becomes 0xFF.
      if (precision < PART_PRECISION)
	num.high &= ((cpp_num_part) 1 << precision) - 1;
    }
  else
    {
      if (precision < PART_PRECISION)
	num.low &= ((cpp_num_part) 1 << precision) - 1;
      num.high = 0;
    }
  return num;
}

/* Whether bit PRECISION - 1 of NUM is clear.  */
static bool
num_positive (cpp_num num, size_t precision)
{
  // The sign bit sits in high only when the precision exceeds one part; at exactly 64 it is still
  // the top bit of low.
  if (precision > PART_PRECISION)
    {
      precision -= PART_PRECISION;
      return (num.high & ((cpp_num_part) 1 << (precision - 1))) == 0;
    }
  return (num.low & ((cpp_num_part) 1 << (precision - 1))) == 0;
}

// Copies the sign bit into the bits above PRECISION, which the arithmetic here otherwise keeps
// clear. At precision 8 a signed 0x80 becomes ones down to bit 7, while 0x7F and unsigned numbers
// come back unchanged. Precision is checked here because it does not come through expr_precision.
cpp_num
cpp_num_sign_extend (cpp_num num, size_t precision)
{
  if (precision == 0 || precision >= 2 * PART_PRECISION || num.unsignedp)
    return num;
  if (precision > PART_PRECISION)
    {
      size_t p = precision - PART_PRECISION;
      if (num.high & ((cpp_num_part) 1 << (p - 1)))
	num.high |= ~(cpp_num_part) 0 << p;
    }
  else if (num.low & ((cpp_num_part) 1 << (precision - 1)))
    {
      // At a precision of exactly one part low has no bits to fill and the shift would be
      // undefined; high still has to be filled.
      if (precision < PART_PRECISION)
	num.low |= ~(cpp_num_part) 0 << precision;
      num.high = ~(cpp_num_part) 0;
    }
  return num;
}

// Two's complement negation: invert both parts, add one, and carry into high when low wraps to 0.
// The trim then removes the inverted bits above the precision, restoring the form that num_eq
// expects.
static cpp_num
num_negate (cpp_num num, size_t precision)
{
  cpp_num copy = num;
  num.high = ~num.high;
  num.low = ~num.low;
  if (++num.low == 0)
    num.high++;
  num = num_trim (num, precision);
  // A nonzero signed number that equals its own negation is the most negative one, which has no
  // positive counterpart. At precision 8 this is 0x80, whose negation is again 0x80.
  num.overflow = (!num.unsignedp && num_eq (num, copy) && !num_zerop (num));
  return num;
}

/* Whether PA >= PB, comparing as unsigned when either is unsigned.  */
static bool
num_greater_eq (cpp_num pa, cpp_num pb, size_t precision)
{
  bool unsignedp = pa.unsignedp || pb.unsignedp;
  // With different signs the positive number is the greater. With equal signs the two's complement
  // patterns order like unsigned numbers, so the comparison at the end serves both cases.
  if (!unsignedp)
    {
      bool gte = num_positive (pa, precision);
      if (gte != num_positive (pb, precision))
	return gte;
    }
  return (pa.high > pb.high) || (pa.high == pb.high && pa.low >= pb.low);
}

static cpp_num
num_rshift (cpp_num num, size_t precision, size_t n)
{
  cpp_num_part sign_mask;
  bool x = num_positive (num, precision);

  // Vacated bits are filled with zeros for unsigned or nonnegative numbers and with ones for
  // negative ones. At precision 8, 0xF0 shifted by 2 gives 0xFC.
  if (num.unsignedp || x)
    sign_mask = 0;
  else
    sign_mask = ~(cpp_num_part) 0;

  // Every significant bit is shifted out, leaving pure fill; this also keeps oversized counts away
  // from the shifts below.
  if (n >= precision)
    num.high = num.low = sign_mask;
  else
    {
      /* Put the fill above the significant bits first.  */
      if (precision < PART_PRECISION)
	num.high = sign_mask, num.low |= sign_mask << precision;
      else if (precision < 2 * PART_PRECISION)
	num.high |= sign_mask << (precision - PART_PRECISION);

      // A count of one part or more is a move of high into low first, so that the remaining count
      // is below the width of a part.
      if (n >= PART_PRECISION)
	{
	  n -= PART_PRECISION;
	  num.low = num.high;
	  num.high = sign_mask;
	}
      // A remaining count of 0 must skip this step, since PART_PRECISION - n would then be a
      // full-width shift.
      if (n)
	{
	  num.low = (num.low >> n) | (num.high << (PART_PRECISION - n));
	  num.high = (num.high >> n) | (sign_mask << (PART_PRECISION - n));
	}
    }

  // The fill above the precision was needed while shifting and is removed again here.
  num = num_trim (num, precision);
  num.overflow = false;
  return num;
}

// Shifts left and, for signed numbers, detects lost information by shifting back. Unsigned numbers
// drop high bits without raising overflow.
static cpp_num
num_lshift (cpp_num num, size_t precision, size_t n)
{
  if (n >= precision)
    {
      // The flag has to be computed before the number is cleared. Only a signed nonzero value
      // loses something here.
      num.overflow = !num.unsignedp && !num_zerop (num);
      num.high = num.low = 0;
    }
  else
    {
      cpp_num orig = num;
      size_t m = n;
      // M is the count within a part, while N stays whole for the shift back below.
      if (m >= PART_PRECISION)
	{
	  m -= PART_PRECISION;
	  num.high = num.low;
	  num.low = 0;
	}
      if (m)
	{
	  num.high = (num.high << m) | (num.low >> (PART_PRECISION - m));
	  num.low <<= m;
	}
      num = num_trim (num, precision);

      if (num.unsignedp)
	num.overflow = false;
      else
	{
	  // At precision 8, 0x40 shifted by 1 is 0x80, which shifts back to 0xC0 and so overflowed.
	  // 0xC0 also becomes 0x80 but shifts back to itself, so it did not.
	  cpp_num maybe_orig = num_rshift (num, precision, n);
	  num.overflow = !num_eq (orig, maybe_orig);
	}
    }
  return num;
}

/* The 128-bit product of two parts, from 32-bit halves.  */
static cpp_num
num_part_mul (cpp_num_part lhs, cpp_num_part rhs)
{
  cpp_num result;
  cpp_num_part middle[2], temp;

  // The partial products carry weights 1, 2^32 and 2^64 for 64-bit parts. The two middle ones
  // straddle the parts, so their lower halves go into low and their upper halves into high.
  result.low = LOW_PART (lhs) * LOW_PART (rhs);
  result.high = HIGH_PART (lhs) * HIGH_PART (rhs);

  middle[0] = LOW_PART (lhs) * HIGH_PART (rhs);
  middle[1] = HIGH_PART (lhs) * LOW_PART (rhs);

  temp = result.low;
  result.low += LOW_PART (middle[0]) << (PART_PRECISION / 2);
  // An unsigned sum smaller than one of its addends has wrapped, which means one carry into high.
  if (result.low < temp)
    result.high++;

  temp = result.low;
  result.low += LOW_PART (middle[1]) << (PART_PRECISION / 2);
  if (result.low < temp)
    result.high++;

  result.high += HIGH_PART (middle[0]);
  result.high += HIGH_PART (middle[1]);
  result.unsignedp = true;
  result.overflow = false;
  return result;
}

// Schoolbook multiplication of two-part numbers. The product of the two high parts lies wholly
// beyond the result, so it is not computed and only raises overflow when both are nonzero.
static cpp_num
num_mul (cpp_reader *pfile, cpp_num lhs, cpp_num rhs)
{
  cpp_num result, temp;
  bool unsignedp = lhs.unsignedp || rhs.unsignedp;
  bool overflow, negate = false;
  size_t precision = expr_precision (pfile);

  /* Multiply magnitudes; the sign comes afterwards.  */
  if (!unsignedp)
    {
      // Negating the most negative number returns the same bits, which are its magnitude when read
      // as unsigned. The overflow flag set by num_negate is not used here.
      if (!num_positive (lhs, precision))
	negate = !negate, lhs = num_negate (lhs, precision);
      if (!num_positive (rhs, precision))
	negate = !negate, rhs = num_negate (rhs, precision);
    }

  overflow = lhs.high && rhs.high;
  result = num_part_mul (lhs.low, rhs.low);

  temp = num_part_mul (lhs.high, rhs.low);
  // A cross product counts from the second part upward: its low part is added to high, while its
  // own high part, or a carry out of the addition, means lost bits.
  result.high += temp.low;
  if (temp.high || result.high < temp.low)
    overflow = true;

  temp = num_part_mul (lhs.low, rhs.high);
  result.high += temp.low;
  if (temp.high || result.high < temp.low)
    overflow = true;

  // Only the parts are saved, for num_eq looks at nothing else. A difference after the trim shows
  // bits above the precision.
  temp.low = result.low, temp.high = result.high;
  result = num_trim (result, precision);
  if (!num_eq (result, temp))
    overflow = true;

  if (negate)
    result = num_negate (result, precision);

  // Unsigned products wrap silently. A signed one also overflows when its sign is not the expected
  // one: at precision 8, 64 * 2 gives 0x80 with NEGATE clear, which overflows, but -64 * 2 gives
  // the same bits with NEGATE set and is valid. Zero has no sign to check.
  if (unsignedp)
    result.overflow = false;
  else
    result.overflow = overflow || ((num_positive (result, precision) ^ !negate)
				   && !num_zerop (result));
  result.unsignedp = unsignedp;
  return result;
}

static cpp_num num_binary_op (cpp_reader *, cpp_num, cpp_num, enum cpp_ttype);

/* Division and remainder.  A zero divisor is reported at LOCATION when
   the operand is evaluated; the result is then the dividend.  */
static cpp_num
num_div_op (cpp_reader *pfile, cpp_num lhs, cpp_num rhs, enum cpp_ttype op,
	    location_t location)
{
  cpp_num result, sub;
  cpp_num_part mask;
  bool unsignedp = lhs.unsignedp || rhs.unsignedp;
  bool negate = false, lhs_neg = false;
  size_t i, precision = expr_precision (pfile);

  // Signed operands are divided as magnitudes. NEGATE collects the quotient's sign from both
  // operands, LHS_NEG the remainder's sign from the dividend alone.
  if (!unsignedp)
    {
      if (!num_positive (lhs, precision))
	negate = !negate, lhs_neg = true, lhs = num_negate (lhs, precision);
      if (!num_positive (rhs, precision))
	negate = !negate, rhs = num_negate (rhs, precision);
    }

  /* Find the divisor's top bit.  */
  if (rhs.high)
    {
      // Here i counts from bit 0 of the whole number, so the mask within high is offset by one
      // part.
      i = precision - 1;
      mask = (cpp_num_part) 1 << (i - PART_PRECISION);
      for (; ; i--, mask >>= 1)
	if (rhs.high & mask)
	  break;
    }
  else if (rhs.low)
    {
      if (precision > PART_PRECISION)
	i = precision - PART_PRECISION - 1;
      else
	i = precision - 1;
      mask = (cpp_num_part) 1 << i;
      for (; ; i--, mask >>= 1)
	if (rhs.low & mask)
	  break;
    }
  else
    {
      // Operands that are skipped, as in 0 && 1 / 0, must not raise the error.
      if (!pfile->state.skip_eval)
	cpp_error_with_line (pfile, CPP_DL_ERROR, location, 0,
			     "division by zero in #if");
      lhs.unsignedp = unsignedp;
      lhs.overflow = false;
      return lhs;
    }

  /* Shift the divisor up to the dividend's top bit and subtract it
     wherever it fits, one quotient bit at a time.  */
  rhs.unsignedp = true;
  // Both sides are marked unsigned because magnitudes are compared and subtracted from here on; a
  // magnitude with its top bit set would otherwise count as negative.
  lhs.unsignedp = true;
  i = precision - i - 1;
  sub = num_lshift (rhs, precision, i);

  result.high = result.low = 0;
  for (;;)
    {
      // For 13 / 3 at precision 8, sub passes 192, 96, 48 and 24 and first fits at 12 with i equal
      // to 2. That sets quotient bit 2 and leaves 1, which 6 and 3 do not fit into: quotient 4,
      // remainder 1.
      if (num_greater_eq (lhs, sub, precision))
	{
	  lhs = num_binary_op (pfile, lhs, sub, CPP_MINUS);
	  if (i >= PART_PRECISION)
	    result.high |= (cpp_num_part) 1 << (i - PART_PRECISION);
	  else
	    result.low |= (cpp_num_part) 1 << i;
	}
      // The test uses i before the decrement, so the round for bit 0 is still carried out and the
      // wrapped i is not used again.
      if (i-- == 0)
	break;
      sub.low = (sub.low >> 1) | (sub.high << (PART_PRECISION - 1));
      sub.high >>= 1;
    }

  if (op == CPP_DIV)
    {
      result.unsignedp = unsignedp;
      result.overflow = false;
      if (!unsignedp)
	{
	  if (negate)
	    result = num_negate (result, precision);
	  // The one signed quotient that does not fit is the most negative number divided by -1: the
	  // result has its sign bit set although NEGATE is clear.
	  result.overflow = ((num_positive (result, precision) ^ !negate)
			     && !num_zerop (result));
	}
      return result;
    }

  /* The remainder takes the dividend's sign.  */
  lhs.unsignedp = unsignedp;
  lhs.overflow = false;
  // The quotient is truncated toward zero, so -7 / 3 is -2 and -7 % 3 is -1, keeping quotient
  // times divisor plus remainder equal to the dividend.
  if (lhs_neg)
    lhs = num_negate (lhs, precision);
  return lhs;
}

static cpp_num
num_unary_op (cpp_reader *pfile, cpp_num num, enum cpp_ttype op)
{
  size_t precision = expr_precision (pfile);
  if (op == OP_UNARY_PLUS)
    {
      // An operand that is not evaluated gives no warning.
      if (CPP_OPTION (pfile, cpp_warn_traditional) && !pfile->state.skip_eval)
	cpp_warning (pfile, CPP_W_TRADITIONAL,
		     "traditional C rejects the unary plus operator");
      num.overflow = false;
    }
  else if (op == OP_UNARY_MINUS)
    num = num_negate (num, precision);
  else if (op == CPP_COMPL)
    {
      // Inverting sets the bits above the precision as well, so a trim has to follow.
      num.high = ~num.high;
      num.low = ~num.low;
      num = num_trim (num, precision);
      num.overflow = false;
    }
  else /* CPP_NOT */
    {
      // The result of ! is a signed 0 or 1 whatever the operand's signedness was, so !0u does not
      // make the rest of the expression unsigned.
      num.low = num_zerop (num);
      num.high = 0;
      num.overflow = false;
      num.unsignedp = false;
    }
  return num;
}

// No trim is needed: two trimmed operands give a trimmed result under and, or and exclusive or.
static cpp_num
num_bitwise_op (cpp_num lhs, cpp_num rhs, enum cpp_ttype op)
{
  lhs.overflow = false;
  lhs.unsignedp = lhs.unsignedp || rhs.unsignedp;
  if (op == CPP_AND)
    lhs.low &= rhs.low, lhs.high &= rhs.high;
  else if (op == CPP_OR)
    lhs.low |= rhs.low, lhs.high |= rhs.high;
  else
    lhs.low ^= rhs.low, lhs.high ^= rhs.high;
  return lhs;
}

// All four comparisons derive from a single >= and, for > and <=, a test for equality. The result
// is a signed 0 or 1, even when the operands were compared as unsigned.
static cpp_num
num_inequality_op (cpp_reader *pfile, cpp_num lhs, cpp_num rhs,
		   enum cpp_ttype op)
{
  bool gte = num_greater_eq (lhs, rhs, expr_precision (pfile));
  if (op == CPP_GREATER_EQ)
    lhs.low = gte;
  else if (op == CPP_LESS)
    lhs.low = !gte;
  else if (op == CPP_GREATER)
    lhs.low = gte && !num_eq (lhs, rhs);
  else /* CPP_LESS_EQ */
    lhs.low = !gte || num_eq (lhs, rhs);
  lhs.high = 0;
  lhs.overflow = false;
  lhs.unsignedp = false;
  return lhs;
}

// Compares the bit patterns without regard to signedness, so at the same precision -1 equals the
// largest unsigned number.
static cpp_num
num_equality_op (cpp_num lhs, cpp_num rhs, enum cpp_ttype op)
{
  bool eq = num_eq (lhs, rhs);
  if (op == CPP_NOT_EQ)
    eq = !eq;
  lhs.low = eq;
  lhs.high = 0;
  lhs.overflow = false;
  lhs.unsignedp = false;
  return lhs;
}

/* Addition, subtraction, shifts and the comma operator.  */
static cpp_num
num_binary_op (cpp_reader *pfile, cpp_num lhs, cpp_num rhs, enum cpp_ttype op)
{
  // num_div_op also calls this, with CPP_MINUS on numbers marked unsigned, so the subtraction must
  // keep wrapping silently for those.
  cpp_num result;
  size_t precision = expr_precision (pfile);
  size_t n;

  switch (op)
    {
    case CPP_LSHIFT:
    case CPP_RSHIFT:
      /* A negative count shifts the other way.  */
      if (!rhs.unsignedp && !num_positive (rhs, precision))
	{
	  // The direction is swapped and the count made positive, so 8 << -1 is computed as 8 >> 1 and
	  // gives 4. An unsigned count is not taken as negative.
	  op = op == CPP_LSHIFT ? CPP_RSHIFT : CPP_LSHIFT;
	  rhs = num_negate (rhs, precision);
	}
      // A count with bits in high exceeds every possible precision. The largest size_t sends it to
      // the branch of the shift functions where all bits are lost.
      if (rhs.high)
	n = ~(size_t) 0;
      else
	n = rhs.low;
      if (op == CPP_LSHIFT)
	lhs = num_lshift (lhs, precision, n);
      else
	lhs = num_rshift (lhs, precision, n);
      break;

    case CPP_MINUS:
      result.low = lhs.low - rhs.low;
      result.high = lhs.high - rhs.high;
      // A low difference greater than the minuend has wrapped, so one is borrowed from high.
      if (result.low > lhs.low)
	result.high--;
      result.unsignedp = lhs.unsignedp || rhs.unsignedp;
      result.overflow = false;
      result = num_trim (result, precision);
      if (!result.unsignedp)
	{
	  bool lhsp = num_positive (lhs, precision);
	  // A difference can overflow only when the operands have different signs, and then its sign
	  // differs from the left operand's. At precision 8, 100 - -100 gives 0xC8, which is negative.
	  result.overflow = (lhsp != num_positive (rhs, precision)
			     && lhsp != num_positive (result, precision));
	}
      return result;

    case CPP_PLUS:
      result.low = lhs.low + rhs.low;
      result.high = lhs.high + rhs.high;
      // A sum smaller than its addend has wrapped, so one is carried into high.
      if (result.low < lhs.low)
	result.high++;
      result.unsignedp = lhs.unsignedp || rhs.unsignedp;
      result.overflow = false;
      result = num_trim (result, precision);
      if (!result.unsignedp)
	{
	  bool lhsp = num_positive (lhs, precision);
	  // The mirror image of subtraction: only operands of equal sign can overflow a sum.
	  result.overflow = (lhsp == num_positive (rhs, precision)
			     && lhsp != num_positive (result, precision));
	}
      return result;

    default: /* CPP_COMMA */
      // With c99 set, a comma inside an unevaluated operand is accepted without a diagnostic;
      // otherwise a pedantic reader reports it even there. The value is the right operand in both
      // cases.
      if (CPP_PEDANTIC (pfile)
	  && (!CPP_OPTION (pfile, c99) || !pfile->state.skip_eval))
	cpp_pedwarning (pfile, CPP_W_PEDANTIC,
			"comma operator in operand of #if");
      lhs = rhs;
      break;
    }
  return lhs;
}

/* ------------------------------------------------------------------ */
/* Number classification.  */

/* Classification bits of the floating suffix of LEN bytes at S; 0 when it
   is not a valid floating suffix.  */
static unsigned int
interpret_float_suffix (cpp_reader *pfile, const unsigned char *s, size_t len)
{
  // Length and start are kept because the fixed-point branch advances both, while the test for
  // names of the C++ library needs the suffix as written.
  size_t orig_len = len;
  const unsigned char *orig_s = s;
  unsigned int flags = 0;
  unsigned int f = 0, d = 0, l = 0, w = 0, q = 0, i = 0, fn = 0, fnx = 0;
  unsigned int fn_bits = 0;

  /* Decimal floating suffixes: df, dd, dl in one case.  */
  if (len == 2 && (*s == 'd' || *s == 'D'))
    {
      bool lower = *s == 'd';
      switch (s[1])
	{
	// Both letters must have the same case, so df and DF are accepted and dF is rejected at once.
	case 'f': return lower ? NUMC_DFLOAT | NUMC_SMALL : 0;
	case 'F': return lower ? 0 : NUMC_DFLOAT | NUMC_SMALL;
	case 'd': return lower ? NUMC_DFLOAT | NUMC_MEDIUM : 0;
	case 'D': return lower ? 0 : NUMC_DFLOAT | NUMC_MEDIUM;
	case 'l': return lower ? NUMC_DFLOAT | NUMC_LARGE : 0;
	case 'L': return lower ? 0 : NUMC_DFLOAT | NUMC_LARGE;
	default: break;
	}
    }

  if (CPP_OPTION (pfile, ext_numeric_literals))
    {
      /* Fixed-point suffixes end in k or r and are read in order.  */
      if (len != 0)
	switch (s[len - 1])
	  {
	  case 'k': case 'K': flags = NUMC_ACCUM; break;
	  case 'r': case 'R': flags = NUMC_FRACT; break;
	  default: break;
	  }
      if (flags)
	{
	  // A lone k or r is complete. What remains is an optional u followed by a size: uhk is read
	  // as accum, then unsigned, then small.
	  if (len == 1)
	    return flags;
	  len--;
	  if (*s == 'u' || *s == 'U')
	    {
	      flags |= NUMC_UNSIGNED;
	      if (len == 1)
		return flags;
	      len--;
	      s++;
	    }
	  switch (*s)
	    {
	    case 'h': case 'H':
	      if (len == 1)
		return flags | NUMC_SMALL;
	      break;
	    case 'l':
	      if (len == 1)
		return flags | NUMC_MEDIUM;
	      if (len == 2 && s[1] == 'l')
		return flags | NUMC_LARGE;
	      break;
	    case 'L':
	      if (len == 1)
		return flags | NUMC_MEDIUM;
	      if (len == 2 && s[1] == 'L')
		return flags | NUMC_LARGE;
	      break;
	    default:
	      break;
	    }
	  // A suffix ending in k or r that does not match the order has no other reading, so it is
	  // rejected without trying the letters below.
	  return 0;
	}
    }

  /* Any other suffix: letters in any order and case.  */
  for (size_t k = 0; k < len; k++)
    switch (s[k])
      {
      case 'f': case 'F':
	f++;
	// An f followed by a digit from 1 to 9 starts a width such as f32 or f64x, outside C++ only.
	// The f counted a moment ago is taken back, and a second width is not read because fn_bits is
	// then nonzero.
	if (k + 1 < len && !CPP_OPTION (pfile, cplusplus)
	    && s[k + 1] >= '1' && s[k + 1] <= '9' && fn_bits == 0)
	  {
	    f--;
	    k++;
	    // The limit on fn_bits stops the accumulation early, so a long run of digits cannot wrap
	    // around into a valid width.
	    while (k < len && ISDIGIT (s[k]) && fn_bits <= NUMC_FLOATN_MAX)
	      fn_bits = fn_bits * 10 + (s[k++] - '0');
	    if (k < len && s[k] == 'x')
	      fnx++;
	    else
	      {
		fn++;
		// The loop header advances k again, so it steps back to the last digit; with a trailing x
		// it already stands on a consumed character.
		k--;
	      }
	  }
	break;
      case 'd': case 'D': d++; break;
      case 'l': case 'L': l++; break;
      case 'w': case 'W': w++; break;
      case 'q': case 'Q': q++; break;
      case 'i': case 'I':
      case 'j': case 'J': i++; break;
      default:
	return 0;
      }

  // At most one type marker and one imaginary marker may appear, in either order, so fi and if
  // count the same while fl is refused.
  if (f + d + l + w + q + fn + fnx > 1 || i > 1)
    return 0;
  if (fn_bits > NUMC_FLOATN_MAX)
    return 0;
  // The form with x takes only the widths 32, 64 and 128. The plain form takes 16 and multiples of
  // 32 except 96.
  if (fnx && fn_bits != 32 && fn_bits != 64 && fn_bits != 128)
    return 0;
  if (fn && fn_bits != 16 && (fn_bits % 32 != 0 || fn_bits == 96))
    return 0;

  if (i && !CPP_OPTION (pfile, ext_numeric_literals))
    return 0;
  /* In later C++ the standard library owns i, if and il.  */
  if (CPP_OPTION (pfile, cplusplus) && CPP_OPTION (pfile, lang) > CLK_CXX11
      && orig_s[0] == 'i'
      && (orig_len == 1
	  || (orig_len == 2 && (orig_s[1] == 'f' || orig_s[1] == 'l'))))
    return 0;
  if ((w || q) && !CPP_OPTION (pfile, ext_numeric_literals))
    return 0;

  // No marker at all gives NUMC_DEFAULT, the result for an empty suffix. A width is stored in the
  // result, shifted by NUMC_FLOATN_SHIFT, beside its kind.
  return ((i ? NUMC_IMAGINARY : 0)
	  | (f ? NUMC_SMALL : d ? NUMC_MEDIUM : l ? NUMC_LARGE
	     : w ? NUMC_MD_W : q ? NUMC_MD_Q
	     : fn ? NUMC_FLOATN | (fn_bits << NUMC_FLOATN_SHIFT)
	     : fnx ? NUMC_FLOATNX | (fn_bits << NUMC_FLOATN_SHIFT)
	     : NUMC_DEFAULT));
}

// Entry point for callers that hold the suffix as plain characters; the return value is that of
// the static function.
unsigned int
cpp_interpret_float_suffix (cpp_reader *pfile, const char *s, size_t len)
{
  return interpret_float_suffix (pfile, (const unsigned char *) s, len);
}

/* Classification bits of the integer suffix of LEN bytes at S; 0 when it
   is not a valid integer suffix.  */
static unsigned int
interpret_int_suffix (cpp_reader *pfile, const unsigned char *s, size_t len)
{
  size_t orig_len = len;
  // The suffix is read from its end, and the letters are merely counted, so ul and lu are
  // equivalent.
  size_t u = 0, l = 0, i = 0;

  while (len--)
    switch (s[len])
      {
      case 'u': case 'U': u++; break;
      case 'i': case 'I':
      case 'j': case 'J': i++; break;
      case 'l': case 'L':
	l++;
	/* A second l must stand beside the first, in the same case.  */
	if (l == 2 && s[len] != s[len + 1])
	  return 0;
	break;
      default:
	return 0;
      }

  if (l > 2 || u > 1 || i > 1)
    return 0;
  if (i && !CPP_OPTION (pfile, ext_numeric_literals))
    return 0;
  // Leaving i and il invalid here lets cpp_classify_number treat them as user-defined suffixes
  // when those are enabled.
  if (CPP_OPTION (pfile, cplusplus) && CPP_OPTION (pfile, lang) > CLK_CXX11
      && orig_len > 0 && s[0] == 'i'
      && (orig_len == 1 || (orig_len == 2 && s[1] == 'l')))
    return 0;

  // An empty suffix yields NUMC_SMALL, so a result of 0 remains free to mean an invalid one.
  return ((i ? NUMC_IMAGINARY : 0)
	  | (u ? NUMC_UNSIGNED : 0)
	  | ((l == 0) ? NUMC_SMALL : (l == 1) ? NUMC_MEDIUM : NUMC_LARGE));
}

unsigned int
cpp_interpret_int_suffix (cpp_reader *pfile, const char *s, size_t len)
{
  return interpret_int_suffix (pfile, (const unsigned char *) s, len);
}

/* Whether the current expansion comes from a macro of a system header,
   which silences the traditional-C suffix warnings.  */
static bool
from_system_macro (cpp_reader *pfile)
{
  return cpp_sys_macro_p (pfile);
}

// Scans the spelling in one pass: prefix, mantissa, exponent, then suffix. It returns category,
// width, radix and flags, or NUMC_INVALID after reporting the first error. The value itself is
// left to cpp_interpret_integer, which relies on the radix found here. UD_SUFFIX may be null;
// otherwise it is reset and, for a user-defined literal, points into the token's text.
unsigned int
cpp_classify_number (cpp_reader *pfile, const cpp_token *token,
		     const char **ud_suffix, location_t loc)
{
  const unsigned char *str = token->val.str.text;
  const unsigned char *limit;
  unsigned int max_digit, result, radix;
  enum { NOT_FLOAT = 0, AFTER_POINT, AFTER_EXPON } float_flag;
  bool seen_digit, seen_digit_sep;

  if (ud_suffix)
    *ud_suffix = NULL;

  // A single character can only be a plain digit here, so the scan is skipped.
  if (token->val.str.len == 1)
    return NUMC_INTEGER | NUMC_SMALL | NUMC_DECIMAL;

  limit = str + token->val.str.len;
  float_flag = NOT_FLOAT;
  max_digit = 0;
  radix = 10;
  seen_digit = false;
  seen_digit_sep = false;

#define FAIL(...)							\
  do {									\
    cpp_error_with_line (pfile, CPP_DL_ERROR, loc, 0, __VA_ARGS__);	\
    return NUMC_INVALID;						\
  } while (0)

  if (*str == '0')
    {
      // Octal is provisional: a point, an exponent or a fixed-point suffix turns the number back
      // into a decimal one later.
      radix = 8;
      str++;
      if ((*str == 'x' || *str == 'X' || *str == 'b' || *str == 'B')
	  && DIGIT_SEP (str[1]))
	FAIL ("digit separator after base indicator");
      // The prefix counts only with a digit or point behind it. Otherwise the radix stays 8 and
      // the letter starts the suffix, so 0xg is reported as having the invalid suffix xg.
      if ((*str == 'x' || *str == 'X') && (str[1] == '.' || ISXDIGIT (str[1])))
	{
	  radix = 16;
	  str++;
	}
      else if ((*str == 'b' || *str == 'B') && (str[1] == '0' || str[1] == '1'))
	{
	  radix = 2;
	  str++;
	}
    }

  /* The mantissa.  */
  for (;;)
    {
      unsigned int c = *str++;

      if (ISDIGIT (c) || (ISXDIGIT (c) && radix == 16))
	{
	  seen_digit_sep = false;
	  seen_digit = true;
	  c = hex_value (c);
	  // The largest digit is remembered instead of being checked at once, because 09 is an error
	  // while 09.5 is a valid decimal number.
	  if (c > max_digit)
	    max_digit = c;
	}
      else if (DIGIT_SEP (c))
	{
	  // seen_digit_sep means that the previous character was a separator; a digit clears it, so a
	  // second separator in a row or one at the end of the mantissa can be told apart.
	  if (seen_digit_sep)
	    FAIL ("adjacent digit separators");
	  seen_digit_sep = true;
	}
      else if (c == '.')
	{
	  if (seen_digit_sep || DIGIT_SEP (*str))
	    FAIL ("digit separator adjacent to decimal point");
	  seen_digit_sep = false;
	  if (float_flag == NOT_FLOAT)
	    float_flag = AFTER_POINT;
	  else
	    FAIL ("too many decimal points in number");
	}
      else if ((radix != 16 && (c == 'e' || c == 'E'))
	       || (radix == 16 && (c == 'p' || c == 'P')))
	{
	  if (seen_digit_sep || DIGIT_SEP (*str))
	    FAIL ("digit separator adjacent to exponent");
	  // A hexadecimal mantissa uses p for its exponent, since e is one of its digits.
	  float_flag = AFTER_EXPON;
	  break;
	}
      else
	{
	  /* Start of the suffix.  */
	  str--;
	  break;
	}
      if (str >= limit)
	break;
    }

  if (seen_digit_sep && float_flag != AFTER_EXPON)
    FAIL ("digit separator outside digit sequence");

  /* A fixed-point constant without point or exponent.  */
  if (radix != 16 && float_flag == NOT_FLOAT)
    {
      // A fixed-point suffix makes the number floating even without a point, so it has to be tried
      // before the spelling is judged as an integer. Hexadecimal spellings are left out.
      result = interpret_float_suffix (pfile, str, limit - str);
      if (result & (NUMC_FRACT | NUMC_ACCUM))
	{
	  result |= NUMC_FLOATING;
	  // The leading 0 does not mean octal for such a constant.
	  if (radix == 8)
	    radix = 10;
	  if (CPP_PEDANTIC (pfile))
	    cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				      "fixed-point constants are a QEL extension");
	  goto syntax_ok;
	}
    }

  if (float_flag != NOT_FLOAT && radix == 8)
    radix = 10;

  // By now the radix is final, so 08 fails with a largest digit of 8 and 0b12 with 2, whereas 08.5
  // passes as decimal.
  if (max_digit >= radix)
    {
      if (radix == 2)
	FAIL ("invalid digit \"%c\" in binary constant", '0' + max_digit);
      else
	FAIL ("invalid digit \"%c\" in octal constant", '0' + max_digit);
    }

  if (float_flag != NOT_FLOAT)
    {
      if (radix == 2)
	FAIL ("invalid prefix \"0b\" for floating constant");

      // This catches a spelling such as 0x.p1, in which the point was enough to accept the prefix.
      if (radix == 16 && !seen_digit)
	FAIL ("no digits in hexadecimal floating constant");

      if (radix == 16 && CPP_PEDANTIC (pfile)
	  && !CPP_OPTION (pfile, extended_numbers))
	{
	  if (CPP_OPTION (pfile, cplusplus))
	    cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				      "use of C++17 hexadecimal floating constant");
	  else
	    cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				      "use of C99 hexadecimal floating constant");
	}

      if (float_flag == AFTER_EXPON)
	{
	  if (str < limit && (*str == '+' || *str == '-'))
	    str++;

	  /* The exponent is decimal, also in a hexadecimal constant.  */
	  if (str >= limit || !ISDIGIT (*str))
	    {
	      if (str < limit && DIGIT_SEP (*str))
		FAIL ("digit separator adjacent to exponent");
	      else
		FAIL ("exponent has no digits");
	    }
	  do
	    {
	      seen_digit_sep = DIGIT_SEP (*str);
	      str++;
	    }
	  while (str < limit && (ISDIGIT (*str) || DIGIT_SEP (*str)));
	}
      else if (radix == 16)
	FAIL ("hexadecimal floating constants require an exponent");

      if (seen_digit_sep)
	FAIL ("digit separator outside digit sequence");

      result = interpret_float_suffix (pfile, str, limit - str);
      if (result == 0)
	{
	  // An unknown suffix is an error unless user-defined literals are enabled; then it is
	  // reported back through UD_SUFFIX and the number gets the largest width.
	  if (CPP_OPTION (pfile, user_literals))
	    {
	      if (ud_suffix)
		*ud_suffix = (const char *) str;
	      result = NUMC_LARGE | NUMC_USERDEF;
	    }
	  else
	    FAIL ("invalid suffix \"%.*s\" on floating constant",
		  (int) (limit - str), str);
	}

      /* Traditional C only accepted the 'f' suffix, but any suffix is
	 worth a note.  */
      if (limit != str && CPP_OPTION (pfile, cpp_warn_traditional)
	  && !from_system_macro (pfile))
	cpp_warning_with_line (pfile, CPP_W_TRADITIONAL, loc, 0,
			       "traditional C rejects the \"%.*s\" suffix",
			       (int) (limit - str), str);

      if (result == NUMC_MEDIUM && CPP_PEDANTIC (pfile))
	cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				  "suffix for double constant is a QEL extension");

      if ((result & NUMC_DFLOAT) && radix != 10)
	FAIL ("invalid suffix \"%.*s\" with hexadecimal floating constant",
	      (int) (limit - str), str);

      if ((result & (NUMC_FRACT | NUMC_ACCUM)) && CPP_PEDANTIC (pfile))
	cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				  "fixed-point constants are a QEL extension");

      if ((result & NUMC_DFLOAT) && CPP_PEDANTIC (pfile))
	cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
				  "decimal float constants are a QEL extension");

      result |= NUMC_FLOATING;
    }
  else
    {
      result = interpret_int_suffix (pfile, str, limit - str);
      if (result == 0)
	{
	  if (CPP_OPTION (pfile, user_literals))
	    {
	      if (ud_suffix)
		*ud_suffix = (const char *) str;
	      // The widest unsigned type is assumed, since the literal operator and not the suffix
	      // decides the final type.
	      result = NUMC_UNSIGNED | NUMC_LARGE | NUMC_USERDEF;
	    }
	  else
	    FAIL ("invalid suffix \"%.*s\" on integer constant",
		  (int) (limit - str), str);
	}

      if (CPP_OPTION (pfile, cpp_warn_traditional) && !from_system_macro (pfile))
	{
	  bool u_or_i = (result & (NUMC_UNSIGNED | NUMC_IMAGINARY)) != 0;
	  bool large = ((result & NUMC_WIDTH) == NUMC_LARGE
			&& CPP_OPTION (pfile, cpp_warn_long_long));
	  if (u_or_i || large)
	    cpp_warning_with_line (pfile,
				   large ? CPP_W_LONG_LONG : CPP_W_TRADITIONAL,
				   loc, 0,
				   "traditional C rejects the \"%.*s\" suffix",
				   (int) (limit - str), str);
	}

      if ((result & NUMC_WIDTH) == NUMC_LARGE
	  && CPP_OPTION (pfile, cpp_warn_long_long))
	{
	  const char *message = (CPP_OPTION (pfile, cplusplus)
				 ? "use of C++11 long long integer constant"
				 : "use of C99 long long integer constant");
	  // Where c99 is set the width is part of the language, so a plain warning is given; elsewhere
	  // it is a pedwarning under the same reason.
	  if (CPP_OPTION (pfile, c99))
	    cpp_warning_with_line (pfile, CPP_W_LONG_LONG, loc, 0, "%s",
				   message);
	  else
	    cpp_pedwarning_with_line (pfile, CPP_W_LONG_LONG, loc, 0, "%s",
				      message);
	}

      result |= NUMC_INTEGER;
    }

 syntax_ok:
  if ((result & NUMC_IMAGINARY) && CPP_PEDANTIC (pfile))
    cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
			      "imaginary constants are a QEL extension");

  if (radix == 2 && !CPP_OPTION (pfile, binary_constants)
      && CPP_PEDANTIC (pfile))
    cpp_pedwarning_with_line (pfile, CPP_W_PEDANTIC, loc, 0,
			      CPP_OPTION (pfile, cplusplus)
			      ? "binary constants are a C++14 feature or QEL extension"
			      : "binary constants are a QEL extension");

  // The radix goes into the result last, after the corrections from 8 to 10 above.
  if (radix == 10)
    result |= NUMC_DECIMAL;
  else if (radix == 16)
    result |= NUMC_HEX;
  else if (radix == 2)
    result |= NUMC_BINARY;
  else
    result |= NUMC_OCTAL;

  return result;
#undef FAIL
}

/* NUM * BASE + DIGIT in full two-part arithmetic, with overflow set when
   bits leave the 128 bits or the precision.  */
static cpp_num
append_digit (cpp_num num, int digit, int base, size_t precision)
{
  cpp_num result;
  unsigned int shift;
  bool overflow;
  cpp_num_part add_high, add_low;

  switch (base)
    {
    case 2: shift = 1; break;
    case 16: shift = 4; break;
    default: shift = 3;
    }
  // The bits that the shift pushes out of high are examined before it happens. A shift of 1, 4 or
  // 3 multiplies by 2, 16 or 8.
  overflow = !!(num.high >> (PART_PRECISION - shift));
  result.high = num.high << shift;
  result.low = num.low << shift;
  result.high |= num.low >> (PART_PRECISION - shift);
  result.unsignedp = num.unsignedp;

  if (base == 10)
    {
      // Ten times the number is eight times plus twice the number, so base 10 shares the shift by
      // 3 and adds a doubled copy here.
      add_low = num.low << 1;
      add_high = (num.high << 1) + (num.low >> (PART_PRECISION - 1));
    }
  else
    add_high = add_low = 0;

  if (add_low + digit < add_low)
    add_high++;
  add_low += digit;

  // The carry of the low addition is predicted and put into add_high first, so the high comparison
  // below covers it too.
  if (result.low + add_low < result.low)
    add_high++;
  if (result.high + add_high < result.high)
    overflow = true;

  result.low += add_low;
  result.high += add_high;
  result.overflow = overflow;

  // The untrimmed sum is kept for comparison. At precision 8, appending 6 to 25 gives 200 + 56 =
  // 256, which trims to 0 and is flagged; appending 5 gives 255 and fits.
  num.low = result.low;
  num.high = result.high;
  result = num_trim (result, precision);
  if (!num_eq (result, num))
    result.overflow = true;
  return result;
}

// TYPE must be the classification of this same TOKEN, because prefix length and base are taken
// from it and digits are not validated again. Scanning ends at the first character that is neither
// a digit nor a separator, which is where the suffix begins.
cpp_num
cpp_interpret_integer (cpp_reader *pfile, const cpp_token *token,
		       unsigned int type)
{
  const unsigned char *p, *end;
  cpp_num result;

  result.low = 0;
  result.high = 0;
  result.unsignedp = !!(type & NUMC_UNSIGNED);
  result.overflow = false;

  p = token->val.str.text;
  end = p + token->val.str.len;

  if (token->val.str.len == 1)
    result.low = ISDIGIT (p[0]) ? p[0] - '0' : 0;
  else
    {
      cpp_num_part max;
      size_t precision = expr_precision (pfile);
      unsigned int base = 10, c = 0;
      bool overflow = false;

      if ((type & NUMC_RADIX) == NUMC_OCTAL)
	{
	  // Skipping the leading 0 is harmless, for it adds nothing to the value.
	  base = 8;
	  p++;
	}
      else if ((type & NUMC_RADIX) == NUMC_HEX)
	{
	  base = 16;
	  p += 2;
	}
      else if ((type & NUMC_RADIX) == NUMC_BINARY)
	{
	  base = 2;
	  p += 2;
	}

      /* Below MAX a digit is added in one part without overflow.  */
      max = ~(cpp_num_part) 0;
      if (precision < PART_PRECISION)
	max >>= PART_PRECISION - precision;
      // Chosen so that any digit still fits. At precision 8 and base 10 the largest value is 255
      // and max is (255 - 9) / 10 + 1 = 25: a number up to 24 gives at most 249.
      max = (max - base + 1) / base + 1;

      for (; p < end; p++)
	{
	  c = *p;
	  if (ISDIGIT (c) || (base == 16 && ISXDIGIT (c)))
	    c = hex_value (c);
	  else if (DIGIT_SEP (c))
	    continue;
	  else
	    break;

	  if (result.low < max)
	    result.low = result.low * base + c;
	  else
	    {
	      result = append_digit (result, c, base, precision);
	      overflow |= result.overflow;
	      // Once the slow path is entered it must be kept: when high is nonzero, low alone may
	      // again be small, and the fast path would then ignore high.
	      max = 0;
	    }
	}

      // A user-defined literal gets no message here, since its digits need not fit the
      // preprocessor's type.
      if (overflow && !(type & NUMC_USERDEF))
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "integer constant is too large for its type");
      /* A value too large to be signed is unsigned; decimal numbers say
	 so.  Traditional numbers stay signed in directives.  */
      else if (!result.unsignedp
	       && !(CPP_OPTION (pfile, traditional) && pfile->state.in_directive)
	       && !num_positive (result, precision))
	{
	  // At precision 64, 9223372036854775808 has its top bit set and is reported, while
	  // 0x8000000000000000 becomes unsigned silently.
	  if (base == 10)
	    cpp_error (pfile, (CPP_OPTION (pfile, c99) ? CPP_DL_PEDWARN
			       : CPP_DL_WARNING),
		       "integer constant is so large that it is unsigned");
	  result.unsignedp = true;
	}
      // The overflow has been dealt with here, so the value is handed on without the flag.
      result.overflow = false;
    }

  return result;
}

/* ------------------------------------------------------------------ */
/* User-defined literal helpers.  */

enum cpp_ttype
cpp_userdef_string_remove_type (enum cpp_ttype type)
{
  // A type that is not a user-defined string comes back unchanged, so callers need not test it
  // first.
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

// Inverse of cpp_userdef_string_remove_type for the five string kinds; other types pass through.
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

// The character counterpart: drops the user-defined mark and keeps the encoding, with other types
// unchanged.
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

// The pairs must match those in cpp_userdef_char_remove_type, or a conversion there and back would
// change the encoding.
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

bool
cpp_userdef_string_p (enum cpp_ttype type)
{
  return (type == CPP_STRING_USERDEF || type == CPP_WSTRING_USERDEF
	  || type == CPP_STRING16_USERDEF || type == CPP_STRING32_USERDEF
	  || type == CPP_UTF8STRING_USERDEF);
}

bool
cpp_userdef_char_p (enum cpp_ttype type)
{
  return (type == CPP_CHAR_USERDEF || type == CPP_WCHAR_USERDEF
	  || type == CPP_CHAR16_USERDEF || type == CPP_CHAR32_USERDEF
	  || type == CPP_UTF8CHAR_USERDEF);
}

// Returns a pointer into the token's own text, not a copy; the suffix runs to the end given by the
// token's length. Without a quote in the text the result points at that end and the suffix is
// empty.
const char *
cpp_get_userdef_suffix (const cpp_token *tok)
{
  unsigned int len = tok->val.str.len;
  const char *text = (const char *) tok->val.str.text;
  unsigned int i;
  char delim;

  // The first quote found decides the delimiter, which skips an encoding prefix and allows the
  // other kind of quote inside the literal.
  for (i = 0; i < len; ++i)
    if (text[i] == '\'' || text[i] == '"')
      break;
  if (i == len)
    return text + len;
  delim = text[i];
  // Searching from the end finds the closing delimiter even if the same character also occurs
  // inside the literal. For 'a'_x the result points at the underscore.
  for (i = len; i > 0; --i)
    if (text[i - 1] == delim)
      break;
  return text + i;
}

/* ------------------------------------------------------------------ */
/* The #if evaluator.  */

struct op *
_cpp_expand_op_stack (cpp_reader *pfile)
{
  // An empty stack has both pointers equal, giving 0 and a first size of 20; the next sizes are 60
  // and 140.
  size_t old_size = (size_t) (pfile->op_limit - pfile->op_stack);
  size_t new_size = old_size * 2 + 20;

  pfile->op_stack = XRESIZEVEC (struct op, pfile->op_stack, new_size);
  pfile->op_limit = pfile->op_stack + new_size;
  // The block may have moved, so earlier pointers into the stack are invalid. The result is the
  // first new slot, the same index at which the caller ran out of room.
  return pfile->op_stack + old_size;
}

// Reads the operand of "defined", with or without parentheses, and returns a signed 0 or 1. Errors
// are reported and yield 0, without stopping the parse of the expression.
static cpp_num
parse_defined (cpp_reader *pfile)
{
  cpp_num result;
  int paren = 0;
  cpp_hashnode *node = 0;
  const cpp_token *token;
  // Remembered so that the portability check below can see whether the operator or its operand
  // involved a macro context.
  cpp_context *initial_context = pfile->context;

  /* The operand is never expanded.  */
  pfile->state.prevent_expansion++;

  token = cpp_get_token (pfile);
  if (token->type == CPP_OPEN_PAREN)
    {
      paren = 1;
      token = cpp_get_token (pfile);
    }

  if (token->type == CPP_NAME)
    {
      node = token->val.node.node;
      if (paren && cpp_get_token (pfile)->type != CPP_CLOSE_PAREN)
	{
	  cpp_error (pfile, CPP_DL_ERROR, "missing ')' after \"defined\"");
	  // Clearing the node makes the value 0 and skips the bookkeeping of macro use below.
	  node = 0;
	}
    }
  else
    {
      cpp_error (pfile, CPP_DL_ERROR,
		 "operator \"defined\" requires an identifier");
      if (token->flags & TKF_NAMED_OP)
	{
	  // The copy has the type of the token but none of its flags, so the message can show the
	  // operator beside its named form.
	  cpp_token op;
	  memset (&op, 0, sizeof op);
	  op.type = token->type;
	  cpp_error (pfile, CPP_DL_ERROR,
		     "(\"%s\" is an alternative token for \"%s\" in C++)",
		     cpp_token_as_text (pfile, token),
		     cpp_token_as_text (pfile, &op));
	}
    }

  if (node)
    {
      // The context differs from the base one when "defined" itself came from an expansion, and
      // has changed when the operand left the context in which the operator stood.
      if ((pfile->context != initial_context
	   || initial_context != &pfile->base_context)
	  && CPP_OPTION (pfile, warn_expansion_to_defined))
	cpp_pedwarning (pfile, CPP_W_EXPANSION_TO_DEFINED,
			"this use of \"defined\" may not be portable");

      if (node->type == NT_USER_MACRO && node->value.macro)
	node->value.macro->used = 1;
      // The notification is skipped for a node that is already marked as used.
      if (!(node->flags & HNF_USED))
	_cpp_notify_macro_use (pfile, node);

      /* A candidate guard of the form #if !defined X; the caller checks
	 that nothing else stood on the line.  */
      pfile->mi_ind_cmacro = node;
    }

  // Every path above leads here, so the increment at the start is balanced; a missed decrement
  // would keep macros from expanding later.
  pfile->state.prevent_expansion--;

  result.unsignedp = false;
  result.high = 0;
  result.overflow = false;
  // A macro flagged HNF_CONDITIONAL counts as undefined here, although cpp_macro_p accepts it.
  result.low = (node && cpp_macro_p (node)
		&& !(node->flags & HNF_CONDITIONAL));
  return result;
}

/* Whether the directive line has been read to its end.  */
static bool
seen_end_of_line (cpp_reader *pfile)
{
  // The slot before cur_token exists only when cur_token is not at the base of its run, so that
  // test has to come first.
  return pfile->cur_token != pfile->cur_run->base
	 && pfile->cur_token[-1].type == CPP_EOF;
}

// Evaluates the header operators; TYPE tells the plain form from the "next" form. The value is 1
// when _cpp_has_header accepts the name, and 0 otherwise, also after an error.
static cpp_num
parse_has_include (cpp_reader *pfile, enum include_type type)
{
  cpp_num result;
  bool paren = false;
  bool bracket = false;
  char *fname = 0;
  const cpp_token *token;

  result.unsignedp = false;
  result.high = 0;
  result.overflow = false;
  result.low = 0;

  // Counted rather than set, and taken back at the single exit, so that the mode covers exactly
  // the reading of this operand.
  pfile->state.in__has_include__++;

  token = cpp_get_token (pfile);
  if (token->type == CPP_OPEN_PAREN)
    {
      paren = true;
      token = cpp_get_token (pfile);
    }

  if ((token->type == CPP_STRING || token->type == CPP_HEADER_NAME)
      && token->val.str.len >= 2)
    {
      // The delimiters at both ends are dropped: the five characters of "a.h" give a length of 3.
      // The minimum of 2 checked above keeps this from wrapping.
      size_t len = token->val.str.len - 2;
      fname = XNEWVEC (char, len + 1);
      memcpy (fname, token->val.str.text + 1, len);
      fname[len] = '\0';
      bracket = token->type == CPP_HEADER_NAME;
    }
  else if (token->type == CPP_LESS)
    {
      // When the name arrives as separate tokens after '<', it is put together by this call, and
      // the buffer is released below like the copied one. A null result leaves the value 0.
      fname = _cpp_bracket_include (pfile);
      bracket = true;
    }
  else
    cpp_error (pfile, CPP_DL_ERROR,
	       "operator \"__has_include__\" requires a header string");

  if (fname)
    {
      if (_cpp_has_header (pfile, fname, bracket, type))
	result.low = 1;
      XDELETEVEC (fname);
    }

  // If the line is already at its end, no further token may be taken in search of the parenthesis.
  if (paren && !seen_end_of_line (pfile)
      && cpp_get_token (pfile)->type != CPP_CLOSE_PAREN)
    cpp_error (pfile, CPP_DL_ERROR,
	       "missing ')' after \"__has_include__\"");

  pfile->state.in__has_include__--;
  return result;
}

/* The value of a number, character constant, name or assertion.  */
static cpp_num
eval_token (cpp_reader *pfile, const cpp_token *token,
	    location_t virtual_location)
{
  // The result starts as a signed 0, and the error cases below keep it. They do not stop the
  // parse, so later errors on the same line can still be reported.
  cpp_num result;
  unsigned int temp;
  int unsignedp = 0;

  result.unsignedp = false;
  result.overflow = false;
  result.high = 0;
  result.low = 0;

  switch (token->type)
    {
    case CPP_NUMBER:
      temp = cpp_classify_number (pfile, token, NULL, virtual_location);
      // This reports the literal but goes on, so its digits still give a value.
      if (temp & NUMC_USERDEF)
	cpp_error (pfile, CPP_DL_ERROR,
		   "user-defined literal in preprocessor expression");
      switch (temp & NUMC_CATEGORY)
	{
	case NUMC_FLOATING:
	  cpp_error_with_line (pfile, CPP_DL_ERROR, virtual_location, 0,
			       "floating constant in preprocessor expression");
	  break;
	case NUMC_INTEGER:
	  if (!(temp & NUMC_IMAGINARY))
	    return cpp_interpret_integer (pfile, token, temp);
	  cpp_error_with_line (pfile, CPP_DL_ERROR, virtual_location, 0,
			       "imaginary number in preprocessor expression");
	  break;
	default:
	  /* Already reported.  */
	  break;
	}
      break;

    case CPP_WCHAR:
    case CPP_CHAR:
    case CPP_CHAR16:
    case CPP_CHAR32:
    case CPP_UTF8CHAR:
      {
	cppchar_t cc = cpp_interpret_charconst (pfile, token, &temp,
						&unsignedp);
	result.low = cc;
	// A negative character is widened from 32 bits to both parts and then trimmed. At precision 64
	// a cc of 0xFFFFFFFF becomes a low of all ones and a high of 0, which is -1.
	if (!unsignedp && (int32_t) cc < 0)
	  {
	    result.low |= ~(cpp_num_part) 0 << 32;
	    result.high = ~(cpp_num_part) 0;
	    result = num_trim (result, expr_precision (pfile));
	  }
      }
      break;

    case CPP_NAME:
      // The operators are recognized by node identity. In C++ true and false have values of their
      // own; another name that is left after expansion counts as 0, with a warning on request if
      // it is evaluated.
      if (token->val.node.node == pfile->spec_nodes.n_defined)
	return parse_defined (pfile);
      else if (token->val.node.node == pfile->spec_nodes.n__has_include__)
	return parse_has_include (pfile, IT_INCLUDE);
      else if (token->val.node.node == pfile->spec_nodes.n__has_include_next__)
	return parse_has_include (pfile, IT_INCLUDE_NEXT);
      else if (CPP_OPTION (pfile, cplusplus)
	       && (token->val.node.node == pfile->spec_nodes.n_true
		   || token->val.node.node == pfile->spec_nodes.n_false))
	result.low = (token->val.node.node == pfile->spec_nodes.n_true);
      else if (CPP_OPTION (pfile, warn_undef) && !pfile->state.skip_eval)
	cpp_warning_with_line (pfile, CPP_W_UNDEF, virtual_location, 0,
			       "\"%s\" is not defined, evaluates to 0",
			       NODE_NAME (token->val.node.node));
      break;

    case CPP_HASH:
      // Deprecation and pedantic messages are kept back while the reader skips a group, but the
      // assertion is still parsed so that its tokens are consumed.
      if (!pfile->state.skipping)
	{
	  if (CPP_PEDANTIC (pfile))
	    cpp_pedwarning (pfile, CPP_W_PEDANTIC,
			    "assertions are a QEL extension");
	  else if (CPP_OPTION (pfile, cpp_warn_deprecated))
	    cpp_warning (pfile, CPP_W_DEPRECATED,
			 "assertions are a deprecated extension");
	}
      temp = 0;
      _cpp_test_assertion (pfile, &temp);
      result.low = temp;
      break;

    default:
      break;
    }

  // UNSIGNEDP is changed only by the character case; the other cases that arrive here give signed
  // values.
  result.unsignedp = !!unsignedp;
  return result;
}

/* Warn when exactly one operand of OP is unsigned and the other one is
   negative, so promotion changes its sign.  */
static void
check_promotion (cpp_reader *pfile, const struct op *op)
{
  size_t precision = expr_precision (pfile);
  // Equal signedness involves no conversion. In -1 < 0u the left operand is converted, becomes the
  // largest unsigned number and makes the comparison false.
  if (op->value.unsignedp == op[-1].value.unsignedp)
    return;

  if (op->value.unsignedp)
    {
      // The left operand is the value of the entry below, and its own location is used for the
      // warning.
      if (!num_positive (op[-1].value, precision))
	cpp_warning_with_line (pfile, CPP_W_NUM_SIGN_CHANGE, op[-1].loc, 0,
			       "the left operand of \"%s\" changes sign when promoted",
			       cpp_token_as_text (pfile, op->token));
    }
  else if (!num_positive (op->value, precision))
    cpp_warning_with_line (pfile, CPP_W_NUM_SIGN_CHANGE, op->loc, 0,
			   "the right operand of \"%s\" changes sign when promoted",
			   cpp_token_as_text (pfile, op->token));
}

/* Reduce the stack for the incoming operator OP; null after an error.  */
static struct op *
reduce (cpp_reader *pfile, struct op *top, enum cpp_ttype op)
{
  // Each entry holds an operator and the value to its right, so a binary operator finds its left
  // operand in the entry below. Applying it writes the result there and pops one entry. With 1 + 2
  // * 3 at end of line, the entries hold 1, 2 and 3; * leaves 6 beside the +, and + leaves 7 at
  // the bottom.
  unsigned int prio;

  // Guards the indexing of optab; the default label below joins the same internal error.
  if (top->op <= CPP_EQ || top->op > OP_UNARY_MINUS)
    {
    bad_op:
      cpp_error (pfile, CPP_DL_ICE, "impossible operator '%u'", top->op);
      return 0;
    }

  // An opening parenthesis begins an operand, so the operators to its left are still waiting for
  // their right side.
  if (op == CPP_OPEN_PAREN)
    return top;

  /* A left-associative operator reduces operators of equal priority.  */
  prio = optab[op].prio - ((optab[op].flags & OPF_LEFT_ASSOC) != 0);
  // The bottom entry has priority 0, which is below no incoming priority, so the loop ends there
  // at the latest. An incoming '?' is not left-associative and does not reduce an earlier ':', so
  // a ? b : c ? d : e groups to the right.
  while (prio < optab[top->op].prio)
    {
      // The check must run while both operands are still in place, before the result overwrites
      // the left one.
      if (CPP_OPTION (pfile, warn_num_sign_change)
	  && optab[top->op].flags & OPF_CHECK_PROMOTION)
	check_promotion (pfile, top);

      switch ((int) top->op)
	{
	case OP_UNARY_PLUS:
	case OP_UNARY_MINUS:
	case CPP_NOT:
	case CPP_COMPL:
	  // A unary operator has no left operand; the value slot below it was waiting for this result.
	  top[-1].value = num_unary_op (pfile, top->value, top->op);
	  top[-1].loc = top->loc;
	  break;

	case CPP_PLUS:
	case CPP_MINUS:
	case CPP_RSHIFT:
	case CPP_LSHIFT:
	case CPP_COMMA:
	  top[-1].value = num_binary_op (pfile, top[-1].value, top->value,
					 top->op);
	  top[-1].loc = top->loc;
	  break;

	case CPP_GREATER:
	case CPP_LESS:
	case CPP_GREATER_EQ:
	case CPP_LESS_EQ:
	  top[-1].value = num_inequality_op (pfile, top[-1].value, top->value,
					     top->op);
	  top[-1].loc = top->loc;
	  break;

	case CPP_EQ_EQ:
	case CPP_NOT_EQ:
	  top[-1].value = num_equality_op (top[-1].value, top->value, top->op);
	  top[-1].loc = top->loc;
	  break;

	case CPP_AND:
	case CPP_OR:
	case CPP_XOR:
	  top[-1].value = num_bitwise_op (top[-1].value, top->value, top->op);
	  top[-1].loc = top->loc;
	  break;

	case CPP_MULT:
	  top[-1].value = num_mul (pfile, top[-1].value, top->value);
	  top[-1].loc = top->loc;
	  break;

	case CPP_DIV:
	case CPP_MOD:
	  top[-1].value = num_div_op (pfile, top[-1].value, top->value,
				      top->op, top->loc);
	  top[-1].loc = top->loc;
	  break;

	case CPP_OR_OR:
	  top--;
	  // A nonzero left operand raised skip_eval when '||' was pushed. The count has to be taken
	  // back before the value is replaced by the combined result.
	  if (!num_zerop (top->value))
	    pfile->state.skip_eval--;
	  top->value.low = (!num_zerop (top->value)
			    || !num_zerop (top[1].value));
	  top->value.high = 0;
	  top->value.unsignedp = false;
	  top->value.overflow = false;
	  top->loc = top[1].loc;
	  // The entry has been popped already, so the common pop at the end of the loop must not run
	  // as well.
	  continue;

	case CPP_AND_AND:
	  top--;
	  // The mirror of '||': here a zero left operand raised the count.
	  if (num_zerop (top->value))
	    pfile->state.skip_eval--;
	  top->value.low = (!num_zerop (top->value)
			    && !num_zerop (top[1].value));
	  top->value.high = 0;
	  top->value.unsignedp = false;
	  top->value.overflow = false;
	  top->loc = top[1].loc;
	  continue;

	case CPP_OPEN_PAREN:
	  // Binary operators stop above priority 1, so what arrives here besides ')' is the end of the
	  // line.
	  if (op != CPP_CLOSE_PAREN)
	    {
	      cpp_error_with_line (pfile, CPP_DL_ERROR, top->token->src_loc, 0,
				   "missing ')' in expression");
	      return 0;
	    }
	  top--;
	  // The value moves to the entry below the parenthesis, where an operand was expected, and the
	  // search ends because ')' closes just one group.
	  top->value = top[1].value;
	  top->loc = top[1].loc;
	  return top;

	case CPP_COLON:
	  // Three entries take part: the condition is now in top, the middle operand in top[1] beside
	  // '?', and the last one in top[2] beside ':'.
	  top -= 2;
	  if (!num_zerop (top->value))
	    {
	      // A true condition had the last operand skipped, and that ends here. For a false one the
	      // count was already lowered when ':' was read.
	      pfile->state.skip_eval--;
	      top->value = top[1].value;
	      top->loc = top[1].loc;
	    }
	  else
	    {
	      top->value = top[2].value;
	      top->loc = top[2].loc;
	    }
	  // Both arms share one type, so 1 ? -1 : 0u is unsigned although the chosen arm is signed.
	  // The operands remain readable above top until the next push.
	  top->value.unsignedp = (top[1].value.unsignedp
				  || top[2].value.unsignedp);
	  continue;

	case CPP_QUERY:
	  /* A comma or colon does not reduce a '?'.  */
	  if (op == CPP_COMMA || op == CPP_COLON)
	    return top;
	  cpp_error (pfile, CPP_DL_ERROR, "'?' without following ':'");
	  return 0;

	default:
	  goto bad_op;
	}

      top--;
      // Overflow in an operand that is not evaluated, as to the right of 0 &&, is ignored.
      if (top->value.overflow && !pfile->state.skip_eval)
	cpp_error (pfile, CPP_DL_PEDWARN,
		   "integer overflow in preprocessor expression");
    }

  // A matching '(' would have returned from within the loop, so a ')' that gets here has no
  // partner.
  if (op == CPP_CLOSE_PAREN)
    {
      cpp_error (pfile, CPP_DL_ERROR, "missing '(' in expression");
      return 0;
    }

  return top;
}

// Operator-precedence parser: a value goes into the top entry, and an operator first reduces what
// binds tighter and is then pushed with an empty value. WANT_VALUE tells which of the two may come
// next, and so separates unary from binary minus. The result is whether the value is nonzero; an
// error gives false.
bool
_cpp_parse_expr (cpp_reader *pfile, bool is_if)
{
  struct op *top;
  unsigned int lex_count;
  bool saw_leading_not, want_value = true;
  location_t virtual_location = 0;

  // Covers the first use, when no stack has been allocated. The block is kept in the reader for
  // later directives.
  if (pfile->op_stack == pfile->op_limit)
    _cpp_expand_op_stack (pfile);
  top = pfile->op_stack;

  // An error can leave the count raised, as the reductions that lower it are then missed; each
  // expression therefore starts from 0.
  pfile->state.skip_eval = 0;

  /* Detection of #if ! defined X.  */
  pfile->mi_ind_cmacro = 0;
  saw_leading_not = false;
  lex_count = 0;

  /* The lowest-priority operator stops every reduction.  */
  top->op = CPP_EOF;

#define SYNTAX_ERROR_AT(loc, ...)					\
  do {									\
    cpp_error_with_line (pfile, CPP_DL_ERROR, (loc), 0, __VA_ARGS__);	\
    goto syntax_error;							\
  } while (0)

  for (;;)
    {
      struct op op;

      lex_count++;
      // The location returned is that of the expansion-aware lookup, which may differ from the
      // token's own src_loc.
      op.token = cpp_get_token_with_location (pfile, &virtual_location);
      op.op = (enum cpp_ttype) op.token->type;
      op.loc = virtual_location;

      switch (op.op)
	{
	  /* These tokens are values.  */
	case CPP_NUMBER:
	case CPP_CHAR:
	case CPP_WCHAR:
	case CPP_CHAR16:
	case CPP_CHAR32:
	case CPP_UTF8CHAR:
	case CPP_NAME:
	case CPP_HASH:
	  if (!want_value)
	    SYNTAX_ERROR_AT (op.loc,
			     "missing binary operator before token \"%s\"",
			     cpp_token_as_text (pfile, op.token));
	  want_value = false;
	  top->value = eval_token (pfile, op.token, op.loc);
	  // A value is not pushed; it completes the top entry, so the steps below apply to operators
	  // only.
	  continue;

	case CPP_NOT:
	  // A second '!' clears this again, so !!defined X does not qualify as a guard.
	  saw_leading_not = lex_count == 1;
	  break;
	case CPP_PLUS:
	  if (want_value)
	    op.op = OP_UNARY_PLUS;
	  break;
	case CPP_MINUS:
	  if (want_value)
	    op.op = OP_UNARY_MINUS;
	  break;
	case CPP_PADDING:
	  // Padding is not part of the expression and must not disturb the count used for the guard
	  // test.
	  lex_count--;
	  continue;

	default:
	  // The range check keeps token types without a row away from optab. The renamed unary
	  // operators lie beyond the range but never reach this label.
	  if ((int) op.op <= (int) CPP_EQ || (int) op.op > (int) CPP_LESS_EQ)
	    SYNTAX_ERROR_AT (op.loc,
			     "token \"%s\" is not valid in preprocessor expressions",
			     cpp_token_as_text (pfile, op.token));
	  break;
	}

      /* A value or an operator, as the position wants.  */
      if (optab[op.op].flags & OPF_NO_LEFT_OPERAND)
	{
	  // A prefix operator after a complete value, such as 1 ! 2 or 1 (2), lacks an operator
	  // between them.
	  if (!want_value)
	    SYNTAX_ERROR_AT (op.loc,
			     "missing binary operator before token \"%s\"",
			     cpp_token_as_text (pfile, op.token));
	}
      else if (want_value)
	{
	  if (op.op == CPP_CLOSE_PAREN && top->op == CPP_OPEN_PAREN)
	    SYNTAX_ERROR_AT (op.loc, "missing expression between '(' and ')'");

	  if (op.op == CPP_EOF && top->op == CPP_EOF)
	    SYNTAX_ERROR_AT (op.loc, "%s with no expression",
			     is_if ? "#if" : "#elif");

	  // The bottom entry and parentheses are excluded because they have no right operand to miss;
	  // the bottom entry's token is also not set.
	  if (top->op != CPP_EOF && top->op != CPP_OPEN_PAREN)
	    SYNTAX_ERROR_AT (op.loc, "operator '%s' has no right operand",
			     cpp_token_as_text (pfile, top->token));
	  else if (op.op == CPP_CLOSE_PAREN || op.op == CPP_EOF)
	    /* The missing parenthesis is reported by the reduction.  */;
	  else
	    SYNTAX_ERROR_AT (op.loc, "operator '%s' has no left operand",
			     cpp_token_as_text (pfile, op.token));
	}

      top = reduce (pfile, top, op.op);
      if (!top)
	goto syntax_error;

      // After a successful reduction by the end of the line the bottom entry holds the result.
      if (op.op == CPP_EOF)
	break;

      switch (op.op)
	{
	case CPP_CLOSE_PAREN:
	  // The group has become a value in the top entry, so want_value stays false and nothing is
	  // pushed.
	  continue;
	case CPP_OR_OR:
	  // The reduction has just completed the left operand, so its value decides whether the right
	  // one is evaluated. Tokens that are skipped are still parsed, with their messages about
	  // evaluation held back. The count allows nesting, and reduce undoes it under the same
	  // condition.
	  if (!num_zerop (top->value))
	    pfile->state.skip_eval++;
	  break;
	case CPP_AND_AND:
	case CPP_QUERY:
	  if (num_zerop (top->value))
	    pfile->state.skip_eval++;
	  break;
	case CPP_COLON:
	  if (top->op != CPP_QUERY)
	    SYNTAX_ERROR_AT (op.loc, " ':' without preceding '?'");
	  // The condition is in the entry below '?'. If true, the middle operand was evaluated and the
	  // last is now skipped; if false, the skip that began at '?' ends.
	  if (!num_zerop (top[-1].value)) /* The condition was true.  */
	    pfile->state.skip_eval++;
	  else
	    pfile->state.skip_eval--;
	  break;
	default:
	  break;
	}

      want_value = true;

      // After a move of the stack, top must be taken from the return value. The new entry's value
      // remains unset until its operand is read.
      if (++top == pfile->op_limit)
	top = _cpp_expand_op_stack (pfile);

      top->op = op.op;
      top->token = op.token;
      top->loc = op.loc;
    }
#undef SYNTAX_ERROR_AT

  /* Only "! defined X" alone on the line names a guard macro.  */
  if (pfile->mi_ind_cmacro && !(saw_leading_not && lex_count == 3))
    pfile->mi_ind_cmacro = 0;

  // Every push should have been matched by a reduction, so anything above the bottom entry is an
  // internal error.
  if (top != pfile->op_stack)
    {
      cpp_error_with_line (pfile, CPP_DL_ICE, top->loc, 0,
			   "unbalanced stack in %s", is_if ? "#if" : "#elif");
    syntax_error:
      return false;
    }

  return !num_zerop (top->value);
}
