#include "sms/Unit5.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm5::TForm5(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm5"), QStringLiteral("短语管理"), parent), ctx_(ctx) {}
