// The identifier table, the buffer pool and the reader's identifier glue.

#include <gtest/gtest.h>

#include <ostream>

#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "drom-test-support.h"

using drom_test::reader;

namespace {

// Nodes of the tables made here come from the heap and are kept for
// freeing.
std::vector<void *> nodes;

// Gives the table zeroed storage for each new node and records the pointer in nodes, which is what
// lets the destructor of table free it. The cast treats the ht_identifier as the node itself.
hashnode
heap_node (ht *)
{
  void *n = xcalloc (1, sizeof (ht_identifier));
  nodes.push_back (n);
  return (hashnode) n;
}

// Owns a hash table and the nodes made for it. The list of nodes is shared by the whole file and
// the destructor frees everything on it, so only one table may be alive at a time.
struct table
{
  ht *t;
  explicit table (unsigned order) : t (ht_create (order))
  {
    // Has to be set before the first inserting lookup, because that is when the table asks for a
    // node.
    t->alloc_node = heap_node;
  }
  ~table ()
  {
    // The table goes first, while the nodes its slots point to still exist.
    ht_destroy (t);
    for (void *n : nodes)
      free (n);
    // The list outlives this object; without clearing it, the next table's destructor would free
    // the same pointers again.
    nodes.clear ();
  }
  // Inserts a missing key by default; pass HT_NO_INSERT to ask only whether it is there.
  hashnode lookup (const std::string &s, ht_lookup_option o = HT_ALLOC)
  {
    return ht_lookup (t, (const unsigned char *) s.data (), s.size (), o);
  }
};

TEST (Symtab, Hash)
{
  EXPECT_EQ (ht_calc_hash ((const unsigned char *) "", 0), 0u);
  // r = 'a' - 113 = -16; then + len 1.
  EXPECT_EQ (ht_calc_hash ((const unsigned char *) "a", 1),
	     (unsigned int) (-16 + 1));
  // Each further character multiplies by 67 before adding its own value, and the length is added
  // once at the end: -16 * 67 = -1072, 'b' adds -15, the length 2, giving -1085 wrapped to
  // unsigned.
  EXPECT_EQ (ht_calc_hash ((const unsigned char *) "ab", 2),
	     (unsigned int) ((-16) * 67 + ('b' - 113) + 2));
}

TEST (Symtab, LookupInsertAndEmptyKey)
{
  table tb (4);
  // A miss without insertion gives null, so callers have to check the result.
  EXPECT_EQ (tb.lookup ("x", HT_NO_INSERT), nullptr);
  hashnode a = tb.lookup ("x");
  ASSERT_NE (a, nullptr);
  EXPECT_EQ (tb.lookup ("x"), a);
  EXPECT_STREQ ((const char *) a->str, "x");
  // The empty string is an ordinary key with a node of its own. Its hash of 0 must not be taken
  // for an empty slot, and its spelling is still null-terminated.
  hashnode e = tb.lookup ("");
  EXPECT_EQ (e->len, 0u);
  EXPECT_EQ (e->hash_value, 0u);
  EXPECT_EQ (e->str[0], 0);
  EXPECT_EQ (tb.lookup ("", HT_NO_INSERT), e);
}

TEST (Symtab, EqualHashDifferentBytes)
{
  table tb (4);
  // Two spellings of equal length and equal hash.
  hashnode a = ht_lookup_with_hash (tb.t, (const unsigned char *) "ab", 2, 7,
				    HT_ALLOC);
  // The hash 7 is supplied by the caller and used as given, so both keys probe the same slots.
  // Only the comparison of the bytes can tell them apart.
  hashnode b = ht_lookup_with_hash (tb.t, (const unsigned char *) "cd", 2, 7,
				    HT_ALLOC);
  EXPECT_NE (a, b);
  EXPECT_EQ (ht_lookup_with_hash (tb.t, (const unsigned char *) "cd", 2, 7,
				  HT_NO_INSERT), b);
}

TEST (Symtab, GrowthAtThreeQuarters)
{
  // Order 13 means 2^13 = 8192 slots, of which three quarters are 6144. The 6143rd key must leave
  // the size alone and the 6144th must double it.
  table tb (13);
  std::vector<hashnode> all;
  for (int i = 0; i < 6143; i++)
    all.push_back (tb.lookup ("id" + std::to_string (i)));
  EXPECT_EQ (tb.t->nslots, 8192u);
  all.push_back (tb.lookup ("id6143"));
  EXPECT_EQ (tb.t->nslots, 16384u);
  EXPECT_EQ (tb.t->nelements, 6144u);
  // Growing moves the node pointers to new slots but must not replace the nodes, since callers
  // hold on to them.
  for (int i = 0; i < 6144; i++)
    EXPECT_EQ (tb.lookup ("id" + std::to_string (i), HT_NO_INSERT), all[i]);
}

// Call-back for ht_purge: a nonzero result removes the node. strcmp gives 0 for equal names, hence
// the negation.
int
purge_named (cpp_reader *, hashnode n, const void *v)
{
  return !strcmp ((const char *) n->str, (const char *) v);
}

// Call-back for ht_forall: counts down the integer behind v and returns 0, which ends the walk,
// once it reaches zero.
int
count_until (cpp_reader *, hashnode, const void *v)
{
  int *left = (int *) v;
  return --*left > 0;
}

TEST (Symtab, PurgeLeavesDeletedMarkerThatIsReused)
{
  table tb (2);	// 4 slots: chains are forced.
  // Same home slot and step for every key.
  hashnode a = ht_lookup_with_hash (tb.t, (const unsigned char *) "a", 1, 0,
				    HT_ALLOC);
  // Slot 0 is taken by "a", so "b" lands further along the chain and can be reached only by
  // probing past slot 0.
  hashnode b = ht_lookup_with_hash (tb.t, (const unsigned char *) "b", 1, 0,
				    HT_ALLOC);
  (void) a;
  ht_purge (tb.t, purge_named, "a");
  // The slot may not simply become empty: an empty slot ends a search, and "b" would no longer be
  // found.
  EXPECT_EQ (tb.t->entries[0], HT_DELETED);
  EXPECT_EQ (ht_lookup_with_hash (tb.t, (const unsigned char *) "b", 1, 0,
				  HT_NO_INSERT), b);
  // A new key with the same hash takes over the marker's slot instead of using up another one.
  hashnode c = ht_lookup_with_hash (tb.t, (const unsigned char *) "c", 1, 0,
				    HT_ALLOC);
  EXPECT_EQ (tb.t->entries[0], c);
  // Two nodes are live, "b" and "c". Starting from 1, the first call returns 0; if the walk went
  // on regardless, left would end at -1.
  int left = 1;
  ht_forall (tb.t, count_until, &left);
  EXPECT_EQ (left, 0);
}

// Captures what ht_dump_statistics writes to standard error.
std::string
statistics (ht *t)
{
  // Text already buffered belongs to the real standard error, so it is written out before the
  // descriptor is redirected.
  fflush (stderr);
  // A writable array, because mkstemp replaces the X characters in place.
  char name[] = "/tmp/drom-stats-XXXXXX";
  int fd = mkstemp (name);
  // Keeps the original standard error open under another number, so that it can be put back
  // afterwards.
  int saved = dup (2);
  dup2 (fd, 2);
  ht_dump_statistics (t);
  // Has to come before descriptor 2 is restored, or buffered output would miss the file.
  fflush (stderr);
  dup2 (saved, 2);
  close (saved);
  std::string out;
  // Opening the file by name gives a new offset at its start; fd shares its offset with the
  // redirected descriptor and stands at the end.
  FILE *f = fopen (name, "r");
  char buf[512];
  size_t n;
  while ((n = fread (buf, 1, sizeof buf, f)) > 0)
    out.append (buf, n);
  fclose (f);
  close (fd);
  unlink (name);
  return out;
}

TEST (Symtab, StatisticsReport)
{
  table tb (4);
  tb.lookup ("ab");
  tb.lookup ("abcd");
  std::string s = statistics (tb.t);
  EXPECT_NE (s.find ("\nString pool\nentries:                        2\n"),
	     std::string::npos) << s;
  // Both entries have a node that counts as an identifier, so the share is 2 of 2.
  EXPECT_NE (s.find ("identifiers:                    2 (100.00%)\n"),
	     std::string::npos) << s;
  EXPECT_NE (s.find ("slots:                          16\n"), std::string::npos);
  // Lengths 2 and 4: mean 3, deviation 1 (a variance below 1 needs the
  // square root to converge there too).
  EXPECT_NE (s.find ("avg. entry:                     3.00 bytes (+/- 1.00)\n"),
	     std::string::npos) << s;
  EXPECT_NE (s.find ("longest entry:                  4\n"), std::string::npos);
}

TEST (Symtab, StatisticsSquareRootBelowOne)
{
  table tb (4);
  // Lengths 1 and 2: variance 0.25, deviation 0.5.
  tb.lookup ("a");
  tb.lookup ("ab");
  std::string s = statistics (tb.t);
  // The mean of the squares is (1 + 4) / 2 = 2.5; less the squared mean 2.25, that leaves the
  // variance of 0.25.
  EXPECT_NE (s.find ("avg. entry:                     1.50 bytes (+/- 0.50)\n"),
	     std::string::npos) << s;
}

TEST (Symtab, StatisticsOfEmptyTable)
{
  table tb (4);
  std::string s = statistics (tb.t);
  // Nothing has been searched for, so the ratio is 0 / 0. The minus sign is how glibc prints the
  // default NaN of x86 processors.
  EXPECT_NE (s.find ("coll/search:                    -nan\n"), std::string::npos)
    << s;
}

// ---- Pool ----

TEST (Pool, BufferSizesAndReuse)
{
  reader r (CLK_YOTC17);
  _cpp_buff *b = _cpp_get_buff (r, 0);
  // Even a request for 0 bytes gets the minimum size of 8000.
  EXPECT_EQ (b->limit - b->base, 8000);
  _cpp_buff *big = _cpp_get_buff (r, 20001);
  // Sizes above the minimum are rounded up to a multiple of 8: 20001 becomes 20008.
  EXPECT_EQ (big->limit - big->base, 20008);
  _cpp_buff *b9000 = _cpp_get_buff (r, 9000);
  _cpp_release_buff (r, b9000);
  // 9000 <= 8000 + 1000 * 3 / 2: reused.
  EXPECT_EQ (_cpp_get_buff (r, 1000), b9000);
  // b and b9000 are both in use here, so this is the free buffer that the next request has to
  // consider.
  _cpp_release_buff (r, big);
  // 20008 > 8000 + 7000 * 3 / 2: not reused.
  _cpp_buff *other = _cpp_get_buff (r, 7000);
  // The bound comes to 18500. The large buffer stays free for a bigger request rather than being
  // spent on a small one.
  EXPECT_NE (other, big);
  _cpp_release_buff (r, other);
  _cpp_release_buff (r, b9000);
  _cpp_release_buff (r, b);
}

TEST (Pool, ExtendMovesUncommittedBytes)
{
  reader r (CLK_YOTC17);
  _cpp_buff *b = _cpp_get_buff (r, 0);
  memcpy (b->cur, "hello", 5);
  // Moving cur commits "hello", which stays in the old buffer. Only the 10 bytes from cur to limit
  // are uncommitted and have to move.
  b->cur = b->limit - 10;
  memcpy (b->cur, "0123456789", 10);
  _cpp_buff *old = b;
  // Takes the address of b because it makes b point to the new buffer; pointers into the
  // uncommitted part of the old one must be computed afresh.
  _cpp_extend_buff (r, &b, 100);
  EXPECT_NE (b, old);
  // The old buffer still holds committed bytes, so it stays linked behind the new one.
  EXPECT_EQ (b->next, old);
  EXPECT_EQ (memcmp (b->base, "0123456789", 10), 0);
  EXPECT_GE (b->limit - b->base, 120);
  // One call is enough, as releasing a buffer hands back the chain behind it too.
  _cpp_release_buff (r, b);
}

TEST (Pool, UnalignedAllocStartsNewBufferWhenShort)
{
  reader r (CLK_YOTC17);
  _cpp_buff *head = r.get ()->u_buff;
  size_t room = head->limit - head->cur;
  // Leaves exactly one byte free in the current buffer.
  _cpp_unaligned_alloc (r, room - 1);
  EXPECT_EQ (r.get ()->u_buff, head);
  // Two bytes do not fit into the one left. An allocation is never split, so a new buffer goes in
  // front and the old one follows through next.
  _cpp_unaligned_alloc (r, 2);
  EXPECT_NE (r.get ()->u_buff, head);
  EXPECT_EQ (r.get ()->u_buff->next, head);
}

// In builds with the address sanitizer, memory handed back to the pools
// is unusable until the pool hands it out again: a released buffer's
// bytes, and a popped buffer's or closed conditional's record.  The
// pools' own behaviour stays the same.
TEST (Pool, ReleasedMemoryIsUnusableUnderTheSanitizer)
{
#ifndef DROM_POOL_CHECK
  GTEST_SKIP () << "built without the address sanitizer";
#else
  reader r (CLK_YOTC17);
  _cpp_buff *b = _cpp_get_buff (r, 100);
  _cpp_buff *chained = _cpp_append_extend_buff (r, b, 100);
  // The addresses are noted while both buffers are still held, for checking after the release.
  unsigned char *first = b->base, *second = chained->base;
  EXPECT_FALSE (__asan_address_is_poisoned (first));
  EXPECT_FALSE (__asan_address_is_poisoned (second));
  // The whole chain goes back.
  _cpp_release_buff (r, b);
  EXPECT_TRUE (__asan_address_is_poisoned (first));
  EXPECT_TRUE (__asan_address_is_poisoned (second));
  // The last of the 100 bytes asked for, so more than the start of the buffer is covered.
  EXPECT_TRUE (__asan_address_is_poisoned (first + 99));
  // Taken again, a buffer is whole and usable.
  _cpp_buff *again = _cpp_get_buff (r, 100);
  EXPECT_EQ (again, b);
  EXPECT_EQ (again->limit - again->base, 8000);
  EXPECT_EQ (again->cur, again->base);
  // The call returns the first poisoned address in the region, so null means that every byte is
  // usable.
  EXPECT_EQ (__asan_region_is_poisoned (again->base, 8000), nullptr);
  _cpp_release_buff (r, again);

  // Records of the buffer stack.
  static const unsigned char text[] = "a\n";
  cpp_buffer *outer = cpp_push_buffer (r, text, 2, true);
  cpp_buffer *inner = cpp_push_buffer (r, text, 2, true);
  EXPECT_EQ (__asan_region_is_poisoned (inner, sizeof (cpp_buffer)), nullptr);
  _cpp_pop_buffer (r);
  // Popping makes only the top record unusable; the one below is the current buffer again.
  EXPECT_TRUE (__asan_address_is_poisoned (inner));
  EXPECT_FALSE (__asan_address_is_poisoned (outer));
  cpp_buffer *next = cpp_push_buffer (r, text, 2, true);
  // A push must make the whole record usable again, whichever storage it gets.
  EXPECT_EQ (__asan_region_is_poisoned (next, sizeof (cpp_buffer)), nullptr);
  _cpp_pop_buffer (r);
  _cpp_pop_buffer (r);
  EXPECT_TRUE (__asan_address_is_poisoned (outer));
#endif
}

// ---- Reader identifier glue and init ----

TEST (Identifiers, DefinedAndLookup)
{
  reader r (CLK_YOTC17);
  // Taken to show that asking whether a name is defined does not enter it in the table.
  unsigned int before = r.get ()->hash_table->nelements;
  EXPECT_EQ (cpp_defined (r, (const unsigned char *) "never_seen", 10), 0);
  EXPECT_EQ (r.get ()->hash_table->nelements, before);
  // Enters the name without giving it a macro, so it exists but is still not defined.
  cpp_lookup (r, (const unsigned char *) "plain", 5);
  EXPECT_EQ (cpp_defined (r, (const unsigned char *) "plain", 5), 0);
  // The reader does not do this by itself; __FILE__ counts as defined only after this call.
  cpp_init_special_builtins (r);
  EXPECT_EQ (cpp_defined (r, (const unsigned char *) "__FILE__", 8), 1);
  cpp_hashnode *d = cpp_lookup (r, (const unsigned char *) "define", 6);
  EXPECT_TRUE (d->is_directive);
  EXPECT_EQ (d->directive_index, (unsigned) T_DEFINE);
  EXPECT_TRUE (r.get ()->spec_nodes.n__VA_ARGS__->flags & HNF_DIAGNOSE);
}

TEST (Init, NamedOperators)
{
  // Operators without a spelled-out name give null, so the result must be checked before use as a
  // string.
  EXPECT_EQ (cpp_named_operator2name (CPP_PLUS), nullptr);
  EXPECT_STREQ (cpp_named_operator2name (CPP_AND_AND), "and");
  {
    reader r (CLK_YOTCXX17, [] (cpp_options *o) {
      o->operator_names = 0;
      o->warn_cxx_operator_names = 1;
    });
    cpp_hashnode *n = cpp_lookup (r, (const unsigned char *) "and", 3);
    // HNF_NAMED_OP is in the mask to prove it is clear: with operator names off, "and" stays an
    // identifier and is only marked for the warning.
    EXPECT_EQ (n->flags & (HNF_NAMED_OP | HNF_DIAGNOSE | HNF_WARN_CXX_OP),
	       HNF_DIAGNOSE | HNF_WARN_CXX_OP);
  }
  {
    reader r (CLK_YOTCXX17, [] (cpp_options *o) { o->operator_names = 0; });
    cpp_hashnode *n = cpp_lookup (r, (const unsigned char *) "and", 3);
    EXPECT_EQ (n->flags, 0u);
  }
  {
    reader r (CLK_YOTC17, [] (cpp_options *o) {
      o->warn_cxx_operator_names = 1;
    });
    r.push ("and");
    // The warning is given when the identifier is lexed, so the tokens have to be read before
    // looking at the diagnostics.
    r.lex_all ();
    EXPECT_EQ (drom_test::diag_texts (),
	       "identifier \"and\" is a special operator name in C++");
  }
}

TEST (Init, SpecialBuiltinsByMode)
{
  {
    reader r (CLK_YOTC17);
    cpp_init_special_builtins (r);
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "_Pragma", 7), 1);
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "__STDC__", 8), 0);
    // No has_attribute call-back: a plain identifier.
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "__has_attribute", 15),
	       0);
  }
  {
    reader r (CLK_YOTC17, [] (cpp_options *o) {
      o->stdc_0_in_system_headers = 1;
    });
    cpp_init_special_builtins (r);
    // Unlike in the default set-up above, this option makes __STDC__ one of the special built-ins.
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "__STDC__", 8), 1);
  }
  {
    reader r (CLK_YOTC17, [] (cpp_options *o) { o->traditional = 1; });
    cpp_init_special_builtins (r);
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "_Pragma", 7), 0);
    // Traditional mode leaves out _Pragma but must not drop the other built-ins with it.
    EXPECT_EQ (cpp_defined (r, (const unsigned char *) "__COUNTER__", 11), 1);
  }
}

TEST (Init, PostOptionsOrder)
{
  {
    reader r (CLK_STDC11);
    // Trigraphs are enabled in this mode, as the third block shows, and the warning about them
    // then settles at 0.
    EXPECT_EQ (cpp_get_options (r)->warn_trigraphs, 0);
  }
  {
    reader r (CLK_YOTC17);
    EXPECT_EQ (cpp_get_options (r)->warn_trigraphs, 1);
  }
  {
    reader r (CLK_STDC11, [] (cpp_options *o) {
      o->traditional = 1;
      o->preprocessed = 1;
    });
    // Preprocessed input switches traditional mode off before it could
    // clear the trigraphs.
    EXPECT_EQ (cpp_get_options (r)->traditional, 0);
    EXPECT_EQ (cpp_get_options (r)->trigraphs, 1);
    // Preprocessed input has already been expanded, so macros must not be expanded a second time.
    EXPECT_EQ (r.get ()->state.prevent_expansion, 1);
  }
  {
    reader r (CLK_YOTCXX17, [] (cpp_options *o) {
      o->cpp_warn_traditional = 1;
    });
    // The option is asked for explicitly, yet in C++ it is switched off again.
    EXPECT_EQ (cpp_get_options (r)->cpp_warn_traditional, 0);
  }
}

// One language and its expected options, a digit for each in the order of v in FlagsCopied.
// CLK_STDC94 differs from CLK_STDC89 only in the seventh digit, which is digraphs.
struct lang_row
{
  c_lang lang;
  const char *flags;
};

// Lets googletest name a row by its language number in messages instead of dumping its bytes.
std::ostream &
operator<< (std::ostream &os, const lang_row &c)
{
  return os << c.lang;
}

class LangTable : public ::testing::TestWithParam<lang_row> {};

TEST_P (LangTable, FlagsCopied)
{
  const lang_row &row = GetParam ();
  // Made directly, with no options changed, so that the values are those of the language alone. It
  // must be destroyed by hand below.
  cpp_reader *r = cpp_create_reader (row.lang, NULL, NULL);
  const cpp_options *o = cpp_get_options (r);
  // Fifteen digits and the terminating null, which the zero initializer provides.
  char got[16] = { 0 };
  unsigned char v[] = { o->c99, o->cplusplus, o->extended_numbers,
			o->extended_identifiers, o->c11_identifiers, o->std,
			o->digraphs, o->uliterals, o->rliterals,
			o->user_literals, o->binary_constants,
			o->digit_separators, o->trigraphs,
			o->utf8_char_literals, o->va_opt };
  // The count must change together with v, the size of got and the strings in the rows.
  for (int i = 0; i < 15; i++)
    got[i] = '0' + v[i];
  // A failed EXPECT lets the test go on, so the reader is still destroyed.
  EXPECT_STREQ (got, row.flags) << row.lang;
  EXPECT_EQ (o->lang, row.lang);
  cpp_destroy (r);
}

INSTANTIATE_TEST_SUITE_P (
  Rows, LangTable,
  ::testing::Values (
    lang_row { CLK_YOTC89, "001000100000001" },
    lang_row { CLK_STDC89, "000001000000100" },
    lang_row { CLK_STDC94, "000001100000100" },
    lang_row { CLK_STDC99, "101101100000100" },
    lang_row { CLK_YOTCXX, "011100100000001" },
    lang_row { CLK_CXX98, "010101100000100" },
    lang_row { CLK_CXX11, "110111111100100" },
    lang_row { CLK_YOTCXX14, "111110111111001" },
    lang_row { CLK_CXX17, "111111111111010" },
    lang_row { CLK_CXX2A, "111111111111011" },
    lang_row { CLK_ASM, "001000000000000" }));

TEST (Errors, ErrnoFilenameNamesStdout)
{
  reader r (CLK_YOTC17);
  // Set after the reader has been made, as its construction may change errno, and right before the
  // call that reads it.
  errno = ENOENT;
  cpp_errno_filename (r, CPP_DL_ERROR, "", 0);
  // An empty file name stands for standard output and is reported as such.
  EXPECT_EQ (drom_test::diag_texts (),
	     std::string ("stdout: ") + xstrerror (ENOENT));
  EXPECT_EQ (drom_test::diags[0].loc, 0u);
}

} // namespace
