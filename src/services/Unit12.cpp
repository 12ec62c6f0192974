/*
 * Constructs the voice pane, giving SkinPane its object name and title.
 */
#include "services/Unit12.h"

#include "shell/AppContext.h"

TForm12::TForm12(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm12"), QStringLiteral("语音服务"), parent), ctx_(ctx) {}
