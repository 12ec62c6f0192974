#include "sms/Unit10.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm10::TForm10(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm10"), QStringLiteral("添加短语"), QSize(440, 300), parent), ctx_(ctx) {}
