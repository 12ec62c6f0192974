/*
 * The fax progress window is the shared task-log window, fed by a TaskLogFetch of the fax kind
 * that reads through conn1.
 */
#include "media/faxlog.h"

#include <memory>

#include "data/Database.h"
#include "media/TaskLogFetch.h"
#include "widgets/WindowContext.h"

TFAX_log::TFAX_log(WindowContext& ctx, QWidget* parent)
    : TaskLogWindow(std::make_unique<TaskLogFetch>(ctx.session, TaskLogKind::fax(), Database::conn1()),
                    QStringLiteral("TFAX_log"), QStringLiteral("发送进度/状态"), parent) {}
