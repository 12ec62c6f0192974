#include "contacts/Unit4.h"

#include "shell/AppContext.h"

TForm4::TForm4(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm4"), QStringLiteral("名片夹"), parent), ctx_(ctx) {}
