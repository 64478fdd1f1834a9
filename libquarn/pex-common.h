/* Process execution, the part shared between the system-independent
   front end and a system back end: the pipeline object and the table of
   operations that a back end supplies.  */

#ifndef QEL_PEX_COMMON_H
#define QEL_PEX_COMMON_H

#include "pex.h"

#include <stdio.h>
#include <sys/types.h>

struct pex_funcs;

/* One pipeline.  */
struct pex_obj
{
  int flags;                 /* flags of pex_init */
  const char *pname;         /* program name for messages */
  const char *tempbase;      /* base name of temporary files, or null */
  int next_input;            /* descriptor the next stage reads; -1 once
                                a last stage was added */
  char *next_input_name;     /* temporary file the next stage reads */
  int next_input_name_allocated; /* whether next_input_name is ours */
  int stderr_pipe;           /* read end of the error pipe, or -1 */
  int count;                 /* children started */
  pid_t *children;           /* their process ids */
  int *status;               /* their wait statuses, once collected */
  struct pex_time *time;     /* their CPU times, when recorded */
  int number_waited;         /* children already waited for */
  FILE *input_file;          /* stream the caller writes for stage one */
  FILE *read_output;         /* stream reading the last stage's output */
  FILE *read_err;            /* stream reading the error pipe */
  int remove_count;          /* temporary files to delete at the end */
  char **remove;
  const struct pex_funcs *funcs;
  void *sysdep;              /* back-end data */
};

/* Operations of a back end.  Descriptor operations return -1 and set
   errno on failure; exec_child and wait fill *ERRMSG and *ERR.  */
struct pex_funcs
{
  /* Open NAME for reading.  */
  int (*open_read) (struct pex_obj *, const char *name, int binary);
  /* Open NAME for writing, created when missing, appending or
     truncating.  */
  int (*open_write) (struct pex_obj *, const char *name, int binary,
                     int append);
  /* Start a child running EXECUTABLE with ARGV (and ENV when not null)
     with IN, OUT and ERRDES as its standard streams, closing TOCLOSE in
     the child when it is not negative.  Takes over IN, OUT and ERRDES:
     in the parent, those that are not the standard descriptors are
     closed whatever the outcome.  Returns the process id, or -1.  */
  pid_t (*exec_child) (struct pex_obj *, int flags, const char *executable,
                       char *const *argv, char *const *env, int in, int out,
                       int errdes, int toclose, const char **errmsg,
                       int *err);
  int (*close) (struct pex_obj *, int fd);
  /* Wait for PID and store its status (and its times when TIME is not
     null); DONE means the object is being freed.  Returns PID or -1.  */
  pid_t (*wait) (struct pex_obj *, pid_t pid, int *status,
                 struct pex_time *time, int done, const char **errmsg,
                 int *err);
  int (*pipe) (struct pex_obj *, int *p, int binary);
  FILE *(*fdopenr) (struct pex_obj *, int fd, int binary);
  FILE *(*fdopenw) (struct pex_obj *, int fd, int binary);
  void (*cleanup) (struct pex_obj *);
};

/* A new object using the back end FUNCS.  */
extern struct pex_obj *pex_init_common (int flags, const char *pname,
                                        const char *tempbase,
                                        const struct pex_funcs *funcs);

#endif /* QEL_PEX_COMMON_H */
