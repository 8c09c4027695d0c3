// The format pool of threaded levelization: every worker gets a format
// instance of its own (each class variable's format acquired from the host
// once per instance, buffers for the value and its text, and transcoders
// for formats that work in 16-bit text), so that workers can turn raw values
// into level texts without sharing anything. The formatting is done by the
// host's format engine, the extension "vqefmt".
#pragma once

#include <cstdint>

#include "zav/host_kernel.h"
#include "zav/host_records.h"

namespace zav {

struct FormatPool;

struct FormatInstance {
  char* text;                    // the formatted text (after max_raw_length bytes of the buffer)
  std::int32_t text_length;
  double numeric_value;          // the value to format (numeric variables)
  char* raw_text;                // start of the buffer: a character value to format
  std::int32_t raw_length;
  char16_t* wide_output;         // 2 x max_width bytes
  char16_t* wide_input;          // 2 x max(max_width, max_raw_length) bytes, when some variable is character
  FormatObject** formats;        // per variable
  FormatPool* pool;
  Transcoder* output_transcoder;  // made on first need
  Transcoder* input_transcoder;
};

struct FormatPool {
  std::uint8_t session_encoding[8];  // host property "VQNLS.QLB_SESSION_CEI"
  std::int32_t instance_count;
  std::int32_t variable_count;
  std::int32_t max_width;
  std::int32_t max_raw_length;
  std::int32_t* types;             // 1 numeric, 2 character
  std::int32_t* widths;            // text width per variable
  std::int32_t* format_widths;     // the width of the variable's own format
  std::int32_t* format_decimals;
  std::int32_t* variable_numbers;
  DatasetHandle* data_set;
  KernelPool* memory;              // "Format pool"
  FormatEngine* format_engine;
  void* format_service;
  FormatInstance* instances;
};

// Statuses of open_format_pool.
inline constexpr std::int32_t FORMAT_POOL_READY = 0;
inline constexpr std::int32_t FORMAT_POOL_NO_MEMORY = 1;
inline constexpr std::int32_t FORMAT_POOL_BAD_ARGUMENTS = 2;
inline constexpr std::int32_t FORMAT_POOL_NO_ENCODING = 3;

// The width of a variable's default format, the format its values are
// shown in when it has none of its own: BEST12. for a numeric variable, its
// length for a character one.
inline constexpr std::int32_t DEFAULT_NUMERIC_FORMAT_WIDTH = 12;
std::int32_t default_format_width(const VariableInfo* info);

// width: > 0 that width; 0: 16; -1: the variable's format width, else its
// length (character) or 12 (numeric); -2: the format's width.
FormatPool* open_format_pool(DatasetHandle* data_set, const std::int32_t* variable_numbers, std::int32_t variable_count,
                             std::int32_t instance_count, std::int32_t* status, std::int32_t width);
void close_format_pool(FormatPool** pool);
// Sets the text width of variable j after opening (before any instance is
// used); false when j is out of range or the width is not in 1..max_width.
bool set_format_pool_width(FormatPool* pool, std::int32_t j, std::int32_t width);

// 0: the instance's text holds the formatted value of variable j (its
// numeric_value, or raw_text with raw_length); 1 no pool or no transcoder;
// 2 j out of range; 3 the format failed; 4 transcoding failed (length 0).
std::int32_t format_value_in_pool(FormatInstance* instance, std::int32_t j);

}  // namespace zav
