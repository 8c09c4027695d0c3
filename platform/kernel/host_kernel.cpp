// The host kernel record that the host root carries, and the extensions it
// loads by name. This host serves load_extension; the kernel's other entries
// are null until an area of the host fills them.
#include <map>
#include <string>

#include "host_api.h"
#include "kernel/modelling_host.h"

namespace platform {

namespace {

std::map<std::u16string, zav::HostExtension*>& extensions() {
  static std::map<std::u16string, zav::HostExtension*> e;
  return e;
}

zav::HostExtension* load_extension_entry(zav::HostKernel*, const char16_t* name, std::int32_t name_length,
                                         std::int32_t) {
  if (!name || name_length <= 0) return nullptr;
  auto it = extensions().find(std::u16string(name, static_cast<std::size_t>(name_length)));
  return it == extensions().end() ? nullptr : it->second;
}

zav::HostKernel& kernel() {
  static zav::HostKernel k = [] {
    zav::HostKernel r{};
    r.load_extension = &load_extension_entry;
    return r;
  }();
  return k;
}

const ServiceRegistrar registrar([] { host_root()->kernel = &kernel(); });

}  // namespace

zav::HostKernel* host_kernel_record() { return &kernel(); }

void register_kernel_extension(const std::u16string& name, zav::HostExtension* extension) {
  extensions()[name] = extension;
}

}  // namespace platform
