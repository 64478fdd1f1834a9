// Replay of one fuzz target's kept inputs in the ordinary test suite.
//
// Built once per target, together with the target's source: every file
// under regressions/<target>/ (inputs that once crashed the target, kept
// after the fault was fixed) and under corpus/<target>/ (the seed
// corpus) is handed to the target's entry point, exactly as the fuzzer
// would hand it over.  A regression that comes back fails the test, by
// a crash, a sanitizer report or a failed check of the target.

#include "fuzz-support.h"
#include "kest-fixtures.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#ifndef FUZZ_TARGET
#error "FUZZ_TARGET must name the fuzz target"
#endif
#ifndef FUZZ_DATA_DIR
#error "FUZZ_DATA_DIR must name the folder of the kept inputs"
#endif

namespace {

// The regular files of DIR, sorted by name; none when it does not exist.
std::vector<std::string>
files_of (const std::string &dir)
{
  std::vector<std::string> files;
  if (DIR *d = opendir (dir.c_str ()))
    {
      while (struct dirent *e = readdir (d))
        {
          std::string path = dir + "/" + e->d_name;
          struct stat st;
          if (e->d_name[0] != '.' && stat (path.c_str (), &st) == 0
              && S_ISREG (st.st_mode))
            files.push_back (path);
        }
      closedir (d);
    }
  std::sort (files.begin (), files.end ());
  return files;
}

void
initialize_once ()
{
  static bool done = false;
  if (!done)
    {
      done = true;
      LLVMFuzzerInitialize (nullptr, nullptr);
    }
}

// Hand every file of the folder KIND/<target> to the target.
size_t
replay (const char *kind)
{
  initialize_once ();
  std::string dir = std::string (FUZZ_DATA_DIR) + "/" + kind + "/" + FUZZ_TARGET;
  std::vector<std::string> files = files_of (dir);
  for (const std::string &path : files)
    {
      SCOPED_TRACE (path);
      bool readable = access (path.c_str (), R_OK) == 0;
      EXPECT_TRUE (readable);
      if (!readable)
        continue;
      std::string data = kest_fixture::read_file (path);
      // A copy of exactly the input's size, so that reads past its end
      // are caught as they are under the fuzzer.
      std::unique_ptr<uint8_t[]> input (new uint8_t[data.size ()]);
      std::copy (data.begin (), data.end (), input.get ());
      LLVMFuzzerTestOneInput (input.get (), data.size ());
    }
  return files.size ();
}

TEST (FuzzReplay, Regressions)
{
  replay ("regressions");
}

TEST (FuzzReplay, SeedCorpus)
{
  // The seed corpus is part of the repository: it must be there.
  EXPECT_GT (replay ("corpus"), 0u);
}

} // namespace
