#include "sms/Unit10.h"

#include "shell/AppContext.h"

TForm10::TForm10(AppContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm10"), QStringLiteral("添加短语"), QSize(440, 300), parent), ctx_(ctx) {}
