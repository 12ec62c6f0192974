#include "sms/Unit8.h"

#include "shell/AppContext.h"

TForm8::TForm8(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm8"), QStringLiteral("发送记录"), parent), ctx_(ctx) {}
