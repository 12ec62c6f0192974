#include "contacts/Unit9.h"

#include "shell/AppContext.h"

TForm9::TForm9(AppContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm9"), QStringLiteral("导入号码"), QSize(520, 380), parent), ctx_(ctx) {}
