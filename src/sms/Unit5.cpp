#include "sms/Unit5.h"

#include "shell/AppContext.h"

TForm5::TForm5(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm5"), QStringLiteral("短语管理"), parent), ctx_(ctx) {}
