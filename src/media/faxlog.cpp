#include "media/faxlog.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TFAX_log::TFAX_log(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TFAX_log"), QStringLiteral("发送进度/状态"), QSize(660, 440), parent), ctx_(ctx) {}
