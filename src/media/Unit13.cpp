/*
 * The voice progress window: a TaskLogWindow fed by a voice-kind TaskLogFetch over the session and
 * conn1.
 */
#include "media/Unit13.h"

#include <memory>

#include "data/Database.h"
#include "media/TaskLogFetch.h"
#include "widgets/WindowContext.h"

TForm13::TForm13(WindowContext& ctx, QWidget* parent)
    : TaskLogWindow(std::make_unique<TaskLogFetch>(ctx.session, TaskLogKind::voice(), Database::conn1()),
                    QStringLiteral("TForm13"), QStringLiteral("任务呼出进度"), parent) {}
