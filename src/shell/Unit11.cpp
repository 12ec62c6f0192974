#include "shell/Unit11.h"

#include "shell/AppContext.h"

TForm11::TForm11(AppContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm11"), QStringLiteral("注册账号"), QSize(460, 420), parent), ctx_(ctx) {}
