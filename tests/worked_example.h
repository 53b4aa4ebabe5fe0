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

#endif
