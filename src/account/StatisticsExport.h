#pragma once
// The statistics of a period as a workbook: the pane's tables, one sheet each, with the
// workbook's own charts beside them (SMS numbers per group stacked by outcome, their cost
// as a line, replies and opt-outs as columns), so that a spreadsheet program draws them.
// Written under a temporary name and moved into place when complete.
// Partners: StatisticsExport.cpp, Statistics; tests/unit/tst_statistics_export.cpp.
#include <QString>

#include "account/Statistics.h"

namespace StatisticsExport {

// Writes `report` to `path` (.xlsx); false with the reason (naming the file) in `error`.
bool write(const Statistics::Report& report, const QString& path, QString* error = nullptr);

}  // namespace StatisticsExport
