/* Process execution: run programs as child processes, alone or as a
   pipeline of stages joined by pipes or temporary files, with optional
   redirection of their standard streams, and collect their wait
   statuses and CPU times.

   The library never prints.  A failing call returns an error text (the
   name of the failed step, such as "pipe" or "execvp") and stores an
   error number (0 when the failure has none).  Part of the separate
   library quarn_exec.  */

#ifndef QEL_PEX_H
#define QEL_PEX_H

#include <stdio.h>

/* Flags of pex_init.  */
enum
{
  PEX_RECORD_TIMES = 0x1, /* record the CPU times of the children */
  PEX_USE_PIPES = 0x2,    /* join stages with pipes, not temporary files */
  PEX_SAVE_TEMPS = 0x4    /* keep the temporary files */
};

/* Flags of one stage (pex_run and friends).  */
enum
{
  PEX_LAST = 0x1,             /* last stage: output to OUTNAME or stdout */
  PEX_SEARCH = 0x2,           /* search PATH for the executable */
  PEX_SUFFIX = 0x4,           /* OUTNAME is a suffix to the temporary base */
  PEX_STDERR_TO_STDOUT = 0x8, /* standard error goes where stdout goes */
  PEX_BINARY_INPUT = 0x10,    /* binary input (no effect on POSIX) */
  PEX_BINARY_OUTPUT = 0x20,   /* binary output (no effect on POSIX) */
  PEX_STDERR_TO_PIPE = 0x40,  /* standard error through a pipe, see pex_read_err */
  PEX_BINARY_ERROR = 0x80,    /* binary error output (no effect on POSIX) */
  PEX_STDOUT_APPEND = 0x100,  /* append to OUTNAME instead of truncating it */
  PEX_STDERR_APPEND = 0x200   /* append to ERRNAME instead of truncating it */
};

/* CPU times of one child.  */
struct pex_time
{
  unsigned long user_seconds;
  unsigned long user_microseconds;
  unsigned long system_seconds;
  unsigned long system_microseconds;
};

struct pex_obj;

/* A new pipeline object.  PNAME (the name in a child's exec failure
   message) and TEMPBASE (base of temporary file names, or null) are kept
   as pointers and must outlive the object.  */
extern struct pex_obj *pex_init (int flags, const char *pname,
                                 const char *tempbase);

/* Start the next stage: EXECUTABLE with the null-terminated ARGV.  For
   the last stage (PEX_LAST) the output goes to OUTNAME, or to standard
   output when it is null; for other stages OUTNAME, when not null, names
   the temporary file that joins this stage to the next.  ERRNAME, when
   not null, receives the stage's standard error.  Returns null on
   success, else an error text with *ERR set.  */
extern const char *pex_run (struct pex_obj *obj, int flags,
                            const char *executable, char *const *argv,
                            const char *outname, const char *errname,
                            int *err);

/* The same with ENV as the child's environment (null: the current one).  */
extern const char *pex_run_in_environment (struct pex_obj *obj, int flags,
                                           const char *executable,
                                           char *const *argv,
                                           char *const *env,
                                           const char *outname,
                                           const char *errname, int *err);

/* Before the first stage only: a stream that the caller writes and that
   becomes the first stage's input through the file IN_NAME (a temporary
   name when null; see PEX_SUFFIX).  Null with errno set on failure.  */
extern FILE *pex_input_file (struct pex_obj *obj, int flags,
                             const char *in_name);

/* Before the first stage of a pipe-joined object only: a stream that
   feeds the first stage through a pipe; the caller closes it to end the
   input.  Null with errno set on failure.  */
extern FILE *pex_input_pipe (struct pex_obj *obj, int binary);

/* A stream reading the output of the last stage started (which must not
   have been a PEX_LAST stage).  Owned by the object, closed by pex_free.
   Null with errno set on failure.  */
extern FILE *pex_read_output (struct pex_obj *obj, int binary);

/* A stream reading the error pipe of the last stage (PEX_STDERR_TO_PIPE).
   Owned by the object, closed by pex_free.  Null when there is none.  */
extern FILE *pex_read_err (struct pex_obj *obj, int binary);

/* Wait for the children and store up to COUNT wait statuses in VECTOR,
   in start order; entries beyond the children started are 0.  1 on
   success, 0 on failure.  */
extern int pex_get_status (struct pex_obj *obj, int count, int *vector);

/* The same for CPU times; 0 when the object does not record them.  */
extern int pex_get_times (struct pex_obj *obj, int count,
                          struct pex_time *vector);

/* Release everything: close pending descriptors and streams, wait for
   children not waited for yet (sending them SIGTERM first), remove the
   temporary files unless they are kept.  */
extern void pex_free (struct pex_obj *obj);

/* Run one program to completion.  On success returns null with its wait
   status in *STATUS; else an error text with *ERR set.  */
extern const char *pex_one (int flags, const char *executable,
                            char *const *argv, const char *pname,
                            const char *outname, const char *errname,
                            int *status, int *err);

#endif /* QEL_PEX_H */
