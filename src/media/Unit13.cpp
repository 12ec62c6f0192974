#include "media/Unit13.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm13::TForm13(WindowContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm13"), QStringLiteral("任务呼出进度"), QSize(660, 440), parent), ctx_(ctx) {}
