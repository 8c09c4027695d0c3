// Text from outside (data values, labels, names) that must be UTF-8 where it
// is shown: a graph's texts and the output folder's page. Each byte that is
// not part of a valid UTF-8 sequence becomes U+FFFD, the replacement
// character, exactly as the JSON document writes it.
#pragma once

#include <string>
#include <string_view>

namespace platform::output {

// Whether the text is valid UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF).
bool is_valid_utf8(std::string_view text);

// The text with every invalid byte as U+FFFD; valid text comes back as it is.
std::string utf8_replaced(std::string_view text);

}  // namespace platform::output
