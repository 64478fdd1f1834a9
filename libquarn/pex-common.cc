/* Process execution, the system-independent front end: pipeline stages,
   their input, output and error redirections, temporary files between
   stages, and the collection of wait statuses and times.  The system
   calls go through the object's table of operations.  */

#include "pex-common.h"
#include "libquarn.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct pex_obj *
pex_init_common (int flags, const char *pname, const char *tempbase,
                 const struct pex_funcs *funcs)
{
  struct pex_obj *obj = (struct pex_obj *) xmalloc (sizeof *obj);
  obj->flags = flags;
  obj->pname = pname;
  obj->tempbase = tempbase;
  obj->next_input = STDIN_FILENO;
  obj->next_input_name = NULL;
  obj->next_input_name_allocated = 0;
  obj->stderr_pipe = -1;
  obj->count = 0;
  obj->children = NULL;
  obj->status = NULL;
  obj->time = NULL;
  obj->number_waited = 0;
  obj->input_file = NULL;
  obj->read_output = NULL;
  obj->read_err = NULL;
  obj->remove_count = 0;
  obj->remove = NULL;
  obj->funcs = funcs;
  obj->sysdep = NULL;
  return obj;
}

/* Register NAME (copied) for removal when the object is freed.  */
static void
pex_add_remove (struct pex_obj *obj, const char *name)
{
  obj->remove = (char **) xrealloc (obj->remove, (size_t) (obj->remove_count + 1)
                                                   * sizeof (char *));
  obj->remove[obj->remove_count++] = xstrdup (name);
}

/* The name of a file between stages, given the caller's NAME (or null).
   Without a name, a new unique file is created; with PEX_SUFFIX the name
   is a suffix to the temporary base (or to a new unique name when there
   is no base); otherwise the caller's name is used as it stands.  A
   result other than NAME is a new allocation.  Null on failure.  */
static char *
temp_file (struct pex_obj *obj, int flags, char *name)
{
  if (name == NULL)
    {
      if (obj->tempbase == NULL)
        return make_temp_file (NULL);

      /* The base is a template for a unique name, whether or not it
         already ends in the six placeholder letters: a name that is not
         made unique could be taken over by someone else.  */
      size_t len = strlen (obj->tempbase);
      char *tmpname;
      if (len >= 6 && strcmp (obj->tempbase + len - 6, "XXXXXX") == 0)
        tmpname = xstrdup (obj->tempbase);
      else
        tmpname = concat (obj->tempbase, "XXXXXX", (const char *) NULL);
      int fd = mkstemps (tmpname, 0);
      if (fd < 0)
        {
          free (tmpname);
          return NULL;
        }
      obj->funcs->close (obj, fd);
      return tmpname;
    }

  if ((flags & PEX_SUFFIX) != 0)
    {
      if (obj->tempbase == NULL)
        return make_temp_file (name);
      return concat (obj->tempbase, name, (const char *) NULL);
    }

  return name;
}

/* Wait for every child not waited for yet, in start order, storing its
   status (and its times when they are recorded).  DONE means the object
   is being freed.  0 with *ERRMSG and *ERR set when any wait failed.  */
static int
pex_get_status_and_time (struct pex_obj *obj, int done, const char **errmsg,
                         int *err)
{
  if (obj->number_waited == obj->count)
    return 1;

  obj->status = (int *) xrealloc (obj->status, (size_t) obj->count * sizeof (int));
  bool record_times = (obj->flags & PEX_RECORD_TIMES) != 0;
  if (record_times)
    obj->time = (struct pex_time *) xrealloc (obj->time, (size_t) obj->count
                                                            * sizeof (struct pex_time));

  int ret = 1;
  for (int i = obj->number_waited; i < obj->count; i++)
    {
      const char *msg;
      int e;
      obj->status[i] = 0;
      struct pex_time *t = NULL;
      if (record_times)
        {
          t = &obj->time[i];
          memset (t, 0, sizeof *t);
        }
      if (obj->funcs->wait (obj, obj->children[i], &obj->status[i], t, done,
                            &msg, &e)
          < 0)
        {
          if (ret)
            {
              *errmsg = msg;
              *err = e;
            }
          ret = 0;
        }
    }
  obj->number_waited = obj->count;
  return ret;
}

/* Wait for every child not waited for yet; 0 with errno set when a wait
   failed.  */
static int
pex_wait_all (struct pex_obj *obj)
{
  const char *errmsg;
  int err;
  if (!pex_get_status_and_time (obj, 0, &errmsg, &err))
    {
      errno = err;
      return 0;
    }
  return 1;
}

/* Copy COUNT entries of SIZE bytes from the HAVE entries at FROM to TO;
   entries beyond HAVE are zeroed.  */
static void
copy_entries (void *to, const void *from, int count, int have, size_t size)
{
  if (count > have)
    {
      memset ((char *) to + (size_t) have * size, 0, (size_t) (count - have) * size);
      count = have;
    }
  if (count > 0)
    memcpy (to, from, (size_t) count * size);
}

const char *
pex_run_in_environment (struct pex_obj *obj, int flags, const char *executable,
                        char *const *argv, char *const *env,
                        const char *orig_outname, const char *errname, int *err)
{
  const char *errmsg = NULL;
  int in = -1;
  bool in_from_obj = false;
  int out = -1;
  int errdes = -1;
  int err_read = -1;     /* read end of a new error pipe */
  int toclose = -1;      /* read end of a new pipe to the next stage */
  int next_input = -1;   /* what the following stage will read ... */
  char *next_name = NULL; /* ... or the file it will read */
  bool next_name_allocated = false;
  char *outname = NULL;
  bool outname_allocated = false;
  pid_t pid;

  *err = 0;

  /* The caller has finished writing the first stage's input file.  */
  if (obj->input_file != NULL)
    {
      int r = fclose (obj->input_file);
      obj->input_file = NULL;
      if (r == EOF)
        {
          *err = errno;
          return "closing pipeline input file";
        }
    }

  /* Input: the previous stage's temporary file, once that stage (and
     every one before it) has ended, else the pending descriptor.  */
  if (obj->next_input_name != NULL)
    {
      if (!pex_get_status_and_time (obj, 0, &errmsg, err))
        return errmsg;
      in = obj->funcs->open_read (obj, obj->next_input_name,
                                  (flags & PEX_BINARY_INPUT) != 0);
      if (in < 0)
        {
          *err = errno;
          return "open temporary file";
        }
    }
  else
    {
      in = obj->next_input;
      if (in < 0)
        {
          *err = 0;
          return "pipeline already complete";
        }
      in_from_obj = true;
    }

  /* Output.  */
  if ((flags & PEX_LAST) == 0)
    {
      if ((obj->flags & PEX_USE_PIPES) != 0)
        {
          int p[2];
          if (obj->funcs->pipe (obj, p, (flags & PEX_BINARY_OUTPUT) != 0) < 0)
            {
              *err = errno;
              errmsg = "pipe";
              goto error_exit;
            }
          out = p[1];
          next_input = toclose = p[0];
        }
      else
        {
          next_name = temp_file (obj, flags, (char *) orig_outname);
          if (next_name == NULL)
            {
              *err = 0;
              errmsg = "could not create temporary file";
              goto error_exit;
            }
          next_name_allocated = next_name != orig_outname;
          if ((obj->flags & PEX_SAVE_TEMPS) == 0)
            pex_add_remove (obj, next_name);
          next_input = STDIN_FILENO;
          out = obj->funcs->open_write (obj, next_name,
                                        (flags & PEX_BINARY_OUTPUT) != 0, 0);
          if (out < 0)
            {
              *err = errno;
              errmsg = "open temporary output file";
              goto error_exit;
            }
        }
    }
  else if (orig_outname != NULL)
    {
      if ((flags & PEX_SUFFIX) != 0 && obj->tempbase != NULL)
        {
          outname = concat (obj->tempbase, orig_outname, (const char *) NULL);
          outname_allocated = true;
        }
      else
        outname = (char *) orig_outname;
      out = obj->funcs->open_write (obj, outname,
                                    (flags & PEX_BINARY_OUTPUT) != 0,
                                    (flags & PEX_STDOUT_APPEND) != 0);
      if (out < 0)
        {
          *err = errno;
          errmsg = "open temporary output file";
          goto error_exit;
        }
    }
  else
    out = STDOUT_FILENO;

  /* Error output.  */
  if (errname != NULL && (flags & PEX_STDERR_TO_PIPE) != 0)
    {
      *err = 0;
      errmsg = "both ERRNAME and PEX_STDERR_TO_PIPE specified.";
      goto error_exit;
    }
  if (obj->stderr_pipe != -1)
    {
      *err = 0;
      errmsg = "PEX_STDERR_TO_PIPE used in the middle of pipeline";
      goto error_exit;
    }
  if (errname != NULL)
    {
      errdes = obj->funcs->open_write (obj, errname,
                                       (flags & PEX_BINARY_ERROR) != 0,
                                       (flags & PEX_STDERR_APPEND) != 0);
      if (errdes < 0)
        {
          *err = errno;
          errmsg = "open error file";
          goto error_exit;
        }
    }
  else if ((flags & PEX_STDERR_TO_PIPE) != 0)
    {
      int p[2];
      if (obj->funcs->pipe (obj, p, (flags & PEX_BINARY_ERROR) != 0) < 0)
        {
          *err = errno;
          errmsg = "pipe";
          goto error_exit;
        }
      errdes = p[1];
      err_read = p[0];
    }
  else
    errdes = STDERR_FILENO;

  pid = obj->funcs->exec_child (obj, flags, executable, argv, env, in, out,
                                errdes, toclose, &errmsg, err);

  /* The back end has taken over IN, OUT and ERRDES, whatever the outcome;
     the object now holds what the following stage reads.  */
  if (obj->next_input_name_allocated)
    free (obj->next_input_name);
  obj->next_input = next_input;
  obj->next_input_name = next_name;
  obj->next_input_name_allocated = next_name_allocated;
  if (err_read >= 0)
    obj->stderr_pipe = err_read;
  if (outname_allocated)
    free (outname);

  if (pid < 0)
    return errmsg;

  obj->children = (pid_t *) xrealloc (obj->children, (size_t) (obj->count + 1)
                                                       * sizeof (pid_t));
  obj->children[obj->count++] = pid;
  return NULL;

error_exit:
  /* Nothing was started: close what this call opened and leave the
     object as it was, so that its pending input stays its own.  */
  if (in >= 0 && !in_from_obj && in != STDIN_FILENO)
    obj->funcs->close (obj, in);
  if (out >= 0 && out != STDOUT_FILENO)
    obj->funcs->close (obj, out);
  if (toclose >= 0)
    obj->funcs->close (obj, toclose);
  if (errdes >= 0 && errdes != STDERR_FILENO)
    obj->funcs->close (obj, errdes);
  if (err_read >= 0)
    obj->funcs->close (obj, err_read);
  if (next_name_allocated)
    free (next_name);
  if (outname_allocated)
    free (outname);
  return errmsg;
}

const char *
pex_run (struct pex_obj *obj, int flags, const char *executable,
         char *const *argv, const char *outname, const char *errname, int *err)
{
  return pex_run_in_environment (obj, flags, executable, argv, NULL, outname,
                                 errname, err);
}

/* Whether no stage was started and no input was set up yet.  */
static bool
before_first_stage (const struct pex_obj *obj)
{
  return obj->count == 0 && obj->next_input == STDIN_FILENO
         && obj->next_input_name == NULL && obj->input_file == NULL;
}

FILE *
pex_input_file (struct pex_obj *obj, int flags, const char *in_name)
{
  if (!before_first_stage (obj))
    {
      errno = EINVAL;
      return NULL;
    }

  char *name = temp_file (obj, flags, (char *) in_name);
  if (name == NULL)
    return NULL;
  bool allocated = name != in_name;

  /* A name made here is a temporary file like those between stages.  */
  if (allocated && (obj->flags & PEX_SAVE_TEMPS) == 0)
    pex_add_remove (obj, name);

  FILE *f = fopen (name, (flags & PEX_BINARY_OUTPUT) != 0 ? "wb" : "w");
  if (f == NULL)
    {
      int saved = errno;
      if (allocated)
        free (name);
      errno = saved;
      return NULL;
    }

  obj->input_file = f;
  obj->next_input_name = name;
  obj->next_input_name_allocated = allocated;
  return f;
}

FILE *
pex_input_pipe (struct pex_obj *obj, int binary)
{
  if (!before_first_stage (obj) || (obj->flags & PEX_USE_PIPES) == 0)
    {
      errno = EINVAL;
      return NULL;
    }

  int p[2];
  if (obj->funcs->pipe (obj, p, binary) < 0)
    return NULL;

  FILE *f = obj->funcs->fdopenw (obj, p[1], binary);
  if (f == NULL)
    {
      int saved = errno;
      obj->funcs->close (obj, p[0]);
      obj->funcs->close (obj, p[1]);
      errno = saved;
      return NULL;
    }

  obj->next_input = p[0];
  return f;
}

/* A stream reading descriptor FD; on failure FD is closed and errno
   tells why.  */
static FILE *
open_read_stream (struct pex_obj *obj, int fd, int binary)
{
  FILE *f = obj->funcs->fdopenr (obj, fd, binary);
  if (f == NULL)
    {
      int saved = errno;
      obj->funcs->close (obj, fd);
      errno = saved;
    }
  return f;
}

FILE *
pex_read_output (struct pex_obj *obj, int binary)
{
  if (obj->next_input_name != NULL)
    {
      if (!pex_wait_all (obj))
        return NULL;
      obj->read_output = fopen (obj->next_input_name, binary ? "rb" : "r");
      int saved = errno;
      if (obj->next_input_name_allocated)
        free (obj->next_input_name);
      obj->next_input_name = NULL;
      obj->next_input_name_allocated = 0;
      errno = saved;
      return obj->read_output;
    }

  int o = obj->next_input;
  if (o < 0 || o == STDIN_FILENO)
    {
      errno = EINVAL;
      return NULL;
    }
  obj->next_input = -1;
  obj->read_output = open_read_stream (obj, o, binary);
  return obj->read_output;
}

FILE *
pex_read_err (struct pex_obj *obj, int binary)
{
  int o = obj->stderr_pipe;
  if (o < 0)
    {
      errno = EINVAL;
      return NULL;
    }
  obj->stderr_pipe = -1;
  obj->read_err = open_read_stream (obj, o, binary);
  return obj->read_err;
}

int
pex_get_status (struct pex_obj *obj, int count, int *vector)
{
  if (!pex_wait_all (obj))
    return 0;
  copy_entries (vector, obj->status, count, obj->count, sizeof *vector);
  return 1;
}

int
pex_get_times (struct pex_obj *obj, int count, struct pex_time *vector)
{
  if ((obj->flags & PEX_RECORD_TIMES) == 0)
    {
      errno = EINVAL;
      return 0;
    }

  if (!pex_wait_all (obj))
    return 0;
  copy_entries (vector, obj->time, count, obj->count, sizeof *vector);
  return 1;
}

void
pex_free (struct pex_obj *obj)
{
  if (obj->next_input >= 0 && obj->next_input != STDIN_FILENO)
    obj->funcs->close (obj, obj->next_input);
  if (obj->stderr_pipe >= 0)
    obj->funcs->close (obj, obj->stderr_pipe);
  if (obj->input_file != NULL)
    fclose (obj->input_file);
  if (obj->read_output != NULL)
    fclose (obj->read_output);
  if (obj->read_err != NULL)
    fclose (obj->read_err);

  /* Children not waited for yet are reaped, without recording their
     times.  When the caller never collected a status, nobody wants their
     results and they are ended first; stages started after a status was
     collected are the caller's running work and are only waited for.  */
  if (obj->number_waited < obj->count)
    {
      const char *errmsg;
      int err;
      obj->flags &= ~PEX_RECORD_TIMES;
      pex_get_status_and_time (obj, obj->number_waited == 0, &errmsg, &err);
    }

  if (obj->next_input_name_allocated)
    free (obj->next_input_name);
  free (obj->children);
  free (obj->status);
  free (obj->time);

  for (int i = 0; i < obj->remove_count; i++)
    {
      remove (obj->remove[i]);
      free (obj->remove[i]);
    }
  free (obj->remove);

  if (obj->funcs->cleanup != NULL)
    obj->funcs->cleanup (obj);
  free (obj);
}
