#include "sms/Unit6.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm6::TForm6(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm6"), QStringLiteral("接收回复短信"), parent), ctx_(ctx) {}
