#include "shell/Unit7.h"

#include "shell/AppContext.h"

TForm7::TForm7(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm7"), QStringLiteral("系统维护"), parent), ctx_(ctx) {}
