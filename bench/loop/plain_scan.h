// The plain loop's reading of a CSV file of numbers (bench/loop and the
// load benchmark's peer): 4 MiB chunks, memchr for line ends, std::from_chars
// once per field, the first line (the names) skipped.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

// Reads the file in chunks and hands each data line's fields to `row`.
template <class Row>
int plain_scan(const char* path, Row row) {
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return std::perror(path), 1;
  std::vector<char> buffer(1 << 22);
  size_t kept = 0;
  bool header = true;
  std::vector<double> fields;
  for (;;) {
    const size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, f);
    const size_t end = kept + got;
    size_t start = 0;
    for (;;) {
      const void* nl = std::memchr(buffer.data() + start, '\n', end - start);
      if (!nl) break;
      const char* p = buffer.data() + start;
      const char* e = static_cast<const char*>(nl);
      start = static_cast<size_t>(e - buffer.data()) + 1;
      if (header) { header = false; continue; }
      fields.clear();
      while (p < e) {
        double x = NAN;
        auto r = std::from_chars(p, e, x);
        fields.push_back(x);
        p = r.ptr < e ? r.ptr + 1 : e;
      }
      row(fields);
    }
    kept = end - start;
    std::memmove(buffer.data(), buffer.data() + start, kept);
    if (got == 0) break;
  }
  std::fclose(f);
  return 0;
}

