#include "media/faxlog.h"

#include "widgets/WindowContext.h"

TFAX_log::TFAX_log(WindowContext& ctx, QWidget* parent)
    : TaskLogWindow(ctx.session, TaskLogKind::fax(), QStringLiteral("TFAX_log"), QStringLiteral("发送进度/状态"),
                    parent) {}
