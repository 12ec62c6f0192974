#include "sms/Unit6.h"

#include "shell/AppContext.h"

TForm6::TForm6(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm6"), QStringLiteral("接收回复短信"), parent), ctx_(ctx) {}
