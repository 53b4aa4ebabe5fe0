// The merge once more, its scans built over AVX2: `merge` takes this one
// on a processor that has AVX2.
#define TREVOLK_SCAN_AVX2
#include "merge_scan.h"
