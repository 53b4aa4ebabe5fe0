// The module tests are built once for each scan the tool can be built with,
// into one binary: the native vector one and the portable word one, each
// with the code under test in its variant's namespace. VARIANT(suite) ends
// a suite's name in that namespace's (`merge_test_scan_word`), so that the
// variants' tests stand apart.
#ifndef TREVOLK_TESTS_VARIANT_H
#define TREVOLK_TESTS_VARIANT_H

#include "byte_scan.h"

#define VARIANT(suite) VARIANT_JOIN(suite, TREVOLK_SCAN_NAMESPACE)
#define VARIANT_JOIN(suite, variant) VARIANT_PASTE(suite, variant)
#define VARIANT_PASTE(suite, variant) suite##_##variant

// INSTANTIATE_TEST_SUITE_P pastes the suite's name before it is expanded:
// this expands it first.
#define VARIANT_INSTANTIATE(prefix, suite, ...) INSTANTIATE_TEST_SUITE_P(prefix, suite, __VA_ARGS__)

#endif
