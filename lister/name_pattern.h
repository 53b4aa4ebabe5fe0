// The matcher of exclude patterns and the check of their form, which need
// no hosted library, so that trevolk-list and the DOS list maker match
// every pattern alike.
#ifndef TREVOLK_LISTER_NAME_PATTERN_H
#define TREVOLK_LISTER_NAME_PATTERN_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "name_rules.h"

// A pattern as it is matched: its text with no leading or trailing
// separator (a view into the pattern as written), and what those told.
struct pattern_shape {
    std::string_view text;
    bool whole_path = false;    // matched against the path below DIR, not each name
    bool folders_only = false;
};

// Takes `pattern` as the user wrote it apart into its shape; false, with
// why in `why`, when it is no pattern. With `shift_jis` its characters are
// Shift_JIS, else UTF-8.
bool shape_pattern(std::string_view pattern, bool shift_jis, pattern_shape& shape,
                   reason_text& why);

// True when `text` matches `pattern`: `*` any run of characters, `?` any
// one, `[...]` one of a set (`[!...]` or `[^...]` one not in it, `a-z` a
// range; the way to take `*`, `?` or `[` as they are); none of them
// matches `/`, and `\` or `/` in the pattern matches `/`. ASCII letters
// match in either case. A character is a UTF-8 sequence, or one byte
// where the bytes are not UTF-8; with `shift_jis`, a Shift_JIS character.
bool pattern_matches(std::string_view pattern, std::string_view text, bool shift_jis);

// The length of the character at `i` of `text`, in UTF-8 or, with
// `shift_jis`, in Shift_JIS: a lead byte and its second byte, else one
// byte; and its code in `code`, in the order of the encoding. An ASCII
// character is its byte.
std::size_t character_at(std::string_view text, std::size_t i, bool shift_jis, std::uint32_t& code);

#endif
