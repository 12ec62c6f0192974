#include "sms/Unit3.h"

#include <QLabel>

#include "shell/AppContext.h"

TForm3::TForm3(AppContext& ctx, QWidget* parent)
    : SkinPane(QStringLiteral("TForm3"), QStringLiteral("发送短信"), parent), ctx_(ctx) {
  auto* caption = new QLabel(QStringLiteral("短信内容 "), this);
  caption->setObjectName(QStringLiteral("Label_txt"));
  caption->setGeometry(16, 44, 200, 20);
  txt = new QPlainTextEdit(this);
  txt->setObjectName(QStringLiteral("txt"));
  txt->setGeometry(16, 66, 420, 160);
}
