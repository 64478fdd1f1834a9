/* Running one program to completion.  */

#include "pex.h"

#include <stddef.h>

// Runs a one-stage pipeline, waits for it to end and returns null or a literal error message.
const char *
pex_one (int flags, const char *executable, char *const *argv,
         const char *pname, const char *outname, const char *errname,
         int *status, int *err)
{
  struct pex_obj *obj = pex_init (0, pname, NULL);
  // Without PEX_LAST in FLAGS, the output goes to a file that pex_free deletes.
  const char *errmsg = pex_run (obj, flags, executable, argv, outname,
                                errname, err);
  if (errmsg == NULL && !pex_get_status (obj, 1, status))
    {
      *err = 0;
      errmsg = "pex_get_status failed";
    }
  pex_free (obj);
  return errmsg;
}
