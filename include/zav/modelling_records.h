// Shared byte layouts of the services the common modelling library asks of
// the host: balanced-tree nodes, the sort service's control block with its
// input and key records, the host kernel's entry table and the extensions it
// loads by name (the balanced-tree extension "vqeavl").
//
// Both sides include this header: the module fills and reads these records,
// the host (platform/) serves them. Records whose bytes are fixed are checked
// with static_assert on size and offsets; reserved_* bytes are the host's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zav/host_records.h"

namespace zav {

// ---------------------------------------------------------------------------
// Balanced trees

// The first fields of every node of a balanced tree (the caller's data and
// key follow; a key may start right after balance, at byte 18, so tree code
// touches bytes 0 to 17 only).
struct TreeNode {
  TreeNode* left;        // 0: subtree of smaller keys
  TreeNode* right;       // 8: subtree of larger keys
  std::int16_t balance;  // 16: right height minus left height: -1, 0, 1
};
static_assert(offsetof(TreeNode, left) == 0);
static_assert(offsetof(TreeNode, right) == 8);
static_assert(offsetof(TreeNode, balance) == 16);
inline constexpr std::size_t TREE_NODE_LINK_BYTES = 18;

// ---------------------------------------------------------------------------
// Host sort service (vector 472)

// The 904-byte control block of host_sort_run and host_sort_dataset, from
// byte 32 on: the record that the host hands to the call-back trampoline.
struct SortCallbackRecord {
  void* input;                        // 32 (0): SortInput* or the input data set
  void* output;                       // 40 (8): utility file or data set that receives the records
  std::uint64_t reserved_48;          // 48 (16)
  std::int32_t key_count;             // 56 (24): entries of the key list
  std::int32_t reserved_60;           // 60 (28)
  const void* keys;                   // 64 (32): SortKey[key_count] or the data set sort's int32 key list
  std::uint8_t reserved_72[58];       // 72 (40): the host's own
  std::uint8_t dataset_flags[2];      // 130 (98): 1 and 1 from the data set sort's callers; not read
  std::uint8_t reserved_132[44];      // 132 (100)
  void* callbacks[8];                 // 176 (144): optional call-back routines; null slots skipped
  void* handles[8];                   // 240 (208): handles of the call-backs; [0] first the first routine
  std::uint8_t reserved_304[348];     // 304 (272): the host's own
  std::int32_t sort_status;           // 652 (620): status of a failed data set sort, for host_log_status
  std::uint8_t reserved_656[248];     // 656 (624)
};
static_assert(offsetof(SortCallbackRecord, input) == 0);
static_assert(offsetof(SortCallbackRecord, output) == 8);
static_assert(offsetof(SortCallbackRecord, key_count) == 24);
static_assert(offsetof(SortCallbackRecord, keys) == 32);
static_assert(offsetof(SortCallbackRecord, dataset_flags) == 98);
static_assert(offsetof(SortCallbackRecord, callbacks) == 144);
static_assert(offsetof(SortCallbackRecord, handles) == 208);
static_assert(offsetof(SortCallbackRecord, sort_status) == 620);
static_assert(sizeof(SortCallbackRecord) == 872);

// The call-back trampoline's signature: (record, a, b, c) -> status.
using SortCallback = std::int32_t (*)(SortCallbackRecord* record, void* a, void* b, void* c);

struct SortControlBlock {
  void* first_routine;        // 0: run once by the trampoline at the first call-back
  void* second_routine;       // 8: or null; bound for the run
  void* trampoline_handle;    // 16: written by the run
  void* second_handle;        // 24: written by the run
  SortCallbackRecord record;  // 32
};
static_assert(offsetof(SortControlBlock, first_routine) == 0);
static_assert(offsetof(SortControlBlock, second_routine) == 8);
static_assert(offsetof(SortControlBlock, trampoline_handle) == 16);
static_assert(offsetof(SortControlBlock, second_handle) == 24);
static_assert(offsetof(SortControlBlock, record) == 32);
static_assert(offsetof(SortControlBlock, record.input) == 32);
static_assert(offsetof(SortControlBlock, record.output) == 40);
static_assert(offsetof(SortControlBlock, record.key_count) == 56);
static_assert(offsetof(SortControlBlock, record.keys) == 64);
static_assert(offsetof(SortControlBlock, record.callbacks) == 176);
static_assert(offsetof(SortControlBlock, record.handles) == 240);
static_assert(offsetof(SortControlBlock, record.dataset_flags) == 130);
static_assert(offsetof(SortControlBlock, record.sort_status) == 652);
static_assert(sizeof(SortControlBlock) == 904);

// The key list of a data set sort (host_sort_dataset): int32 variable
// numbers as host_get_variable_info takes them, most significant first; the
// marker entry SORT_DESCENDING_NEXT makes the key after it descending.
inline constexpr std::int32_t SORT_DESCENDING_NEXT = -1;

// Input of a utility-file sort: 32 bytes.
struct SortInput {
  void* file;                  // 0: utility file holding record_count records
  std::int32_t record_length;  // 8: bytes per record
  std::int32_t reserved_12;    // 12: 0
  std::int64_t record_count;   // 16
  void* work_buffer;           // 24: room for min(record_count, 10000) records
};
static_assert(offsetof(SortInput, file) == 0);
static_assert(offsetof(SortInput, record_length) == 8);
static_assert(offsetof(SortInput, record_count) == 16);
static_assert(offsetof(SortInput, work_buffer) == 24);
static_assert(sizeof(SortInput) == 32);

// One key of a utility-file sort: 12 bytes.
struct SortKey {
  std::int32_t offset;  // 0: key offset in the record
  std::int16_t length;  // 4: 8 for a double
  std::int16_t code_a;  // 6: 1: a double
  std::int16_t code_b;  // 8: 1: ascending
  std::int16_t reserved_10;
};
static_assert(offsetof(SortKey, offset) == 0);
static_assert(offsetof(SortKey, length) == 4);
static_assert(offsetof(SortKey, code_a) == 6);
static_assert(offsetof(SortKey, code_b) == 8);
static_assert(sizeof(SortKey) == 12);

inline constexpr std::int16_t SORT_KEY_DOUBLE = 1;
inline constexpr std::int16_t SORT_KEY_ASCENDING = 1;
// Work buffers of a utility-file sort hold at most this many records.
inline constexpr std::int64_t SORT_WORK_RECORDS = 10000;

// ---------------------------------------------------------------------------
// Host kernel

struct HostExtension;
struct HostThread;
struct HostEvent;
struct KernelPool;
struct SystemInfo;
struct OsServices;

// The host kernel (HostRoot::kernel): a table of entries, each called with
// the kernel first. Entries this host does not serve are null.
struct HostKernel {
  KernelPool* (*create_named_pool)(HostKernel* self, std::uint32_t* attributes, std::int32_t reserved,
                                   const char* name);                              // 0
  HostEvent* (*create_event)(HostKernel* self, std::uint8_t* attributes, std::int32_t a, std::int32_t b);  // 8
  // Starts a thread (start_record: a ThreadStart); its record, or null.
  HostThread* (*create_thread)(HostKernel* self, void* start_record, void* reserved, std::int32_t reserved2);  // 16
  HostThread* (*current_thread)(HostKernel* self);                                 // 24
  HostThread* default_thread;                                                      // 32
  // The extension of that name (16-bit characters), or null.
  HostExtension* (*load_extension)(HostKernel* self, const char16_t* name, std::int32_t name_length,
                                   std::int32_t reserved);                         // 40
  // A host property by 16-bit key; 0 on success with the result written.
  std::int32_t (*get_property)(HostKernel* self, const char16_t* key, std::int32_t key_length, std::int32_t type,
                               void* result, std::int64_t* size);                  // 48
  void* format_service;                                                            // 56
  SystemInfo* system_info;                                                         // 64
  OsServices* os_services;                                                         // 72
  std::uint8_t reserved_80[48];                                                    // 80: the host's own
};
static_assert(offsetof(HostKernel, create_named_pool) == 0);
static_assert(offsetof(HostKernel, create_event) == 8);
static_assert(offsetof(HostKernel, create_thread) == 16);
static_assert(offsetof(HostKernel, current_thread) == 24);
static_assert(offsetof(HostKernel, default_thread) == 32);
static_assert(offsetof(HostKernel, load_extension) == 40);
static_assert(offsetof(HostKernel, get_property) == 48);
static_assert(offsetof(HostKernel, format_service) == 56);
static_assert(offsetof(HostKernel, system_info) == 64);
static_assert(offsetof(HostKernel, os_services) == 72);
static_assert(sizeof(HostKernel) == 128);

// Every extension starts with its release entry.
struct HostExtension {
  void (*release)(HostExtension* self);
};
static_assert(sizeof(HostExtension) == 8);

// ---------------------------------------------------------------------------
// The balanced-tree extension "vqeavl"

// Key types of a vqeavl tree.
inline constexpr std::int32_t AVL_KEY_BYTES = 1;
inline constexpr std::int32_t AVL_KEY_DOUBLE = 8;
inline constexpr std::int32_t AVL_KEY_INT32 = 9;

// Attributes of a new tree: 16 bytes.
struct AvlTreeAttributes {
  std::int32_t key_length;  // bytes of a byte key (8 and 4 for the typed keys)
  std::int32_t key_offset;  // where the key lies in a node
  std::int32_t key_type;    // AVL_KEY_BYTES, AVL_KEY_DOUBLE or AVL_KEY_INT32
  std::int32_t flag;        // 1
};
static_assert(offsetof(AvlTreeAttributes, key_offset) == 4);
static_assert(offsetof(AvlTreeAttributes, key_type) == 8);
static_assert(offsetof(AvlTreeAttributes, flag) == 12);
static_assert(sizeof(AvlTreeAttributes) == 16);

struct AvlTree;

// A vqeavl tree: the caller's nodes are kept by their keys and never
// written by the tree. Double keys order missing values (NaNs) before every
// number, missing values among themselves by their code, -0 equal to 0.
struct AvlTreeOperations {
  void* (*insert)(AvlTree* tree, void* node);          // the node the tree holds for the node's key
  void* (*find)(AvlTree* tree, const void* key_node);  // the node with the key of key_node, or null
  void* (*first)(AvlTree* tree);                       // the smallest node, or null
  void* (*next)(AvlTree* tree, const void* node);      // the next larger node, or null
  void (*destroy)(AvlTree* tree);
};
static_assert(sizeof(AvlTreeOperations) == 40);

struct AvlTree {
  const AvlTreeOperations* operations;
};

struct AvlExtension {
  HostExtension head;  // 0: release
  AvlTree* (*create)(AvlExtension* self, const AvlTreeAttributes* attributes, std::int32_t a,
                     std::int32_t b);  // 8: a new tree, or null for bad attributes
};
static_assert(offsetof(AvlExtension, create) == 8);

}  // namespace zav

namespace zav {

// ---------------------------------------------------------------------------
// Encoding service (HostRoot::encoding->service): the modelling library reads
// only whether the session asks for locale-aware text comparison.
struct EncodingService {
  std::uint8_t reserved_0[16];
  std::uint8_t locale_comparison;  // 16: nonzero: compare through host_compare_text_folded
  std::uint8_t reserved_17[7];
};
static_assert(offsetof(EncodingService, locale_comparison) == 16);
static_assert(sizeof(EncodingService) == 24);

}  // namespace zav
