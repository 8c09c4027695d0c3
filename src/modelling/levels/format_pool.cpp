// The format pool (see format_pool.h).
#include "modelling/levels/format_pool.h"

#include <cstring>

#include "host/host_services.h"
#include "host/module_entry.h"

namespace zav {

namespace {

// Raises an empty request to one byte, as for a raw text size of 0. The blocks belong to the
// pool's own memory and go when that is destroyed.
void* pool_alloc(FormatPool* p, std::int64_t size) {
  if (size <= 0) size = 1;
  return p->memory->allocate(p->memory, static_cast<std::uint64_t>(size), ALLOC_POOL_ZERO);
}

void* context_handle() { return host_root->step_context->context_handle; }

// A positive width is taken as given and 0 means 16. With -2 the variable's formatted width is
// used; other negative values use it only if there is a format handle. So -1 for a character
// variable of length 20 without a format gives 20.
std::int32_t text_width(const VariableInfo* info, std::int32_t width) {
  if (width > 0) return width;
  if (width == 0) return 16;
  const bool has_format = info->format_handle != 0;
  if (width == -2) return info->formatted_width;
  if (has_format) return info->formatted_width;
  return default_format_width(info);
}

// The FormatPool lies inside this memory, so p must not be used after the call.
void fail(FormatPool* p, KernelPool* memory) {
  (void)p;
  memory->destroy(memory);
}

}  // namespace

std::int32_t default_format_width(const VariableInfo* info) {
  return info->type == VARIABLE_CHARACTER ? info->length : DEFAULT_NUMERIC_FORMAT_WIDTH;
}

// Collects the per-variable facts first, because the instance buffers are sized by the largest
// widths found, and starts the format engine last. Failure gives null with the reason in status,
// which must not be null.
FormatPool* open_format_pool(DatasetHandle* data_set, const std::int32_t* variable_numbers, std::int32_t variable_count,
                             std::int32_t instance_count, std::int32_t* status, std::int32_t width) {
  if (!variable_numbers || variable_count < 1 || instance_count < 1) {
    *status = FORMAT_POOL_BAD_ARGUMENTS;
    return nullptr;
  }
  HostKernel* kernel = host_root->kernel;
  std::uint32_t attributes = 0;
  KernelPool* memory = kernel->create_named_pool(kernel, &attributes, 0, "Format pool");
  if (!memory) {
    *status = FORMAT_POOL_NO_MEMORY;
    return nullptr;
  }
  // The pool's own record is placed in the memory it manages.
  auto* p = static_cast<FormatPool*>(memory->allocate(memory, sizeof(FormatPool), ALLOC_POOL_ZERO));
  p->memory = memory;
  p->data_set = data_set;
  p->instance_count = instance_count;
  p->variable_count = variable_count;
  p->format_service = kernel->format_service;
  static const char16_t key[] = u"VQNLS.QLB_SESSION_CEI";
  // The size of the receiving field in bytes, passed in with the property request.
  std::int64_t size = 8;
  if (kernel->get_property(kernel, key, static_cast<std::int32_t>(sizeof key / 2 - 1), PROPERTY_INTEGER,
                           p->session_encoding, &size) != 0) {
    fail(p, memory);
    *status = FORMAT_POOL_NO_ENCODING;
    return nullptr;
  }
  const std::int32_t n = variable_count;
  p->types = static_cast<std::int32_t*>(pool_alloc(p, 4 * n));
  p->widths = static_cast<std::int32_t*>(pool_alloc(p, 4 * n));
  p->format_widths = static_cast<std::int32_t*>(pool_alloc(p, 4 * n));
  p->format_decimals = static_cast<std::int32_t*>(pool_alloc(p, 4 * n));
  p->variable_numbers = static_cast<std::int32_t*>(pool_alloc(p, 4 * n));
  p->instances = static_cast<FormatInstance*>(pool_alloc(p, static_cast<std::int64_t>(sizeof(FormatInstance)) * instance_count));
  void* format_context = host_get_format_context(0);
  bool character = false;
  for (std::int32_t k = 0; k < instance_count; ++k) {
    FormatInstance& inst = p->instances[k];
    inst.pool = p;
    inst.formats = static_cast<FormatObject**>(pool_alloc(p, 8 * n));
    for (std::int32_t j = 0; j < n; ++j) {
      VariableInfo* info = nullptr;
      std::int32_t number = variable_numbers[j];
      if (host_get_variable_info(data_set, number, &info) != 0 || !info) {
        fail(p, memory);
        *status = FORMAT_POOL_NO_MEMORY;
        return nullptr;
      }
      // Types and widths belong to the variable and are shared by the instances, so the first
      // round records them; later rounds just fetch format objects.
      if (k == 0) {
        p->types[j] = info->type;
        p->widths[j] = text_width(info, width);
        p->format_widths[j] = info->formatted_width;
        p->format_decimals[j] = info->format_decimals;
        p->variable_numbers[j] = number;
        if (p->widths[j] > p->max_width) p->max_width = p->widths[j];
        if (info->type == VARIABLE_CHARACTER) {
          character = true;
          if (info->length > p->max_raw_length) p->max_raw_length = info->length;
        }
      }
      // The format object is read from the variable's info after this call, not before it.
      host_acquire_variable_format(context_handle(), format_context, data_set, PREPARE_FORMATS_CODE, &number, 1, 0);
      inst.formats[j] = static_cast<FormatObject*>(info->format_object);
      if (!inst.formats[j]) {
        fail(p, memory);
        *status = FORMAT_POOL_NO_MEMORY;
        return nullptr;
      }
    }
  }
  // In bytes, at two per UTF-16 unit. With a largest width of 12 and a largest raw length of 20
  // this is 40, room for the 20 units that the input conversion may write.
  const std::int32_t wide_input = 2 * (p->max_width > p->max_raw_length ? p->max_width : p->max_raw_length);
  for (std::int32_t k = 0; k < instance_count; ++k) {
    FormatInstance& inst = p->instances[k];
    // One block holds the raw text and then the result: with lengths 20 and 12, raw_text has bytes
    // 0 to 19 and text has 20 to 31. Neither part has room for a terminator.
    inst.raw_text = static_cast<char*>(pool_alloc(p, p->max_width + p->max_raw_length));
    inst.text = inst.raw_text + p->max_raw_length;
    inst.wide_output = static_cast<char16_t*>(pool_alloc(p, 2 * p->max_width));
    // With numeric variables alone no input text is converted, so this buffer is not needed.
    if (character) inst.wide_input = static_cast<char16_t*>(pool_alloc(p, wide_input));
  }
  static const char16_t name[] = u"vqefmt";
  p->format_engine = reinterpret_cast<FormatEngine*>(kernel->load_extension(kernel, name, 6, 0));
  if (!p->format_engine || p->format_engine->initialize(p->format_engine, format_context) != 0) {
    fail(p, memory);
    *status = FORMAT_POOL_NO_MEMORY;
    return nullptr;
  }
  *status = FORMAT_POOL_READY;
  return p;
}

// The caller first fills numeric_value, or raw_text and raw_length; the result is in text and
// text_length. Returns 0 when done, 1 without a pool or transcoder, 2 for an index out of range, 3
// when the format fails and 4 when a conversion fails.
std::int32_t format_value_in_pool(FormatInstance* inst, std::int32_t j) {
  FormatPool* p = inst ? inst->pool : nullptr;
  if (!p) return 1;
  if (j < 0 || j >= p->variable_count) return 2;
  FormatObject* format = inst->formats[j];
  // Transcoders are made when a format first needs one, then kept in the instance for its other
  // variables until the pool is closed.
  if (format->wide_output && !inst->output_transcoder)
    inst->output_transcoder = p->format_engine->output_transcoder(p->format_engine, p->session_encoding);
  if (format->wide_input && !inst->input_transcoder)
    inst->input_transcoder = p->format_engine->input_transcoder(p->format_engine, p->session_encoding);
  if ((format->wide_output && !inst->output_transcoder) || (format->wide_input && !inst->input_transcoder)) return 1;
  const std::int32_t width = p->widths[j];
  FormatRequest request{};
  request.decimals = p->format_decimals[j];
  if (format->wide_output) {
    request.output = reinterpret_cast<char*>(inst->wide_output);
  } else {
    request.output = inst->text;
  }
  // The capacity is that of the shared buffer, not this variable's width, and counts units when
  // the output is wide.
  request.output_capacity = p->max_width;
  if (p->types[j] == VARIABLE_NUMERIC) {
    // A wide numeric result is asked for in the format's own width and padded to the pool's width
    // afterwards; a narrow one is asked for in the pool's width directly.
    request.width = format->wide_output ? p->format_widths[j] : width;
    request.input = &inst->numeric_value;
    request.input_length = 8;
  } else {
    request.width = width;
    if (format->wide_input) {
      std::int32_t n = 0;
      // The converted length replaces raw_length, since the two encodings can need different
      // numbers of units.
      if (inst->input_transcoder->convert(inst->input_transcoder, inst->raw_text, inst->raw_length, inst->wide_input,
                                          p->max_raw_length, &n) != 0)
        return 4;
      request.input = inst->wide_input;
      request.input_length = n;
    } else {
      request.input = inst->raw_text;
      request.input_length = inst->raw_length;
    }
  }
  // On failure text_length keeps its value from an earlier call, so the return code has to be
  // checked first.
  if (format->run(format, &request) != 0) return 3;
  if (!format->wide_output) {
    inst->text_length = request.output_length;
    return 0;
  }
  // Wide output: right-aligned numbers get the blanks in front.
  std::int32_t lead = 0;
  if (p->types[j] == VARIABLE_NUMERIC && width > request.output_length) {
    // For a width of 12 and 5 units of output, 7 blanks go in front and the text is converted to
    // start at byte 7. The width never exceeds max_width, so the blanks fit.
    lead = width - request.output_length;
    std::memset(inst->text, ' ', static_cast<std::size_t>(lead));
  }
  std::int32_t n = 0;
  if (inst->output_transcoder->convert(inst->output_transcoder, inst->wide_output, request.output_length,
                                       inst->text + lead, p->max_width - lead, &n) != 0) {
    // Blanks may already be in the buffer; a zero length keeps them from passing as a result.
    inst->text_length = 0;
    return 4;
  }
  inst->text_length = lead + n;
  return 0;
}

// Buffers are not resized, so the limit is the largest width found at opening: with 8 and 12, the
// first can become 12 but not 13. The change holds for all instances, and format_widths stays as
// it was.
bool set_format_pool_width(FormatPool* p, std::int32_t j, std::int32_t width) {
  if (!p || j < 0 || j >= p->variable_count || width < 1 || width > p->max_width) return false;
  p->widths[j] = width;
  return true;
}

// A null argument or an already closed pool is accepted. Transcoders, formats and engine are
// released before the memory, since their pointers are stored in it.
void close_format_pool(FormatPool** pool) {
  FormatPool* p = pool ? *pool : nullptr;
  if (!p) return;
  for (std::int32_t k = 0; k < p->instance_count; ++k) {
    FormatInstance& inst = p->instances[k];
    if (inst.output_transcoder) inst.output_transcoder->release(inst.output_transcoder);
    if (inst.input_transcoder) inst.input_transcoder->release(inst.input_transcoder);
  }
  for (std::int32_t j = 0; j < p->variable_count; ++j) {
    VariableInfo* info = nullptr;
    std::int32_t number = p->variable_numbers[j];
    // A variable that can't be found is passed over so that the others are still released.
    if (host_get_variable_info(p->data_set, number, &info) != 0 || !info) continue;
    host_release_format(context_handle(), info->format_handle, host_root, host_root->step_context);
    // Cleared so that the info does not keep a pointer to the released format before the formats
    // are prepared again.
    info->format_object = nullptr;
    host_prepare_variable_formats(p->data_set, PREPARE_FORMATS_CODE, &number, 1);
  }
  if (p->format_engine) p->format_engine->head.release(&p->format_engine->head);
  // Copied out first, because destroying the memory also destroys p.
  KernelPool* memory = p->memory;
  memory->destroy(memory);
  *pool = nullptr;
}

}  // namespace zav
