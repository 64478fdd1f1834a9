// Fuzz target: response-file expansion (expandargv).
//
// The input is split at NUL bytes into at most eight pieces.  The first
// piece, split like a command line, gives the caller's arguments behind
// the program name; each further piece N is written as the response file
// "rN" of a private directory, which is the current directory during the
// expansion.  Arguments "@rN" thus name the response files, and any other
// "@NAME" without a "/" names nothing (inputs with a "/" in an @-name are
// rejected: they could reach files outside the directory).
//
// Before expanding, the target works out from the pieces what the
// expansion must give: the caller's vector with every "@rN" replaced by
// the expansion of the file's arguments (nothing for a blank file), or an
// exit with status 1 when the expansion meets 2000 @-arguments, a file
// that names itself through other files, or a directory ("@." and
// "@..").  Expansions that must exit are run in a child process, which
// must end through xexit; the others run in the fuzzer's process and must
// give exactly the expected vector, leave the caller's vector untouched
// and leak nothing.

#include "fuzz-support.h"
#include "kest-fixtures.h"
#include "libquarn.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace {

const size_t max_pieces = 8;
// Response-file arguments met before expandargv gives up.
const size_t budget = 2000;
// Expansions that would yield more arguments than this are not run: they
// are correct but slow, and say nothing new.
const size_t max_output = 20000;

// Exit status of a child whose expansion ended through xexit.
const int exit_through_xexit = 42;

struct response_file
{
  bool blank;                      // empty or only white space
  std::vector<std::string> args;   // its split text otherwise
};

struct expectation
{
  const std::map<std::string, response_file> *files;
  size_t at_args = 0;      // @-arguments met
  bool exits = false;      // the expansion must end the program
  bool too_big = false;
  std::vector<std::string> out;
  std::vector<std::string> stack;   // files being expanded
};

std::vector<std::string>
split_args (const std::string &text)
{
  std::vector<std::string> args;
  char **v = buildargv (text.c_str ());
  for (char **p = v; *p; p++)
    args.push_back (*p);
  freeargv (v);
  return args;
}

// Whether TEXT, read as a C string (the last piece may hold NUL bytes),
// is empty or only white space.
bool
blank (const std::string &text)
{
  for (const char *p = text.c_str (); *p; p++)
    if (!strchr (" \t\n\v\f\r", *p))
      return false;
  return true;
}

// Expand ARGS into E->out the way the documented walk does; stops as soon
// as the outcome is an exit.
void
expect (expectation *e, const std::vector<std::string> &args)
{
  for (const std::string &arg : args)
    {
      if (e->exits || e->too_big)
        return;
      if (arg[0] != '@')
        {
          e->out.push_back (arg);
          if (e->out.size () > max_output)
            e->too_big = true;
          continue;
        }
      if (++e->at_args >= budget)
        {
          e->exits = true;
          return;
        }
      std::string name = arg.substr (1);
      if (name == "." || name == "..")
        {
          e->exits = true;
          return;
        }
      auto it = e->files->find (name);
      if (it == e->files->end ())
        {
          e->out.push_back (arg);
          continue;
        }
      for (const std::string &open : e->stack)
        if (open == name)
          {
            e->exits = true;
            return;
          }
      if (it->second.blank)
        continue;
      e->stack.push_back (name);
      expect (e, it->second.args);
      e->stack.pop_back ();
    }
}

char **
make_vector (const std::vector<std::string> &args)
{
  char **v = (char **) xmalloc ((args.size () + 1) * sizeof (char *));
  for (size_t i = 0; i < args.size (); i++)
    v[i] = xstrdup (args[i].c_str ());
  v[args.size ()] = NULL;
  return v;
}

bool
vector_is (char **v, int count, const std::vector<std::string> &args)
{
  if (count < 0 || (size_t) count != args.size ())
    return false;
  for (size_t i = 0; i < args.size (); i++)
    if (!v[i] || args[i] != v[i])
      return false;
  return v[args.size ()] == NULL;
}

void
exit_hook ()
{
  _exit (exit_through_xexit);
}

// Run the expansion in a child process: it must end through xexit.
void
expand_in_child (char **argv, int argc)
{
  fflush (NULL);
  pid_t pid = fork ();
  FUZZ_CHECK (pid >= 0);
  if (pid == 0)
    {
      // A child that hangs is ended, and fails the check below.
      alarm (20);
      _xexit_cleanup = exit_hook;
      expandargv (&argc, &argv);
      // Returned where it had to end the program.
      _exit (3);
    }
  int status;
  pid_t got;
  // The fuzzer's timer interrupts the wait.
  while ((got = waitpid (pid, &status, 0)) < 0 && errno == EINTR)
    continue;
  FUZZ_CHECK (got == pid);
  FUZZ_CHECK (WIFEXITED (status) && WEXITSTATUS (status) == exit_through_xexit);
}

std::string
dir_path ()
{
  static const std::string dir = fuzz::scratch_dir () + "/rsp";
  return dir;
}

} // namespace

extern "C" int
LLVMFuzzerInitialize (int *, char ***)
{
  kest_fixture::remove_tree (dir_path ());
  FUZZ_CHECK (mkdir (dir_path ().c_str (), 0755) == 0);
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput (const uint8_t *data, size_t size)
{
  std::vector<std::string> pieces
    = fuzz::split (data, size, std::string (1, '\0'), max_pieces);

  std::map<std::string, response_file> files;
  for (size_t i = 1; i < pieces.size (); i++)
    {
      response_file &f = files["r" + std::to_string (i)];
      f.blank = blank (pieces[i]);
      if (!f.blank)
        f.args = split_args (pieces[i]);
    }

  std::vector<std::string> caller = {"fuzz-expandargv"};
  if (!blank (pieces[0]))
    for (const std::string &arg : split_args (pieces[0]))
      caller.push_back (arg);

  // Only names inside the directory.
  auto outside = [] (const std::vector<std::string> &args) {
    for (const std::string &arg : args)
      if (arg[0] == '@' && arg.find ('/') != std::string::npos)
        return true;
    return false;
  };
  if (outside (caller))
    return -1;
  for (const auto &f : files)
    if (outside (f.second.args))
      return -1;

  expectation e;
  e.files = &files;
  if (caller.size () >= 2)
    expect (&e, std::vector<std::string> (caller.begin () + 1, caller.end ()));
  if (e.too_big)
    return -1;

  for (size_t i = 1; i < max_pieces; i++)
    {
      std::string path = dir_path () + "/r" + std::to_string (i);
      if (i < pieces.size ())
        FUZZ_CHECK (kest_fixture::write_file (path, pieces[i]));
      else
        unlink (path.c_str ());
    }

  char **argv = make_vector (caller);
  char **untouched = dupargv (argv);
  int argc = (int) caller.size ();

  char *cwd = getcwd (NULL, 0);
  FUZZ_CHECK (cwd != NULL);
  FUZZ_CHECK (chdir (dir_path ().c_str ()) == 0);
  {
    fuzz::quiet_streams quiet;
    if (e.exits)
      expand_in_child (argv, argc);
    else
      {
        int new_argc = argc;
        char **new_argv = argv;
        expandargv (&new_argc, &new_argv);
        std::vector<std::string> expected = caller;
        if (caller.size () >= 2)
          {
            expected.resize (1);
            expected.insert (expected.end (), e.out.begin (), e.out.end ());
          }
        FUZZ_CHECK (vector_is (new_argv, new_argc, expected));
        if (new_argv != argv)
          freeargv (new_argv);
      }
  }
  FUZZ_CHECK (chdir (cwd) == 0);
  free (cwd);

  // The caller's array and strings are never changed.
  FUZZ_CHECK (vector_is (argv, argc, caller));
  for (int i = 0; i < argc; i++)
    FUZZ_CHECK (strcmp (argv[i], untouched[i]) == 0);
  freeargv (untouched);
  freeargv (argv);
  return 0;
}
