#include "media/Unit13.h"

#include "widgets/WindowContext.h"

TForm13::TForm13(WindowContext& ctx, QWidget* parent)
    : TaskLogWindow(ctx.session, TaskLogKind::voice(), QStringLiteral("TForm13"), QStringLiteral("任务呼出进度"),
                    parent) {}
