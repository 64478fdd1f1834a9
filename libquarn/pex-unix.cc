/* Process execution, the POSIX back end.  */

#include "pex-common.h"
#include "libquarn.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

/* What a child whose set-up or exec failed tells its parent.  FN points
   at a string literal, which the parent (a copy of the same program
   image) can read at the same address.  */
struct fn_err
{
  const char *fn;
  int err;
};

static int
pex_unix_open_read (struct pex_obj *, const char *name, int)
{
  return open (name, O_RDONLY);
}

static int
pex_unix_open_write (struct pex_obj *, const char *name, int, int append)
{
  return open (name, O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0666);
}

static int
pex_unix_close (struct pex_obj *, int fd)
{
  return close (fd);
}

static int
pex_unix_pipe (struct pex_obj *, int *p, int)
{
  return pipe (p);
}

static FILE *
pex_unix_fdopenr (struct pex_obj *, int fd, int)
{
  return fdopen (fd, "r");
}

/* The caller writes this stream; no child may inherit it, or the reading
   end would never see the end of the input.  */
static FILE *
pex_unix_fdopenw (struct pex_obj *, int fd, int)
{
  if (fcntl (fd, F_SETFD, FD_CLOEXEC) < 0)
    return NULL;
  return fdopen (fd, "w");
}

static void
pex_unix_cleanup (struct pex_obj *)
{
}

/* Write S to standard error; false when it was not written whole.  */
static bool
write_piece (const char *s)
{
  size_t len = strlen (s);
  return write (STDERR_FILENO, s, len) == (ssize_t) len;
}

/* In the child: report the failed call FN with ERRNUM and end.  The
   parent learns of it through the error pipe; without one the child
   says it on standard error itself.  */
[[noreturn]] static void
child_fail (int errpipe_w, const char *pname, const char *executable,
            const char *fn, int errnum)
{
  if (errpipe_w >= 0)
    {
      struct fn_err rec = {fn, errnum};
      if (write (errpipe_w, &rec, sizeof rec) == (ssize_t) sizeof rec)
        _exit (-1);
    }

  bool ok = true;
  ok &= write_piece (pname != NULL ? pname : "");
  ok &= write_piece (": error trying to exec '");
  ok &= write_piece (executable);
  ok &= write_piece ("': ");
  ok &= write_piece (fn);
  ok &= write_piece (": ");
  ok &= write_piece (xstrerror (errnum));
  ok &= write_piece ("\n");
  _exit (ok ? -1 : -2);
}

/* In the child: make descriptor FROM the standard descriptor TO unless
   it already is; a failure is reported as for child_fail.  */
static void
child_redirect (int from, int to, int errpipe_w, const struct pex_obj *obj,
                const char *executable)
{
  if (from == to)
    return;
  if (dup2 (from, to) < 0)
    child_fail (errpipe_w, obj->pname, executable, "dup2", errno);
  if (close (from) < 0)
    child_fail (errpipe_w, obj->pname, executable, "close", errno);
}

/* Close the descriptors of a stage that are not the standard ones;
   the error number of the first failure, or 0.  */
static int
close_stage_descriptors (int in, int out, int errdes)
{
  int failure = 0;
  if (in != STDIN_FILENO && close (in) < 0 && failure == 0)
    failure = errno;
  if (out != STDOUT_FILENO && close (out) < 0 && failure == 0)
    failure = errno;
  if (errdes != STDERR_FILENO && close (errdes) < 0 && failure == 0)
    failure = errno;
  return failure;
}

static pid_t
pex_unix_exec_child (struct pex_obj *obj, int flags, const char *executable,
                     char *const *argv, char *const *env, int in, int out,
                     int errdes, int toclose, const char **errmsg, int *err)
{
  /* The child reports a failed set-up or exec through this pipe; a
     successful exec closes it, so the parent reads end of file.  */
  int errpipe[2];
  if (pipe2 (errpipe, O_CLOEXEC) < 0)
    errpipe[0] = errpipe[1] = -1;

  /* fork, not vfork: the child may then write and exit without
     disturbing the parent's memory, and the environment can be set in
     the child alone.  */
  pid_t pid = -1;
  int fork_errno = 0;
  unsigned int sleep_interval = 1;
  for (int tries = 0; tries < 4; tries++)
    {
      pid = fork ();
      if (pid >= 0)
        break;
      fork_errno = errno;
      sleep (sleep_interval);
      sleep_interval *= 2;
    }

  if (pid < 0)
    {
      if (errpipe[0] >= 0)
        {
          close (errpipe[0]);
          close (errpipe[1]);
        }
      close_stage_descriptors (in, out, errdes);
      *err = fork_errno;
      *errmsg = "vfork";
      return -1;
    }

  if (pid == 0)
    {
      int w = errpipe[1];
      if (errpipe[0] >= 0)
        close (errpipe[0]);
      child_redirect (in, STDIN_FILENO, w, obj, executable);
      child_redirect (out, STDOUT_FILENO, w, obj, executable);
      child_redirect (errdes, STDERR_FILENO, w, obj, executable);
      if (toclose >= 0 && close (toclose) < 0)
        child_fail (w, obj->pname, executable, "close", errno);
      if ((flags & PEX_STDERR_TO_STDOUT) != 0
          && dup2 (STDOUT_FILENO, STDERR_FILENO) < 0)
        child_fail (w, obj->pname, executable, "dup2", errno);
      if (env != NULL)
        environ = (char **) env;
      if ((flags & PEX_SEARCH) != 0)
        {
          execvp (executable, argv);
          child_fail (w, obj->pname, executable, "execvp", errno);
        }
      execv (executable, argv);
      child_fail (w, obj->pname, executable, "execv", errno);
    }

  /* The parent.  Its environment was never changed (the child set its
     own), so there is nothing to restore.  */
  struct fn_err rec;
  bool failed_exec = false;
  if (errpipe[0] >= 0)
    {
      close (errpipe[1]);
      size_t got = 0;
      while (got < sizeof rec)
        {
          ssize_t n = read (errpipe[0], (char *) &rec + got, sizeof rec - got);
          if (n < 0 && errno == EINTR)
            continue;
          if (n <= 0)
            break;
          got += (size_t) n;
        }
      failed_exec = got == sizeof rec;
      close (errpipe[0]);
    }

  int close_errno = close_stage_descriptors (in, out, errdes);

  /* A child that could not exec has already ended; reap it so that no
     zombie is left behind.  */
  if (failed_exec)
    {
      int status;
      while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
        ;
    }

  if (close_errno != 0)
    {
      *err = close_errno;
      *errmsg = "close";
      return -1;
    }
  if (failed_exec)
    {
      *err = rec.err;
      *errmsg = rec.fn;
      return -1;
    }
  return pid;
}

static pid_t
pex_unix_wait (struct pex_obj *, pid_t pid, int *status, struct pex_time *time,
               int done, const char **errmsg, int *err)
{
  /* The object is being freed: nobody will read what the child does.  */
  if (done)
    kill (pid, SIGTERM);

  pid_t r;
  if (time != NULL)
    {
      struct rusage r_usage;
      do
        r = wait4 (pid, status, 0, &r_usage);
      while (r < 0 && errno == EINTR);
      if (r >= 0)
        {
          time->user_seconds = (unsigned long) r_usage.ru_utime.tv_sec;
          time->user_microseconds = (unsigned long) r_usage.ru_utime.tv_usec;
          time->system_seconds = (unsigned long) r_usage.ru_stime.tv_sec;
          time->system_microseconds = (unsigned long) r_usage.ru_stime.tv_usec;
        }
    }
  else
    do
      r = waitpid (pid, status, 0);
    while (r < 0 && errno == EINTR);

  if (r < 0)
    {
      *err = errno;
      *errmsg = "wait";
      return -1;
    }
  return r;
}

/* The operations of this back end.  */
static const struct pex_funcs funcs = {
  pex_unix_open_read, pex_unix_open_write, pex_unix_exec_child,
  pex_unix_close,     pex_unix_wait,       pex_unix_pipe,
  pex_unix_fdopenr,   pex_unix_fdopenw,    pex_unix_cleanup,
};

struct pex_obj *
pex_init (int flags, const char *pname, const char *tempbase)
{
  return pex_init_common (flags, pname, tempbase, &funcs);
}
