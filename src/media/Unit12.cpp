#include "media/Unit12.h"

#include "account/Session.h"
#include "widgets/Navigator.h"
#include "widgets/WindowContext.h"

TForm12::TForm12(WindowContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm12"), QStringLiteral("语音服务"), parent), ctx_(ctx) {}
