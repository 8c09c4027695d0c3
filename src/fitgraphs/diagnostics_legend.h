// The legend rows of the diagnostics data object "PhantomObs": rows written
// before the observations in which every statistic is missing and only the
// legend cells (class-axis level, group, outlier class) hold values, so
// that each legend entry of the diagnostics graphs exists even when no
// observation carries it; and the making of the two outlier-label buffers
// that the object binds to its label columns.
#pragma once

#include <cstdint>

#include "zav/host_records.h"

namespace zav {

struct GraphRequest;

// Makes obs_labels (zero-filled, from the request's pool) when absent; a
// size that is not 0 gives the buffer a new zero-filled block of that many
// bytes (the old one stays in the pool).
void create_obs_label_info(GraphRequest* request, int32_t outlier_label_size, int32_t cooks_label_size);

// Outlier classes of an observation: 1 none, 2 the absolute studentized
// residual beyond its cutoff, 3 the leverage beyond its cutoff, 4 both.
// The legend text of a class (none for class 1).
zav::TextHandle outlier_class_label(int32_t outlier_class);

// Sends the legend rows to the diagnostics data object (one MSG_ADD_ROW
// each): as many as the largest of the class-axis level combinations, the
// grouping combinations and, with unpacked diagnostics, the three outlier
// classes; none when no source is active. Leaves the observation number at 0.
void write_legend_rows(GraphRequest* request, zav::HostObject* data_object);

}  // namespace zav
