/*
 * Constructs the fax progress dialog at a fixed 660×440 size.
 */
#include "services/faxlog.h"

#include "shell/AppContext.h"

TFAX_log::TFAX_log(AppContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TFAX_log"), QStringLiteral("发送进度/状态"), QSize(660, 440), parent), ctx_(ctx) {}
