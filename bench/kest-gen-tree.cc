/* Generator of large profile trees for timing kest-tool.

   kest-gen-tree DIR FILES FUNCTIONS SEED

   writes FILES counter data files under DIR (100 per subdirectory, named
   dNNN/objNNNNN.ksda), each with FUNCTIONS functions carrying arc,
   single-value and indirect-call top-N counters.  Trees made with the
   same FILES and FUNCTIONS pair object for object; SEED changes only the
   counter values.  */

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// Each file is built in memory as a vector of 32-bit words and written in one go. It opens with
// three header words; the summary, function and counter records that follow each have a tag, a
// payload length in words and the payload, and a zero word closes the file. One random state runs
// through the whole tree, so the number and order of draws decide every later value.
const uint32_t DATA_MAGIC = 0x6b736461;
const uint32_t VERSION = 0x4139352a;
const uint32_t TAG_FUNCTION = 0x01000000;
const uint32_t TAG_SUMMARY = 0xa1000000;
const uint32_t TAG_COUNTER_BASE = 0x01a10000;
const unsigned ARCS = 0, SINGLE = 3, TOPN = 8;
const unsigned N_ARCS = 10;

uint64_t state;

uint64_t
next_random ()
{
  /* xorshift64* */
  state ^= state >> 12;
  state ^= state << 25;
  state ^= state >> 27;
  // The multiplication scrambles only the result; the stored state is the plain shifted value.
  return state * 2685821657736338717ULL;
}

void
put (std::vector<uint32_t> &w, uint32_t v)
{
  w.push_back (v);
}

void
put_counter (std::vector<uint32_t> &w, int64_t v)
{
  // Low word first. The cast to unsigned before the shift keeps the sign out of it: 5 becomes 5, 0
  // and -1 becomes two words of all ones.
  w.push_back ((uint32_t) v);
  w.push_back ((uint32_t) ((uint64_t) v >> 32));
}

void
counters (std::vector<uint32_t> &w, unsigned kind,
	  const std::vector<int64_t> &values)
{
  // The kind moves the tag in steps of 0x20000: SINGLE (3) gives 0x01a70000 and TOPN (8) gives
  // 0x01b10000.
  put (w, TAG_COUNTER_BASE + (kind << 17));
  put (w, 2 * values.size ());
  for (int64_t v : values)
    put_counter (w, v);
}

bool
make_dirs (const std::string &path)
{
  // Creates each leading part in turn, "a" and then "a/b" for "a/b". Starting at 1 skips the empty
  // name before a leading slash, and EEXIST is accepted so that existing parents do no harm.
  for (size_t i = 1; i <= path.size (); i++)
    if (i == path.size () || path[i] == '/')
      if (mkdir (path.substr (0, i).c_str (), 0755) != 0 && errno != EEXIST)
	return false;
  return true;
}

} // namespace

int
main (int argc, char **argv)
{
  if (argc != 5)
    {
      fprintf (stderr, "usage: %s DIR FILES FUNCTIONS SEED\n", argv[0]);
      return 2;
    }
  std::string dir = argv[1];
  long files = strtol (argv[2], NULL, 10);
  long functions = strtol (argv[3], NULL, 10);
  // Xorshift never leaves a zero state; the + 1 makes seed 0 start from 1.
  state = strtoull (argv[4], NULL, 10) * 0x9e3779b97f4a7c15ULL + 1;

  std::vector<uint32_t> w;
  for (long f = 0; f < files; f++)
    {
      char sub[32], name[64];
      snprintf (sub, sizeof sub, "d%03ld", f / 100);
      snprintf (name, sizeof name, "obj%05ld.ksda", f);
      std::string subdir = dir + "/" + sub;
      // Directories are made only at files 0, 100, 200 and so on; file 250 goes to
      // d002/obj00250.ksda.
      if (f % 100 == 0 && !make_dirs (subdir))
	{
	  perror (subdir.c_str ());
	  return 1;
	}

      w.clear ();
      put (w, DATA_MAGIC);
      put (w, VERSION);
      // The file number, not anything drawn from the seed, so trees made with different seeds
      // agree here.
      put (w, (uint32_t) f);
      put (w, TAG_SUMMARY);
      put (w, 2);
      put (w, 1);
      put (w, 1000);
      for (long fn = 0; fn < functions; fn++)
	{
	  put (w, TAG_FUNCTION);
	  put (w, 3);
	  put (w, (uint32_t) (f * functions + fn));
	  put (w, 0x1234);
	  put (w, (uint32_t) fn);

	  std::vector<int64_t> arcs (N_ARCS);
	  for (int64_t &a : arcs)
	    a = next_random () % 100000;
	  counters (w, ARCS, arcs);
	  counters (w, SINGLE, {(int64_t) (next_random () % 4),
				(int64_t) (next_random () % 1000), 1000});
	  // One leading value and four pairs make 9 values, or 18 words of payload.
	  std::vector<int64_t> topn = {0};
	  for (int k = 0; k < 4; k++)
	    {
	      topn.push_back (1 + next_random () % 8);
	      topn.push_back (next_random () % 500);
	    }
	  counters (w, TOPN, topn);
	}
      put (w, 0);

      std::string path = subdir + "/" + name;
      FILE *out = fopen (path.c_str (), "wb");
      // The result of fclose counts too, since buffered data may fail to reach the file only then.
      if (!out || fwrite (w.data (), 4, w.size (), out) != w.size ()
	  || fclose (out) != 0)
	{
	  perror (path.c_str ());
	  return 1;
	}
    }
  return 0;
}
