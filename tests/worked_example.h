// The script that the lists of examples/ make with A:\ and C:\BAK\.
#ifndef TREVOLK_TESTS_WORKED_EXAMPLE_H
#define TREVOLK_TESTS_WORKED_EXAMPLE_H

#include <string>

const std::string worked_example_script =
    "copy A:\\DOC\\A.TXT C:\\BAK\\DOC\\A.TXT\r\n"
    "copy A:\\DOC\\B.TXT C:\\BAK\\DOC\\B.TXT\r\n"
    "md C:\\BAK\\NEW\r\n"
    "copy A:\\NEW\\C.TXT C:\\BAK\\NEW\\C.TXT\r\n"
    "del C:\\BAK\\OLD\\D.TXT\r\n"
    "rd C:\\BAK\\OLD\r\n";

// The same lists with the destination drive C:\BAK, which ends in no
// backslash, and the warning that shows how its first path reads.
const std::string unmarked_example_script =
    "copy A:\\DOC\\A.TXT C:\\BAKDOC\\A.TXT\r\n"
    "copy A:\\DOC\\B.TXT C:\\BAKDOC\\B.TXT\r\n"
    "md C:\\BAKNEW\r\n"
    "copy A:\\NEW\\C.TXT C:\\BAKNEW\\C.TXT\r\n"
    "del C:\\BAKOLD\\D.TXT\r\n"
    "rd C:\\BAKOLD\r\n";
const std::string unmarked_example_warning =
    "warning: dst_drive C:\\BAK is joined to each path as it is: C:\\BAK + DOC\\A.TXT reads "
    "C:\\BAKDOC\\A.TXT\r\n";

#endif
