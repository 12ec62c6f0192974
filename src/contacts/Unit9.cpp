#include "contacts/Unit9.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm9::TForm9(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm9"), QStringLiteral("导入号码"), QSize(520, 380), parent), ctx_(ctx) {}
