// Helpers shared by the fuzz targets: a private scratch directory,
// silenced standard streams and the splitting of one input into several
// pieces.  Files are read and written with the test-side fixtures
// (kest-fixtures.h).
//
// Every target is built twice: as a libFuzzer program (fuzz build) and
// into a GoogleTest program that replays the kept regression inputs and
// the seed corpus (ordinary test suite).  Nothing here depends on
// libFuzzer.

#ifndef QEL_TESTS_FUZZ_SUPPORT_H
#define QEL_TESTS_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

// The libFuzzer entry points every target defines.
extern "C" int LLVMFuzzerInitialize (int *argc, char ***argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t *data, size_t size);

namespace fuzz {

// Report a broken expectation of a target on file descriptor 2 (whatever
// the `stderr' variable points at) and abort, which the fuzzer and the
// replay tests both take as a crash.
[[noreturn]] void check_failed (const char *what, const char *file, int line);

#define FUZZ_CHECK(cond) \
  ((cond) ? (void) 0 : fuzz::check_failed (#cond, __FILE__, __LINE__))

// A directory of this process under $TMPDIR (or /tmp), made on first use
// and removed with everything in it when the process exits normally.
const std::string &scratch_dir ();

// Whether QEL_FUZZ_SHOW_OUTPUT is set (see quiet_streams).
bool show_output ();

// While an object of this class lives, the standard output and error
// streams of the code under test (the `stdout' and `stderr' variables)
// point at /dev/null; the fuzzer's and the sanitizers' own reports, which
// write to the file descriptors directly, are unaffected.  With
// QEL_FUZZ_SHOW_OUTPUT set in the environment nothing is silenced, to see
// what the code under test makes of an input.
class quiet_streams
{
public:
  quiet_streams ();
  ~quiet_streams ();
  quiet_streams (const quiet_streams &) = delete;
  quiet_streams &operator= (const quiet_streams &) = delete;

  // The /dev/null stream, for code that keeps its own stream pointer.
  static FILE *null_stream ();

private:
  FILE *saved_out_;
  FILE *saved_err_;
};

// Split DATA at every occurrence of SEPARATOR, giving at most MAX_PIECES
// pieces (the last one keeps any further separators).
std::vector<std::string> split (const uint8_t *data, size_t size,
                                const std::string &separator,
                                size_t max_pieces);

// The byte at INDEX of DATA, or 0 past its end.
inline uint8_t
byte_at (const uint8_t *data, size_t size, size_t index)
{
  return index < size ? data[index] : 0;
}

} // namespace fuzz

#endif // QEL_TESTS_FUZZ_SUPPORT_H
