/* Version data of the build; the values come from the build settings.  */

#include "version.h"

const char pkgversion_string[] = QEL_PKGVERSION;
const char version_string[] = QEL_VERSION;
const char bug_report_url[] = QEL_BUGURL;

const char version_copyright_notice[]
  = "Copyright (C) 2026 The QEL Tools developers.\n";
const char version_license_notice[]
  = "This program comes with no warranty, to the extent permitted by law.\n";
