// Outside text (a name from a file, a field, a program line) as a message
// of any area of the host shows it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The text with every control byte and DEL written as \xNN (so that a NUL
// cannot cut a message short and a carriage return cannot overwrite it), and
// cut after about max_bytes bytes with "..." in place of the rest. Other
// bytes, UTF-8 or not, stay as they are.
std::string shown_text(std::string_view text, std::size_t max_bytes = 64);

// The escaped form of one byte when it is a control byte or DEL, else empty.
std::string escaped_byte(unsigned char c);

}  // namespace platform
