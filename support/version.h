/* Version data of the build.  */

#ifndef QEL_VERSION_H
#define QEL_VERSION_H

/* Printed before the version number, e.g. "(QEL) ".  */
extern const char pkgversion_string[];
/* The version number.  */
extern const char version_string[];
/* The bug-reporting address.  */
extern const char bug_report_url[];

/* The notice lines that follow the version line of the programs'
   version texts; each ends with a newline.  */
extern const char version_copyright_notice[];
extern const char version_license_notice[];

#endif /* QEL_VERSION_H */
