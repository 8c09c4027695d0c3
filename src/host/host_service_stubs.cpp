// The host service stubs, generated from zav/host_services.def.
//
// A stub is a few instructions of assembly (x86-64, System V):
//   r11 <- host_root; r10 <- root->used_vectors; used_vectors[vector] <- 1;
//   r11 <- root->vectors[vector][slot]; r10 <- (vector << 16) | slot; jmp *r11
// It touches only r10 and r11, which carry no arguments under this calling
// convention, so every integer, pointer and floating-point argument, the
// stack arguments and al (the vector-register count of a variadic call)
// reach the entry exactly as the caller laid them out, and the entry returns
// straight to the stub's caller. The stub checks nothing: the host fills
// every slot (platform/core fills unused ones with a reporting entry).
#include "host/host_services.h"
#include "host/module_entry.h"

#define ZAV_HOST_SERVICE(vector, slot, name, result, parameters)             \
  asm(".text\n"                                                              \
      ".p2align 4\n"                                                         \
      ".globl " #name "\n"                                                   \
      ".hidden " #name "\n"                                                  \
      ".type " #name ", @function\n" #name ":\n"                             \
      "  movq host_root(%rip), %r11\n"                                       \
      "  movq 8(%r11), %r10\n"                                               \
      "  movb $1, " #vector "(%r10)\n"                                       \
      "  movq (%r11), %r11\n"                                                \
      "  movq " #vector "*8(%r11), %r11\n"                                   \
      "  movq " #slot "*8(%r11), %r11\n"                                     \
      "  movl $(" #vector "*65536+" #slot "), %r10d\n"                       \
      "  jmp *%r11\n"                                                        \
      ".size " #name ", .-" #name "\n");
#include "zav/host_services.def"

namespace zav {

#define ZAV_HOST_SERVICE(vector, slot, name, result, parameters) \
  {vector, slot, #name, reinterpret_cast<const void*>(&::name)},
const HostServiceStub host_service_stubs[] = {
#include "zav/host_services.def"
};
const std::int32_t host_service_stub_count =
    static_cast<std::int32_t>(sizeof(host_service_stubs) / sizeof(host_service_stubs[0]));

}  // namespace zav
