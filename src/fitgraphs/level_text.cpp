// fill_level_text: the class or group text of the current level combination.
#include "fitgraphs/level_text.h"

#include <cstring>

#include "graphrequest/fit_plot_info.h"
#include "host/fixed_text.h"

namespace zav {

void fill_level_text(FitPlotInfo* info, const zav::ModelSpec* spec, int32_t role, const int32_t* levels) {
  char* buffer = role == FIT_ROLE_PLOTTED ? info->class_text : info->group_text;
  const int32_t length = role == FIT_ROLE_PLOTTED ? info->class_text_length : info->group_text_length;
  // Leaves before the memset, where a negative length cast to size_t would become a huge size.
  if (!buffer || length <= 0) return;
  std::memset(buffer, ' ', static_cast<size_t>(length));
  int32_t position = 0;
  for (int32_t j = 0; j < spec->class_count; ++j) {
    if (info->roles[spec->cont_count + j] != role) continue;
    const zav::ClassVarSpec& cls = spec->class_vars[j];
    const int32_t level = levels[j];
    int32_t width = 0;
    if (level >= 0 && level < cls.level_count) {
      const char* text = cls.level_texts[level];
      width = zav::get_trimmed_length(text, cls.format_width);
      // The break below keeps position under length here, so the remaining room is at least 1 and
      // the cut width never goes negative.
      if (width > length - position) width = length - position;
      std::memcpy(buffer + position, text, static_cast<size_t>(width));
    }
    // The separating blank is already there from the memset, so only position moves: with length
    // 8, "AB" leads to position 3, and a six-character text is then cut to 5.
    position += width + 1;
    if (position >= length) break;
  }
}

}  // namespace zav
