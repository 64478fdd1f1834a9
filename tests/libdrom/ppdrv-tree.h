// A scratch source tree for the tests that run ppdrv end to end: files
// written into a fresh directory, ppdrv run there with a time limit (a
// run that never ends fails its test instead of stalling the suite), and
// its exit status, standard output and standard error captured.

#ifndef QEL_TESTS_PPDRV_TREE_H
#define QEL_TESTS_PPDRV_TREE_H

#include "kest-fixtures.h"
#include "reader-fixture.h"

#include <string>
#include <vector>

#ifndef QEL_PPDRV
#error "QEL_PPDRV must name the ppdrv program"
#endif

namespace ppdrv_test {

using kest_fixture::read_file;
using run_result = kest_fixture::run_result;

class tree
{
public:
  // Writes TEXT to NAME below the tree (directories made as needed).
  std::string write (const std::string &name, const std::string &text)
  {
    return s_.write (name, text);
  }

  // Runs ppdrv with ARGS in the tree's directory.
  run_result run (const std::vector<std::string> &args) const
  {
    return kest_fixture::run_program (QEL_PPDRV, args, s_.dir ());
  }

  std::string path (const std::string &name) const { return s_.dir () + "/" + name; }
  const std::string &dir () const { return s_.dir (); }

private:
  drom_fixture::scratch s_;
};

} // namespace ppdrv_test

#endif // QEL_TESTS_PPDRV_TREE_H
