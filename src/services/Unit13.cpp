/*
 * Constructs the voice progress dialog at a fixed 660×440 size.
 */
#include "services/Unit13.h"

#include "shell/AppContext.h"

TForm13::TForm13(AppContext& ctx, QWidget* parent)
    : SkinDialog(QStringLiteral("TForm13"), QStringLiteral("任务呼出进度"), QSize(660, 440), parent), ctx_(ctx) {}
