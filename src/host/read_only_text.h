// Whether a text lies in the read-only data of the module (a string literal
// of its code): characters there cannot change, so a table that remembers
// a text by its address needs no comparison of the characters for it.
#pragma once

namespace zav {

// True when the byte at `text` lies in a read-only segment of the object
// (library or program) this code was linked into; false for any writable
// memory (work areas, the stack, the heap) and for other objects.
bool in_module_read_only_data(const char* text);

}  // namespace zav
