// A graph's message kept as the request sent it, so that the same graph of
// a later BY group can be sent again without building it a second time:
// its name, labels and template, and the items of its statistics and
// dynamics lists; only the data objects are the group's own.
//
// Only the data-object form of MSG_EMIT_GRAPH is kept (no box form, data
// array or data set), and only from an emission that dropped no pair. The
// host reads a message's lists and arrays while it is sent and keeps none
// of them, so the kept lists are sent from where they are kept.
#pragma once

#include <cstdint>
#include <vector>

#include "graphrequest/graph_request.h"

namespace zav {

struct KeptGraph {
  bool held = false;
  zav::ObjectItem head[4];  // name, label, second label, template
  std::vector<zav::ObjectItem> statistics;
  std::vector<zav::ObjectItem> dynamics;
};

// emit_graph under the template's short name, keeping its message in
// `kept` when it may be sent again as it was (kept.held says whether it is).
int32_t emit_graph_keeping(GraphRequest* request, zav::TextHandle short_name, KeptGraph& kept);

// Sends the kept message (kept.held) to the request's output object with
// the `count` data objects given in place of those it was kept with; the
// request's own state is neither read nor changed but for its output
// object. Returns the status of the message.
int32_t emit_kept_graph(GraphRequest* request, const KeptGraph& kept, zav::HostObject* const* data_objects,
                        int16_t count);

}  // namespace zav
