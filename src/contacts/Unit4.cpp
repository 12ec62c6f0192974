#include "contacts/Unit4.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm4::TForm4(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm4"), QStringLiteral("名片夹"), parent), ctx_(ctx) {}
